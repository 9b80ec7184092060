// Output of quarn-run: a buffered writer, to standard output or to a file replaced whole.
#ifndef QUARN_RUN_OUTPUT_H
#define QUARN_RUN_OUTPUT_H

#include <sys/types.h>

#include <string>
#include <string_view>

namespace qrun {

/// Text appended to `text` goes out in large writes (with fd -1 it all stays in `text`).
/// Writers append, then call flushIfFull() now and then; the first write error is kept and
/// reported by flush().
class Sink {
public:
  explicit Sink(int fd) : fd(fd) { text.reserve(Capacity + Capacity / 4); }
  std::string text;
  void flushIfFull() {
    if (fd >= 0 && text.size() >= Capacity)
      flush();
  }
  /// Writes out what is buffered; false (errno in error()) once any write has failed.
  bool flush();
  int error() const { return errorNumber; }

private:
  static constexpr size_t Capacity = size_t(1) << 20;
  int fd;
  int errorNumber = 0;
};

/// Where the output goes: standard output, or a file that is written under a temporary
/// name in the same folder and renamed over its path only by commit(), so that a failure
/// leaves an existing file as it was; the new file keeps the old one's mode, and its owner
/// and group where this process may give them. A symlink is followed: the file it leads to
/// is replaced, the link stays. A target that is not a regular file (a device, a FIFO, a
/// socket, or a name of a descriptor: /dev/stdout, /proc/self/fd/N) is written in place, by
/// commit(), once the whole output is in memory; a write that fails half-way into it cannot
/// be undone. So is a file that may be written but not replaced (its folder may not be
/// written, or is sticky and another's): its space is taken first, so that a full disk or a
/// size limit leaves it as it was, but a crash or an I/O error in the write leaves it cut.
class OutputTarget {
public:
  OutputTarget() = default;
  OutputTarget(const OutputTarget &) = delete;
  OutputTarget &operator=(const OutputTarget &) = delete;
  /// Removes the temporary file unless commit() succeeded.
  ~OutputTarget();

  /// Standard output when path is empty. False with error naming the file when the
  /// temporary file cannot be created.
  bool open(const std::string &path, std::string &error);
  Sink &sink() { return storage; }
  /// Flushes; for a file also syncs it, gives it the mode (and owner) of the file it
  /// replaces (or the usual mode of a new file) and renames it over that file.
  bool commit(std::string &error);

private:
  /// Writes the text over file, which fd is open on (writtenOver).
  bool writeOver(std::string &error);

  std::string path, temporary;
  std::string file; // path with its symlinks followed: what is replaced
  int fd = -1;
  bool inPlace = false;     // path is written as it stands, by commit()
  bool writtenOver = false; // file is written over through fd, by commit()
  Sink storage{-1};
};

/// fork() for a child that makes part of the output (Graphviz draws in one). The child
/// ends with this process however that ends: the kernel kills it when its parent dies, and
/// the handlers of the signals that end this process kill it first. Call it from the main
/// thread (the kernel ties the child to the thread that forked). -1 with errno when the
/// child cannot be started; 0 in the child.
pid_t startHelperProcess();
/// Waits for that child to end; its wait status.
int waitForHelperProcess(pid_t child);

} // namespace qrun

#endif // QUARN_RUN_OUTPUT_H
