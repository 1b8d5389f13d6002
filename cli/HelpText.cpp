// HTML help documents as terminal text: a small tag scanner (not a validating parser, since
// help documents are HTML, not XML) and a line builder that knows paragraphs and tables.
#include "HelpText.h"

#include <cctype>
#include <cstdlib>
#include <vector>

namespace quenda {

namespace {

// Turns HTML into terminal text in one forward pass. htmlToText cuts the input into text runs and
// tags; runs go through decodeEntities into a Lines object, and tags become calls on it that end
// lines, ask for blank ones or start table cells. Lines holds the layout state, and writes a space
// or a paragraph's blank line only once a further character arrives. finish() must come last, as
// it flushes the line in progress. Markup that does not parse is kept as text or skipped, not
// reported.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

void appendUtf8(std::string& out, unsigned long cp) {
  // Zero, surrogates and values past the Unicode range become U+FFFD, so the output stays valid
  // UTF-8; a number too large for strtoul arrives as ULONG_MAX and ends here too.
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    // For example U+00E9: 0xC0 | 3 gives C3, and 0x80 | 0x29 gives A9.
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Decodes the character references of a text run; unknown names stay as written.
std::string decodeEntities(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out += text[i];
      continue;
    }
    const std::size_t semicolon = text.find(';', i);
    // A '&' with no ';' close by is plain text. The limit leaves room for "&#x10FFFF;", whose
    // semicolon is 9 past the '&'.
    if (semicolon == std::string_view::npos || semicolon - i > 10) {
      out += '&';
      continue;
    }
    const std::string name(text.substr(i + 1, semicolon - i - 1));
    if (!name.empty() && name[0] == '#') {
      const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
      char* end = nullptr;
      const std::string digits = name.substr(hex ? 2 : 1);
      const unsigned long cp = std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
      // strtoul accepts an empty string and stops at the first bad digit, so both are checked:
      // "&#;" and "&#12a;" stay as written.
      if (digits.empty() || *end != '\0') {
        out += '&';
        continue;
      }
      appendUtf8(out, cp);
    } else if (name == "amp") {
      out += '&';
    } else if (name == "lt") {
      out += '<';
    } else if (name == "gt") {
      out += '>';
    } else if (name == "quot") {
      out += '"';
    } else if (name == "apos") {
      out += '\'';
    } else if (name == "nbsp") {
      // An ordinary space, which Lines::text then collapses like other white space.
      out += ' ';
    } else {
      // Only the '&' is consumed, so a reference inside the rest is still decoded: "&&lt;" gives
      // "&<".
      out += '&';
      continue;
    }
    i = semicolon;
  }
  return out;
}

// Between calls current_ is never shorter than indent_; only a longer current_ counts as a line
// with text of its own.
class Lines {
 public:
  void text(const std::string& run) {
    for (char c : run) {
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
        pendingSpace_ = true;
        continue;
      }
      // The flag outlives the call, so "a " and " b" from two runs around a tag join as "a b".
      if (pendingSpace_ && current_.size() > indent_.size()) current_ += ' ';
      pendingSpace_ = false;
      if (blankWanted_ && !lines_.empty() && !lines_.back().empty() && current_.size() <= indent_.size())
        lines_.emplace_back();
      blankWanted_ = false;
      current_ += c;
    }
  }
  // <br>: a new line, continuing the cell's indentation.
  void lineBreak() {
    // Pushed even when empty, unlike in block(), so two <br> after text leave a blank line.
    lines_.push_back(trimmed(current_));
    current_ = indent_;
    pendingSpace_ = false;
  }
  // The end or start of a block: a new line unless the current one is empty.
  void block() {
    if (current_.size() > indent_.size()) lines_.push_back(trimmed(current_));
    indent_.clear();
    current_.clear();
    pendingSpace_ = false;
  }
  void paragraph() {
    block();
    blankWanted_ = true;
  }
  void rowStart() {
    block();
    cell_ = 0;
  }
  void cellStart() {
    // From the second cell on, the text so far becomes a label: "type" gives "type: ", and a <br>
    // in that cell continues 6 columns in.
    if (cell_++ > 0) {
      current_ += ": ";
      indent_ = std::string(current_.size(), ' ');
    }
    pendingSpace_ = false;
  }
  std::string finish() {
    block();
    std::string out;
    // Starting as true drops leading blank lines; the flag also reduces each run of them to one.
    bool blank = true;  // no blank line at the start
    for (const std::string& line : lines_) {
      if (line.empty()) {
        if (!blank) out += '\n';
        blank = true;
        continue;
      }
      out += line + '\n';
      blank = false;
    }
    while (out.size() >= 2 && out[out.size() - 1] == '\n' && out[out.size() - 2] == '\n') out.pop_back();
    return out;
  }

 private:
  static std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  std::vector<std::string> lines_;
  std::string current_, indent_;
  bool pendingSpace_ = false, blankWanted_ = false;
  int cell_ = 0;
};

}  // namespace

std::string htmlToText(std::string_view html) {
  Lines lines;
  std::string skipUntil;  // the closing tag that ends a skipped element (head, style, script)
  std::size_t i = 0;
  while (i < html.size()) {
    if (html[i] != '<') {
      // Decoding comes after the split at '<', so "&lt;b&gt;" shows as "<b>" and is not taken for
      // a tag.
      const std::size_t next = std::min(html.find('<', i), html.size());
      if (skipUntil.empty()) lines.text(decodeEntities(html.substr(i, next - i)));
      i = next;
      continue;
    }
    // Tested before the search for '>', since a comment may contain one; an unclosed comment drops
    // the rest.
    if (html.compare(i, 4, "<!--") == 0) {
      const std::size_t end = html.find("-->", i + 4);
      i = end == std::string_view::npos ? html.size() : end + 3;
      continue;
    }
    const std::size_t close = html.find('>', i);
    if (close == std::string_view::npos) {  // a lone '<' is text
      if (skipUntil.empty()) lines.text(std::string(html.substr(i)));
      break;
    }
    std::string_view tag = html.substr(i + 1, close - i - 1);
    // Moved past the tag first, so that each `continue` below makes progress.
    i = close + 1;
    if (tag.empty() || tag[0] == '!' || tag[0] == '?') continue;  // doctype, processing instruction
    const bool closing = tag[0] == '/';
    if (closing) tag.remove_prefix(1);
    std::size_t nameEnd = 0;
    while (nameEnd < tag.size() && std::isalnum(static_cast<unsigned char>(tag[nameEnd]))) ++nameEnd;
    const std::string name = lower(tag.substr(0, nameEnd));
    // Only the awaited closing tag ends the skip: inside <head>, a </title> changes nothing.
    if (!skipUntil.empty()) {
      if (closing && name == skipUntil) skipUntil.clear();
      continue;
    }
    if (!closing && (name == "head" || name == "style" || name == "script" || name == "title")) {
      // A self-closed element has no closing tag to wait for; skipping would swallow the rest of
      // the document.
      if (tag.empty() || tag.back() != '/') skipUntil = name;
      continue;
    }
    if (name == "br") {
      lines.lineBreak();
    } else if (name == "tr") {
      if (closing)
        lines.block();
      else
        lines.rowStart();
    } else if (name == "td" || name == "th") {
      if (!closing) lines.cellStart();
    } else if (name == "p" || name == "table" || name == "ul" || name == "ol" || name == "pre" ||
               (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6')) {
      // Opening and closing tags both ask for a blank line; the requests merge, so "</p><p>" gives
      // one.
      lines.paragraph();
    } else if (name == "div" || name == "li" || name == "dt" || name == "dd") {
      lines.block();
    }
  }
  return lines.finish();
}

}  // namespace quenda
