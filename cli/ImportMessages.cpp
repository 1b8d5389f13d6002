// The warning log of an import (counted, each kind shown once) and the stream buffer that
// cuts what the import prints into lines for it.
#include "ImportMessages.h"

#include <qnd/Messages.h>

#include <iostream>

namespace quenda {

namespace {

// The line without a trailing ", line N": what two warnings of one kind share.
std::string withoutPosition(const std::string& line) {
  std::size_t end = line.size();
  while (end > 0 && line[end - 1] >= '0' && line[end - 1] <= '9') --end;
  static const std::string mark = ", line ";
  if (end == line.size() || end < mark.size() || line.compare(end - mark.size(), mark.size(), mark) != 0)
    return line;
  return line.substr(0, end - mark.size());
}

}  // namespace

WarningLog::WarningLog(Verbosity verbosity, std::ostream& out, std::function<std::string(std::string)> tidy)
    : verbosity_(verbosity), out_(out), tidy_(std::move(tidy)) {}

void WarningLog::add(std::string line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  if (line.empty()) return;
  if (tidy_) line = tidy_(std::move(line));
  ++lines_;
  if (verbosity_ == Verbosity::Verbose) {
    out_ << line << std::endl;
    return;
  }
  if (verbosity_ == Verbosity::Quiet) return;
  const auto [at, added] = index_.try_emplace(withoutPosition(line), warnings_.size());
  if (added) warnings_.push_back({std::move(line), 0});
  ++warnings_[at->second].count;
}

void WarningLog::print() const {
  for (const Warning& w : warnings_) {
    out_ << w.first;
    if (w.count > 1) out_ << " (first of " << w.count << ")";
    out_ << "\n";
  }
  out_.flush();
}

/// Collects characters up to each line end and hands the line to the log. Writers on
/// several threads each get whole calls in turn.
class CapturedMessages::LineBuffer : public std::streambuf {
 public:
  explicit LineBuffer(WarningLog& log) : log_(log) {}
  ~LineBuffer() override {
    if (!partial_.empty()) log_.add(std::move(partial_));
  }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    xsputn(&ch, 1);
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (std::streamsize i = 0; i < n; ++i) {
      if (s[i] != '\n') {
        partial_ += s[i];
        continue;
      }
      log_.add(std::move(partial_));
      partial_.clear();
    }
    return n;
  }

 private:
  WarningLog& log_;
  std::string partial_;
  std::mutex mutex_;
};

CapturedMessages::CapturedMessages(WarningLog& log)
    : lines_(std::make_unique<LineBuffer>(log)), lineStream_(lines_.get()) {
  std::cout.flush();
  savedCout_ = std::cout.rdbuf(lines_.get());
  qnd::setWarningOutput(lineStream_);
  qnd::setInfoOutput(lineStream_);
  qnd::setErrorOutput(errors_);
}

CapturedMessages::~CapturedMessages() {
  std::cout.rdbuf(savedCout_);
  qnd::setWarningOutput(std::cerr);
  qnd::setInfoOutput(std::cerr);
  qnd::setErrorOutput(std::cerr);
  lineStream_.flush();
}

}  // namespace quenda
