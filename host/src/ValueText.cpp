// Text forms of property and parameter values: decimal numbers, "(r,g,b,a)" colours,
// "(x,y,z)" coordinates and bracketed vectors. Readers accept exactly one value with
// optional white space around it and around its parts, and nothing else.
#include <qnd/ValueText.h>

#include <charconv>
#include <cmath>
#include <limits>

namespace qnd {

namespace {

// Converts property values to text and back. The readers share a few helpers: readNumber takes one
// complete number, splitTuple cuts a parenthesised list into parts, and readTriple combines both
// for Coord and Size. Each reader assigns its output only once the whole text has been accepted,
// so a failed read leaves the caller's value alone. The parts are views into the input text and
// are valid only as long as it is.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Returns a view into the same characters, so nothing is copied; text of white space alone becomes
// empty.
std::string_view trim(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

template <typename N>
bool readNumber(std::string_view s, N& out) {
  s = trim(s);
  // std::from_chars refuses a leading plus, so it is removed here. The sign test after it matters:
  // without it "+-5" would lose its plus and be read as -5.
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
    if (s.empty() || s.front() == '-' || s.front() == '+') return false;
  }
  if (s.empty()) return false;
  N value{};
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // Parsing must stop exactly at the end, so "12px" fails, as does "1.5" for an int. A number out
  // of range sets ec and fails too.
  if (ec != std::errc() || end != s.data() + s.size()) return false;
  if constexpr (std::is_floating_point_v<N>) {
    // std::from_chars also reads "inf" and "nan", which are not accepted as values.
    if (!std::isfinite(value)) return false;
  }
  out = value;
  return true;
}

std::string writeDouble(double v) {
  char buffer[64];
  // Without a precision, to_chars writes the shortest text that reads back as the same double, so
  // 0.1 becomes "0.1", whatever the locale.
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
  return ec == std::errc() ? std::string(buffer, end) : std::string("0");
}

/// Splits "(a,b,c)" into its trimmed parts; false unless the text is one parenthesised list.
bool splitTuple(std::string_view s, std::vector<std::string_view>& parts) {
  s = trim(s);
  if (s.size() < 2 || s.front() != '(' || s.back() != ')') return false;
  s = s.substr(1, s.size() - 2);
  parts.clear();
  for (;;) {
    size_t comma = s.find(',');
    // When no comma is left, npos makes substr take the rest, so the last part is stored before
    // the loop ends. Empty parts are kept: "(1,,2)" gives three and "()" gives one, and it is
    // readNumber that then refuses them.
    parts.push_back(trim(s.substr(0, comma)));
    if (comma == std::string_view::npos) break;
    s.remove_prefix(comma + 1);
  }
  return true;
}

/// Reads 2 or 3 real numbers; the third defaults to `third`.
bool readTriple(const std::string& text, double third, double& a, double& b, double& c) {
  std::vector<std::string_view> parts;
  if (!splitTuple(text, parts) || parts.size() < 2 || parts.size() > 3) return false;
  // The preset third value survives when only two parts are given: "(3,4)" with third = 1 gives 3,
  // 4 and 1.
  double v[3] = {0, 0, third};
  for (size_t i = 0; i < parts.size(); ++i)
    if (!readNumber(parts[i], v[i])) return false;
  a = v[0];
  b = v[1];
  c = v[2];
  return true;
}

}  // namespace

std::string ValueText<std::string>::toString(const std::string& v) { return v; }
// Takes the text whole, with no trimming, so white space in a string value is preserved and
// reading cannot fail.
bool ValueText<std::string>::fromString(const std::string& text, std::string& out) {
  out = text;
  return true;
}

std::string ValueText<int>::toString(int v) { return std::to_string(v); }
bool ValueText<int>::fromString(const std::string& text, int& out) { return readNumber(text, out); }

std::string ValueText<bool>::toString(bool v) { return v ? "true" : "false"; }
bool ValueText<bool>::fromString(const std::string& text, bool& out) {
  std::string_view s = trim(text);
  // Only the input is folded, and only A to Z, so word must be given in lower case. "TRUE" matches
  // "true"; "1" and "yes" match neither word.
  auto equalsFolded = [&](std::string_view word) {
    if (s.size() != word.size()) return false;
    for (size_t i = 0; i < s.size(); ++i) {
      char c = s[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != word[i]) return false;
    }
    return true;
  };
  if (equalsFolded("true")) {
    out = true;
    return true;
  }
  if (equalsFolded("false")) {
    out = false;
    return true;
  }
  return false;
}

std::string ValueText<double>::toString(double v) { return writeDouble(v); }
bool ValueText<double>::fromString(const std::string& text, double& out) { return readNumber(text, out); }

std::string ValueText<Color>::toString(const Color& v) { return v.toString(); }
bool ValueText<Color>::fromString(const std::string& text, Color& out) {
  return Color::fromString(text, out);
}
std::string ValueText<Coord>::toString(const Coord& v) { return v.toString(); }
bool ValueText<Coord>::fromString(const std::string& text, Coord& out) {
  return Coord::fromString(text, out);
}
std::string ValueText<Size>::toString(const Size& v) { return v.toString(); }
bool ValueText<Size>::fromString(const std::string& text, Size& out) { return Size::fromString(text, out); }

std::string ValueText<std::vector<int>>::toString(const std::vector<int>& v) {
  std::string s = "[";
  for (size_t i = 0; i < v.size(); ++i) {
    if (i) s += ", ";
    s += std::to_string(v[i]);
  }
  return s + "]";
}
bool ValueText<std::vector<int>>::fromString(const std::string& text, std::vector<int>& out) {
  std::string_view s = trim(text);
  if (s.size() < 2 || s.front() != '[' || s.back() != ']') return false;
  s = trim(s.substr(1, s.size() - 2));
  std::vector<int> result;
  // "[]" is the empty vector and has to bypass the loop, which would pass an empty part to
  // readNumber and fail. That is also how "[1,]" is refused.
  if (!s.empty()) {
    for (;;) {
      size_t comma = s.find(',');
      int value;
      if (!readNumber(s.substr(0, comma), value)) return false;
      result.push_back(value);
      if (comma == std::string_view::npos) break;
      s.remove_prefix(comma + 1);
    }
  }
  out = std::move(result);
  return true;
}

std::string ValueText<std::vector<std::string>>::toString(const std::vector<std::string>& v) {
  std::string s = "[";
  for (size_t i = 0; i < v.size(); ++i) {
    if (i) s += ", ";
    s += '"';
    for (char c : v[i]) {
      // Quotes and backslashes are the only characters the reader treats specially inside an item,
      // so they alone are escaped; commas and brackets can stand as they are.
      if (c == '"' || c == '\\') s += '\\';
      s += c;
    }
    s += '"';
  }
  return s + "]";
}
bool ValueText<std::vector<std::string>>::fromString(const std::string& text, std::vector<std::string>& out) {
  std::string_view s = trim(text);
  if (s.size() < 2 || s.front() != '[' || s.back() != ']') return false;
  s = trim(s.substr(1, s.size() - 2));
  std::vector<std::string> result;
  size_t i = 0;
  auto skipSpace = [&] {
    while (i < s.size() && isSpace(s[i])) ++i;
  };
  while (i < s.size()) {
    // Each round begins at an item's opening quote, since white space has already been skipped.
    // Bare words and a leading comma therefore fail here.
    if (s[i] != '"') return false;
    std::string item;
    ++i;
    bool closed = false;
    while (i < s.size()) {
      char c = s[i++];
      if (c == '"') {
        closed = true;
        break;
      }
      // The character after a backslash is taken literally, so an escaped quote does not close the
      // item, and a backslash followed by n gives the letter n, not a line break. A backslash at
      // the very end has nothing to escape and fails.
      if (c == '\\') {
        if (i == s.size()) return false;
        c = s[i++];
      }
      item += c;
    }
    if (!closed) return false;
    result.push_back(std::move(item));
    skipSpace();
    // After an item only the end of the list or a comma may follow, so two items side by side are
    // refused.
    if (i == s.size()) break;
    if (s[i] != ',') return false;
    ++i;
    skipSpace();
    if (i == s.size()) return false;  // a trailing comma
  }
  out = std::move(result);
  return true;
}

// Colours, coordinates and sizes.

std::string Color::toString() const {
  return "(" + std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b) + "," +
         std::to_string(a) + ")";
}

bool Color::fromString(const std::string& text, Color& out) {
  std::vector<std::string_view> parts;
  if (!splitTuple(text, parts) || parts.size() < 3 || parts.size() > 4) return false;
  // Alpha starts at 255, so "(10,20,30)" reads as an opaque colour. The channels are read as int
  // so that the range test sees 256 or -1 before the narrowing to uint8_t, where 256 would wrap to
  // 0.
  int v[4] = {0, 0, 0, 255};
  for (size_t i = 0; i < parts.size(); ++i)
    if (!readNumber(parts[i], v[i]) || v[i] < 0 || v[i] > 255) return false;
  out = Color(static_cast<uint8_t>(v[0]), static_cast<uint8_t>(v[1]), static_cast<uint8_t>(v[2]),
              static_cast<uint8_t>(v[3]));
  return true;
}

std::string Coord::toString() const {
  return "(" + writeDouble(x) + "," + writeDouble(y) + "," + writeDouble(z) + ")";
}
bool Coord::fromString(const std::string& text, Coord& out) {
  double a, b, c;
  // A missing third coordinate becomes 0, so "(3,4)" lies in the plane z = 0.
  if (!readTriple(text, 0, a, b, c)) return false;
  out = Coord(a, b, c);
  return true;
}

std::string Size::toString() const {
  return "(" + writeDouble(w) + "," + writeDouble(h) + "," + writeDouble(d) + ")";
}
bool Size::fromString(const std::string& text, Size& out) {
  double a, b, c;
  // Here the missing third part becomes 1, not 0 as for Coord, so a flat size still has some
  // depth.
  if (!readTriple(text, 1, a, b, c)) return false;
  out = Size(a, b, c);
  return true;
}

const Color Color::Black(0, 0, 0);
const Color Color::White(255, 255, 255);
const Color Color::Gray(128, 128, 128);
const Color Color::Red(255, 0, 0);
// Half-intensity green, as CSS defines the name, and not (0, 255, 0).
const Color Color::Green(0, 128, 0);
const Color Color::Blue(0, 0, 255);
const Color Color::Yellow(255, 255, 0);
const Color Color::Cyan(0, 255, 255);
const Color Color::Magenta(255, 0, 255);
const Color Color::Orange(255, 165, 0);
const Color Color::Beige(245, 245, 220);
const Color Color::Aquamarine(127, 255, 212);
const Color Color::Brown(165, 42, 42);
const Color Color::Pink(255, 192, 203);
const Color Color::Purple(128, 0, 128);
const Color Color::Navy(0, 0, 128);
const Color Color::Teal(0, 128, 128);
const Color Color::Olive(128, 128, 0);
const Color Color::Maroon(128, 0, 0);
const Color Color::Silver(192, 192, 192);

}  // namespace qnd
