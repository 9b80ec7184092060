// The heaviest path from a node, read back from the values a metric plug-in computed.
#ifndef QUARN_HOST_HEAVIESTPATH_H
#define QUARN_HOST_HEAVIESTPATH_H

#include <vector>

#include <quarn/DoubleProperty.h>
#include <quarn/Graph.h>

namespace qrun {

/// The node with the largest value (the first in node order among equals, NaN values left
/// out); invalid for a graph without nodes.
qrn::node heaviestNode(const qrn::Graph &graph, const qrn::DoubleProperty &values);

/// The edges of the heaviest path from start, in path order. Each step takes the first
/// outgoing edge whose weight plus its target's value equals the node's value, and the path
/// stops at a node that has none. The graph must be acyclic; the walk is bounded by the
/// number of nodes all the same.
std::vector<qrn::edge> heaviestPath(const qrn::Graph &graph, const qrn::DoubleProperty &weights,
                                    const qrn::DoubleProperty &values, qrn::node start);

} // namespace qrun

#endif // QUARN_HOST_HEAVIESTPATH_H
