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

/// How one attribute is written back.
struct Column {
  const Attribute *attribute;
  std::string type; ///< attr.type to declare; empty for none
  bool integral;    ///< numeric values written without fraction or exponent
};

/// An integer key keeps its type only if every value it holds still is an integer that
/// fits; otherwise it is declared double, so that readers do not fail on "1.5" or "1e+20".
Column columnOf(const Attribute &attribute) {
  Column column{&attribute, attribute.type, false};
  if (attribute.property == nullptr)
    return column;
  // GEXF's numeric types that GraphML lacks (integer, short, byte, bigdecimal...) would
  // read back as text: an integer type is declared long, any other double.
  if (column.type == "integer" || column.type == "short" || column.type == "byte" ||
      column.type == "biginteger")
    column.type = "long";
  else if (column.type != "int" && column.type != "long" && column.type != "float")
    column.type = "double";
  if (!isIntegerType(column.type))
    return column;
  const auto fits = [](double v) {
    return std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 9.2e18;
  };
  bool ok = true;
  const bool nodes = attribute.domain == Domain::Node || attribute.domain == Domain::All;
  const bool edges = attribute.domain == Domain::Edge || attribute.domain == Domain::All;
  if (nodes)
    attribute.ofNodes().visit([&](std::size_t i, std::string_view) {
      ok = ok && fits(attribute.property->getNodeValue(qrn::node(static_cast<unsigned int>(i))));
    });
  if (edges)
    attribute.values.visit([&](std::size_t i, std::string_view) {
      ok = ok && fits(attribute.property->getEdgeValue(qrn::edge(static_cast<unsigned int>(i))));
    });
  if (ok)
    column.integral = true;
  else
    column.type = "double";
  return column;
}

/// The columns that hold a value on each element, in column order, found without asking
/// every column about every element (a file may have as many attributes as elements, each
/// on one): a column most elements carry is asked, the carriers of the others are listed.
class Carriers {
public:
  Carriers(const std::vector<Column> &columns, std::size_t elements, bool nodes)
      : columns(columns), nodes(nodes), start(elements + 1, 0) {
    std::vector<std::size_t> listed;
    for (std::size_t c = 0; c < columns.size(); ++c) {
      const ElementValues &values = valuesOf(c);
      if (values.size() >= elements / 8 + 1)
        asked.push_back(c);
      else
        listed.push_back(c);
    }
    // A counting sort of (element, column) by element; columns stay in order within one.
    for (const std::size_t c : listed)
      valuesOf(c).visit([&](std::size_t id, std::string_view) {
        if (id < elements)
          ++start[id + 1];
      });
    for (std::size_t i = 0; i < elements; ++i)
      start[i + 1] += start[i];
    column.resize(start[elements]);
    std::vector<std::size_t> next(start.begin(), start.end() - 1);
    for (const std::size_t c : listed)
      valuesOf(c).visit([&](std::size_t id, std::string_view) {
        if (id < elements)
          column[next[id]++] = c;
      });
  }
  /// Calls f(column index) for each column element id carries, in column order.
  template <typename F> void visit(std::size_t id, F &&f) const {
    std::size_t a = 0, l = start[id];
    const std::size_t end = start[id + 1];
    while (a < asked.size() || l < end) {
      const bool fromAsked = l == end || (a < asked.size() && asked[a] < column[l]);
      const std::size_t c = fromAsked ? asked[a++] : column[l++];
      if (!fromAsked || valuesOf(c).has(id))
        f(c);
    }
  }

private:
  const ElementValues &valuesOf(std::size_t c) const {
    const Attribute &a = *columns[c].attribute;
    return nodes ? a.ofNodes() : a.values;
  }
  const std::vector<Column> &columns;
  bool nodes;
  std::vector<std::size_t> asked;  ///< the columns asked about each element
  std::vector<std::size_t> start;  ///< per element, where its listed columns begin
  std::vector<std::size_t> column; ///< the listed columns, element by element
};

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
void appendText(std::string &out, std::string_view text, bool markup) {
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
    all.push_back(columnOf(attribute));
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

  const Carriers nodeCarriers(nodeColumns, doc.nodeNames.size(), true);
  for (unsigned int i = 0; i < doc.nodeNames.size(); ++i) {
    const qrn::node n(i);
    text += "    <node id=\"";
    appendXmlEscaped(text, doc.nodeNames[i]);
    text += "\">";
    nodeCarriers.visit(i, [&](std::size_t c) {
      const Column &column = nodeColumns[c];
      const Attribute &attribute = *column.attribute;
      appendData(text, attribute.keyId);
      if (attribute.property != nullptr)
        appendValue(text, attribute.property->getNodeValue(n), column.integral);
      else
        appendText(text, attribute.ofNodes().text(i), attribute.markup);
      text += "</data>";
    });
    appendData(text, result);
    appendNumber(text, results.values.getNodeValue(n), results.digits.value_or(ExactDigits));
    text += "</data></node>\n";
    out.flushIfFull();
  }

  const unsigned int edges = graph.numberOfEdges();
  const Carriers edgeCarriers(edgeColumns, edges, false);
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
    edgeCarriers.visit(i, [&](std::size_t c) {
      const Column &column = edgeColumns[c];
      const Attribute &attribute = *column.attribute;
      if (!open)
        text += '>';
      open = true;
      appendData(text, attribute.keyId);
      if (attribute.property != nullptr)
        appendValue(text, attribute.property->getEdgeValue(e), column.integral);
      else
        appendText(text, attribute.values.text(i), attribute.markup);
      text += "</data>";
    });
    text += open ? "</edge>\n" : "/>\n";
    out.flushIfFull();
  }
  text += "  </graph>\n</graphml>\n";
}

} // namespace qrun
