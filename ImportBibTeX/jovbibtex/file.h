// The whole bibliography of one .bib file in memory: its entries in file order,
// its @string macros, the pieces of its @preamble commands and the comment text
// no entry took. Entries stored here are bound to the file, so that macro names
// in their values resolve through its macro table when a value is read.
#ifndef JOVBIBTEX_FILE_H
#define JOVBIBTEX_FILE_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "base.h"
#include "entry.h"

namespace jovbib {

class File;
namespace detail {
class EntryStream;
}

/// An entry held by a File: macro names in its values resolve through that file.
class FileEntry : public Entry {
 public:
  /// An empty entry bound to no file: macro names resolve to nothing.
  FileEntry();
  FileEntry(const FileEntry&) = default;
  FileEntry(FileEntry&&) = default;
  FileEntry& operator=(const FileEntry&) = default;
  FileEntry& operator=(FileEntry&&) = default;
  ~FileEntry() override;

  /// The bibliography this entry is bound to; null for a default-made entry.
  const File* file() const { return file_; }

 protected:
  /// The macro's text from the bound file, or empty when it has no such macro.
  std::string valueOf(const std::string& name) const override;

 private:
  friend class File;
  FileEntry(const Entry& e, const File* f);  // copy of e bound to f
  FileEntry(Entry&& e, const File* f);       // e taken over, bound to f

  const File* file_;  // not owned
};

/// A bibliography. It owns its entries, macros and preamble pieces. Copying is
/// forbidden (a copy's entries would still resolve macros through the original);
/// moving is allowed and rebinds the entries to the new object.
class File {
 public:
  /// The entries, in the order they were added. A std::deque: appending never
  /// moves the stored entries, so pointers and references to them stay valid
  /// until clearEntries() or the file's end (iterators do not).
  using EntryList = std::deque<FileEntry>;
  /// The @string macros: name to the pieces of its definition, bytewise order.
  using StringMap = std::map<std::string, std::vector<ValuePart>>;

  /// The options of a reading: a quote compliance in the two lowest bits,
  /// optionally combined with Tolerant and Sequential.
  enum ReadOption : int {
    StrictQuote = 0,  ///< an escaped double quote in a quoted value is an error
    WarnQuote = 1,    ///< it is accepted with a warning
    AcceptQuote = 2,  ///< it is accepted silently
    /// Reads as BibTeX does: a syntax error is recorded (readingErrors()) and
    /// the reading goes on at the next '@'; an entry key runs up to the first
    /// comma, white space or closing brace; @string names match in any case.
    Tolerant = 4,
    /// Read in one piece on the calling thread, however long the file: a long
    /// file is otherwise read in pieces on several threads, with the same result.
    Sequential = 0x100,
  };

  /// No entries, no macros, no preamble, an empty comment.
  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  /// Takes over everything of `other` (which is left empty); pointers to the
  /// entries stay valid and the entries now resolve macros through this file.
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  ~File() = default;

  /// Reads the .bib file `fileName` and adds what it holds to this file. The two
  /// lowest bits of `o` are a ReadOption (3 reads as AcceptQuote); Tolerant and
  /// Sequential may be added. Without Tolerant, every failure leaves as
  /// jovbib::parsing_error and what was read before it stays here. With Tolerant,
  /// syntax errors (lexical ones too) are recorded instead, each with its file,
  /// line and column, and only what the reading cannot get past leaves: a file
  /// that cannot be opened or read.
  void readFromFile(const std::string& fileName, int o);

  /// Receives the entries of a streamed reading, one call per entry.
  using EntrySink = std::function<void(FileEntry& entry)>;
  /// Entries a streamed reading holds back at most while they wait for a macro.
  static constexpr std::size_t kMostHeld = 4096;

  /// Reads as readFromFile(fileName, o) does, but hands each entry to `sink`
  /// in file order as soon as it is complete, instead of keeping it: what
  /// stays here is the macros, the preamble, the comment and the errors. The
  /// entry is bound to this file and is the sink's to read or take over
  /// during the call; the file drops it afterwards.
  ///
  /// Entries read as they would after the whole file, since macro names
  /// resolve when a value is read: an entry that names a macro not defined
  /// yet is held back, with those after it, until the macro is defined or
  /// the file ends. Past `mostHeld` entries held, the oldest goes over as it
  /// stands and its undefined names hold nothing any more. A macro defined
  /// (or defined anew, with another text) after an entry that names it went
  /// over is listed in lateMacros(): only such entries can have read otherwise.
  /// A long file is read in pieces on several threads as readFromFile reads
  /// it, with only a few pieces in memory beside the one handed over.
  ///
  /// Failures are those of readFromFile; after one, entries() holds the
  /// entries read and not handed over, the one being read included. An
  /// exception of the sink ends the reading and leaves unchanged.
  void readFromFile(const std::string& fileName, int o, const EntrySink& sink,
                    std::size_t mostHeld = kMostHeld);
  /// The macros of the last streamed reading that an entry handed over named
  /// before their definition (or its last change), in the order they came,
  /// under the names they are stored by (folded after a tolerant reading).
  const std::vector<std::string>& lateMacros() const { return lateMacros_; }
  /// During a streamed reading, how far into the file it has read, in bytes.
  std::uint64_t bytesRead() const;

  /// The errors the last tolerant reading recorded, in file order (none after
  /// a reading without Tolerant).
  const std::vector<parsing_error>& readingErrors() const { return readingErrors_; }
  /// How many of those errors lost the entry or @string being read, where
  /// the others left an entry with the fields read before the error or fell
  /// in the text between commands.
  std::size_t skippedEntries() const { return skippedEntries_; }

  /// One vector of pieces per @preamble command, in file order.
  const std::vector<std::vector<ValuePart>>& preambleComponents() const { return preambleComponents_; }
  /// The entries in the order they were added, duplicate keys included.
  const EntryList& entries() const { return entries_; }
  /// The @string macros.
  const StringMap& strings() const { return strings_; }

  /// The contents of all preamble pieces run together, macro names unresolved.
  std::string preamble() const;
  /// The text of the macro `s` (looked up exactly as given, or folded to lower
  /// case once a tolerant reading filled this file): its pieces' contents
  /// run together. An undefined name gives the empty string when `nothrow` is
  /// true, else throws std::out_of_range whose message is `s`.
  std::string stringText(const std::string& s, bool nothrow = false) const;

  /// The comment text no entry took.
  const std::string& comment() const { return comment_; }
  void setComment(const std::string& s) { comment_ = s; }

  /// Removes all preamble components.
  void clearPreamble() { preambleComponents_.clear(); }
  /// Appends a copy of `p` to the last preamble component, to a new one when
  /// `newline` is true or there is none yet.
  File& addToPreamble(const ValuePart& p, bool newline);

  /// Stores a copy of `e` bound to this file (duplicate keys are kept) and
  /// returns the stored entry, which the caller may go on filling. The pointer
  /// stays valid across later addEntry calls, until clearEntries() or the end
  /// of the file.
  FileEntry* addEntry(const Entry& e);
  /// Same as addEntry(const Entry&), taking over the contents of `e`.
  FileEntry* addEntry(Entry&& e);
  /// Told by the reading when the entry added last is complete: a streamed
  /// reading may hand it over.
  void entryComplete() {
    if (stream_ != nullptr) streamedEntryComplete();
  }
  /// Destroys all entries; every pointer to one becomes invalid.
  void clearEntries() { entries_.clear(); }

  /// Appends a copy of `p` to the macro `s` folded to lower case, creating it.
  File& addToString(const std::string& s, const ValuePart& p);
  /// Removes all macros.
  void clearStrings() { strings_.clear(); }

  /// Makes the pieces [first, last) the whole definition of the macro `name`
  /// (kept as given), replacing any earlier definition.
  template <class InputIt>
  void defineString(const std::string& name, InputIt first, InputIt last) {
    static_assert(std::is_convertible_v<typename std::iterator_traits<InputIt>::reference, ValuePart>,
                  "defineString takes a range of ValuePart");
    std::vector<ValuePart> parts;
    if constexpr (std::is_base_of_v<std::forward_iterator_tag,
                                    typename std::iterator_traits<InputIt>::iterator_category>)
      parts.reserve(static_cast<std::size_t>(std::distance(first, last)));
    for (; first != last; ++first) parts.emplace_back(*first);
    if (stream_ != nullptr) streamedDefinition(name, parts);
    strings_.insert_or_assign(name, std::move(parts));
    if (stream_ != nullptr) releaseHeld();  // an entry held for it may go
  }

 private:
  void rebindEntries();
  void readTolerantly(const std::string& fileName, int o);
  friend class detail::EntryStream;
  void streamedEntryComplete();
  void releaseHeld();
  void streamedDefinition(const std::string& name, const std::vector<ValuePart>& parts);

  std::vector<std::vector<ValuePart>> preambleComponents_;  // one per @preamble
  EntryList entries_;                                       // file order
  StringMap strings_;                                       // @string macros
  std::string comment_;                                     // text after the last entry
  std::vector<parsing_error> readingErrors_;                // of the last tolerant reading
  std::size_t skippedEntries_ = 0;                          // see skippedEntries()
  bool foldedMacroNames_ = false;                           // macros stored under folded names
  std::vector<std::string> lateMacros_;                     // see lateMacros()
  detail::EntryStream* stream_ = nullptr;                   // the streamed reading under way, not owned
};

}  // namespace jovbib

#endif
