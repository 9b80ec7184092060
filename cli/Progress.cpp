// The progress bar that quarn-run draws on standard error while it reads a big input.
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

void ProgressBar::finish() {
  if (!drawn)
    return;
  // Erase to the end of the line, so that what comes next starts on a clean line.
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  drawn = false;
}

} // namespace qrun
