// igraph_graphml_read: igraph's C GraphML reader and nothing more, the peer bench/e2e.py
// --igraph-read sets against quarn-run's whole job of reading, computing and writing. The C
// attribute handler is installed first: without one igraph skips every attribute, and the
// node ids and "dist" weights are what the job reads.
//
//     igraph_graphml_read INPUT.graphml
//
// Prints "NODES EDGES" on stdout for e2e.py to check against the file. Exit status 0 on
// success, 1 on any error (message naming the file on stderr).
#include <igraph.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

/// The first reason igraph gives: each frame the error passes through calls the handler again,
/// with an empty reason. A fixed buffer, since nothing may throw from inside the C library.
char failureReason[512];

void keepReason(const char *reason, const char *, int, igraph_error_t) {
  if (failureReason[0] == '\0' && reason != nullptr)
    std::snprintf(failureReason, sizeof failureReason, "%s", reason);
  // What the failing calls allocated; this may free the buffer reason points into.
  IGRAPH_FINALLY_FREE();
}

int fail(const char *path, const char *message) {
  std::fprintf(stderr, "igraph_graphml_read: %s: %s\n", path, message);
  return 1;
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fputs("usage: igraph_graphml_read INPUT.graphml\n", stderr);
    return 1;
  }
  const char *path = argv[1];
  // igraph's default handler aborts the process; this one lets main report and exit 1.
  igraph_set_error_handler(keepReason);
  igraph_set_attribute_table(&igraph_cattribute_table);

  std::FILE *file = std::fopen(path, "rb");
  if (file == nullptr) {
    char message[512];
    std::snprintf(message, sizeof message, "cannot open: %s", std::strerror(errno));
    return fail(path, message);
  }
  igraph_t graph;
  const igraph_error_t status = igraph_read_graph_graphml(&graph, file, 0);
  std::fclose(file);
  if (status != IGRAPH_SUCCESS) {
    char message[1024];
    std::snprintf(message, sizeof message, "%s%s%s", igraph_strerror(status),
                  failureReason[0] != '\0' ? ": " : "", failureReason);
    return fail(path, message);
  }
  // Without the weights the run would time a lighter job than the one it is compared with.
  if (!igraph_cattribute_has_attr(&graph, IGRAPH_ATTRIBUTE_EDGE, "dist"))
    return fail(path, "no edge attribute \"dist\"");
  std::printf("%" IGRAPH_PRId " %" IGRAPH_PRId "\n", igraph_vcount(&graph), igraph_ecount(&graph));
  igraph_destroy(&graph);
  return std::fflush(stdout) == 0 ? 0 : fail(path, "cannot write the counts to stdout");
}
