// Direct access to the root graph's adjacency for the host's own algorithms.
#ifndef QUARN_CORE_ROOTADJACENCY_H
#define QUARN_CORE_ROOTADJACENCY_H

#include <quarn/Graph.h>

#include "Adjacency.h"

namespace qrn {

/// The adjacency of graph when graph is a root graph, whose nodes are exactly the ids
/// 0..size()-1; null for any other graph. Lets a whole-graph pass read the blocks in place
/// instead of creating an iterator per node.
__attribute__((visibility("hidden"))) const AdjacencyTable *rootAdjacency(const Graph *graph);

} // namespace qrn

#endif // QUARN_CORE_ROOTADJACENCY_H
