// ReaderSupport: the numeric properties of the input readers.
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

} // namespace detail
} // namespace qrun
