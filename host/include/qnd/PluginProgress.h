// The progress object of a running plugin: steps, the state the host asks for
// (go on, stop, cancel), an error and a comment text. TerminalProgress draws a bar.
#pragma once

#include <qnd/Export.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace qnd {

/// What the host wants a running plugin to do.
enum ProgressState { QND_CANCEL = 0, QND_STOP = 1, QND_CONTINUE = 2 };

/// Base progress object: records the state, an error text and a comment.
class QND_API PluginProgress {
 public:
  virtual ~PluginProgress();
  /// Reports step `step` of `maxStep`; returns state(): a plugin stops work unless QND_CONTINUE.
  virtual ProgressState progress(int step, int maxStep);
  /// Asks the plugin to give up (the result is discarded).
  virtual void cancel();
  /// Asks the plugin to finish early (keeping what it has).
  virtual void stop();
  ProgressState state() const { return state_; }
  virtual void setError(const std::string& text);
  const std::string& getError() const { return error_; }
  virtual void setComment(const std::string& text);
  const std::string& getComment() const { return comment_; }
  /// The last step reported, and its maximum.
  int step() const { return step_; }
  int maxStep() const { return maxStep_; }

 protected:
  ProgressState state_ = QND_CONTINUE;
  std::string error_, comment_;
  int step_ = 0, maxStep_ = 0;
};

/// A progress object that only records.
class QND_API SimplePluginProgress : public PluginProgress {};

/// Draws "comment [#####.....]  50%" on standard error when it is a terminal (quiet otherwise),
/// redrawing at most ten times a second; the line is finished when the object goes.
class QND_API TerminalProgress : public PluginProgress {
 public:
  TerminalProgress();
  /// Draws on `stream` when `enabled` (for hosts that decide themselves).
  TerminalProgress(std::FILE* stream, bool enabled);
  ~TerminalProgress() override;
  ProgressState progress(int step, int maxStep) override;
  void setComment(const std::string& text) override;
  /// Ends the bar's line, if one is drawn.
  void finish();
  bool enabled() const { return enabled_; }

 private:
  void draw();
  std::FILE* stream_;
  bool enabled_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point lastDraw_{};
};

}  // namespace qnd
