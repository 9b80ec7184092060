// Adding many edges at once, for the readers that load large files.
#ifndef QUARN_CORE_BULKEDGES_H
#define QUARN_CORE_BULKEDGES_H

#include <cstddef>

#include <quarn/Edge.h>
#include <quarn/Graph.h>
#include <quarn/Node.h>

namespace qrn {

/// As calling g.addEdge(ends[2 * i], ends[2 * i + 1]) for i = 0 .. count - 1 in turn, and
/// storing each result in added[i]; a root graph overlaps the memory accesses of the batch.
void addEdges(Graph &g, const node *ends, std::size_t count, edge *added);

} // namespace qrn

#endif // QUARN_CORE_BULKEDGES_H
