// GraphML output of quarn-run: the input graph with all its attributes, plus the result.
#include <cmath>
#include <set>

#include "Text.h"
#include "Writers.h"

namespace qrun {

namespace {

bool isIntegerType(const std::string &type) {
  return type == "int" || type == "long";
}

bool has(const std::vector<bool> &present, unsigned int id) {
  return id < present.size() && present[id];
}

/// How one attribute is written back.
struct Column {
  const Attribute *attribute;
  std::string type; ///< attr.type to declare; empty for none
  bool integral;    ///< numeric values written without fraction or exponent
};

/// An integer key keeps its type only if every value it holds still is an integer that
/// fits; otherwise it is declared double, so that readers do not fail on "1.5" or "1e+20".
Column columnOf(const Attribute &attribute, const GraphDocument &doc) {
  Column column{&attribute, attribute.type, false};
  if (attribute.property == nullptr)
    return column;
  if (column.type.empty())
    column.type = "double";
  if (!isIntegerType(column.type))
    return column;
  const auto fits = [](double v) {
    return std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 9.2e18;
  };
  bool ok = true;
  const bool nodes = attribute.domain == Domain::Node || attribute.domain == Domain::All;
  const bool edges = attribute.domain == Domain::Edge || attribute.domain == Domain::All;
  const std::vector<bool> &nodePresent =
      attribute.domain == Domain::All ? attribute.nodePresent : attribute.present;
  if (nodes)
    for (unsigned int i = 0; ok && i < doc.nodeNames.size(); ++i)
      if (has(nodePresent, i))
        ok = fits(attribute.property->getNodeValue(qrn::node(i)));
  if (edges)
    for (unsigned int i = 0; ok && i < doc.graph->numberOfEdges(); ++i)
      if (has(attribute.present, i))
        ok = fits(attribute.property->getEdgeValue(qrn::edge(i)));
  if (ok)
    column.integral = true;
  else
    column.type = "double";
  return column;
}

void appendValue(std::string &out, double value, bool integral) {
  if (integral) {
    // Whole numbers below 2^63 print exactly as the integer.
    out += std::to_string(static_cast<long long>(value));
  } else {
    appendNumber(out, value);
  }
}

void appendData(std::string &out, const std::string &key) {
  out += "<data key=\"";
  appendXmlEscaped(out, key);
  out += "\">";
}

void appendXmlAttribute(std::string &out, const std::string &name, const std::string &value) {
  out += ' ';
  appendXmlEscaped(out, name);
  out += "=\"";
  appendXmlEscaped(out, value);
  out += '"';
}

/// Markup (yEd's graphics) is XML already and goes out as it stands; text is escaped.
void appendText(std::string &out, const std::string &text, bool markup) {
  if (markup)
    out += text;
  else
    appendXmlEscaped(out, text);
}

/// A key id for the result that no input key has.
std::string resultKey(const GraphDocument &doc) {
  std::set<std::string> taken;
  for (const Attribute &attribute : doc.attributes)
    taken.insert(attribute.keyId);
  std::string key = "result";
  for (int suffix = 1; taken.count(key) != 0; ++suffix)
    key = "result" + std::to_string(suffix);
  return key;
}

} // namespace

void writeGraphML(const Results &results, Sink &out) {
  const GraphDocument &doc = results.document;
  const qrn::Graph &graph = *doc.graph;
  std::string &text = out.text;

  std::vector<Column> nodeColumns, edgeColumns, all;
  for (const Attribute &attribute : doc.attributes) {
    all.push_back(columnOf(attribute, doc));
    if (attribute.domain == Domain::Node || attribute.domain == Domain::All)
      nodeColumns.push_back(all.back());
    if (attribute.domain == Domain::Edge || attribute.domain == Domain::All)
      edgeColumns.push_back(all.back());
  }
  const std::string result = resultKey(doc);

  text += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<graphml";
  if (doc.rootAttributes.empty()) {
    text += " xmlns=\"http://graphml.graphdrawing.org/xmlns\" "
            "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
            "xsi:schemaLocation=\"http://graphml.graphdrawing.org/xmlns "
            "http://graphml.graphdrawing.org/xmlns/1.0/graphml.xsd\"";
  } else {
    // The input's own declarations: markup values may use the prefixes they declare.
    bool namespaced = false;
    for (const auto &[name, value] : doc.rootAttributes) {
      namespaced = namespaced || name == "xmlns";
      appendXmlAttribute(text, name, value);
    }
    if (!namespaced)
      appendXmlAttribute(text, "xmlns", "http://graphml.graphdrawing.org/xmlns");
  }
  text += ">\n";
  for (const Column &column : all) {
    const Attribute &attribute = *column.attribute;
    text += "  <key id=\"";
    appendXmlEscaped(text, attribute.keyId);
    text += "\" for=\"";
    text += domainName(attribute.domain);
    text += '"';
    if (!attribute.name.empty()) // yEd's graphics keys have none
      appendXmlAttribute(text, "attr.name", attribute.name);
    if (!column.type.empty())
      appendXmlAttribute(text, "attr.type", column.type);
    for (const auto &[name, value] : attribute.extra)
      appendXmlAttribute(text, name, value);
    if (attribute.defaultText) {
      text += "><default>";
      appendText(text, *attribute.defaultText, attribute.markup);
      text += "</default></key>\n";
    } else {
      text += "/>\n";
    }
  }
  text += "  <key id=\"";
  appendXmlEscaped(text, result);
  text += "\" for=\"node\" attr.name=\"";
  appendXmlEscaped(text, results.resultName);
  text += "\" attr.type=\"double\"/>\n";

  text += "  <graph id=\"";
  appendXmlEscaped(text, doc.graphId.empty() ? std::string("G") : doc.graphId);
  text += "\" edgedefault=\"directed\">\n";
  std::set<std::string> markupKeys;
  for (const Attribute &attribute : doc.attributes)
    if (attribute.markup)
      markupKeys.insert(attribute.keyId);
  for (const auto &data : doc.graphData) {
    text += "    ";
    appendData(text, data.first);
    appendText(text, data.second, markupKeys.count(data.first) != 0);
    text += "</data>\n";
  }

  for (unsigned int i = 0; i < doc.nodeNames.size(); ++i) {
    const qrn::node n(i);
    text += "    <node id=\"";
    appendXmlEscaped(text, doc.nodeNames[i]);
    text += "\">";
    for (const Column &column : nodeColumns) {
      const Attribute &attribute = *column.attribute;
      const bool shared = attribute.domain == Domain::All;
      if (!has(shared ? attribute.nodePresent : attribute.present, i))
        continue;
      appendData(text, attribute.keyId);
      if (attribute.property != nullptr) {
        appendValue(text, attribute.property->getNodeValue(n), column.integral);
      } else {
        const std::vector<std::string> &values = shared ? attribute.nodeText : attribute.text;
        if (i < values.size())
          appendText(text, values[i], attribute.markup);
      }
      text += "</data>";
    }
    appendData(text, result);
    appendNumber(text, results.values.getNodeValue(n), results.digits.value_or(ExactDigits));
    text += "</data></node>\n";
    out.flushIfFull();
  }

  const unsigned int edges = graph.numberOfEdges();
  for (unsigned int i = 0; i < edges; ++i) {
    const qrn::edge e(i);
    text += "    <edge";
    if (i < doc.edgeNames.size() && !doc.edgeNames[i].empty()) {
      text += " id=\"";
      appendXmlEscaped(text, doc.edgeNames[i]);
      text += '"';
    }
    text += " source=\"";
    appendXmlEscaped(text, doc.nodeNames[graph.edgeSource(e).id]);
    text += "\" target=\"";
    appendXmlEscaped(text, doc.nodeNames[graph.edgeTarget(e).id]);
    text += '"';
    bool open = false;
    for (const Column &column : edgeColumns) {
      const Attribute &attribute = *column.attribute;
      if (!has(attribute.present, i))
        continue;
      if (!open)
        text += '>';
      open = true;
      appendData(text, attribute.keyId);
      if (attribute.property != nullptr)
        appendValue(text, attribute.property->getEdgeValue(e), column.integral);
      else if (i < attribute.text.size())
        appendText(text, attribute.text[i], attribute.markup);
      text += "</data>";
    }
    text += open ? "</edge>\n" : "/>\n";
    out.flushIfFull();
  }
  text += "  </graph>\n</graphml>\n";
}

} // namespace qrun
