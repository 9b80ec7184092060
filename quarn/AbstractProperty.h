// AbstractProperty: a property with typed node and edge values.
// Compiled into every plug-in: inline code only.
#ifndef QUARN_ABSTRACTPROPERTY_H
#define QUARN_ABSTRACTPROPERTY_H

#include <quarn/MutableContainer.h>
#include <quarn/PropertyInterface.h>

namespace qrn {

/// Values of type Tnode::RealType per node and Tedge::RealType per edge. Reads go straight
/// to the value stores; every write goes through a virtual setter so that derived
/// properties can follow changes.
template <class Tnode, class Tedge> class AbstractProperty : public PropertyInterface {
public:
  typedef typename Tnode::RealType NodeValue;
  typedef typename Tedge::RealType EdgeValue;

  AbstractProperty(Graph *graph, const std::string &name) : PropertyInterface(graph, name) {
    nodeProperties.setAll(Tnode::defaultValue());
    edgeProperties.setAll(Tedge::defaultValue());
  }

  typename StoredType<NodeValue>::ReturnedConstValue getNodeValue(const node n) const {
    return nodeProperties.get(n.id);
  }
  typename StoredType<EdgeValue>::ReturnedConstValue getEdgeValue(const edge e) const {
    return edgeProperties.get(e.id);
  }
  typename StoredType<NodeValue>::ReturnedValue getNodeDefaultValue() const {
    return nodeProperties.getDefault();
  }
  typename StoredType<EdgeValue>::ReturnedValue getEdgeDefaultValue() const {
    return edgeProperties.getDefault();
  }

  virtual void setNodeValue(const node n, const NodeValue &value) {
    nodeProperties.set(n.id, value);
  }
  virtual void setEdgeValue(const edge e, const EdgeValue &value) {
    edgeProperties.set(e.id, value);
  }
  /// Gives every node the value, which becomes the default of nodes added later.
  virtual void setAllNodeValue(const NodeValue &value) { nodeProperties.setAll(value); }
  /// Gives every edge the value, which becomes the default of edges added later and of
  /// edges that never get a value of their own.
  virtual void setAllEdgeValue(const EdgeValue &value) { edgeProperties.setAll(value); }

protected:
  MutableContainer<NodeValue> nodeProperties;
  MutableContainer<EdgeValue> edgeProperties;
};

} // namespace qrn

#endif // QUARN_ABSTRACTPROPERTY_H
