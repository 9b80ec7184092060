// The progress bar that quarn-run draws on standard error while it reads a big input.
#ifndef QUARN_RUN_PROGRESS_H
#define QUARN_RUN_PROGRESS_H

#include <cstdint>
#include <string>
#include <utility>

namespace qrun {

/// Draws "reading FILE [####      ]  40%" on one terminal line, redrawn only when the
/// percentage changes, and clears it when done. Does nothing unless enabled.
class ProgressBar {
public:
  ProgressBar(bool enabled, std::string label) : enabled(enabled), label(std::move(label)) {}
  ~ProgressBar() { finish(); }
  ProgressBar(const ProgressBar &) = delete;
  ProgressBar &operator=(const ProgressBar &) = delete;

  void update(std::uint64_t done, std::uint64_t total);
  /// Clears the line, if anything was drawn.
  void finish();

  /// Whether a bar would be seen: standard error is a terminal.
  static bool stderrIsTerminal();

private:
  bool enabled;
  bool drawn = false;
  int shown = -1; // percentage last drawn
  std::string label;
};

} // namespace qrun

#endif // QUARN_RUN_PROGRESS_H
