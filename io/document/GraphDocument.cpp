// GraphDocument: the names of the attribute domains.
#include "GraphDocument.h"

namespace qrun {

const char *domainName(Domain domain) {
  switch (domain) {
  case Domain::Graph:
    return "graph";
  case Domain::Node:
    return "node";
  case Domain::Edge:
    return "edge";
  case Domain::All:
    return "all";
  }
  return "all";
}

bool domainNamed(std::string_view name, Domain &domain) {
  for (const Domain d : {Domain::Graph, Domain::Node, Domain::Edge, Domain::All})
    if (name == domainName(d)) {
      domain = d;
      return true;
    }
  return false;
}

} // namespace qrun
