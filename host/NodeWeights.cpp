// Node weights folded into the edge weights a metric reads, and added back to its values.
#include "NodeWeights.h"

#include <quarn/ForEach.h>

namespace qrun {

void prepareNodeWeightedDist(const qrn::Graph &graph, const qrn::DoubleProperty &edgeWeights,
                             const qrn::DoubleProperty &nodeWeights, qrn::DoubleProperty &dist) {
  qrn::edge e;
  forEach (e, graph.allEdges())
    dist.setEdgeValue(e,
                      edgeWeights.getEdgeValue(e) + nodeWeights.getNodeValue(graph.edgeTarget(e)));
}

void finishNodeWeightedValues(const qrn::Graph &graph, const qrn::DoubleProperty &nodeWeights,
                              qrn::DoubleProperty &values) {
  qrn::node n;
  forEach (n, graph.allNodes())
    values.setNodeValue(n, nodeWeights.getNodeValue(n) + values.getNodeValue(n));
}

} // namespace qrun
