// What quarn-run shows on standard error while it works: the bar of the reading, then the phase.
#include "Progress.h"

#include <unistd.h>

#include <cstdio>

namespace qrun {

bool ProgressBar::stderrIsTerminal() {
  return ::isatty(STDERR_FILENO) == 1;
}

void ProgressBar::update(std::uint64_t done, std::uint64_t total) {
  if (!enabled || total == 0)
    return;
  const int percent = done >= total ? 100 : static_cast<int>(done * 100 / total);
  if (percent == shown)
    return;
  shown = percent;
  constexpr int Width = 30;
  const int filled = percent * Width / 100;
  std::string bar(static_cast<size_t>(filled), '#');
  bar.append(static_cast<size_t>(Width - filled), ' ');
  std::fprintf(stderr, "\r%s [%s] %3d%%", label.c_str(), bar.c_str(), percent);
  std::fflush(stderr);
  drawn = true;
}

namespace {

/// Erases the line the cursor is on, so that what comes next starts on a clean line.
void clearLine() {
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
}

} // namespace

void ProgressBar::finish() {
  if (!drawn)
    return;
  clearLine();
  drawn = false;
}

void PhaseLine::show(const std::string &phase) {
  if (!enabled)
    return;
  std::fprintf(stderr, "\r%s...\033[K", phase.c_str());
  std::fflush(stderr);
  drawn = true;
}

void PhaseLine::clear() {
  if (!drawn)
    return;
  clearLine();
  drawn = false;
}

} // namespace qrun
