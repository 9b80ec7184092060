// ReaderSupport: the numeric properties and the gathered attributes of the input readers.
#include "ReaderSupport.h"

#include <algorithm>
#include <charconv>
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

void GatheredAttribute::keep(unsigned int element, bool isNumber, double number, std::string text,
                             unsigned long line, unsigned long column) {
  if (numeric && isNumber) {
    values.mark(element);
    numbers.emplace_back(element, number);
    return;
  }
  if (numeric) {
    // The first value that is no number: the attribute is text, and the numbers so far are
    // written back in their shortest form.
    numeric = false;
    firstText = text;
    textLine = line;
    textColumn = column;
    textElement = element;
    ElementValues texts;
    for (const auto &[id, value] : numbers) {
      char written[32];
      const auto end = std::to_chars(written, written + sizeof written, value);
      texts.setText(id, std::string(written, end.ptr));
    }
    values = std::move(texts);
    numbers = {};
  }
  values.setText(element, std::move(text));
}

void GatheredAttribute::attachTo(GraphDocument &doc) {
  Attribute a;
  a.keyId = "d" + std::to_string(doc.attributes.size());
  a.name = name;
  a.domain = domain;
  a.values = std::move(values);
  a.type = numeric ? "double" : "string";
  if (numeric) {
    a.property = numericProperty(doc, a.name);
    for (const auto &[id, number] : numbers) {
      if (domain == Domain::Edge)
        a.property->setEdgeValue(qrn::edge(id), number);
      else
        a.property->setNodeValue(qrn::node(id), number);
    }
  }
  *this = GatheredAttribute{};
  doc.attributes.push_back(std::move(a));
}

} // namespace detail
} // namespace qrun
