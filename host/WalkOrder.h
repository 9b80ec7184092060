// A copy of an acyclic graph numbered in the order a depth-first metric walks it.
#ifndef QUARN_HOST_WALKORDER_H
#define QUARN_HOST_WALKORDER_H

#include <memory>
#include <vector>

#include <quarn/DoubleProperty.h>
#include <quarn/Graph.h>

namespace qrun {

/// A metric that walks a graph depth first reads, for each node it settles, its successors'
/// values and its outgoing edges' weights. On a graph numbered as the walk goes those sit
/// next to each other in the metric's containers, where on a file's numbering each read
/// lands anywhere in them, and a large graph's walk waits on memory for most of its time.
struct WalkOrderedGraph {
  /// Null when the graph has a cycle (no such numbering exists) or is not a root graph.
  std::unique_ptr<qrn::Graph> graph;
  qrn::DoubleProperty *dist = nullptr;    ///< the weights, attached to graph (attachWeights)
  std::vector<unsigned int> idOf;         ///< idOf[id]: the copy's id of the original's node id
  std::vector<unsigned int> originalEdge; ///< originalEdge[e]: the original's id of e
  /// The copy's outgoing edges, as it holds them (valid while it lives).
  qrn::OutEdgeArrays outEdges{nullptr, nullptr};

  explicit operator bool() const { return graph != nullptr; }
  /// The copy's node of the original's node n.
  qrn::node nodeOf(qrn::node n) const { return qrn::node(idOf[n.id]); }
};

/// A copy of graph with dist's values attached as its weights, numbered for a depth-first walk from
/// the sources: the nodes in reverse post-order of a depth-first search that starts at the
/// sources from the highest id down and follows each node's edges in order, so every edge
/// leads from a lower to a higher id; the edges grouped by source in that order, each
/// node's in the order it had, so what a walk meets first is what the file gave first.
/// graph's other properties are not copied. Empty when graph has a directed cycle: found
/// by the same search, at no further cost. The edges are sorted, and the copy's adjacency
/// built, on up to threads threads (0: one per core), so that its queries start none; the
/// copy is the same whatever their number. With reversed, the copy is that of graph with
/// every edge turned around (reversedGraph), without that graph being made. Without
/// keepOriginalEdges, originalEdge is left empty (4 bytes per edge less).
WalkOrderedGraph walkOrderedCopy(const qrn::Graph &graph, const qrn::DoubleProperty &dist,
                                 unsigned int threads = 0, bool reversed = false,
                                 bool keepOriginalEdges = true);

/// walkOrderedCopy, but graph's edges are set aside (qrn::setEdgesAside) as soon as the
/// numbering is found, and with releaseWeights dist's edge values are freed once the copy
/// has them, so that the two graphs are never in memory together. giveBack returns both
/// (it needs the original edges kept); until then graph must not be used. Nothing is set
/// aside when no copy is made (a cycle, or not a root graph). Should memory run out while
/// the copy is made, graph may be left without its edges (its host ends the job).
WalkOrderedGraph walkOrderedMove(qrn::Graph &graph, qrn::DoubleProperty &dist, bool releaseWeights,
                                 unsigned int threads = 0, bool reversed = false,
                                 bool keepOriginalEdges = true);

/// Gives graph back the edges walkOrderedMove(graph, ..., reversed) set aside, and weights
/// (unless null: not released) their edge values, from ordered, whose copy is freed (its
/// idOf stays, for the values).
void giveBack(qrn::Graph &graph, qrn::DoubleProperty *weights, WalkOrderedGraph &ordered,
              unsigned int threads = 0, bool reversed = false);

/// The original's id of each of the copy's edges, by walkOrderedCopy(graph, ..., reversed):
/// read off ordered.originalEdge when it was kept, else found again in one pass over graph's
/// edges (the copy keeps each node's edges in the order of their ids in graph).
std::vector<unsigned int> originalEdges(const qrn::Graph &graph, const WalkOrderedGraph &ordered,
                                        const std::vector<qrn::edge> &edges, bool reversed = false);

} // namespace qrun

#endif // QUARN_HOST_WALKORDER_H
