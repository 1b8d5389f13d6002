// Progress objects: the recording base and the terminal progress bar.
#include <qnd/PluginProgress.h>
#include <unistd.h>

#include <algorithm>

namespace qnd {

// Records a job's latest step, comment, error and requested state, and can paint step and comment
// as one text line on a terminal. The overrides store through the base class first, so draw reads
// recorded fields only. Callers learn of a cancel or stop from the state that progress returns.
PluginProgress::~PluginProgress() = default;

ProgressState PluginProgress::progress(int step, int maxStep) {
  step_ = step;
  maxStep_ = maxStep;
  return state_;
}
void PluginProgress::cancel() { state_ = QND_CANCEL; }
void PluginProgress::stop() { state_ = QND_STOP; }
void PluginProgress::setError(const std::string& text) { error_ = text; }
void PluginProgress::setComment(const std::string& text) { comment_ = text; }

// The isatty test keeps the bar and its escape sequences out of a redirected stderr.
TerminalProgress::TerminalProgress() : TerminalProgress(stderr, isatty(fileno(stderr)) == 1) {}

TerminalProgress::TerminalProgress(std::FILE* stream, bool enabled) : stream_(stream), enabled_(enabled) {}

TerminalProgress::~TerminalProgress() { finish(); }

ProgressState TerminalProgress::progress(int step, int maxStep) {
  PluginProgress::progress(step, maxStep);
  if (enabled_) {
    auto now = std::chrono::steady_clock::now();
    // The first call and the last step are drawn at once; other calls wait for 100 ms to pass, so
    // a tight loop does not flood the terminal.
    if (!drawn_ || step >= maxStep || now - lastDraw_ >= std::chrono::milliseconds(100)) {
      lastDraw_ = now;
      draw();
    }
  }
  return state_;
}

void TerminalProgress::setComment(const std::string& text) {
  PluginProgress::setComment(text);
  if (enabled_) draw();
}

void TerminalProgress::draw() {
  constexpr int width = 30;
  // Step 1 of 3 gives 33 percent and 33 * 30 / 100 = 9 filled cells; the clamp keeps width -
  // filled from going negative.
  int percent = maxStep_ > 0 ? static_cast<int>(std::clamp(100.0 * step_ / maxStep_, 0.0, 100.0)) : 0;
  int filled = percent * width / 100;
  std::string line = "\r";
  if (!comment_.empty()) line += comment_.substr(0, 40) + " ";
  line += "[" + std::string(filled, '#') + std::string(width - filled, '.') + "] ";
  line += std::to_string(percent) + "%\x1b[K";
  std::fputs(line.c_str(), stream_);
  std::fflush(stream_);
  drawn_ = true;
}

void TerminalProgress::finish() {
  if (enabled_ && drawn_) {
    std::fputs("\r\x1b[K", stream_);
    std::fflush(stream_);
    drawn_ = false;
  }
}

}  // namespace qnd
