// DoubleProperty: one double per node and per edge.
// Declarations only: the host library implements them (DoubleType is inline).
#ifndef QUARN_DOUBLEPROPERTY_H
#define QUARN_DOUBLEPROPERTY_H

#include <string_view>

#include <quarn/AbstractProperty.h>

namespace qrn {

class Graph;

/// The number syntax of the whole system (string values of DoubleProperty, numbers in
/// files, numbers given as options): the whole text as one number, decimal or nan / inf /
/// infinity in any case, with an optional sign, between blanks (space, tab, CR, LF).
/// Overflow reads as infinite and underflow as zero, with the sign of the text. False,
/// with value left alone, for anything else (no hexadecimal, no comma, no second sign).
bool parseNumber(std::string_view text, double &value);

/// The value type tag of DoubleProperty.
struct DoubleType {
  typedef double RealType;
  static double defaultValue() { return 0.0; }
};

/// The level of properties with ordered values; DoubleProperty computes its extremes.
template <class Tnode, class Tedge> class MinMaxProperty : public AbstractProperty<Tnode, Tedge> {
public:
  MinMaxProperty(Graph *graph, const std::string &name)
      : AbstractProperty<Tnode, Tedge>(graph, name) {}
};

/// Doubles per node and per edge; a new property reads 0 everywhere.
class DoubleProperty : public MinMaxProperty<DoubleType, DoubleType> {
public:
  DoubleProperty(Graph *graph, const std::string &name = "");
  ~DoubleProperty() override;

  std::string getTypename() const override;
  std::string getNodeStringValue(node n) const override;
  std::string getEdgeStringValue(edge e) const override;
  bool setNodeStringValue(node n, const std::string &text) override;
  bool setEdgeStringValue(edge e, const std::string &text) override;

  /// Smallest and largest node value over the nodes of graph (the property's graph when
  /// null), NaN values left out; both 0 for a graph without nodes.
  double getNodeMin(const Graph *graph = nullptr) const;
  double getNodeMax(const Graph *graph = nullptr) const;
};

} // namespace qrn

#endif // QUARN_DOUBLEPROPERTY_H
