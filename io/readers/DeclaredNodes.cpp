// DeclaredNodes: the report of an undeclared node and the edges added between slots.
#include "DeclaredNodes.h"

#include <algorithm>
#include <string>

namespace qrun {
namespace detail {

bool DeclaredNodes::reportUndeclared(ReadError &error) const {
  if (firstMention.empty())
    return false;
  auto first = firstMention.begin();
  for (auto it = firstMention.begin(); it != firstMention.end(); ++it)
    if (it->second.line < first->second.line ||
        (it->second.line == first->second.line && it->second.column < first->second.column))
      first = it;
  error.line = first->second.line;
  error.column = first->second.column;
  error.message = "an edge refers to the node '" + std::string(names.name(first->first)) +
                  "', which is not declared";
  return true;
}

void DeclaredNodes::addEdges(qrn::Graph &graph) const {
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
