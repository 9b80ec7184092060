// GraphBuilder: a root graph built from an edge list, the edges added in batches.
#ifndef QUARN_HOST_GRAPHBUILDER_H
#define QUARN_HOST_GRAPHBUILDER_H

#include <cstddef>
#include <memory>

#include <quarn/DoubleProperty.h>
#include <quarn/Graph.h>

#include "Weights.h"

namespace qrun {

/// Nodes 0 .. nodes-1 made up front, edges queued and handed to the graph a batch at a
/// time, which it adds faster than one at a time (a host converting another library's
/// graph adds millions).
class GraphBuilder {
public:
  GraphBuilder(unsigned int nodes, std::size_t edges) : graph(qrn::newGraph()) {
    graph->reserve(nodes, static_cast<unsigned int>(edges));
    for (unsigned int i = 0; i < nodes; ++i)
      graph->addNode();
  }
  /// The id of the new edge; edges are numbered in the order they are added.
  unsigned int addEdge(unsigned int source, unsigned int target) {
    ends[2 * pending] = qrn::node(source);
    ends[2 * pending + 1] = qrn::node(target);
    if (++pending == batch)
      flush();
    return edgeCount++;
  }
  /// The graph being built, for properties made before the edges are all there.
  qrn::Graph &root() { return *graph; }
  /// The graph with every edge added; weights, when given, attached as its weights.
  std::unique_ptr<qrn::Graph> finish(std::unique_ptr<qrn::DoubleProperty> weights) {
    flush();
    if (weights)
      attachWeights(*graph, std::move(weights));
    return std::move(graph);
  }

private:
  void flush() {
    qrn::addEdges(*graph, ends, pending, added);
    pending = 0;
  }
  static constexpr std::size_t batch = 256;
  std::unique_ptr<qrn::Graph> graph;
  qrn::node ends[2 * batch];
  qrn::edge added[batch];
  std::size_t pending = 0;
  unsigned int edgeCount = 0;
};

} // namespace qrun

#endif // QUARN_HOST_GRAPHBUILDER_H
