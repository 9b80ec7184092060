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
  // own is false when the node has no value of its own, which leaves only the attribute's default.
  const bool own = a.ofNodes().has(id);
  if (a.property != nullptr) {
    if (!own && !a.defaultText)
      return false;
    // For a numeric attribute the property supplies the number in both cases, and defaultText only
    // tells that a default exists.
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
  // An empty text counts as no value, so the caller falls back to the id or rejects the attribute.
  return !value.empty();
}

// Stops at the first node without a value. With no nodes at all it would return true, which is why
// chooseNodeNames() checks for an empty document before asking.
bool everyNodeHasOne(const GraphDocument &doc, const Attribute &a) {
  std::string value;
  for (std::size_t i = 0; i < doc.nodeNames.size(); ++i)
    if (!nodeValue(doc, a, i, value))
      return false;
  return true;
}

// The set holds views into shownNames, so that list must not change during the loop. One repeat
// settles the answer.
void markRepeats(GraphDocument &doc) {
  std::unordered_set<std::string_view> seen;
  seen.reserve(doc.shownNames.size());
  for (const std::string_view name : doc.shownNames)
    if (!seen.insert(name).second) {
      doc.shownNamesRepeat = true;
      break;
    }
}

} // namespace

// Tries the sources in order: the ids if asked for, then DOT labels, then the attribute given,
// then one picked automatically. An empty shownNames on return means that the ids are used.
bool chooseNodeNames(GraphDocument &doc, const std::optional<std::string> &attribute,
                     std::string &note, std::string &error) {
  note.clear();
  doc.shownNames.clear();
  doc.shownNamesRepeat = false;
  const Attribute *source = nullptr;
  if (attribute && *attribute == "id")
    return true;
  if (!doc.labelNames.empty() && (!attribute || *attribute == "label")) {
    // DOT: Graphviz draws a node's label, which defaults to its name, so each node is
    // shown by its own label where that is a name, whatever the other nodes have.
    std::size_t labelled = 0;
    for (std::size_t i = 0; i < doc.nodeNames.size(); ++i) {
      const bool named = i < doc.labelNames.size() && !doc.labelNames[i].empty();
      labelled += named ? 1 : 0;
      doc.shownNames.push_back(named ? doc.labelNames[i] : doc.nodeNames[i]);
    }
    // No label is usable, so the list just built only repeats the ids and is dropped. When "label"
    // was asked for by name, the list is kept even then.
    if (labelled == 0 && !attribute) {
      doc.shownNames.clear();
      return true;
    }
    if (!attribute) {
      // With 10 nodes of which 9 are labelled, others is 1 and the note takes its singular form.
      const std::size_t others = doc.nodeNames.size() - labelled;
      note = "nodes are shown by their attribute 'label'" +
             (others == 0   ? std::string()
              : others == 1 ? ", and the one without a label that is a name by its id"
                            : ", and the " + std::to_string(others) +
                                  " without a label that is a name by their ids");
    }
    markRepeats(doc);
    return true;
  }
  if (attribute) {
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
    // The order gives "name" precedence, and a single node without a value rules a candidate out.
    // If 9 of 10 nodes have a name and all 10 have a label, the label is chosen.
    for (const char *name : {"name", "label"}) {
      const Attribute *candidate = nodeAttribute(doc, name);
      if (candidate != nullptr && everyNodeHasOne(doc, *candidate)) {
        source = candidate;
        note = "nodes are shown by their attribute '" + std::string(name) + "'";
        break;
      }
    }
  }
  // Neither candidate fits, or there are no nodes: the ids stay and note is still empty.
  if (source == nullptr)
    return true;

  std::string value;
  // The fallback to the id matters for an attribute given by the caller, which may lack values on
  // some nodes. One picked automatically has passed everyNodeHasOne().
  for (std::size_t i = 0; i < doc.nodeNames.size(); ++i)
    doc.shownNames.push_back(nodeValue(doc, *source, i, value) ? std::string_view(value)
                                                               : doc.nodeNames[i]);
  markRepeats(doc);
  return true;
}

} // namespace qrun
