// The UTF-8 converter of the BibTeX import. One pass over the bytes that reads
// TeX's control words and symbols as TeX does; accents, letter commands and
// 8-bit letters become UTF-8 letters, and the LaTeX reading adds the text
// commands of kLatexCommands. Valid UTF-8 sequences are passed over untouched.
#include "ForceUtf8.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

// The dotless i, written \i, in the accent table (a byte that is never a letter).
constexpr unsigned char kDotlessI = 0x01;

// The fourteen accent command characters, and \H, the double acute accent that
// only the LaTeX reading knows; an accent's number is its place here.
constexpr char kAccentChars[] = "\"'.=^`bckrsuv~H";
constexpr int kDoubleAcute = 14;
constexpr int kAccentCount = sizeof(kAccentChars) - 1;

struct AccentEntry {
  char accent;           // the character after the backslash
  unsigned char letter;  // an ASCII letter, or kDotlessI
  std::uint16_t cp;      // the accented letter
};

// Which letter each accent turns into which character (\b has no entry).
constexpr AccentEntry kAccentEntries[] = {
    {'"', 'a', 0xE4},        {'"', 'e', 0xEB},   {'"', 'o', 0xF6},        {'"', 'u', 0xFC},
    {'"', 'y', 0xFF},        {'"', 'A', 0xC4},   {'"', 'E', 0xCB},        {'"', 'I', 0xCF},
    {'"', 'O', 0xD6},        {'"', 'U', 0xDC},   {'"', 'Y', 0x178},       {'"', kDotlessI, 0xEF},
    {'\'', 'a', 0xE1},       {'\'', 'c', 0x107}, {'\'', 'e', 0xE9},       {'\'', 'l', 0x13A},
    {'\'', 'n', 0x144},      {'\'', 'o', 0xF3},  {'\'', 'r', 0x155},      {'\'', 's', 0x15B},
    {'\'', 'u', 0xFA},       {'\'', 'y', 0xFD},  {'\'', 'z', 0x17A},      {'\'', 'A', 0xC1},
    {'\'', 'C', 0x106},      {'\'', 'E', 0xC9},  {'\'', 'I', 0xCD},       {'\'', 'L', 0x139},
    {'\'', 'N', 0x143},      {'\'', 'O', 0xD3},  {'\'', 'R', 0x154},      {'\'', 'S', 0x15A},
    {'\'', 'U', 0xDA},       {'\'', 'Y', 0xDD},  {'\'', 'Z', 0x179},      {'\'', kDotlessI, 0xED},
    {'.', 'c', 0x10B},       {'.', 'e', 0x117},  {'.', 'g', 0x121},       {'.', 'z', 0x17C},
    {'.', 'C', 0x10A},       {'.', 'E', 0x116},  {'.', 'G', 0x120},       {'.', 'Z', 0x17B},
    {'=', 'a', 0x101},       {'=', 'e', 0x113},  {'=', 'o', 0x14D},       {'=', 'u', 0x16B},
    {'=', 'A', 0x100},       {'=', 'E', 0x112},  {'=', 'O', 0x14C},       {'=', 'U', 0x16A},
    {'=', kDotlessI, 0x12B}, {'^', 'a', 0xE2},   {'^', 'c', 0x109},       {'^', 'e', 0xEA},
    {'^', 'g', 0x11D},       {'^', 'h', 0x125},  {'^', 'j', 0x135},       {'^', 'o', 0xF4},
    {'^', 's', 0x15D},       {'^', 'u', 0xFB},   {'^', 'w', 0x175},       {'^', 'y', 0x177},
    {'^', 'A', 0xC2},        {'^', 'C', 0x108},  {'^', 'E', 0xCA},        {'^', 'G', 0x11C},
    {'^', 'H', 0x124},       {'^', 'I', 0xCE},   {'^', 'J', 0x134},       {'^', 'O', 0xD4},
    {'^', 'S', 0x15C},       {'^', 'U', 0xDB},   {'^', 'W', 0x174},       {'^', 'Y', 0x176},
    {'^', kDotlessI, 0xEE},  {'`', 'a', 0xE0},   {'`', 'e', 0xE8},        {'`', 'o', 0xF2},
    {'`', 'u', 0xF9},        {'`', 'A', 0xC0},   {'`', 'E', 0xC8},        {'`', 'I', 0xCC},
    {'`', 'O', 0xD2},        {'`', 'U', 0xD9},   {'`', kDotlessI, 0xEC},  {'c', 'c', 0xE7},
    {'c', 'g', 0x123},       {'c', 'k', 0x137},  {'c', 'l', 0x13C},       {'c', 'n', 0x146},
    {'c', 'r', 0x157},       {'c', 's', 0x15F},  {'c', 't', 0x163},       {'c', 'C', 0xC7},
    {'c', 'G', 0x122},       {'c', 'K', 0x136},  {'c', 'L', 0x13B},       {'c', 'N', 0x145},
    {'c', 'R', 0x156},       {'c', 'S', 0x15E},  {'c', 'T', 0x162},       {'k', 'a', 0x105},
    {'k', 'e', 0x119},       {'k', 'u', 0x173},  {'k', 'A', 0x104},       {'k', 'E', 0x118},
    {'k', 'U', 0x172},       {'r', 'a', 0xE5},   {'r', 'u', 0x16F},       {'r', 'A', 0xC5},
    {'r', 'U', 0x16E},       {'s', 's', 0xDF},   {'u', 'a', 0x103},       {'u', 'e', 0x115},
    {'u', 'g', 0x11F},       {'u', 'o', 0x14F},  {'u', 'u', 0x16D},       {'u', 'A', 0x102},
    {'u', 'E', 0x114},       {'u', 'G', 0x11E},  {'u', 'O', 0x14E},       {'u', 'U', 0x16C},
    {'u', kDotlessI, 0x12D}, {'v', 'c', 0x10D},  {'v', 'd', 0x10F},       {'v', 'e', 0x11B},
    {'v', 'l', 0x13E},       {'v', 'n', 0x148},  {'v', 'r', 0x159},       {'v', 's', 0x161},
    {'v', 't', 0x165},       {'v', 'z', 0x17E},  {'v', 'D', 0x10E},       {'v', 'E', 0x11A},
    {'v', 'L', 0x13D},       {'v', 'N', 0x147},  {'v', 'R', 0x158},       {'v', 'S', 0x160},
    {'v', 'T', 0x164},       {'v', 'Z', 0x17D},  {'~', 'a', 0xE3},        {'~', 'n', 0xF1},
    {'~', 'o', 0xF5},        {'~', 'u', 0x169},  {'~', 'A', 0xC3},        {'~', 'N', 0xD1},
    {'~', 'O', 0xD5},        {'~', 'U', 0x168},  {'~', kDotlessI, 0x129}, {'H', 'o', 0x151},
    {'H', 'O', 0x150},       {'H', 'u', 0x171},  {'H', 'U', 0x170},
};

struct Tables {
  std::array<std::int8_t, 256> accentOf{};  // accent number + 1 of a byte, 0 if none
  std::array<std::array<std::uint16_t, 128>, kAccentCount> accented{};  // [accent][letter] -> code point
  std::array<std::uint16_t, 256> singleByte{};  // 8-bit letter -> code point, 0 if kept
};

constexpr Tables buildTables() {
  Tables t{};
  for (int a = 0; a < kAccentCount; ++a) t.accentOf[static_cast<unsigned char>(kAccentChars[a])] = a + 1;
  for (const AccentEntry& e : kAccentEntries)
    t.accented[t.accentOf[static_cast<unsigned char>(e.accent)] - 1][e.letter] = e.cp;

  // IBM code page 850 letters.
  constexpr std::uint16_t cp850[][2] = {
      {0x81, 0xFC}, {0x82, 0xE9}, {0x83, 0xE2}, {0x84, 0xE4}, {0x85, 0xE0}, {0x86, 0xE5}, {0x88, 0xEA},
      {0x89, 0xEB}, {0x8A, 0xE8}, {0x8B, 0xEF}, {0x8C, 0xEE}, {0x8D, 0xEC}, {0x90, 0xC9}, {0x93, 0xF4},
      {0x94, 0xF6}, {0x95, 0xF2}, {0x96, 0xFB}, {0x97, 0xF9}, {0x98, 0xFF}, {0x9B, 0xF8}, {0xA0, 0xE1},
      {0xA1, 0xED}, {0xA2, 0xF3}, {0xA3, 0xFA}, {0xA4, 0xF1}, {0xD2, 0xCA}, {0xD3, 0xCB}, {0xD4, 0xC8}};
  for (const auto& p : cp850) t.singleByte[p[0]] = p[1];
  // ISO 8859-1 letters stand for the code point of their own value.
  constexpr std::uint16_t isoRanges[][2] = {{0xC8, 0xCB}, {0xDF, 0xDF}, {0xE0, 0xE5}, {0xE7, 0xEF},
                                            {0xF1, 0xF6}, {0xF8, 0xFC}, {0xFF, 0xFF}};
  for (const auto& r : isoRanges)
    for (std::uint16_t b = r[0]; b <= r[1]; ++b) t.singleByte[b] = b;
  return t;
}

constexpr Tables kTables = buildTables();

constexpr bool isContinuation(int c) { return c >= 0x80 && c <= 0xBF; }
constexpr bool isAsciiLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool isTexSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The letter commands: a backslash and the whole control word, replaced by one
// letter. TeX reads a control word as every letter after the backslash, so \T
// is a command only where no letter follows it (\TeX is another word).
struct LetterCommand {
  std::string_view word;
  std::uint16_t cp;
};
constexpr LetterCommand kLetterCommands[] = {
    {"AE", 0xC6}, {"ae", 0xE6}, {"OE", 0x152}, {"oe", 0x153}, {"O", 0xD8},  {"o", 0xF8},
    {"L", 0x141}, {"l", 0x142}, {"D", 0x110},  {"d", 0x111},  {"T", 0x166}, {"t", 0x167},
    {"h", 0x127}, {"H", 0x126}, {"ss", 0xDF},  {"aa", 0xE5},  {"AA", 0xC5}, {"i", 0x131},
};

// The LaTeX text commands of TexText::LaTeX, chosen by what real bibliographies
// write in their titles and names.
enum class LatexKind : std::uint8_t {
  Text,      // the command becomes `text`
  Drop,      // the command goes; an argument it has stays, without its braces
  Verbatim,  // the command goes and its braced argument stays exactly as written
  IfMmode,   // \ifmmode math \else text \fi: the text branch stays
  Fi,        // the end of such a conditional
};
struct LatexCommand {
  std::string_view word;
  LatexKind kind;
  std::string_view text;
};
constexpr LatexCommand kLatexCommands[] = {
    {"TeX", LatexKind::Text, "TeX"},
    {"LaTeX", LatexKind::Text, "LaTeX"},
    {"LaTeXe", LatexKind::Text, "LaTeX2\u03b5"},
    {"BibTeX", LatexKind::Text, "BibTeX"},
    {"AmS", LatexKind::Text, "AMS"},
    {"ldots", LatexKind::Text, "\u2026"},
    {"dots", LatexKind::Text, "\u2026"},
    {"textendash", LatexKind::Text, "\u2013"},
    {"textemdash", LatexKind::Text, "\u2014"},
    {"textquotedblleft", LatexKind::Text, "\u201c"},
    {"textquotedblright", LatexKind::Text, "\u201d"},
    {"textquoteleft", LatexKind::Text, "\u2018"},
    {"textquoteright", LatexKind::Text, "\u2019"},
    {"texttimes", LatexKind::Text, "\u00d7"},
    {"textpm", LatexKind::Text, "\u00b1"},
    {"textdegree", LatexKind::Text, "\u00b0"},
    {"textregistered", LatexKind::Text, "\u00ae"},
    {"textbackslash", LatexKind::Text, "\\"},
    {"textasciitilde", LatexKind::Text, "~"},
    {"textasciicircum", LatexKind::Text, "^"},
    {"dh", LatexKind::Text, "\u00f0"},
    {"DH", LatexKind::Text, "\u00d0"},
    {"th", LatexKind::Text, "\u00fe"},
    {"TH", LatexKind::Text, "\u00de"},
    {"emph", LatexKind::Drop, ""},
    {"textit", LatexKind::Drop, ""},
    {"textbf", LatexKind::Drop, ""},
    {"textsc", LatexKind::Drop, ""},
    {"texttt", LatexKind::Drop, ""},
    {"textrm", LatexKind::Drop, ""},
    {"textsf", LatexKind::Drop, ""},
    {"textsl", LatexKind::Drop, ""},
    {"textup", LatexKind::Drop, ""},
    {"textnormal", LatexKind::Drop, ""},
    {"textsuperscript", LatexKind::Drop, ""},
    {"mbox", LatexKind::Drop, ""},
    {"text", LatexKind::Drop, ""},
    {"ch", LatexKind::Drop, ""},  // a chemical formula (mhchem): its letters as written
    {"em", LatexKind::Drop, ""},
    {"it", LatexKind::Drop, ""},
    {"bf", LatexKind::Drop, ""},
    {"sc", LatexKind::Drop, ""},
    {"tt", LatexKind::Drop, ""},
    {"rm", LatexKind::Drop, ""},
    {"sf", LatexKind::Drop, ""},
    {"sl", LatexKind::Drop, ""},
    {"url", LatexKind::Verbatim, ""},
    {"ifmmode", LatexKind::IfMmode, ""},
    {"fi", LatexKind::Fi, ""},
};

// The control symbols of TexText::LaTeX: a backslash and one character that
// stands for that character itself.
constexpr std::string_view kLatexSymbols = "&%$#_{} ";

template <class Command, std::size_t N>
const Command* findWord(const Command (&table)[N], std::string_view word) {
  for (const Command& c : table)
    if (c.word == word) return &c;
  return nullptr;
}

// Builds the converted text beside the input, but only once something changes:
// a string that needs nothing is never copied. The bytes from `pos` on are
// always the unread input, as they would be if every change were made in place.
class Converter {
 public:
  explicit Converter(const std::string& in) : in_(in), n_(in.size()) {}

  int at(std::size_t p) const { return p < n_ ? static_cast<unsigned char>(in_[p]) : -1; }
  std::size_t pos() const { return pos_; }
  bool done() const { return pos_ >= n_; }
  bool changed() const { return changed_; }

  void keep(std::size_t k) { pos_ += k; }
  void erase(std::size_t k) {
    flush();
    pos_ += k;
    kept_ = pos_;
  }
  void replace(std::size_t k, std::uint16_t cp) {
    flush();
    out_.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out_.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    pos_ += k;
    kept_ = pos_;
  }
  void replace(std::size_t k, std::string_view text) {
    flush();
    out_.append(text);
    pos_ += k;
    kept_ = pos_;
  }
  const std::string& input() const { return in_; }
  std::string& finish() {
    if (kept_ < n_) out_.append(in_, kept_, std::string::npos);
    return out_;
  }

 private:
  void flush() {
    if (!changed_) {
      changed_ = true;
      out_.reserve(n_ + n_ / 8 + 8);
    }
    if (pos_ > kept_) out_.append(in_, kept_, pos_ - kept_);
  }

  const std::string& in_;
  std::size_t n_;
  std::size_t pos_ = 0;   // the next byte to read
  std::size_t kept_ = 0;  // start of the bytes read but not yet copied to out_
  bool changed_ = false;
  std::string out_;
};

// One reading of a string: the converter and what TeX state the text left.
class TexReader {
 public:
  TexReader(const std::string& in, TexText text) : c_(in), latex_(text == TexText::LaTeX) {}

  std::string& run(std::string& str) {
    while (!c_.done()) step();
    if (c_.changed()) str.swap(c_.finish());
    return str;
  }

 private:
  int at(std::size_t p) const { return c_.at(p); }

  void step() {
    const std::size_t p = c_.pos();
    const int b = at(p);
    if (b >= 0xC2 && b <= 0xDF && isContinuation(at(p + 1))) {
      c_.keep(2);
    } else if (b >= 0xE0 && b <= 0xEF && isContinuation(at(p + 1)) && isContinuation(at(p + 2))) {
      c_.keep(3);
    } else if (b >= 0xF0 && b <= 0xF4 && isContinuation(at(p + 1)) && isContinuation(at(p + 2)) &&
               isContinuation(at(p + 3))) {
      c_.keep(4);  // a character beyond the Basic Multilingual Plane, such as an emoji
    } else if (b == '\\') {
      command(p);
    } else if (b == '{' || b == '}') {
      if (inMath_)
        c_.keep(1);
      else
        c_.erase(1);
    } else if (kTables.singleByte[b] != 0) {
      c_.replace(1, kTables.singleByte[b]);
    } else if (b == 0xC3) {
      c_.keep(2);
    } else if (latex_) {
      latexCharacter(p, b);
    } else {
      c_.keep(1);
    }
  }

  // The end of the run of ASCII letters that starts at `p`.
  std::size_t lettersEnd(std::size_t p) const {
    while (isAsciiLetter(at(p))) ++p;
    return p;
  }
  std::size_t spacesEnd(std::size_t p) const {
    while (isTexSpace(at(p))) ++p;
    return p;
  }
  // Where a control word that ends at `p` ends for TeX: in the LaTeX reading the
  // spaces after it belong to it.
  std::size_t wordEnd(std::size_t p) const { return latex_ ? spacesEnd(p) : p; }

  // A backslash at `p`: a control word (every letter after it) or a control symbol.
  void command(std::size_t p) {
    if (inMath_) {
      // Math stays as written: the whole command, so that \{ keeps its brace.
      const std::size_t end = lettersEnd(p + 1);
      // A byte above ASCII after it starts a character of its own, read as one.
      c_.keep(end > p + 1 ? end - p : (at(p + 1) >= 0 && at(p + 1) < 0x80 ? 2 : 1));
      return;
    }
    const std::size_t end = lettersEnd(p + 1);
    if (end == p + 1) {
      controlSymbol(p);
      return;
    }
    const std::string_view word(&str()[p + 1], end - p - 1);
    if (latex_ && word == "H") {
      accent(p, 2, kDoubleAcute);
    } else if (const int a = word.size() == 1 ? kTables.accentOf[static_cast<unsigned char>(word[0])] : 0;
               a != 0 && a - 1 != kDoubleAcute) {
      accent(p, 2, a - 1);
    } else if (const LetterCommand* letter = findWord(kLetterCommands, word)) {
      c_.replace(wordEnd(end) - p, letter->cp);
    } else if (const LatexCommand* lc = latex_ ? findWord(kLatexCommands, word) : nullptr) {
      latexCommand(p, end, *lc);
    } else {
      // A control word this conversion does not know stays as written, whole.
      c_.keep(end - p);
    }
  }

  void controlSymbol(std::size_t p) {
    const int s = at(p + 1);
    if (s < 0) {
      c_.keep(1);
    } else if (const int a = kTables.accentOf[s]; a != 0 && !isAsciiLetter(s)) {
      accent(p, 2, a - 1);
    } else if (latex_ && kLatexSymbols.find(static_cast<char>(s)) != std::string_view::npos) {
      c_.replace(2, std::string_view(&str()[p + 1], 1));
    } else {
      c_.keep(1);
    }
  }

  // An accent command of `length` bytes at `p`. It applies to the next letter
  // after optional braces and white space, or to \i; when that letter has no
  // entry under the accent, the accent goes and the letter stays as it is.
  void accent(std::size_t p, std::size_t length, int a) {
    std::size_t t = p + length;
    while (at(t) == '{' || at(t) == '}' || isTexSpace(at(t))) ++t;
    const int letter = at(t);
    std::uint16_t cp = 0;
    std::size_t letterLength = 1;
    if (isAsciiLetter(letter)) {
      cp = kTables.accented[a][letter];
    } else if (letter == '\\' && at(t + 1) == 'i' && !isAsciiLetter(at(t + 2))) {
      cp = kTables.accented[a][kDotlessI];
      letterLength = 2;
    }
    if (cp == 0) {
      c_.erase(length);
      return;
    }
    c_.erase(t - p);
    c_.replace(letterLength, cp);
  }

  void latexCommand(std::size_t p, std::size_t end, const LatexCommand& lc) {
    switch (lc.kind) {
      case LatexKind::Text:
        c_.replace(spacesEnd(end) - p, lc.text);
        return;
      case LatexKind::Drop:
        c_.erase(spacesEnd(end) - p);
        return;
      case LatexKind::Verbatim: {
        const std::size_t open = spacesEnd(end);
        const std::size_t close = at(open) == '{' ? matchingBrace(open) : std::string::npos;
        if (close == std::string::npos) {
          c_.erase(open - p);
          return;
        }
        c_.erase(open + 1 - p);
        c_.keep(close - open - 1);
        c_.erase(1);
        return;
      }
      case LatexKind::IfMmode: {
        const std::size_t elsePos = findWordAfter("else", end);
        const std::size_t fiPos = findWordAfter("fi", end);
        if (fiPos == std::string::npos) {
          c_.keep(end - p);  // no end: not a conditional this reading understands
        } else if (elsePos < fiPos) {
          ++openIfs_;
          c_.erase(spacesEnd(elsePos + 5) - p);
        } else {
          c_.erase(spacesEnd(fiPos + 3) - p);  // no text branch at all
        }
        return;
      }
      case LatexKind::Fi:
        if (openIfs_ == 0) {
          c_.keep(end - p);
        } else {
          --openIfs_;
          c_.erase(spacesEnd(end) - p);
        }
        return;
    }
  }

  // The ligatures and quotes of LaTeX text, and the $ signs around math.
  void latexCharacter(std::size_t p, int b) {
    if (inMath_ && b != '$') {
      c_.keep(1);
    } else if (b == '-' && at(p + 1) == '-') {
      if (at(p + 2) == '-')
        c_.replace(3, std::string_view("\u2014"));
      else
        c_.replace(2, std::string_view("\u2013"));
    } else if (b == '~') {
      c_.replace(1, std::string_view("\u00a0"));
    } else if (b == '`' && at(p + 1) == '`') {
      c_.replace(2, std::string_view("\u201c"));
    } else if (b == '\'' && at(p + 1) == '\'') {
      c_.replace(2, std::string_view("\u201d"));
    } else if (b == '$') {
      // Math starts only where it ends too: a lone $ is just a dollar sign.
      if (inMath_ || closingDollar(p + 1) != std::string::npos) inMath_ = !inMath_;
      c_.keep(1);
    } else {
      c_.keep(1);
    }
  }

  const std::string& str() const { return c_.input(); }

  // The brace closing the group that opens at `open`, or npos.
  std::size_t matchingBrace(std::size_t open) const {
    int depth = 0;
    for (std::size_t q = open; at(q) >= 0; ++q) {
      if (at(q) == '\\' && at(q + 1) >= 0) {
        ++q;
      } else if (at(q) == '{') {
        ++depth;
      } else if (at(q) == '}' && --depth == 0) {
        return q;
      }
    }
    return std::string::npos;
  }
  // The backslash of the next control word `word` from `from` on, or npos.
  std::size_t findWordAfter(std::string_view word, std::size_t from) const {
    for (std::size_t q = str().find('\\', from); q != std::string::npos; q = str().find('\\', q + 1))
      if (str().compare(q + 1, word.size(), word) == 0 && !isAsciiLetter(at(q + 1 + word.size()))) return q;
    return std::string::npos;
  }
  // The next $ from `from` on that is not written \$, or npos.
  std::size_t closingDollar(std::size_t from) const {
    for (std::size_t q = str().find('$', from); q != std::string::npos; q = str().find('$', q + 1))
      if (str()[q - 1] != '\\') return q;
    return std::string::npos;
  }

  Converter c_;
  const bool latex_;
  bool inMath_ = false;  // between the $ signs of math (LaTeX reading)
  int openIfs_ = 0;      // \ifmmode conditionals whose text branch is being read
};

}  // namespace

std::string& forceUtf8String(std::string& str, TexText text) { return TexReader(str, text).run(str); }
