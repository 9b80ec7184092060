// The groups of nodes that lie on directed cycles: what a metric for acyclic graphs refuses.
#ifndef QUARN_HOST_CYCLEGROUPS_H
#define QUARN_HOST_CYCLEGROUPS_H

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include <quarn/Graph.h>

namespace qrun {

/// How the host names a node in its messages (the file's id, a label, a number).
using NodeName = std::function<std::string(qrn::node)>;

struct CycleGroups {
  /// Marks the ids that the graph does not hold in componentOf.
  static constexpr unsigned int none = ~0u;
  /// The strongly connected component of every node, by node id; components are numbered
  /// 0, 1, ... in the order of their first node in the graph's node order.
  std::vector<unsigned int> componentOf;
  unsigned int componentCount = 0;
  /// The components that hold a cycle: those of more than one node, and nodes with a
  /// self-loop. Members in node order; the largest group first, groups of equal size in the
  /// order of their first member.
  std::vector<std::vector<qrn::node>> groups;
};

/// Tarjan's algorithm with an explicit stack: time and memory linear in nodes plus edges,
/// however long the paths are.
CycleGroups findCycleGroups(const qrn::Graph &graph);

/// One cycle of each of the first `limit` groups, in path order, its first node not repeated
/// at the end: a shortest cycle through the group's first member.
std::vector<std::vector<qrn::node>> sampleCycles(const qrn::Graph &graph, const CycleGroups &cycles,
                                                 std::size_t limit);

/// The lines a host prints after the metric refused a cyclic graph, each ending in a line
/// feed; empty when there are no groups. First how many groups there are and their sizes,
///   cycles: 3 groups of nodes lie on cycles (sizes 278, 4, 2)
/// then one cycle of each of the first cyclesShown groups,
///   cycle: a -> b -> a
/// and how many groups were left out. Only the nodes shown are named.
std::string cycleGroupsReport(const qrn::Graph &graph, const CycleGroups &cycles,
                              const NodeName &name, std::size_t cyclesShown = 5);

} // namespace qrun

#endif // QUARN_HOST_CYCLEGROUPS_H
