// Fuzz target: forceUtf8String on any byte string. Text that is already valid
// UTF-8 and holds no backslash and no brace must come out unchanged; nothing may
// be read or written outside the string, in either reading.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ForceUtf8.h"
#include "fuzz_support.h"

namespace {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(const std::string& s) {
  std::size_t i = 0;
  const std::size_t n = s.size();
  auto cont = [&](std::size_t k) { return k < n && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80; };
  while (i < n) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      i += 1;
    } else if (b >= 0xC2 && b <= 0xDF) {
      if (!cont(i + 1)) return false;
      i += 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      if (!cont(i + 1) || !cont(i + 2)) return false;
      const unsigned char b1 = static_cast<unsigned char>(s[i + 1]);
      if ((b == 0xE0 && b1 < 0xA0) || (b == 0xED && b1 > 0x9F)) return false;
      i += 3;
    } else if (b >= 0xF0 && b <= 0xF4) {
      if (!cont(i + 1) || !cont(i + 2) || !cont(i + 3)) return false;
      const unsigned char b1 = static_cast<unsigned char>(s[i + 1]);
      if ((b == 0xF0 && b1 < 0x90) || (b == 0xF4 && b1 > 0x8F)) return false;
      i += 4;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::string s = input;
  std::string& result = forceUtf8String(s);
  fuzzing::check(&result == &s, "the string is converted in place and returned");
  if (input.find_first_of("\\{}") == std::string::npos && isValidUtf8(input)) {
    fuzzing::check(s == input, "valid UTF-8 without backslashes and braces comes out unchanged");
  }
  // A second pass over converted text must be as safe as the first.
  forceUtf8String(s);
  // The LaTeX reading looks further ahead (arguments, conditionals, math).
  std::string latex = input;
  fuzzing::check(&forceUtf8String(latex, TexText::LaTeX) == &latex, "the LaTeX reading converts in place");
  if (isValidUtf8(input)) {
    fuzzing::check(isValidUtf8(s), "valid UTF-8 stays valid");
    fuzzing::check(isValidUtf8(latex), "valid UTF-8 stays valid in the LaTeX reading");
  }
  return 0;
}
