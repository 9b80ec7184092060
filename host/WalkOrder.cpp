#include "WalkOrder.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

#include "Threads.h"

namespace qrun {

namespace {

/// Splits [0, count) into parts, one per thread, and runs work(begin, end) on each.
template <typename Work> void inParts(unsigned int threads, std::size_t count, const Work &work) {
  // Below this many items per thread, starting the threads costs more than they save.
  constexpr std::size_t minimumPart = std::size_t(1) << 15;
  const std::size_t parts =
      std::max<std::size_t>(1, std::min<std::size_t>(threads, count / minimumPart));
  onThreads(parts,
            [&](std::size_t part) { work(count * part / parts, count * (part + 1) / parts); });
}

/// One outgoing edge of the original: its id, its target and its weight.
struct OutEdge {
  unsigned int edge, target;
  double weight;
};

/// The original's edges by source: node u's are outEdges [offset[u], offset[u+1]), in the order
/// of their ids. Built by a counting sort on several threads; each node's outEdges are then
/// sorted by edge id, so the order does not depend on the threads.
struct EdgesBySource {
  std::vector<unsigned int> offset;
  std::vector<OutEdge> outEdges;

  EdgesBySource(const qrn::Graph &graph, const qrn::DoubleProperty &dist, unsigned int threads)
      : offset(std::size_t(graph.numberOfNodes()) + 1, 0), outEdges(graph.numberOfEdges()) {
    const unsigned int nodes = graph.numberOfNodes(), edges = graph.numberOfEdges();
    const std::unique_ptr<std::atomic<unsigned int>[]> cursor(
        new std::atomic<unsigned int>[std::size_t(nodes) + 1]);
    for (std::size_t u = 0; u <= nodes; ++u)
      cursor[u].store(0, std::memory_order_relaxed);
    inParts(threads, edges, [&](std::size_t begin, std::size_t end) {
      for (std::size_t e = begin; e < end; ++e)
        cursor[graph.edgeSource(qrn::edge(unsigned(e))).id + 1].fetch_add(
            1, std::memory_order_relaxed);
    });
    for (std::size_t u = 1; u <= nodes; ++u) {
      offset[u] = offset[u - 1] + cursor[u].load(std::memory_order_relaxed);
      cursor[u - 1].store(offset[u - 1], std::memory_order_relaxed);
    }
    inParts(threads, edges, [&](std::size_t begin, std::size_t end) {
      for (std::size_t i = begin; i < end; ++i) {
        const qrn::edge e(static_cast<unsigned int>(i));
        const unsigned int slot =
            cursor[graph.edgeSource(e).id].fetch_add(1, std::memory_order_relaxed);
        outEdges[slot] = OutEdge{e.id, graph.edgeTarget(e).id, dist.getEdgeValue(e)};
      }
    });
    inParts(threads, nodes, [&](std::size_t begin, std::size_t end) {
      for (std::size_t u = begin; u < end; ++u)
        std::sort(outEdges.begin() + offset[u], outEdges.begin() + offset[u + 1],
                  [](const OutEdge &a, const OutEdge &b) { return a.edge < b.edge; });
    });
  }
};

/// The nodes in post-order of a depth-first search from the sources, the highest id
/// first; empty when the search meets a cycle, or leaves a node unreached (every node of an
/// acyclic graph can be reached from a source).
std::vector<unsigned int> postOrder(const EdgesBySource &g) {
  const auto nodes = static_cast<unsigned int>(g.offset.size() - 1);
  std::vector<bool> entered(nodes, false); // has an incoming edge
  for (const OutEdge &out : g.outEdges)
    entered[out.target] = true;
  std::vector<unsigned int> sources;
  for (unsigned int u = nodes; u-- > 0;)
    if (!entered[u])
      sources.push_back(u);
  entered = std::vector<bool>();

  enum : std::uint8_t { Unseen, Open, Done };
  std::vector<std::uint8_t> state(nodes, Unseen);
  std::vector<unsigned int> post;
  post.reserve(nodes);
  std::vector<std::pair<unsigned int, unsigned int>> stack; // node, its next slot
  for (const unsigned int source : sources) {
    state[source] = Open;
    stack.emplace_back(source, g.offset[source]);
    while (!stack.empty()) {
      auto &[u, slot] = stack.back();
      if (slot == g.offset[u + 1]) {
        state[u] = Done;
        post.push_back(u);
        stack.pop_back();
        continue;
      }
      const unsigned int t = g.outEdges[slot++].target;
      if (state[t] == Open)
        return {}; // an edge back to a node on the stack closes a cycle
      if (state[t] == Unseen) {
        state[t] = Open;
        stack.emplace_back(t, g.offset[t]);
      }
    }
  }
  if (post.size() != nodes)
    return {};
  return post;
}

} // namespace

WalkOrderedGraph walkOrderedCopy(const qrn::Graph &graph, const qrn::DoubleProperty &dist,
                                 unsigned int threads) {
  WalkOrderedGraph ordered;
  if (graph.getRoot() != &graph) // ids 0 .. n-1 hold only for a root graph
    return ordered;
  if (threads == 0)
    threads = availableCores();
  const unsigned int nodes = graph.numberOfNodes();
  const unsigned int edges = graph.numberOfEdges();
  const EdgesBySource bySource(graph, dist, threads);
  std::vector<unsigned int> nodeAt = postOrder(bySource); // the original's id of each id
  if (nodeAt.size() != nodes)
    return ordered;
  // Reverse post-order: every edge leads to a higher id.
  std::reverse(nodeAt.begin(), nodeAt.end());
  ordered.idOf.resize(nodes);
  for (unsigned int id = 0; id < nodes; ++id)
    ordered.idOf[nodeAt[id]] = id;

  ordered.graph.reset(qrn::newGraph(graph.getName()));
  qrn::Graph &copy = *ordered.graph;
  copy.reserve(nodes, edges);
  for (unsigned int id = 0; id < nodes; ++id)
    copy.addNode();
  ordered.dist = new qrn::DoubleProperty(&copy, "dist");
  copy.attachLocalProperty("dist", ordered.dist);
  ordered.dist->setAllEdgeValue(dist.getEdgeDefaultValue());
  ordered.originalEdge.resize(edges);
  // The edges go in by batches, so that no second list of all of them is ever held.
  constexpr std::size_t batchEdges = std::size_t(1) << 16;
  std::vector<qrn::node> ends;
  std::vector<double> weights;
  std::vector<qrn::edge> added(batchEdges);
  ends.reserve(2 * batchEdges);
  weights.reserve(batchEdges);
  unsigned int next = 0; // the copy's id of the next edge
  const auto flush = [&] {
    qrn::addEdges(copy, ends.data(), weights.size(), added.data());
    for (std::size_t i = 0; i < weights.size(); ++i)
      ordered.dist->setEdgeValue(added[i], weights[i]);
    ends.clear();
    weights.clear();
  };
  for (unsigned int id = 0; id < nodes; ++id) {
    const unsigned int u = nodeAt[id];
    for (unsigned int slot = bySource.offset[u]; slot != bySource.offset[u + 1]; ++slot) {
      const OutEdge &out = bySource.outEdges[slot];
      ends.push_back(qrn::node(id));
      ends.push_back(qrn::node(ordered.idOf[out.target]));
      weights.push_back(out.weight);
      ordered.originalEdge[next++] = out.edge;
      if (weights.size() == batchEdges)
        flush();
    }
  }
  flush();
  return ordered;
}

} // namespace qrun
