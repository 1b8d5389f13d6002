// The state of a streamed reading (File::readFromFile with a sink): the
// entries read and not handed over yet, the macro names of those handed over
// (so that a later definition of one is noticed), and the sink's failure,
// carried through the parsers unchanged.
#ifndef JOVBIBTEX_ENTRYSTREAM_P_H
#define JOVBIBTEX_ENTRYSTREAM_P_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <string>
#include <unordered_set>
#include <vector>

#include "file.h"

namespace jovbib {
class MemoryInputBuffer;
}

namespace jovbib::detail {

/// Thrown through the parsers when the sink failed: no handler of the
/// reading takes it for an error of the input.
struct SinkStopped {};

class EntryStream {
 public:
  EntryStream(File& file, const File::EntrySink& sink, std::size_t mostHeld)
      : file_(file), sink_(sink), mostHeld_(mostHeld) {}

  /// Takes a new entry, bound to the file; it stays here until handed over.
  FileEntry* add(FileEntry&& e) {
    pending_.push_back(std::move(e));
    return &pending_.back();
  }
  /// The entry added last is complete.
  void complete() {
    ++complete_;
    release(false);
  }
  /// Hands over what waits and may go now.
  void release() { release(false); }
  /// Before `name` is defined as `parts` (nullptr: it changes anyhow).
  void defining(const std::string& name, const std::vector<ValuePart>* parts);
  /// At the end of the input: every complete entry goes, in order.
  void finish() { release(true); }
  /// After a failure: the entries not handed over go into the file.
  void keepPending();

  /// The streamed reading under way into `file`, or null.
  static EntryStream* of(File& file) { return file.stream_; }

  /// What the sink threw, once it threw SinkStopped in its place.
  std::exception_ptr failure;
  /// The input of the reading while it is open; then how far it went.
  const MemoryInputBuffer* input = nullptr;
  std::uint64_t endOffset = 0;

 private:
  void release(bool all);
  // The stored key of the macro the piece names, as the file looks it up.
  std::string keyOf(const std::string& name) const;
  // True when `e` names a macro neither defined nor given up.
  bool waits(const FileEntry& e) const;

  File& file_;
  const File::EntrySink& sink_;
  std::size_t mostHeld_;
  std::deque<FileEntry> pending_;            // complete entries, then the one being read
  std::size_t complete_ = 0;                 // the complete ones at the front of pending_
  std::unordered_set<std::string> named_;    // macros named by entries handed over
  std::unordered_set<std::string> givenUp_;  // undefined macros an entry went over without
  std::unordered_set<std::string> late_;     // in file_.lateMacros_
};

/// Makes `input` the stream's input while it lives (nothing without a stream).
class StreamInput {
 public:
  StreamInput(EntryStream* stream, const MemoryInputBuffer& input);
  ~StreamInput();
  StreamInput(const StreamInput&) = delete;
  StreamInput& operator=(const StreamInput&) = delete;

 private:
  EntryStream* stream_;
};

}  // namespace jovbib::detail

#endif
