// The Boost.Graph peer of the end-to-end benchmark: a CSV edge list into a CSR graph, the DP.
//
// boost_csr_peer FILE.csv OUT.csv reads "source,target,dist" rows of integer node ids with a
// plain std::from_chars loop (no quoting, no names), builds a compressed_sparse_row_graph, and
// writes node,value for every node an edge touches, where value(n) = max(0, max over n's
// out-edges of dist + value(target)) and a NaN sum takes no part. What a C++ user of
// Boost.Graph writes for the job, set beside quarn-run by bench/e2e.py.
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/graph/compressed_sparse_row_graph.hpp>
#include <boost/graph/topological_sort.hpp>
#include <boost/range/iterator_range.hpp>

namespace {

using Graph = boost::compressed_sparse_row_graph<boost::directedS, boost::no_property, double>;

[[noreturn]] void fail(const std::string &message) {
  std::fprintf(stderr, "boost_csr_peer: %s\n", message.c_str());
  std::exit(1);
}

/// The file's bytes, mapped.
std::pair<const char *, std::size_t> mapFile(const char *path) {
  const int fd = ::open(path, O_RDONLY);
  struct stat info;
  if (fd < 0 || ::fstat(fd, &info) != 0)
    fail(std::string("cannot open ") + path);
  const auto size = static_cast<std::size_t>(info.st_size);
  void *data = size == 0 ? nullptr : ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (data == MAP_FAILED)
    fail(std::string("cannot map ") + path);
  ::close(fd);
  return {static_cast<const char *>(data), size};
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 3)
    fail("usage: boost_csr_peer FILE.csv OUT.csv");
  const auto [data, size] = mapFile(argv[1]);
  const char *p = data, *end = data + size;
  while (p < end && *p != '\n') // the header
    ++p;
  std::vector<std::pair<unsigned long, unsigned long>> edges;
  std::vector<double> dist;
  edges.reserve(size / 24); // rows of this machine's random DAGs take 30 bytes or so
  dist.reserve(size / 24);
  std::size_t line = 1;
  unsigned long nodes = 0;
  while (++p < end) {
    ++line;
    unsigned long source = 0, target = 0;
    double weight = 0;
    auto r = std::from_chars(p, end, source);
    if (r.ec != std::errc() || r.ptr == end || *r.ptr != ',')
      fail(std::string(argv[1]) + ":" + std::to_string(line) + ": no source id");
    r = std::from_chars(r.ptr + 1, end, target);
    if (r.ec != std::errc() || r.ptr == end || *r.ptr != ',')
      fail(std::string(argv[1]) + ":" + std::to_string(line) + ": no target id");
    r = std::from_chars(r.ptr + 1, end, weight);
    if (r.ec != std::errc())
      fail(std::string(argv[1]) + ":" + std::to_string(line) + ": no weight");
    p = r.ptr;
    while (p < end && *p != '\n')
      ++p;
    edges.emplace_back(source, target);
    dist.push_back(weight);
    nodes = std::max(nodes, std::max(source, target) + 1);
  }
  std::vector<bool> touched(nodes);
  for (const auto &[s, t] : edges)
    touched[s] = touched[t] = true;
  const Graph graph(boost::edges_are_unsorted_multi_pass, edges.begin(), edges.end(), dist.begin(),
                    nodes);
  edges = {};
  dist = {};

  // topological_sort gives the nodes sinks first: each node's targets are done before it.
  std::vector<Graph::vertex_descriptor> order;
  order.reserve(nodes);
  try {
    boost::topological_sort(graph, std::back_inserter(order));
  } catch (const boost::not_a_dag &) {
    fail(std::string(argv[1]) + " has a cycle");
  }
  std::vector<double> value(nodes, 0.0);
  for (const Graph::vertex_descriptor n : order) {
    double best = 0.0;
    for (const auto e : boost::make_iterator_range(out_edges(n, graph))) {
      const double sum = graph[e] + value[target(e, graph)];
      if (sum > best) // false for NaN
        best = sum;
    }
    value[n] = best;
  }

  std::FILE *out = std::fopen(argv[2], "w");
  if (out == nullptr)
    fail(std::string("cannot write ") + argv[2]);
  std::fputs("node,value\n", out);
  char text[64];
  for (unsigned long n = 0; n < nodes; ++n) {
    if (!touched[n])
      continue;
    char *q = std::to_chars(text, text + sizeof text, n).ptr;
    *q++ = ',';
    q = std::to_chars(q, text + sizeof text, value[n]).ptr; // shortest round trip
    *q++ = '\n';
    std::fwrite(text, 1, static_cast<std::size_t>(q - text), out);
  }
  if (std::fclose(out) != 0)
    fail(std::string("cannot write ") + argv[2]);
  return 0;
}
