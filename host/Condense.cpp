// Condensing: each group of nodes on cycles merged into one node, its value spread back.
#include "Condense.h"

#include <quarn/ForEach.h>

#include "Weights.h"

namespace qrun {

// Takes an id below the component count, as it also reads the start after it. The range points
// into members_, so it lasts no longer than the condensation.
NodeRange Condensation::members(qrn::node condensed) const {
  const qrn::node *data = members_.data();
  return {data + memberStart_[condensed.id], data + memberStart_[condensed.id + 1]};
}

// Sorts the nodes by component with a counting sort, then builds a new graph from the edges that
// join two different components and sums the weights onto it.
Condensation condense(const qrn::Graph &graph, const CycleGroups &cycles,
                      const qrn::DoubleProperty &edgeWeights,
                      const qrn::DoubleProperty *nodeWeights) {
  Condensation result;
  const unsigned int count = cycles.componentCount;
  result.nodeOf = cycles.componentOf;
  result.mergedGroups = cycles.groups.size();

  // Counts go one slot late so that the running sum turns them into starts: components of 2, 1 and
  // 3 nodes give 0, 2, 1, 3 and then 0, 2, 3, 6.
  result.memberStart_.assign(std::size_t(count) + 1, 0);
  qrn::node n;
  forEach (n, graph.allNodes())
    ++result.memberStart_[cycles.componentOf[n.id] + 1];
  for (unsigned int c = 0; c < count; ++c)
    result.memberStart_[c + 1] += result.memberStart_[c];
  result.members_.resize(result.memberStart_[count]);
  {
    // The next free slot of each component; a copy, because the starts must survive the filling.
    std::vector<std::size_t> fill(result.memberStart_.begin(), result.memberStart_.end() - 1);
    forEach (n, graph.allNodes())
      result.members_[fill[cycles.componentOf[n.id]]++] = n;
  }
  // A group's nodes share one component, so its first node is enough to mark it; a group must not
  // be empty.
  result.group_.assign(count, false);
  for (const std::vector<qrn::node> &group : cycles.groups)
    result.group_[cycles.componentOf[group.front().id]] = true;

  std::vector<qrn::node> ends;
  qrn::edge e;
  forEach (e, graph.allEdges()) {
    const unsigned int source = cycles.componentOf[graph.edgeSource(e).id];
    const unsigned int target = cycles.componentOf[graph.edgeTarget(e).id];
    if (source == target)
      continue;
    // Pair i sits at ends[2i] and ends[2i + 1], and its edge at originalEdge[i].
    ends.emplace_back(source);
    ends.emplace_back(target);
    result.originalEdge.push_back(e);
  }

  result.graph.reset(qrn::newGraph(graph.getName()));
  qrn::Graph &condensed = *result.graph;
  condensed.reserve(count, unsigned(result.originalEdge.size()));
  // Ids in a new root graph count up from 0, which makes node c component c. The nodes must exist
  // before the edges that name them.
  for (unsigned int c = 0; c < count; ++c)
    condensed.addNode();
  std::vector<qrn::edge> added(result.originalEdge.size());
  qrn::addEdges(condensed, ends.data(), added.size(), added.data());
  std::vector<qrn::node>().swap(ends);

  result.dist = attachWeights(condensed, edgeWeights.getEdgeDefaultValue());
  for (std::size_t i = 0; i < added.size(); ++i)
    result.dist->setEdgeValue(added[i], edgeWeights.getEdgeValue(result.originalEdge[i]));

  if (nodeWeights != nullptr) {
    result.nodeWeights = new qrn::DoubleProperty(&condensed, "node weight");
    // The graph owns the property from here and deletes it with itself.
    condensed.attachLocalProperty("node weight", result.nodeWeights);
    for (unsigned int c = 0; c < count; ++c) {
      double sum = 0;
      for (const qrn::node member : result.members(qrn::node(c)))
        sum += nodeWeights->getNodeValue(member);
      result.nodeWeights->setNodeValue(qrn::node(c), sum);
    }
  }
  return result;
}

void spreadGroupValues(const qrn::Graph &graph, const Condensation &condensation,
                       const qrn::DoubleProperty &condensedValues, qrn::DoubleProperty &values) {
  qrn::node n;
  forEach (n, graph.allNodes())
    values.setNodeValue(n, condensedValues.getNodeValue(condensation.condensedNode(n)));
}

std::string condensedName(const Condensation &condensation, qrn::node condensed,
                          const NodeName &name) {
  const NodeRange members = condensation.members(condensed);
  return condensedName(std::vector<qrn::node>(members.begin(), members.end()),
                       condensation.isGroup(condensed), name);
}

// Outside a group, members must hold at least one node. A self-loop group of one still gets
// braces, as in "{a}".
std::string condensedName(const std::vector<qrn::node> &members, bool group, const NodeName &name) {
  if (!group)
    return name(members.front());
  std::string text = "{";
  for (const qrn::node member : members)
    text += (text.size() == 1 ? "" : ", ") + name(member);
  return text + '}';
}

} // namespace qrun
