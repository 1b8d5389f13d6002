// The import leaves out the UTF-8 conversion of values it finds plain: ASCII
// with no TeX command or group, and for the LaTeX reading none of the
// characters of ligatures, quotes, ties and math. These tests hold the
// converter to that: every such text comes back from it unchanged.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "ForceUtf8.h"

namespace {

// The ASCII characters a plain text may have under `mode`.
std::vector<char> plainCharacters(TexText mode) {
  const std::string_view special = mode == TexText::LaTeX ? "\\{}-~`'$" : "\\{}";
  std::vector<char> chars;
  for (int c = 0; c < 0x80; ++c)
    if (special.find(static_cast<char>(c)) == std::string_view::npos) chars.push_back(static_cast<char>(c));
  return chars;
}

TEST(PlainText, EveryPairOfPlainCharactersIsKeptAsWritten) {
  for (const TexText mode : {TexText::Accents, TexText::LaTeX}) {
    const std::vector<char> chars = plainCharacters(mode);
    for (const char a : chars)
      for (const char b : chars) {
        const std::string text{a, b};
        for (const std::string& s : {text, "Word " + text + " word"}) {
          std::string converted = s;
          forceUtf8String(converted, mode);
          ASSERT_EQ(converted, s) << "characters " << int(a) << ", " << int(b)
                                  << (mode == TexText::LaTeX ? " read as LaTeX" : "");
        }
      }
  }
}

}  // namespace
