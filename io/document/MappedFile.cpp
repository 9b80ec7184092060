// MappedFile: a regular, uncompressed file, read with pread or mapped whole.
#include "MappedFile.h"

#include <algorithm>
#include <cerrno>
#include <string_view>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qrun {

// Reads a stored file through one descriptor, either at chosen offsets with pread or through a
// private, read-only mapping of the whole. open() has to succeed first, because it sets the
// descriptor and the length that map() relies on. The same length later unmaps the file, so it
// must not change while the mapping stands.
MappedFile::~MappedFile() {
  if (mapped != nullptr)
    munmap(const_cast<char *>(mapped), static_cast<std::size_t>(length));
  if (fd >= 0)
    ::close(fd);
}

bool MappedFile::open(const std::string &path) {
  if (path == "-")
    return false;
  fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    return false;
  length = static_cast<std::uint64_t>(info.st_size);
  char head[6] = {};
  // An empty file reads zero bytes and succeeds. In a file shorter than six bytes the rest of head
  // stays zero.
  if (!read(0, std::min<std::uint64_t>(length, sizeof head), head))
    return false;
  // gzip and xz: Input decompresses them.
  return std::string_view(head, 2) != "\x1f\x8b" &&
         std::string_view(head, 6) != std::string_view("\xfd"
                                                       "7zXZ\0",
                                                       6);
}

bool MappedFile::read(std::uint64_t offset, std::size_t count, char *out) const {
  while (count > 0) {
    // pread takes the offset as an argument and leaves the descriptor's own position alone, so
    // threads can share fd.
    const ssize_t got = pread(fd, out, count, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR)
      continue;
    // Zero means the file ended before count bytes came, as when it was cut short after open().
    // Part of out may already be written.
    if (got <= 0)
      return false;
    out += got;
    count -= static_cast<std::size_t>(got);
    offset += static_cast<std::uint64_t>(got);
  }
  return true;
}

bool MappedFile::map() {
  if (mapped != nullptr)
    return true;
  if (fd < 0 || length == 0 || length > SIZE_MAX)
    return false;
  void *p = mmap(nullptr, static_cast<std::size_t>(length), PROT_READ, MAP_PRIVATE, fd, 0);
  if (p == MAP_FAILED)
    return false;
  mapped = static_cast<const char *>(p);
  return true;
}

void MappedFile::release(const char *begin, const char *end) const {
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  // Rounds inward, so that a page shared with bytes outside the range is kept. With 4096-byte
  // pages, addresses 5000 to 13000 give 8192 to 12288, a single page.
  const auto from = (reinterpret_cast<std::uintptr_t>(begin) + page - 1) / page * page;
  const auto to = reinterpret_cast<std::uintptr_t>(end) / page * page;
  if (to > from)
    madvise(reinterpret_cast<void *>(from), to - from, MADV_DONTNEED);
}

} // namespace qrun
