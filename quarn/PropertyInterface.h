// PropertyInterface: what every property of a graph offers, whatever its value type.
// Declarations only: the host library implements them (the destructor).
#ifndef QUARN_PROPERTYINTERFACE_H
#define QUARN_PROPERTYINTERFACE_H

#include <string>

#include <quarn/Edge.h>
#include <quarn/Node.h>
#include <quarn/Observable.h>

namespace qrn {

class Graph;

/// A named set of values, one per node and one per edge of a graph, indexed by the
/// elements' ids. A property attached to a graph belongs to it.
class PropertyInterface : public Observable {
public:
  PropertyInterface(Graph *graph, const std::string &name) : graph(graph), name(name) {}
  ~PropertyInterface() override;
  PropertyInterface(const PropertyInterface &) = delete;
  PropertyInterface &operator=(const PropertyInterface &) = delete;

  const std::string &getName() const { return name; }
  Graph *getGraph() const { return graph; }
  /// The value type's name, e.g. "double".
  virtual std::string getTypename() const = 0;
  virtual std::string getNodeStringValue(node n) const = 0;
  virtual std::string getEdgeStringValue(edge e) const = 0;
  /// Parses text into the value of n (or e); false, changing nothing, when it does not parse.
  virtual bool setNodeStringValue(node n, const std::string &text) = 0;
  virtual bool setEdgeStringValue(edge e, const std::string &text) = 0;

protected:
  Graph *graph;
  std::string name;
};

} // namespace qrn

#endif // QUARN_PROPERTYINTERFACE_H
