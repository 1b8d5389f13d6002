// Text as the export modules write it: UTF-8 repair, the escape tables of XML and JSON and
// the block output; the append functions themselves are templates in Text.h.
#include "Text.h"

namespace quenda::exporters {

using detail::REPLACEMENT;

std::string validUtf8(std::string_view text, TextRules rules) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    char32_t cp = 0;
    const std::size_t length = detail::sequenceLength(text.substr(i), cp);
    if (length == 0) {
      // One replacement per maximal ill-formed byte: skip this byte and resynchronise.
      out += REPLACEMENT;
      ++i;
      continue;
    }
    if (rules == TextRules::Xml && !detail::xmlAllows(cp))
      out += REPLACEMENT;
    else
      out.append(text.substr(i, length));
    i += length;
  }
  return out;
}

namespace detail {

namespace {
// Printable ASCII and the three XML whitespace controls are plain; other controls have no
// escape in XML and become U+FFFD.
AsciiEscapes xmlPlain() {
  AsciiEscapes e;
  for (unsigned c = 0x20; c < 0x80; ++c) e.plain[c] = true;
  e.plain[static_cast<unsigned char>('\t')] = e.plain[static_cast<unsigned char>('\n')] =
      e.plain[static_cast<unsigned char>('\r')] = true;
  return e;
}

void escape(AsciiEscapes& e, char c, std::string_view with) {
  e.of[static_cast<unsigned char>(c)] = with;
  e.plain[static_cast<unsigned char>(c)] = false;
}
}  // namespace

AsciiEscapes xmlTextEscapes() {
  AsciiEscapes e = xmlPlain();
  escape(e, '&', "&amp;");
  escape(e, '<', "&lt;");
  escape(e, '>', "&gt;");
  return e;
}

AsciiEscapes xmlAttributeEscapes() {
  AsciiEscapes e = xmlPlain();
  escape(e, '&', "&amp;");
  escape(e, '<', "&lt;");
  escape(e, '"', "&quot;");
  escape(e, '\t', "&#09;");
  escape(e, '\n', "&#10;");
  escape(e, '\r', "&#13;");
  return e;
}

AsciiEscapes jsonEscapes(bool script) {
  // The forms nlohmann-json writes: the short escapes where JSON has them, \u00xx otherwise.
  static const char* const controls[32] = {
      "\\u0000", "\\u0001", "\\u0002", "\\u0003", "\\u0004", "\\u0005", "\\u0006", "\\u0007",
      "\\b",     "\\t",     "\\n",     "\\u000b", "\\f",     "\\r",     "\\u000e", "\\u000f",
      "\\u0010", "\\u0011", "\\u0012", "\\u0013", "\\u0014", "\\u0015", "\\u0016", "\\u0017",
      "\\u0018", "\\u0019", "\\u001a", "\\u001b", "\\u001c", "\\u001d", "\\u001e", "\\u001f"};
  AsciiEscapes e;
  for (unsigned c = 0x20; c < 0x80; ++c) e.plain[c] = true;
  for (unsigned c = 0; c < 0x20; ++c) e.of[c] = controls[c];
  escape(e, '"', "\\\"");
  escape(e, '\\', "\\\\");
  if (script) {
    escape(e, '<', "\\u003c");
    escape(e, '>', "\\u003e");
    escape(e, '&', "\\u0026");
  }
  return e;
}

}  // namespace detail

TextOut::TextOut(std::ostream& os)
    : os_(os),
      capacity_(BLOCK + BLOCK / 4),
      block_(new char[capacity_]),
      pos_(block_.get()),
      end_(block_.get() + capacity_) {}

TextOut::~TextOut() { flush(); }

void TextOut::flush() {
  if (pos_ == block_.get()) return;
  os_.write(block_.get(), static_cast<std::streamsize>(pos_ - block_.get()));
  pos_ = block_.get();
}

void TextOut::makeRoom(std::size_t n) {
  flush();
  if (n <= capacity_) return;
  // One value longer than a block: a block that holds it, for as long as this output lasts.
  capacity_ = n;
  block_.reset(new char[capacity_]);
  pos_ = block_.get();
  end_ = block_.get() + capacity_;
}

bool TextOut::finish() {
  flush();
  os_.flush();
  return static_cast<bool>(os_);
}

}  // namespace quenda::exporters
