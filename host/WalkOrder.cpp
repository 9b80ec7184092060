// The walk-ordered copy: a depth-first numbering from the sources, the edges laid out by it.
#include "WalkOrder.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <quarn/ForEach.h>

#include "Threads.h"
#include "Weights.h"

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

/// One outgoing edge of the original: its id and its target. (The weight is read when the
/// copy's edges are laid out: carried here it would cost 8 bytes per edge at the peak.)
struct OutEdge {
  unsigned int edge, target;
};

/// The original's edges by source: node u's are outEdges [offset[u], offset[u+1]), in the order
/// of their ids. Built by a counting sort on several threads; each node's outEdges are then
/// sorted by edge id, so the order does not depend on the threads.
struct EdgesBySource {
  std::vector<unsigned int> offset;
  std::vector<OutEdge> outEdges;

  /// With reversed, the edges of graph turned around: by target, each leading to its source.
  EdgesBySource(const qrn::Graph &graph, unsigned int threads, bool reversed)
      : offset(std::size_t(graph.numberOfNodes()) + 1, 0), outEdges(graph.numberOfEdges()) {
    // Read straight from the graph's edge ends where it holds them as such.
    const qrn::EdgeEnds *ends = qrn::edgeEnds(graph);
    const auto from = [&graph, ends, reversed](qrn::edge e) {
      if (ends != nullptr)
        return qrn::node(reversed ? ends[e.id].target : ends[e.id].source);
      return reversed ? graph.edgeTarget(e) : graph.edgeSource(e);
    };
    const auto to = [&graph, ends, reversed](qrn::edge e) {
      if (ends != nullptr)
        return qrn::node(reversed ? ends[e.id].source : ends[e.id].target);
      return reversed ? graph.edgeSource(e) : graph.edgeTarget(e);
    };
    const unsigned int nodes = graph.numberOfNodes(), edges = graph.numberOfEdges();
    const std::unique_ptr<std::atomic<unsigned int>[]> cursor(
        new std::atomic<unsigned int>[std::size_t(nodes) + 1]);
    for (std::size_t u = 0; u <= nodes; ++u)
      cursor[u].store(0, std::memory_order_relaxed);
    inParts(threads, edges, [&](std::size_t begin, std::size_t end) {
      for (std::size_t e = begin; e < end; ++e)
        cursor[from(qrn::edge(unsigned(e))).id + 1].fetch_add(1, std::memory_order_relaxed);
    });
    for (std::size_t u = 1; u <= nodes; ++u) {
      offset[u] = offset[u - 1] + cursor[u].load(std::memory_order_relaxed);
      cursor[u - 1].store(offset[u - 1], std::memory_order_relaxed);
    }
    inParts(threads, edges, [&](std::size_t begin, std::size_t end) {
      for (std::size_t i = begin; i < end; ++i) {
        const qrn::edge e(static_cast<unsigned int>(i));
        const unsigned int slot = cursor[from(e).id].fetch_add(1, std::memory_order_relaxed);
        outEdges[slot] = OutEdge{e.id, to(e).id};
      }
    });
    inParts(threads, nodes, [&](std::size_t begin, std::size_t end) {
      for (std::size_t u = begin; u < end; ++u)
        std::sort(outEdges.begin() + offset[u], outEdges.begin() + offset[u + 1],
                  [](const OutEdge &a, const OutEdge &b) { return a.edge < b.edge; });
    });
  }

  /// Gives graph, whose edges were set aside, the edges these were made of.
  void restore(qrn::Graph &graph, bool reversed, unsigned int threads) const {
    qrn::EdgeEnds *ends = qrn::restoreEdges(graph, outEdges.size());
    inParts(threads, offset.size() - 1, [&](std::size_t begin, std::size_t end) {
      for (std::size_t u = begin; u < end; ++u)
        for (unsigned int slot = offset[u]; slot != offset[u + 1]; ++slot) {
          const auto from = static_cast<unsigned int>(u), to = outEdges[slot].target;
          ends[outEdges[slot].edge] = reversed ? qrn::EdgeEnds{to, from} : qrn::EdgeEnds{from, to};
        }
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
  struct Frame {
    unsigned int node, slot, end; // the next of its slots to follow, and the last + 1
  };
  std::vector<Frame> stack;
  // Opening a node asks for the states and slots of all its successors at once: on large
  // graphs each is a miss in the cache, and the search would otherwise wait for each in turn.
  const auto open = [&](unsigned int u) {
    state[u] = Open;
    const unsigned int begin = g.offset[u], end = g.offset[u + 1];
    for (unsigned int slot = begin; slot != end; ++slot) {
      __builtin_prefetch(&state[g.outEdges[slot].target]);
      __builtin_prefetch(&g.offset[g.outEdges[slot].target]);
    }
    stack.push_back({u, begin, end});
  };
  for (const unsigned int source : sources) {
    open(source);
    while (!stack.empty()) {
      Frame &top = stack.back();
      if (top.slot == top.end) {
        state[top.node] = Done;
        post.push_back(top.node);
        stack.pop_back();
        continue;
      }
      const unsigned int t = g.outEdges[top.slot++].target;
      if (state[t] == Open)
        return {}; // an edge back to a node on the stack closes a cycle
      if (state[t] == Unseen)
        open(t);
    }
  }
  if (post.size() != nodes)
    return {};
  return post;
}

/// The copy of graph numbered for the walk, with its weights read from dist, or an empty
/// one when graph has a cycle. With setAside (graph itself), graph's edges are set aside
/// once the numbering is found, and with releaseWeights (dist itself) dist's edge values
/// once the copy has them.
WalkOrderedGraph walkOrdered(qrn::Graph *setAside, const qrn::Graph &graph,
                             const qrn::DoubleProperty &dist, unsigned int threads, bool reversed,
                             bool keepOriginalEdges, qrn::DoubleProperty *releaseWeights) {
  WalkOrderedGraph ordered;
  if (graph.getRoot() != &graph) // ids 0 .. n-1 hold only for a root graph
    return ordered;
  if (threads == 0)
    threads = availableCores();
  const unsigned int nodes = graph.numberOfNodes();
  const unsigned int edges = graph.numberOfEdges();
  auto bySource = std::make_unique<EdgesBySource>(graph, threads, reversed);
  // From here the edges by source hold all that is read of graph's edges; a cycle gives
  // them back.
  if (setAside != nullptr)
    qrn::setEdgesAside(*setAside);
  std::vector<unsigned int> nodeAt = postOrder(*bySource); // the original's id of each id
  if (nodeAt.size() != nodes) {
    if (setAside != nullptr)
      bySource->restore(*setAside, reversed, threads);
    return ordered;
  }
  // Reverse post-order: every edge leads to a higher id.
  std::reverse(nodeAt.begin(), nodeAt.end());
  ordered.idOf.resize(nodes);
  for (unsigned int id = 0; id < nodes; ++id)
    ordered.idOf[nodeAt[id]] = id;

  // The copy's edges of node id start where the previous ids' end; each thread lays out
  // the edges of a range of ids, straight into the copy's own arrays.
  ordered.graph.reset(qrn::newGraphOfOutEdges(graph.getName(), nodes, edges, ordered.outEdges));
  unsigned int *first = ordered.outEdges.firstOut, *targets = ordered.outEdges.targets;
  first[0] = 0;
  for (unsigned int id = 0; id < nodes; ++id)
    first[id + 1] = first[id] + bySource->offset[nodeAt[id] + 1] - bySource->offset[nodeAt[id]];
  ordered.originalEdge.resize(edges);
  inParts(threads, nodes, [&](std::size_t begin, std::size_t end) {
    for (std::size_t id = begin; id < end; ++id) {
      const unsigned int u = nodeAt[id];
      unsigned int e = first[id];
      for (unsigned int slot = bySource->offset[u]; slot != bySource->offset[u + 1]; ++slot, ++e) {
        const OutEdge &out = bySource->outEdges[slot];
        targets[e] = ordered.idOf[out.target];
        ordered.originalEdge[e] = out.edge;
      }
    }
  });
  bySource.reset();
  nodeAt = std::vector<unsigned int>();

  // The weights, read through the originals in parts on the threads (each read a miss in
  // the cache), stored in order. The incoming edges come last: weights alive by then would
  // add to the peak.
  qrn::Graph &copy = *ordered.graph;
  ordered.dist = attachWeights(copy, dist.getEdgeDefaultValue());
  {
    constexpr std::size_t part = std::size_t(1) << 20;
    std::vector<double> read(std::min<std::size_t>(part, edges));
    for (std::size_t begin = 0; begin < edges; begin += part) {
      const std::size_t count = std::min<std::size_t>(part, edges - begin);
      inParts(threads, count, [&](std::size_t low, std::size_t high) {
        for (std::size_t i = low; i < high; ++i)
          read[i] = dist.getEdgeValue(qrn::edge(ordered.originalEdge[begin + i]));
      });
      for (std::size_t i = 0; i < count; ++i)
        ordered.dist->setEdgeValue(qrn::edge(static_cast<unsigned int>(begin + i)), read[i]);
    }
  }
  if (releaseWeights != nullptr) {
    releaseWeights->setAllEdgeValue(releaseWeights->getEdgeDefaultValue());
#ifdef __GLIBC__
    // The values were small blocks of the heap, which would stay resident, unused until the
    // plug-in's containers take a few of them, rather than go back to the system.
    malloc_trim(0);
#endif
  }
  qrn::prepareQueries(copy, threads);
  if (!keepOriginalEdges)
    ordered.originalEdge = std::vector<unsigned int>();
  return ordered;
}

} // namespace

WalkOrderedGraph walkOrderedCopy(const qrn::Graph &graph, const qrn::DoubleProperty &dist,
                                 unsigned int threads, bool reversed, bool keepOriginalEdges) {
  return walkOrdered(nullptr, graph, dist, threads, reversed, keepOriginalEdges, nullptr);
}

WalkOrderedGraph walkOrderedMove(qrn::Graph &graph, qrn::DoubleProperty &dist, bool releaseWeights,
                                 unsigned int threads, bool reversed, bool keepOriginalEdges) {
  return walkOrdered(&graph, graph, dist, threads, reversed, keepOriginalEdges,
                     releaseWeights ? &dist : nullptr);
}

void giveBack(qrn::Graph &graph, qrn::DoubleProperty *weights, WalkOrderedGraph &ordered,
              unsigned int threads, bool reversed) {
  if (!ordered)
    return;
  if (threads == 0)
    threads = availableCores();
  const std::size_t edges = ordered.originalEdge.size();
  const auto nodes = static_cast<unsigned int>(ordered.idOf.size());
  qrn::forgetIncoming(*ordered.graph); // read no more: room for what comes back
  if (weights != nullptr) {
    // Put in the original's order first, so that they are stored in order, as when read.
    std::vector<double> byOriginal(edges);
    inParts(threads, edges, [&](std::size_t low, std::size_t high) {
      for (std::size_t e = low; e < high; ++e)
        byOriginal[ordered.originalEdge[e]] =
            ordered.dist->getEdgeValue(qrn::edge(static_cast<unsigned int>(e)));
    });
    ordered.dist->setAllEdgeValue(0);
    for (std::size_t e = 0; e < edges; ++e)
      weights->setEdgeValue(qrn::edge(static_cast<unsigned int>(e)), byOriginal[e]);
  }
  std::vector<unsigned int> nodeAt(nodes);
  for (unsigned int id = 0; id < nodes; ++id)
    nodeAt[ordered.idOf[id]] = id;
  qrn::EdgeEnds *ends = qrn::restoreEdges(graph, edges);
  const unsigned int *first = ordered.outEdges.firstOut, *targets = ordered.outEdges.targets;
  inParts(threads, nodes, [&](std::size_t begin, std::size_t end) {
    for (std::size_t id = begin; id < end; ++id)
      for (unsigned int e = first[id]; e != first[id + 1]; ++e) {
        const unsigned int source = nodeAt[id], target = nodeAt[targets[e]];
        ends[ordered.originalEdge[e]] =
            reversed ? qrn::EdgeEnds{target, source} : qrn::EdgeEnds{source, target};
      }
  });
  ordered.graph.reset();
  ordered.dist = nullptr;
  ordered.outEdges = qrn::OutEdgeArrays{nullptr, nullptr};
  ordered.originalEdge = std::vector<unsigned int>();
}

std::vector<unsigned int> originalEdges(const qrn::Graph &graph, const WalkOrderedGraph &ordered,
                                        const std::vector<qrn::edge> &edges, bool reversed) {
  std::vector<unsigned int> result(edges.size());
  if (!ordered.originalEdge.empty()) {
    for (std::size_t i = 0; i < edges.size(); ++i)
      result[i] = ordered.originalEdge[edges[i].id];
    return result;
  }
  // Each edge is the rank-th of its source's in the copy, and so of the same node's in
  // graph, counted by id (by target with reversed).
  const qrn::Graph &copy = *ordered.graph;
  struct Wanted {
    std::vector<std::pair<unsigned int, std::size_t>> ranks; // (rank, index in edges)
    unsigned int seen = 0;
    std::size_t next = 0;
  };
  std::unordered_map<unsigned int, unsigned int> originalOf; // by the copy's node id
  std::vector<std::pair<unsigned int, unsigned int>> sourceAndRank(edges.size());
  for (std::size_t i = 0; i < edges.size(); ++i) {
    const qrn::node source = copy.edgeSource(edges[i]);
    originalOf.emplace(source.id, 0);
    qrn::edge first;
    forEach (first, copy.outgoingEdges(source))
      break; // the lowest id: a node's edges in the copy are consecutive
    sourceAndRank[i] = {source.id, edges[i].id - first.id};
  }
  for (unsigned int id = 0; id < ordered.idOf.size(); ++id)
    if (auto found = originalOf.find(ordered.idOf[id]); found != originalOf.end())
      found->second = id;
  std::unordered_map<unsigned int, Wanted> wanted; // by the original's node id
  for (std::size_t i = 0; i < edges.size(); ++i)
    wanted[originalOf.at(sourceAndRank[i].first)].ranks.emplace_back(sourceAndRank[i].second, i);
  for (auto &entry : wanted)
    std::sort(entry.second.ranks.begin(), entry.second.ranks.end());
  const unsigned int count = graph.numberOfEdges();
  for (unsigned int id = 0; id < count; ++id) {
    const qrn::edge e(id);
    const auto found = wanted.find((reversed ? graph.edgeTarget(e) : graph.edgeSource(e)).id);
    if (found == wanted.end())
      continue;
    Wanted &w = found->second;
    for (; w.next < w.ranks.size() && w.ranks[w.next].first == w.seen; ++w.next)
      result[w.ranks[w.next].second] = id;
    ++w.seen;
  }
  return result;
}

} // namespace qrun
