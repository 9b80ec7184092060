// DoubleProperty: text forms and extremes of the values.
#include <quarn/DoubleProperty.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <quarn/ForEach.h>
#include <quarn/Graph.h>

namespace qrn {

Observable::~Observable() {}
PropertyInterface::~PropertyInterface() {}

namespace {

std::string toText(double value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

/// The whole text as one number: decimal, or nan / inf / infinity in any case, with an
/// optional sign. Surrounding blanks are allowed, anything else is not.
bool fromText(const std::string &text, double &value) {
  const char *begin = text.data();
  const char *end = begin + text.size();
  while (begin != end && (*begin == ' ' || *begin == '\t'))
    ++begin;
  while (end != begin && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r' || end[-1] == '\n'))
    --end;
  if (begin != end && *begin == '+')
    ++begin;
  double parsed;
  const auto result = std::from_chars(begin, end, parsed);
  if (result.ec == std::errc::result_out_of_range) {
    // Overflow is infinite, underflow is zero, with the sign of the text.
    char *stop = nullptr;
    parsed = std::strtod(std::string(begin, end).c_str(), &stop);
  } else if (result.ec != std::errc() || result.ptr != end) {
    return false;
  }
  value = parsed;
  return begin != end;
}

template <typename Compare>
double extreme(const DoubleProperty &prop, const Graph *graph, Compare better) {
  bool found = false;
  double best = 0;
  node n;
  forEach (n, graph->allNodes()) {
    const double v = prop.getNodeValue(n);
    if (std::isnan(v))
      continue;
    if (!found || better(v, best))
      best = v;
    found = true;
  }
  return best;
}

} // namespace

DoubleProperty::DoubleProperty(Graph *graph, const std::string &name)
    : MinMaxProperty<DoubleType, DoubleType>(graph, name) {}

DoubleProperty::~DoubleProperty() {}

std::string DoubleProperty::getTypename() const {
  return "double";
}

std::string DoubleProperty::getNodeStringValue(node n) const {
  return toText(getNodeValue(n));
}

std::string DoubleProperty::getEdgeStringValue(edge e) const {
  return toText(getEdgeValue(e));
}

bool DoubleProperty::setNodeStringValue(node n, const std::string &text) {
  double value;
  if (!fromText(text, value))
    return false;
  setNodeValue(n, value);
  return true;
}

bool DoubleProperty::setEdgeStringValue(edge e, const std::string &text) {
  double value;
  if (!fromText(text, value))
    return false;
  setEdgeValue(e, value);
  return true;
}

double DoubleProperty::getNodeMin(const Graph *g) const {
  return extreme(*this, g != nullptr ? g : graph, [](double a, double b) { return a < b; });
}

double DoubleProperty::getNodeMax(const Graph *g) const {
  return extreme(*this, g != nullptr ? g : graph, [](double a, double b) { return a > b; });
}

} // namespace qrn
