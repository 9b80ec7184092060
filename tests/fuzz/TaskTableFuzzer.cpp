// TaskTableFuzzer: libFuzzer target for task tables: rows, predecessors cells, links.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

#include "TaskTable.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const int fd = memfd_create("tasks.csv", MFD_CLOEXEC);
  static const std::string path = "/proc/self/fd/" + std::to_string(fd);
  if (fd < 0 || ftruncate(fd, 0) != 0 ||
      (size != 0 && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)))
    std::abort();
  qrun::GraphDocument doc;
  qrun::ReadError error;
  if (!qrun::readTaskTable(qrun::InputFormat::Tasks, path, qrun::ReadOptions(), doc, error)) {
    // Every refusal names the file and says why.
    if (error.file != path || error.message.empty())
      std::abort();
    return 0;
  }
  // A link per edge, each between tasks of the table, and a duration for every task.
  const qrn::Graph &graph = *doc.graph;
  if (!doc.tasks || doc.tasks->linkTypes.size() != graph.numberOfEdges() ||
      doc.nodeNames.size() != graph.numberOfNodes() || doc.attributes.size() < 2 ||
      doc.attributes[0].values.size() != graph.numberOfNodes())
    std::abort();
  return 0;
}
