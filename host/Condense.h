// A cyclic graph made acyclic by merging each group of nodes on cycles into one node.
#ifndef QUARN_HOST_CONDENSE_H
#define QUARN_HOST_CONDENSE_H

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <quarn/DoubleProperty.h>
#include <quarn/Graph.h>

#include "CycleGroups.h"

namespace qrun {

/// The members of one condensed node, in node order.
struct NodeRange {
  const qrn::node *first = nullptr, *last = nullptr;
  const qrn::node *begin() const { return first; }
  const qrn::node *end() const { return last; }
  std::size_t size() const { return std::size_t(last - first); }
};

/// One node per strongly connected component: a group of nodes on cycles stands for work
/// that has to be done as a whole.
struct Condensation {
  /// A root graph whose node c is component c of CycleGroups::componentOf. An edge between
  /// two components is kept once per edge, so parallel edges stay parallel; edges inside a
  /// component are dropped.
  std::unique_ptr<qrn::Graph> graph;
  /// The kept edges' weights, attached to graph as its weights (attachWeights).
  qrn::DoubleProperty *dist = nullptr;
  /// Each condensed node's weight, the sum of its members' (attached to graph as "node
  /// weight"); null when condense was given no node weights.
  qrn::DoubleProperty *nodeWeights = nullptr;
  /// The condensed node of each original node, by original node id.
  std::vector<unsigned int> nodeOf;
  /// The original edge of each condensed edge, by condensed edge id.
  std::vector<qrn::edge> originalEdge;
  /// How many condensed nodes are groups of nodes on cycles.
  std::size_t mergedGroups = 0;

  qrn::node condensedNode(qrn::node original) const { return qrn::node(nodeOf[original.id]); }
  NodeRange members(qrn::node condensed) const;
  /// True for a condensed node that stands for a group on cycles (a self-loop included).
  bool isGroup(qrn::node condensed) const { return group_[condensed.id]; }

private:
  friend Condensation condense(const qrn::Graph &, const CycleGroups &, const qrn::DoubleProperty &,
                               const qrn::DoubleProperty *);
  // Members of every condensed node, one after the other; memberStart_ by condensed node id.
  std::vector<std::size_t> memberStart_;
  std::vector<qrn::node> members_;
  std::vector<bool> group_;
};

/// The condensation of graph by its cycle groups (findCycleGroups(graph)). edgeWeights
/// gives the weights of the kept edges; nodeWeights, when given, the weights that each
/// group sums. graph may be a subgraph; the condensation is a new root graph.
Condensation condense(const qrn::Graph &graph, const CycleGroups &cycles,
                      const qrn::DoubleProperty &edgeWeights,
                      const qrn::DoubleProperty *nodeWeights = nullptr);

/// Gives every node of graph the value that its condensed node has in condensedValues.
void spreadGroupValues(const qrn::Graph &graph, const Condensation &condensation,
                       const qrn::DoubleProperty &condensedValues, qrn::DoubleProperty &values);

/// A condensed node as a host shows it on a path: a group as its members' names in braces,
/// "{a, b, c}"; any other node as its one member's name.
std::string condensedName(const Condensation &condensation, qrn::node condensed,
                          const NodeName &name);
/// The same for a step of a path given by its members, and whether it is a group.
std::string condensedName(const std::vector<qrn::node> &members, bool group, const NodeName &name);

} // namespace qrun

#endif // QUARN_HOST_CONDENSE_H
