// ReaderSupport: property naming of the input readers.
#include "ReaderSupport.h"

#include <algorithm>
#include <cstdlib>

namespace qrun {
namespace detail {

std::string propertyName(const std::string &name, const ReadOptions &options) {
  if (name == options.weightAttribute)
    return "dist";
  if (name == "dist")
    return "dist (input)";
  return name;
}

qrn::DoubleProperty *numericProperty(GraphDocument &doc, const std::string &name,
                                     const ReadOptions &options) {
  const std::string attached = propertyName(name, options);
  if (auto *existing = dynamic_cast<qrn::DoubleProperty *>(doc.graph->findProperty(attached)))
    return existing;
  auto *property = new qrn::DoubleProperty(doc.graph.get(), attached);
  doc.graph->attachLocalProperty(attached, property);
  if (attached == "dist")
    property->setAllEdgeValue(options.defaultWeight);
  return property;
}

void attachDefaultWeight(GraphDocument &doc, const ReadOptions &options) {
  if (doc.weightIndex < 0)
    numericProperty(doc, options.weightAttribute, options);
}

} // namespace detail
} // namespace qrun
