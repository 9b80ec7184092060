// What quarn-run shows on standard error while it works: the bar of the reading, then the phase.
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

/// Shows the phase the run is in after the reading ("running Vessom") on one terminal line,
/// each phase overwriting the last, so that a run of seconds past the bar is not silent.
/// Does nothing unless enabled; clear() before anything else is printed on the terminal.
class PhaseLine {
public:
  void enable(bool on) { enabled = on; }
  void show(const std::string &phase);
  /// Clears the line, if anything was drawn.
  void clear();

private:
  bool enabled = false;
  bool drawn = false;
};

} // namespace qrun

#endif // QUARN_RUN_PROGRESS_H
