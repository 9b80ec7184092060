// Copies of a graph for a metric to run on, its edges as they are or reversed.
#ifndef QUARN_HOST_GRAPHCOPY_H
#define QUARN_HOST_GRAPHCOPY_H

#include <memory>

#include <quarn/DoubleProperty.h>
#include <quarn/Graph.h>

namespace qrun {

/// A new root graph with the nodes and edges of graph under the same ids. With dist given,
/// the copy has dist's edge values attached as its weights (attachWeights), which a metric
/// on the copy reads; graph's own properties are left alone. graph must be a root graph (whose ids
/// are 0 .. n-1 in order of creation); anything else throws std::invalid_argument.
std::unique_ptr<qrn::Graph> copiedGraph(const qrn::Graph &graph,
                                        const qrn::DoubleProperty *dist = nullptr);

/// As copiedGraph, with edge e of the copy leading from e's target to e's source: a metric
/// that looks at the paths starting at a node sees, on the copy, the paths ending there.
std::unique_ptr<qrn::Graph> reversedGraph(const qrn::Graph &graph,
                                          const qrn::DoubleProperty *dist = nullptr);

} // namespace qrun

#endif // QUARN_HOST_GRAPHCOPY_H
