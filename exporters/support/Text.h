// Text as the export modules write it: made valid UTF-8 (and valid XML), escaped for XML
// attributes and content or for JSON strings, numbers without locale, gathered in large
// blocks before they reach the stream, and each distinct stored string escaped once.
// The append functions are templates over the output, a std::string or a TextOut, so that
// the writers' many small appends compile to plain copies.
#pragma once

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace quenda::exporters {

/// Which characters a format can carry besides valid UTF-8.
enum class TextRules {
  Any,  ///< every Unicode scalar value (JSON escapes control characters itself)
  Xml,  ///< XML 1.0 characters only: C0 controls other than tab, LF and CR, and U+FFFE, U+FFFF go
};

/// `text` with every byte sequence that is not well-formed UTF-8 (stray continuation bytes,
/// overlong forms, surrogates, code points past U+10FFFF, cut sequences) replaced by U+FFFD,
/// and, under TextRules::Xml, every character XML cannot hold replaced by U+FFFD too.
std::string validUtf8(std::string_view text, TextRules rules = TextRules::Any);

/// A buffered output: text gathers in a block of about a megabyte that goes to the stream
/// whole, so that a graph costs one write per block rather than one per value, and the memory
/// for writing stays the same whatever the size of the graph. Appends are plain copies into
/// the block; a value longer than the room left grows it once.
class TextOut {
 public:
  static constexpr std::size_t BLOCK = std::size_t(1) << 20;

  explicit TextOut(std::ostream& os);
  /// Writes what is left.
  ~TextOut();
  TextOut(const TextOut&) = delete;
  TextOut& operator=(const TextOut&) = delete;

  void append(const char* data, std::size_t n) {
    if (n > static_cast<std::size_t>(end_ - pos_)) makeRoom(n);
    copy(pos_, data, n);
    pos_ += n;
  }
  TextOut& operator+=(std::string_view text) {
    append(text.data(), text.size());
    return *this;
  }
  TextOut& operator+=(char c) {
    if (pos_ == end_) makeRoom(1);
    *pos_++ = c;
    return *this;
  }
  TextOut& operator<<(std::string_view text) { return *this += text; }
  /// Room for `n` more bytes at the returned place; advance(k) then keeps the first k.
  char* room(std::size_t n) {
    if (n > static_cast<std::size_t>(end_ - pos_)) makeRoom(n);
    return pos_;
  }
  void advance(std::size_t k) { pos_ += k; }
  /// After each element: sends the block to the stream once it is full.
  void written() {
    if (static_cast<std::size_t>(pos_ - block_.get()) >= BLOCK) flush();
  }
  /// Writes what is left; true when the stream took all of it.
  bool finish();

 private:
  void flush();
  void makeRoom(std::size_t n);
  // Most pieces are short (a tag, an id, a cached value): two fixed-size copies that may
  // overlap cost less than a call of memcpy, and read nothing outside the piece. (GCC
  // warns of the branches for longer pieces where it inlines a copy from a short buffer,
  // branches that the length given never takes.)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overread"
#endif
  static void copy(char* to, const char* from, std::size_t n) {
    if (n >= 8 && n <= 16) {
      std::memcpy(to, from, 8);
      std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n > 16 && n <= 32) {
      std::memcpy(to, from, 16);
      std::memcpy(to + n - 16, from + n - 16, 16);
    } else if (n >= 4 && n < 8) {
      std::memcpy(to, from, 4);
      std::memcpy(to + n - 4, from + n - 4, 4);
    } else if (n < 4) {
      for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
    } else {
      std::memcpy(to, from, n);
    }
  }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
  std::ostream& os_;
  std::size_t capacity_;
  std::unique_ptr<char[]> block_;
  char* pos_;
  char* end_;
};

namespace detail {

inline constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";  // U+FFFD

/// Length of the well-formed UTF-8 sequence at the start of `s` (1 to 4), or 0 when the
/// bytes there are not one, following the table of well-formed byte sequences of Unicode.
inline std::size_t sequenceLength(std::string_view s, char32_t& codePoint) {
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) {
    codePoint = b0;
    return 1;
  }
  std::size_t length;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    if (b0 == 0xE0) lo = 0xA0;  // no overlong forms
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;  // nothing past U+10FFFF
  } else {
    return 0;
  }
  if (s.size() < length) return 0;
  const auto b1 = static_cast<unsigned char>(s[1]);
  if (b1 < lo || b1 > hi) return 0;
  char32_t cp = b0 & (0xFF >> (length + 1));
  cp = (cp << 6) | (b1 & 0x3F);
  for (std::size_t i = 2; i < length; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80 || b > 0xBF) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  codePoint = cp;
  return length;
}

inline bool xmlAllows(char32_t cp) {
  if (cp < 0x20) return cp == 0x09 || cp == 0x0A || cp == 0x0D;
  return cp != 0xFFFE && cp != 0xFFFF;
}

/// What each ASCII byte becomes in one context: empty when it is written as it is;
/// `plain` marks the bytes copied without a look (in runs).
struct AsciiEscapes {
  std::string_view of[128] = {};
  bool plain[128] = {};
};

AsciiEscapes xmlTextEscapes();
AsciiEscapes xmlAttributeEscapes();
AsciiEscapes jsonEscapes(bool script);

/// Appends `text` with the ASCII escapes of `escapes`; what is not valid UTF-8 becomes U+FFFD,
/// and so does a character `allowed` refuses. Runs of plain ASCII go in one copy.
template <typename Out, typename Allowed, typename Special>
void appendEscaped(Out& out, std::string_view text, const AsciiEscapes& escapes, Allowed allowed,
                   Special special) {
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t end = i;
    while (end < text.size()) {
      const auto c = static_cast<unsigned char>(text[end]);
      if (c >= 0x80 || !escapes.plain[c]) break;
      ++end;
    }
    if (end > i) out.append(text.data() + i, end - i);
    i = end;
    if (i == text.size()) break;
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      const std::string_view escape = escapes.of[b];
      if (!escape.empty())
        out.append(escape.data(), escape.size());
      else
        out.append(REPLACEMENT.data(), REPLACEMENT.size());  // a character the format cannot hold
      ++i;
      continue;
    }
    char32_t cp = 0;
    const std::size_t length = sequenceLength(text.substr(i), cp);
    if (length == 0) {
      // One replacement per maximal ill-formed byte: skip this byte and resynchronise.
      out.append(REPLACEMENT.data(), REPLACEMENT.size());
      ++i;
    } else {
      if (!allowed(cp))
        out.append(REPLACEMENT.data(), REPLACEMENT.size());
      else if (!special(out, cp))
        out.append(text.data() + i, length);
      i += length;
    }
  }
}

}  // namespace detail

/// Appends `text` made valid for XML (validUtf8 with TextRules::Xml) and escaped as element
/// content: "&", "<" and ">" as entities.
template <typename Out>
void appendXmlText(Out& out, std::string_view text) {
  static const detail::AsciiEscapes escapes = detail::xmlTextEscapes();
  detail::appendEscaped(out, text, escapes, detail::xmlAllows, [](Out&, char32_t) { return false; });
}

/// The same for a double-quoted attribute value: "&", "<" and '"' as entities, and tab,
/// line feed and carriage return as character references, so that they survive reading.
template <typename Out>
void appendXmlAttribute(Out& out, std::string_view text) {
  static const detail::AsciiEscapes escapes = detail::xmlAttributeEscapes();
  detail::appendEscaped(out, text, escapes, detail::xmlAllows, [](Out&, char32_t) { return false; });
}

/// Where a JSON text is going to be read.
enum class JsonText {
  Plain,   ///< a JSON document
  Script,  ///< the content of an HTML <script> element: "<", ">", "&", U+2028 and U+2029 escaped too
};

/// Appends `text` to `out` as a quoted JSON string: invalid UTF-8 replaced as validUtf8 does,
/// '"', '\\' and control characters escaped, everything else as it is (JsonText::Plain) or
/// with the characters an HTML parser acts on escaped as well (JsonText::Script).
template <typename Out>
void appendJsonString(Out& out, std::string_view text, JsonText where = JsonText::Plain) {
  static const detail::AsciiEscapes plain = detail::jsonEscapes(false);
  static const detail::AsciiEscapes script = detail::jsonEscapes(true);
  out += '"';
  if (where == JsonText::Plain) {
    detail::appendEscaped(
        out, text, plain, [](char32_t) { return true; }, [](Out&, char32_t) { return false; });
  } else {
    detail::appendEscaped(
        out, text, script, [](char32_t) { return true; },
        [](Out& o, char32_t cp) {
          if (cp != 0x2028 && cp != 0x2029) return false;
          o += cp == 0x2028 ? std::string_view("\\u2028") : std::string_view("\\u2029");
          return true;
        });
  }
  out += '"';
}

/// Appends the shortest decimal text that reads back as the same double; "0" for NaN,
/// infinities and -0, which no graph format can carry.
template <typename Out>
void appendShortest(Out& out, double value) {
  if (!std::isfinite(value) || value == 0) {  // also for -0
    out += '0';
    return;
  }
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, static_cast<std::size_t>(result.ptr - buffer));
}

namespace detail {
/// "00" to "99", for writing two digits at a time.
inline constexpr char DIGIT_PAIRS[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";
}  // namespace detail

namespace detail {
inline unsigned decimalDigits(std::uint32_t v) {
  static constexpr std::uint32_t POWERS[] = {1,      10,      100,      1000,      10000,
                                             100000, 1000000, 10000000, 100000000, 1000000000};
  // From the bit length: log10(2) is about 1233 / 4096, which leaves one comparison to make.
  const unsigned bits = 32 - static_cast<unsigned>(__builtin_clz(v | 1));
  const unsigned low = (bits * 1233) >> 12;
  return low + ((v | 1) >= POWERS[low] ? 1 : 0);
}

/// Writes the digits of `v` so that they end just before `end`, two at a time from the end.
inline void writeDigits(char* end, std::uint32_t v) {
  while (v >= 100) {
    const unsigned pair = (v % 100) * 2;
    v /= 100;
    *--end = DIGIT_PAIRS[pair + 1];
    *--end = DIGIT_PAIRS[pair];
  }
  if (v >= 10) {
    *--end = DIGIT_PAIRS[v * 2 + 1];
    *--end = DIGIT_PAIRS[v * 2];
  } else {
    *--end = static_cast<char>('0' + v);
  }
}
}  // namespace detail

/// Appends an integer in decimal. Ids, counts, years and colour channels are most of the
/// numbers a graph holds: they fit in 32 bits and go straight into a TextOut's block.
template <typename Out>
void appendInteger(Out& out, long long value) {
  if (value >= 0 && value <= 0xFFFFFFFFLL) {
    const auto v = static_cast<std::uint32_t>(value);
    const unsigned digits = detail::decimalDigits(v);
    if constexpr (std::is_same_v<Out, TextOut>) {
      char* at = out.room(digits);
      detail::writeDigits(at + digits, v);
      out.advance(digits);
    } else {
      char buffer[10];
      detail::writeDigits(buffer + digits, v);
      out.append(buffer, digits);
    }
    return;
  }
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, static_cast<std::size_t>(result.ptr - buffer));
}

/// The decimal text of ids that mostly come in order (nodes and edges as the graph lists
/// them): the next id's digits are the last one's plus one, with no division.
class CountingText {
 public:
  template <typename Out>
  void append(Out& out, std::uint32_t id) {
    if (id != next_) {
      length_ = detail::decimalDigits(id);
      detail::writeDigits(digits_ + length_, id);
    } else if (id != 0) {
      increment();
    }
    next_ = id + 1;
    out.append(digits_, length_);
  }

 private:
  void increment() {
    for (unsigned i = length_; i-- > 0;) {
      if (digits_[i] != '9') {
        ++digits_[i];
        return;
      }
      digits_[i] = '0';
    }
    // 9…9 + 1: one digit more.
    digits_[0] = '1';
    digits_[length_++] = '0';
  }
  char digits_[11] = {'0'};
  unsigned length_ = 1;
  std::uint32_t next_ = 0;
};

/// The text of the last integer of one property: years and counts shared by neighbouring
/// edges (the pairs of one publication) are formatted once per run, and so are the ends of
/// edges, which in a co-author graph follow one another from the same node.
class IntegerText {
 public:
  template <typename Out>
  void append(Out& out, long long value) {
    if (!valid_ || value != last_) {
      if (value >= 0 && value <= 0xFFFFFFFFLL) {
        length_ = detail::decimalDigits(static_cast<std::uint32_t>(value));
        detail::writeDigits(text_ + length_, static_cast<std::uint32_t>(value));
      } else {
        const auto result = std::to_chars(text_, text_ + sizeof text_, value);
        length_ = static_cast<unsigned>(result.ptr - text_);
      }
      last_ = value;
      valid_ = true;
    }
    out.append(text_, length_);
  }

 private:
  char text_[24];
  unsigned length_ = 0;
  long long last_ = 0;
  bool valid_ = false;
};

/// The escaped forms of the strings of one property, each made once while it repeats. The
/// host stores a value that many elements share once and hands out references to it, so the
/// address of the stored text stands for the text as long as the graph does not change, which
/// it does not while it is written. The cache is small and of fixed size: a value that comes
/// back after many others is escaped again, and memory stays independent of the graph. A
/// property whose values hardly repeat (names, titles) soon bypasses the cache.
/// `Escape` appends a text escaped: `void operator()(std::string& or TextOut&, const Value&)`.
/// The same holds for the lists of a string-vector property (`Value` a vector of strings),
/// which the host pools as it pools strings: the pairs of one publication share one list.
template <typename Escape, typename Value = std::string>
class EscapedText {
 public:
  /// Appends the escaped form of `stored`, which must be a value as the property holds it
  /// (a reference from getNodeValue, getEdgeValue or a default), never a temporary.
  template <typename Out>
  void append(Out& out, const Value& stored) {
    if (bypass_) {
      out.append(prefix_.data(), prefix_.size());
      Escape()(out, stored);
      out.append(suffix_.data(), suffix_.size());
      return;
    }
    // Until a second value comes, the one slot `first_` is the cache: a property that one
    // element holds (a field name of one entry among thousands) costs no table.
    if (slots_.empty() && first_.stored != nullptr && first_.stored != &stored) {
      slots_.resize(SLOTS);
      slotOf(*first_.stored) = std::move(first_);
    }
    Slot& slot = slots_.empty() ? first_ : slotOf(stored);
    if (slot.stored != &stored) {
      slot.stored = &stored;
      slot.escaped = prefix_;
      Escape()(slot.escaped, stored);
      slot.escaped += suffix_;
      ++escapes_;
      // Past a trial, a cache that misses on most values only costs a copy.
      if (++lookups_, escapes_ * 4 > lookups_ * 3 && lookups_ >= TRIAL) bypass_ = true;
    } else {
      ++lookups_;
    }
    out.append(slot.escaped.data(), slot.escaped.size());
  }
  /// Text that goes before and after every escaped value (a format's markup around it), kept
  /// with the value so that a value found in the cache costs one copy.
  void frame(std::string prefix, std::string suffix) {
    prefix_ = std::move(prefix);
    suffix_ = std::move(suffix);
    slots_.clear();
    first_ = Slot();
  }
  /// How many times a text was escaped through the cache (rather than found in it).
  std::size_t escapes() const { return escapes_; }

 private:
  static constexpr unsigned SLOT_BITS = 6;  // a few per property, which may be one of hundreds
  static constexpr std::size_t SLOTS = std::size_t(1) << SLOT_BITS;
  static constexpr std::size_t TRIAL = 1024;
  struct Slot {
    const Value* stored = nullptr;
    std::string escaped;
  };
  Slot& slotOf(const Value& stored) {
    const auto address = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&stored));
    // Stored values sit at least their size apart (32 bytes for a string); the multiplication
    // spreads neighbours over the slots.
    return slots_[static_cast<std::size_t>((address / sizeof(Value)) * 0x9E3779B97F4A7C15ULL >>
                                           (64 - SLOT_BITS))];
  }

  Slot first_;               // the cache while one value has come
  std::vector<Slot> slots_;  // allocated when a second value comes
  std::string prefix_, suffix_;
  std::size_t escapes_ = 0, lookups_ = 0;
  bool bypass_ = false;
};

/// The texts of the doubles of one property, each formatted once while it repeats: the
/// fractional weights of pairs (1/(n-1) and their sums) and the sizes that grow with a count
/// take few distinct values, and the shortest round-trip form costs hundreds of instructions.
/// A small table by bit pattern, so that -0 and 0 (and each NaN) keep their own texts.
/// `Spelling::real(std::string&, double)` writes a value in the format's own form.
template <typename Spelling>
class RealText {
 public:
  template <typename Out>
  void append(Out& out, double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    Slot& slot = slots_[static_cast<std::size_t>(bits * 0x9E3779B97F4A7C15ULL >> (64 - SLOT_BITS))];
    if (!slot.valid || slot.bits != bits) {
      slot.text.clear();
      Spelling::real(slot.text, value);
      slot.bits = bits;
      slot.valid = true;
    }
    out.append(slot.text.data(), slot.text.size());
  }

 private:
  static constexpr unsigned SLOT_BITS = 4;
  struct Slot {
    std::uint64_t bits = 0;
    bool valid = false;
    std::string text;
  };
  Slot slots_[std::size_t(1) << SLOT_BITS];
};

/// The shortest round-trip form (appendShortest), for RealText.
struct ShortestReal {
  template <typename Out>
  static void real(Out& out, double value) {
    appendShortest(out, value);
  }
};

/// Appends a list of strings in the host's text form (["a", "b"], with '"' and '\\' escaped by
/// a backslash), each piece through `escape` as it goes, with no text of the whole list made
/// first. The pieces meet at ASCII characters, where no UTF-8 sequence is cut, so the result
/// is the same as escaping the whole text at once.
template <typename Out, typename Escape>
void appendValueList(Out& out, const std::vector<std::string>& items, Escape escape) {
  escape(out, std::string_view("["));
  for (std::size_t i = 0; i < items.size(); ++i) {
    escape(out, i == 0 ? std::string_view("\"") : std::string_view(", \""));
    const std::string_view item = items[i];
    std::size_t from = 0;
    for (std::size_t k = item.find_first_of("\"\\"); k != std::string_view::npos;
         k = item.find_first_of("\"\\", k + 1)) {
      escape(out, item.substr(from, k - from));
      escape(out, std::string_view("\\"));
      from = k;  // the quote or backslash itself starts the next piece
    }
    escape(out, item.substr(from));
    escape(out, std::string_view("\""));
  }
  escape(out, std::string_view("]"));
}

/// The escape of a list of strings in its text form, for EscapedText: `Escape` escapes each piece.
template <typename Escape>
struct ValueListEscape {
  template <typename Out>
  void operator()(Out& out, const std::vector<std::string>& items) const {
    appendValueList(out, items, Escape());
  }
};

/// The escapes as function objects, for EscapedText.
struct XmlTextEscape {
  template <typename Out>
  void operator()(Out& out, std::string_view text) const {
    appendXmlText(out, text);
  }
};
struct XmlAttributeEscape {
  template <typename Out>
  void operator()(Out& out, std::string_view text) const {
    appendXmlAttribute(out, text);
  }
};
struct JsonStringEscape {
  template <typename Out>
  void operator()(Out& out, std::string_view text) const {
    appendJsonString(out, text);
  }
};

}  // namespace quenda::exporters
