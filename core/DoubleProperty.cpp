// DoubleProperty: text forms and extremes of the values.
#include <quarn/DoubleProperty.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <quarn/ForEach.h>
#include <quarn/Graph.h>

namespace qrn {

// Turns the values of a double property into text and back, and finds the smallest and largest
// node value. Both string setters store only what parseNumber accepts, and both string getters
// share toText. The extremes come from a full scan of the graph's nodes on each call.
Observable::~Observable() {}
PropertyInterface::~PropertyInterface() {}

namespace {

// to_chars writes the shortest text that reads back as the same double, at most 24 characters,
// without a terminating null, so result.ptr marks the end.
std::string toText(double value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

template <typename Compare>
double extreme(const DoubleProperty &prop, const Graph *graph, Compare better) {
  bool found = false;
  double best = 0;
  node n;
  forEach (n, graph->allNodes()) {
    const double v = prop.getNodeValue(n);
    // NaN compares false with everything, so one taken as the first best would never be replaced.
    if (std::isnan(v))
      continue;
    if (!found || better(v, best))
      best = v;
    found = true;
  }
  // Still 0 when the graph has no nodes or all their values are NaN.
  return best;
}

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

// Writes value only on success: " +1.5\r" gives 1.5, while "", "+-2" and "1.5x" are refused.
bool parseNumber(std::string_view text, double &value) {
  const char *begin = text.data();
  const char *end = begin + text.size();
  while (begin != end && isBlank(*begin))
    ++begin;
  while (end != begin && isBlank(end[-1]))
    --end;
  if (begin != end && *begin == '+') {
    ++begin;
    if (begin != end && *begin == '-')
      return false; // from_chars would take the minus as the only sign
  }
  if (begin == end)
    return false;
  double parsed;
  const auto result = std::from_chars(begin, end, parsed);
  if (result.ptr != end)
    return false;
  // from_chars leaves parsed unset here, so strtod reads a null-terminated copy again; 1e999
  // becomes infinity.
  if (result.ec == std::errc::result_out_of_range) {
    // Overflow is infinite and underflow zero, with the sign of the text.
    parsed = std::strtod(std::string(begin, end).c_str(), nullptr);
  } else if (result.ec != std::errc()) {
    return false;
  }
  value = parsed;
  return true;
}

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
  if (!parseNumber(text, value))
    return false;
  setNodeValue(n, value);
  return true;
}

bool DoubleProperty::setEdgeStringValue(edge e, const std::string &text) {
  double value;
  if (!parseNumber(text, value))
    return false;
  setEdgeValue(e, value);
  return true;
}

// A null g means the property's own graph.
double DoubleProperty::getNodeMin(const Graph *g) const {
  return extreme(*this, g != nullptr ? g : graph, [](double a, double b) { return a < b; });
}

double DoubleProperty::getNodeMax(const Graph *g) const {
  return extreme(*this, g != nullptr ? g : graph, [](double a, double b) { return a > b; });
}

} // namespace qrn
