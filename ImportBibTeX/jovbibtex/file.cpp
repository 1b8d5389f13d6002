// The bibliography of one file: entries bound to it, @string macros and their
// text, @preamble pieces, and the hand-over of a streamed reading's entries.
// The reading of a .bib file that fills it lives with the grammars.
#include "file.h"

#include <stdexcept>
#include <utility>

#include "entrystream_p.h"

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
      foldedMacroNames_(other.foldedMacroNames_),
      lateMacros_(std::move(other.lateMacros_)) {
  // The entries still point at `other`; until they are bound here, their macro names would be
  // looked up in the emptied file.
  rebindEntries();
  other.entries_.clear();
}

File& File::operator=(File&& other) noexcept {
  // Assigning a file to itself must do nothing: the clears below would otherwise wipe its own
  // contents.
  if (this != &other) {
    preambleComponents_ = std::move(other.preambleComponents_);
    entries_ = std::move(other.entries_);
    strings_ = std::move(other.strings_);
    comment_ = std::move(other.comment_);
    readingErrors_ = std::move(other.readingErrors_);
    skippedEntries_ = other.skippedEntries_;
    foldedMacroNames_ = other.foldedMacroNames_;
    lateMacros_ = std::move(other.lateMacros_);
    rebindEntries();
    other.preambleComponents_.clear();
    other.entries_.clear();
    other.strings_.clear();
    other.comment_.clear();
    other.readingErrors_.clear();
    other.skippedEntries_ = 0;
    other.foldedMacroNames_ = false;
    other.lateMacros_.clear();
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
  // A tolerant reading stores names folded, so the lookup folds too; otherwise the name must match
  // byte for byte.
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
  // The first piece opens a component even without `newline`, since back() needs a non-empty
  // vector.
  if (newline || preambleComponents_.empty()) preambleComponents_.emplace_back();
  preambleComponents_.back().push_back(p);
  return *this;
}

FileEntry* File::addEntry(const Entry& e) {
  // The entry then sits in the stream's queue, not in entries_, and the returned pointer lasts
  // only until the entry is handed over.
  if (stream_ != nullptr) return stream_->add(FileEntry(e, this));
  entries_.push_back(FileEntry(e, this));
  return &entries_.back();
}

FileEntry* File::addEntry(Entry&& e) {
  if (stream_ != nullptr) return stream_->add(FileEntry(std::move(e), this));
  entries_.push_back(FileEntry(std::move(e), this));
  return &entries_.back();
}

File& File::addToString(const std::string& s, const ValuePart& p) {
  std::string name = foldName(s);
  // Must come before the macro changes and before `name` is moved away. Appending alters the text
  // in any case, so there are no pieces to compare.
  if (stream_ != nullptr) stream_->defining(name, nullptr);
  strings_[std::move(name)].push_back(p);
  // Only now can an entry held back for this macro find it defined.
  if (stream_ != nullptr) stream_->release();
  return *this;
}

// No null check here or in the two methods below: the callers test stream_ first.
void File::streamedEntryComplete() { stream_->complete(); }

void File::releaseHeld() { stream_->release(); }

void File::streamedDefinition(const std::string& name, const std::vector<ValuePart>& parts) {
  stream_->defining(name, &parts);
}

namespace detail {

// Has to agree with File::stringText, or a defined macro would seem undefined and hold entries
// back.
std::string EntryStream::keyOf(const std::string& name) const {
  return file_.foldedMacroNames_ ? foldName(name) : name;
}

bool EntryStream::waits(const FileEntry& e) const {
  for (const auto& field : e.fields())
    for (const ValuePart& p : field.second.valueParts()) {
      if (p.type() != String) continue;
      const std::string key = keyOf(p.content());
      if (file_.strings_.count(key) == 0 && givenUp_.count(key) == 0) return true;
    }
  return false;
}

// Only the front is tested, so one waiting entry holds back those behind it and file order is
// kept. An entry still being read is not counted in complete_ and stays queued.
void EntryStream::release(bool all) {
  while (complete_ > 0) {
    FileEntry& front = pending_.front();
    // With mostHeld_ 2 and three complete entries, the front goes even if it waits; the next, with
    // two left, is held again if it waits.
    const bool over = complete_ > mostHeld_;
    if (!all && !over && waits(front)) return;
    // What it names is watched from now on; an undefined name that went over
    // as it stands holds no later entry back.
    for (const auto& field : front.fields())
      for (const ValuePart& p : field.second.valueParts()) {
        // Names are noted before the sink runs, since the sink may move the fields out of the
        // entry.
        if (p.type() != String) continue;
        std::string key = keyOf(p.content());
        if (!all && file_.strings_.count(key) == 0) givenUp_.insert(key);
        named_.insert(std::move(key));
      }
    try {
      sink_(front);
    } catch (...) {
      // The sink's exception is kept for the reading to rethrow. The entry counts as handed over,
      // so keepPending() will not put it back into the file.
      failure = std::current_exception();
      pending_.pop_front();
      --complete_;
      throw SinkStopped{};
    }
    // Removing the front of a deque leaves references to the other elements valid, so the pointer
    // add() gave for the entry being read still holds.
    pending_.pop_front();
    --complete_;
  }
}

// Compares with the old definition, so it must run before strings_ is changed. A name is listed
// once, and only if an entry handed over named it: redefining `jan` with equal pieces adds
// nothing, other pieces or a first definition do.
void EntryStream::defining(const std::string& name, const std::vector<ValuePart>* parts) {
  if (named_.count(name) == 0 || late_.count(name) != 0) return;
  const auto it = file_.strings_.find(name);
  if (parts != nullptr && it != file_.strings_.end() && it->second == *parts) return;  // the same text again
  late_.insert(name);
  file_.lateMacros_.push_back(name);
}

// The complete entries and the unfinished one move over in file order. Pointers from add() end
// here, as the entries get new places in entries_.
void EntryStream::keepPending() {
  for (FileEntry& e : pending_) file_.entries_.push_back(std::move(e));
  pending_.clear();
  complete_ = 0;
}

}  // namespace detail

}  // namespace jovbib
