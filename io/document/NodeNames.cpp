// The names nodes are shown by.
#include "NodeNames.h"

#include <string_view>
#include <unordered_set>

#include "Text.h"

namespace qrun {

namespace {

/// The node attribute called name, or nullptr.
const Attribute *nodeAttribute(const GraphDocument &doc, const std::string &name) {
  for (const Attribute &a : doc.attributes)
    if ((a.domain == Domain::Node || a.domain == Domain::All) && a.name == name)
      return &a;
  return nullptr;
}

/// The attribute's value for node id, when it has a non-empty one (its own or the default).
bool nodeValue(const GraphDocument &doc, const Attribute &a, std::size_t id, std::string &value) {
  const bool own = a.ofNodes().has(id);
  if (a.property != nullptr) {
    if (!own && !a.defaultText)
      return false;
    value = formatNumber(a.property->getNodeValue(qrn::node(static_cast<unsigned int>(id))));
    return true;
  }
  if (own)
    value = a.ofNodes().text(id);
  else if (a.defaultText)
    value = *a.defaultText;
  else
    return false;
  if (value == "\\N" && a.name == "label") // Graphviz's "the node's name"
    value = std::string(doc.nodeNames[id]);
  return !value.empty();
}

bool everyNodeHasOne(const GraphDocument &doc, const Attribute &a) {
  std::string value;
  for (std::size_t i = 0; i < doc.nodeNames.size(); ++i)
    if (!nodeValue(doc, a, i, value))
      return false;
  return true;
}

} // namespace

bool chooseNodeNames(GraphDocument &doc, const std::optional<std::string> &attribute,
                     std::string &note, std::string &error) {
  note.clear();
  doc.shownNames.clear();
  doc.shownNamesRepeat = false;
  const Attribute *source = nullptr;
  if (attribute) {
    if (*attribute == "id")
      return true;
    source = nodeAttribute(doc, *attribute);
    if (source == nullptr) {
      std::string names;
      for (const Attribute &a : doc.attributes)
        if (a.domain == Domain::Node || a.domain == Domain::All)
          names += (names.empty() ? "" : ", ") + displayText(a.name);
      error = doc.path + " has no node attribute '" + displayText(*attribute) + "' (" +
              (names.empty() ? std::string("it has none") : "it has " + names) +
              "; 'id' names the nodes by their ids)";
      return false;
    }
  } else if (!doc.nodeNames.empty()) {
    for (const char *name : {"name", "label"}) {
      const Attribute *candidate = nodeAttribute(doc, name);
      if (candidate != nullptr && everyNodeHasOne(doc, *candidate)) {
        source = candidate;
        note = "nodes are shown by their attribute '" + std::string(name) + "'";
        break;
      }
    }
  }
  if (source == nullptr)
    return true;

  std::string value;
  for (std::size_t i = 0; i < doc.nodeNames.size(); ++i)
    doc.shownNames.push_back(nodeValue(doc, *source, i, value) ? std::string_view(value)
                                                               : doc.nodeNames[i]);
  std::unordered_set<std::string_view> seen;
  seen.reserve(doc.shownNames.size());
  for (const std::string_view name : doc.shownNames)
    if (!seen.insert(name).second) {
      doc.shownNamesRepeat = true;
      break;
    }
  return true;
}

} // namespace qrun
