// The bibliography of one file: entries bound to it, @string macros and their
// text, @preamble pieces. The reading of a .bib file that fills it lives with
// the grammars.
#include "file.h"

#include <stdexcept>
#include <utility>

namespace jovbib {

// FileEntry

FileEntry::FileEntry() : file_(nullptr) {}

FileEntry::FileEntry(const Entry& e, const File* f) : Entry(e), file_(f) {}

FileEntry::FileEntry(Entry&& e, const File* f) : Entry(std::move(e)), file_(f) {}

FileEntry::~FileEntry() = default;

std::string FileEntry::valueOf(const std::string& name) const {
  if (file_ == nullptr) return std::string();
  return file_->stringText(name, true);
}

// File

File::File(File&& other) noexcept
    : preambleComponents_(std::move(other.preambleComponents_)),
      entries_(std::move(other.entries_)),
      strings_(std::move(other.strings_)),
      comment_(std::move(other.comment_)),
      readingErrors_(std::move(other.readingErrors_)),
      skippedEntries_(other.skippedEntries_),
      foldedMacroNames_(other.foldedMacroNames_) {
  rebindEntries();
  other.entries_.clear();
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    preambleComponents_ = std::move(other.preambleComponents_);
    entries_ = std::move(other.entries_);
    strings_ = std::move(other.strings_);
    comment_ = std::move(other.comment_);
    readingErrors_ = std::move(other.readingErrors_);
    skippedEntries_ = other.skippedEntries_;
    foldedMacroNames_ = other.foldedMacroNames_;
    rebindEntries();
    other.preambleComponents_.clear();
    other.entries_.clear();
    other.strings_.clear();
    other.comment_.clear();
    other.readingErrors_.clear();
    other.skippedEntries_ = 0;
    other.foldedMacroNames_ = false;
  }
  return *this;
}

void File::rebindEntries() {
  for (FileEntry& e : entries_) e.file_ = this;
}

std::string File::preamble() const {
  std::string text;
  for (const auto& component : preambleComponents_)
    for (const ValuePart& p : component) text += p.content();
  return text;
}

std::string File::stringText(const std::string& s, bool nothrow) const {
  auto pos = foldedMacroNames_ ? strings_.find(foldName(s)) : strings_.find(s);
  if (pos == strings_.end()) {
    if (nothrow) return std::string();
    throw std::out_of_range(s);
  }
  std::string text;
  for (const ValuePart& p : pos->second) text += p.content();
  return text;
}

File& File::addToPreamble(const ValuePart& p, bool newline) {
  if (newline || preambleComponents_.empty()) preambleComponents_.emplace_back();
  preambleComponents_.back().push_back(p);
  return *this;
}

FileEntry* File::addEntry(const Entry& e) {
  entries_.push_back(FileEntry(e, this));
  return &entries_.back();
}

FileEntry* File::addEntry(Entry&& e) {
  entries_.push_back(FileEntry(std::move(e), this));
  return &entries_.back();
}

File& File::addToString(const std::string& s, const ValuePart& p) {
  strings_[foldName(s)].push_back(p);
  return *this;
}

}  // namespace jovbib
