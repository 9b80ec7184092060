// MappedFile: a regular file as stored, read at any offset or mapped whole.
#ifndef QUARN_RUN_MAPPEDFILE_H
#define QUARN_RUN_MAPPEDFILE_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace qrun {

/// A regular file as stored on disk, beside Input: the readers that cut a file into pieces
/// read it here, and read it through Input instead when open() refuses it (standard input,
/// a pipe, a compressed file), so that Input's decompression and messages stay the only
/// ones. Closed and unmapped on destruction.
class MappedFile {
public:
  MappedFile() = default;
  ~MappedFile();
  MappedFile(const MappedFile &) = delete;
  MappedFile &operator=(const MappedFile &) = delete;

  /// Opens path if it is a regular file (not "-") whose content is not gzip or xz data;
  /// false otherwise, and on any error.
  bool open(const std::string &path);
  /// The size of the file, as it was when opened.
  std::uint64_t size() const { return length; }
  /// count bytes from offset into out, from any thread; false when they cannot be read.
  bool read(std::uint64_t offset, std::size_t count, char *out) const;

  /// Maps the whole file for reading; false when it cannot be mapped (it is empty, say).
  bool map();
  /// The mapping (after map()): size() bytes.
  const char *data() const { return mapped; }
  /// Gives back the pages of [begin, end) of the mapping that were read: the file stays
  /// mapped, to be read again from the page cache if need be, but no longer counts in the
  /// process's memory.
  void release(const char *begin, const char *end) const;

private:
  int fd = -1;
  std::uint64_t length = 0;
  const char *mapped = nullptr;
};

} // namespace qrun

#endif // QUARN_RUN_MAPPEDFILE_H
