// The UTF-8 converter of the BibTeX import. One pass over the bytes with one
// pending TeX accent; every replacement is a two-byte UTF-8 letter between
// U+00C0 and U+017F. Valid UTF-8 sequences are passed over untouched.
#include "ForceUtf8.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace {

// The dotless i, written \i, in the accent table (a byte that is never a letter).
constexpr unsigned char kDotlessI = 0x01;

// The fourteen accent command characters; an accent's number is its place here.
constexpr char kAccentChars[] = "\"'.=^`bckrsuv~";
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
    {'~', 'O', 0xD5},        {'~', 'U', 0x168},  {'~', kDotlessI, 0x129},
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

// A letter command: backslash, `c` and possibly `d`. Sets the replacement and the
// number of bytes it replaces (the backslash included); false when it is none.
bool letterCommand(int c, int d, std::uint16_t& cp, std::size_t& length) {
  length = 2;
  switch (c) {
    case 'A':
      cp = 0xC6;
      length = 3;
      return d == 'E';
    case 'a':
      cp = 0xE6;
      length = 3;
      return d == 'e';
    case 'O':
      if (d == 'E') {
        cp = 0x152;
        length = 3;
      } else {
        cp = 0xD8;
      }
      return true;
    case 'o':
      if (d == 'e') {
        cp = 0x153;
        length = 3;
      } else {
        cp = 0xF8;
      }
      return true;
    case 'L':
      cp = 0x141;
      return true;
    case 'l':
      cp = 0x142;
      return true;
    case 'D':
      cp = 0x110;
      return true;
    case 'd':
      cp = 0x111;
      return true;
    case 'T':
      cp = 0x166;
      return true;
    case 't':
      cp = 0x167;
      return true;
    case 'h':
      cp = 0x127;
      return true;
    case 'H':
      length = 3;
      switch (d) {
        case 'O':
          cp = 0x150;
          return true;
        case 'o':
          cp = 0x151;
          return true;
        case 'U':
          cp = 0x170;
          return true;
        case 'u':
          cp = 0x171;
          return true;
        default:
          cp = 0x126;
          length = 2;
          return true;
      }
    default:
      return false;
  }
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

}  // namespace

std::string& forceUtf8String(std::string& str) {
  Converter c(str);
  int pending = 0;  // accent number + 1, 0 when no accent waits
  while (!c.done()) {
    const std::size_t p = c.pos();
    const int b = c.at(p);
    if (b >= 0xC2 && b <= 0xDF && isContinuation(c.at(p + 1))) {
      c.keep(2);
    } else if (b >= 0xE0 && b <= 0xEF && isContinuation(c.at(p + 1)) && isContinuation(c.at(p + 2))) {
      c.keep(3);
    } else if (b >= 0xF0 && b <= 0xF4 && isContinuation(c.at(p + 1)) && isContinuation(c.at(p + 2)) &&
               isContinuation(c.at(p + 3))) {
      c.keep(4);  // a character beyond the Basic Multilingual Plane, such as an emoji
    } else if (b == '\\') {
      const int next = c.at(p + 1);
      std::uint16_t cp = 0;
      std::size_t length = 0;
      if (pending == 0 && next >= 0 && kTables.accentOf[next] != 0) {
        pending = kTables.accentOf[next];
        c.erase(2);
      } else if (pending == 0 && letterCommand(next, c.at(p + 2), cp, length)) {
        c.replace(length, cp);
      } else if (pending != 0 && next == 'i' && (cp = kTables.accented[pending - 1][kDotlessI]) != 0) {
        c.replace(2, cp);
        pending = 0;
      } else {
        // Any other backslash stays; an accent already waiting goes on waiting
        // for a letter it applies to.
        c.keep(1);
      }
    } else if (b == '{' || b == '}') {
      c.erase(1);
    } else if (kTables.singleByte[b] != 0) {
      c.replace(1, kTables.singleByte[b]);
      pending = 0;
    } else if (b == 0xC3) {
      c.keep(2);
    } else if (pending != 0 && isAsciiLetter(b) && kTables.accented[pending - 1][b] != 0) {
      c.replace(1, kTables.accented[pending - 1][b]);
      pending = 0;
    } else {
      c.keep(1);
    }
  }
  if (c.changed()) str.swap(c.finish());
  return str;
}
