// NodeTableFuzzer: libFuzzer target for node tables joined to a small edge list.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

#include "Readers.h"

namespace {

/// A file in memory of this process, named through /proc/self/fd, holding content.
std::string memoryFile(const char *name, const std::uint8_t *data, std::size_t size) {
  const int fd = memfd_create(name, MFD_CLOEXEC);
  if (fd < 0 || (size != 0 && write(fd, data, size) != static_cast<ssize_t>(size)))
    std::abort();
  return "/proc/self/fd/" + std::to_string(fd);
}

const std::string &edgeList() {
  static const std::string path = [] {
    const std::string content = "source,target,w\na,b,1\nb,c,2\n";
    return memoryFile("edges.csv", reinterpret_cast<const std::uint8_t *>(content.data()),
                      content.size());
  }();
  return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const std::string table = memoryFile("nodes.csv", data, 0);
  const int fd = std::atoi(table.c_str() + table.rfind('/') + 1);
  if (ftruncate(fd, 0) != 0 ||
      (size != 0 && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)))
    std::abort();
  qrun::GraphDocument doc;
  qrun::ReadError error;
  if (!qrun::readCsv(edgeList(), qrun::ReadOptions(), doc, error))
    std::abort();
  const std::size_t attributes = doc.attributes.size();
  if (!qrun::joinNodeTable(table, "", doc, error)) {
    // Every refusal names the table and says why, and leaves the document as it was.
    if (error.file != table || error.message.empty() || doc.graph->numberOfNodes() != 3 ||
        doc.nodeNames.size() != 3 || doc.attributes.size() != attributes)
      std::abort();
    return 0;
  }
  const std::size_t nodes = doc.graph->numberOfNodes();
  if (doc.nodeNames.size() != nodes)
    std::abort();
  // Every value the table gave belongs to a node of the graph.
  for (const qrun::Attribute &a : doc.attributes)
    if (a.domain == qrun::Domain::Node)
      a.values.visit([nodes](std::size_t id, std::string_view) {
        if (id >= nodes)
          std::abort();
      });
  return 0;
}
