// ReaderSupport: numeric properties, numbers, the undeclared-node report and the edge build
// of the input readers.
#include "ReaderSupport.h"

#include <algorithm>
#include <cstdlib>

namespace qrun {
namespace detail {

qrn::DoubleProperty *numericProperty(GraphDocument &doc, const std::string &name) {
  if (auto *existing = dynamic_cast<qrn::DoubleProperty *>(doc.graph->findProperty(name)))
    return existing;
  auto *property = new qrn::DoubleProperty(doc.graph.get(), name);
  doc.graph->attachLocalProperty(name, property);
  return property;
}

bool reportUndeclaredNode(const std::unordered_map<unsigned int, unsigned long> &firstMention,
                          const NameTable &names, ReadError &error) {
  if (firstMention.empty())
    return false;
  auto first = firstMention.begin();
  for (auto it = firstMention.begin(); it != firstMention.end(); ++it)
    if (it->second < first->second)
      first = it;
  error.line = first->second;
  error.message = "an edge refers to the node '" + std::string(names.name(first->first)) +
                  "', which is not declared";
  return true;
}

void addEdgesBetweenSlots(qrn::Graph &graph,
                          const std::vector<std::pair<unsigned int, unsigned int>> &edgeEnds,
                          const std::vector<unsigned int> &slotNode) {
  graph.reserve(graph.numberOfNodes(), static_cast<unsigned int>(edgeEnds.size()));
  // In chunks, so that the ends' nodes need no second copy of the whole list.
  constexpr std::size_t chunk = 256;
  qrn::node ends[2 * chunk];
  qrn::edge added[chunk];
  for (std::size_t first = 0; first < edgeEnds.size(); first += chunk) {
    const std::size_t count = std::min(chunk, edgeEnds.size() - first);
    for (std::size_t i = 0; i < count; ++i) {
      ends[2 * i] = qrn::node(slotNode[edgeEnds[first + i].first]);
      ends[2 * i + 1] = qrn::node(slotNode[edgeEnds[first + i].second]);
    }
    qrn::addEdges(graph, ends, count, added);
  }
}

} // namespace detail
} // namespace qrun
