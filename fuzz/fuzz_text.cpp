// Fuzz target: Text::readFrom on a field value, without a split word, with the
// comma the name parser uses, and with a split word taken from the input (the
// bytes before a NUL); every result is rendered, compared, copied and translated.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "base.h"
#include "fuzz_support.h"
#include "value.h"

namespace {

using jovbib::Text;

// Renders, copies and translates `t`, checking the properties of rendering.
void exercise(const Text& t) {
  for (unsigned o = 0; o < 4; ++o) {
    const std::string c = t.content(o);
    fuzzing::check(t.hasContent(c, o), "a text has the content it renders");
    for (std::uint32_t i = 0; i < t.nbWords(); ++i) {
      const jovbib::Word& w = t[i];
      fuzzing::check(w.hasContent(w.content(o), o), "a word has the content it renders");
      for (std::uint32_t j = 0; j < w.nbLetters(); ++j) {
        const jovbib::Letter& l = w[j];
        fuzzing::check(l.hasContent(l.content(o), o), "a letter has the content it renders");
        fuzzing::check(int(l.isPseudo()) + int(l.isToken()) + int(l.asSingle() != nullptr) == 1,
                       "a letter is of exactly one kind");
      }
    }
  }
  Text copy(t);
  fuzzing::check(copy.content(jovbib::Raw) == t.content(jovbib::Raw), "a copy renders as the original");
  Text* clone = t.clone();
  Text assigned;
  assigned = *clone;
  delete clone;  // the copies must not share anything with it
  fuzzing::check(assigned.content(jovbib::Raw) == t.content(jovbib::Raw),
                 "an assigned clone renders as the original");
  Text& self = assigned;
  assigned = self;  // assignment to itself changes nothing
  fuzzing::check(assigned.content(jovbib::Raw) == t.content(jovbib::Raw),
                 "a text assigned to itself is unchanged");
  assigned.translate(jovbib::isoaccents());
  (void)assigned.content(jovbib::Raw);
}

// Parses `value` with `split`; returns whether the parse succeeded.
bool readAndExercise(Text& t, const std::string& value, const std::string& split) {
  bool ok = false;
  try {
    t.readFrom(value, split);
    ok = true;
  } catch (const jovbib::parsing_error& e) {
    fuzzing::check(e.isInline(), "an error in a value has no file position");
  } catch (const std::invalid_argument&) {
    fuzzing::check(t.nbWords() == 0, "a rejected split word leaves the text empty");
  }
  exercise(t);
  return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::silenceStdout();
  const char* bytes = reinterpret_cast<const char*>(data);
  const void* nul = std::memchr(bytes, '\0', size);
  if (nul != nullptr) {
    // split NUL value: the value lexer never reads a NUL, so it cannot be part of either.
    const std::size_t at = static_cast<const char*>(nul) - bytes;
    Text t;
    readAndExercise(t, std::string(bytes + at + 1, size - at - 1), std::string(bytes, at));
    return 0;
  }
  const std::string value(bytes, size);
  Text plain;
  if (readAndExercise(plain, value, "")) {
    // Without a split, a rendering reads back as itself: white space is all it normalises.
    const std::string raw = plain.content(jovbib::Raw);
    Text again;
    again.readFrom(raw);
    fuzzing::check(again.content(jovbib::Raw) == raw, "a Raw rendering reads back unchanged");
  }
  Text comma;
  readAndExercise(comma, value, ",");
  // Reading into a text that already holds words replaces them.
  readAndExercise(plain, value, ",");
  return 0;
}
