// GexfReader: GEXF 1.2 and 1.3 as networkx and Gephi write them, streamed through
// libxml2's SAX2 push parser. Static graphs only.
#include "Readers.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <deque>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include "DeclaredNodes.h"
#include "Input.h"
#include "ReaderSupport.h"
#include "XmlSax.h"

namespace qrun {

namespace {

/// Where the parser is: the elements whose content matters.
enum class Context {
  Document,
  Gexf,
  Graph,
  Attributes,
  Attribute,
  Default,
  Nodes,
  Node,
  Edges,
  Edge,
  AttValues,
  Skip
};

/// A declared <attribute> of nodes or edges: the document attribute it feeds.
struct Declared {
  std::size_t attribute;
  bool numeric;
};

bool isNumericType(std::string_view type) {
  return type == "integer" || type == "long" || type == "float" || type == "double" ||
         type == "short" || type == "byte" || type == "bigdecimal" || type == "biginteger";
}

/// The attributes of an element by local name, as the parser decoded them. Without entity
/// substitution (which would expand a DTD's entities) libxml2 leaves each '&' of a value as
/// "&#38;": such values are decoded here, into storage that lasts while the element's start
/// is handled.
class XmlAttributes {
public:
  void assign(const xmlChar **values, int count) {
    attributes.clear();
    decoded.clear();
    for (std::ptrdiff_t i = 0; i < count; ++i) {
      const xmlChar *const *a = values + 5 * i; // name, prefix, URI, value, end of value
      std::string_view value(reinterpret_cast<const char *>(a[3]),
                             static_cast<std::size_t>(a[4] - a[3]));
      if (value.find('&') != std::string_view::npos) {
        std::string &plain = decoded.emplace_back();
        for (std::size_t at = 0; at < value.size();) {
          const bool ampersand = value.compare(at, 5, "&#38;") == 0;
          plain += value[at];
          at += ampersand ? 5 : 1;
        }
        value = plain;
      }
      attributes.emplace_back(reinterpret_cast<const char *>(a[0]), value);
    }
  }
  /// The value of the attribute called name into out; false when the element has none.
  bool find(std::string_view name, std::string_view &out) const {
    for (const auto &[attribute, value] : attributes) {
      if (attribute == name) {
        out = value;
        return true;
      }
    }
    return false;
  }

private:
  std::vector<std::pair<std::string_view, std::string_view>> attributes;
  std::deque<std::string> decoded; // a deque: the values already decoded stay in place
};

class GexfParser : public detail::XmlSaxReader {
public:
  GexfParser(const std::string &path, const ReadOptions &options, GraphDocument &doc,
             ReadError &error)
      : XmlSaxReader(error), path(path), options(options), doc(doc) {}

  bool read();

private:
  static void onStart(void *self, const xmlChar *localname, const xmlChar *, const xmlChar *, int,
                      const xmlChar **, int attributeCount, int, const xmlChar **attributes) {
    auto &me = readerOf<GexfParser>(self);
    me.guarded([&] {
      me.attributes.assign(attributes, attributeCount);
      me.start(reinterpret_cast<const char *>(localname), me.attributes);
    });
  }
  static void onEnd(void *self, const xmlChar *, const xmlChar *, const xmlChar *) {
    auto &me = readerOf<GexfParser>(self);
    me.guarded([&] { me.end(); });
  }
  static void onText(void *self, const xmlChar *chars, int length) {
    auto &me = readerOf<GexfParser>(self);
    if (me.stack.back().context == Context::Default)
      me.guarded([&] {
        me.text.append(reinterpret_cast<const char *>(chars), static_cast<std::size_t>(length));
      });
  }

  void start(std::string_view name, const XmlAttributes &atts);
  void end();
  void startGraph(const XmlAttributes &atts);
  void startAttribute(const XmlAttributes &atts);
  void endDefault();
  void startNode(const XmlAttributes &atts);
  void startEdge(const XmlAttributes &atts);
  void startAttValue(const XmlAttributes &atts);
  void setValue(Attribute &a, bool numeric, unsigned int element, std::string_view value);
  /// "the node 'a'" or "the edge a -> b", for messages.
  std::string described(Domain domain, unsigned int id) const;
  /// The attribute that an XML attribute of nodes or edges (label, weight) feeds.
  std::size_t builtIn(Domain domain, const std::string &name, bool numeric);
  bool finish();
  /// Refuses what a static graph does not have: time on an element, spells.
  bool refuseDynamic(std::string_view element, const XmlAttributes &atts);
  // fail() stops the parser, which then frees its input, which the attribute values of the
  // element being started point into: the caller returns without looking at them again.

  const std::string &path;
  const ReadOptions &options;
  GraphDocument &doc;
  XmlAttributes attributes; // reused: those of the element being started

  /// The open elements that matter, each with the node or edge id it belongs to.
  struct Frame {
    Context context;
    unsigned int element;
  };
  std::vector<Frame> stack{{Context::Document, 0}};
  std::string text; // the content of a <default>
  bool seenGraph = false;
  bool edgesDirected = false;          // defaultedgetype, for edges without a type
  std::string defaultEdgeType;         // as written, for messages
  Domain attributesFor = Domain::Node; // the class of the open <attributes>
  std::unordered_map<std::string, Declared> declared[2]; // node, edge: id -> attribute
  Declared *current = nullptr;                           // the open <attribute>
  bool elementIsNode = true;                             // the owner of the open <attvalues>
  unsigned int element = 0; // the node or edge of the element being started

  detail::DeclaredNodes nodes; // the ids, their slots and the edges between them
  bool anyEdgeId = false;
};

bool GexfParser::read() {
  Input input;
  if (!input.open(path, error))
    return false;
  doc.graph.reset(qrn::newGraph());
  doc.path = path;
  doc.format = "gexf";
  xmlSAXHandler handler{};
  handler.startElementNs = onStart;
  handler.endElementNs = onEnd;
  handler.characters = onText;
  if (!parse(input, handler, path, options))
    return false;
  return finish();
}

bool GexfParser::refuseDynamic(std::string_view name, const XmlAttributes &atts) {
  static const char *const timed[] = {"start",     "end",        "startopen", "endopen",
                                      "timestamp", "timestamps", "intervals"};
  std::string_view value;
  for (const char *attribute : timed) {
    if (atts.find(attribute, value)) {
      fail("<" + std::string(name) + "> has a time ('" + attribute +
           "'): dynamic graphs are not read, only static ones");
      return true;
    }
  }
  if (name == "spells" || name == "spell") {
    fail("<" + std::string(name) + ">: dynamic graphs are not read, only static ones");
    return true;
  }
  return false;
}

void GexfParser::start(std::string_view name, const XmlAttributes &atts) {
  if (!error.message.empty())
    return;
  const Context where = stack.back().context;
  element = stack.back().element;
  Context next = Context::Skip;
  if (where != Context::Skip && where != Context::Document && refuseDynamic(name, atts))
    return;
  std::string_view value;
  switch (where) {
  case Context::Document:
    if (name != "gexf")
      return fail("not GEXF: the root element is <" + std::string(name) + ">");
    next = Context::Gexf;
    break;
  case Context::Gexf:
    if (name == "graph") {
      if (seenGraph)
        return fail("a second <graph>: a file holds one graph here");
      seenGraph = true;
      startGraph(atts);
      next = Context::Graph;
    }
    break;
  case Context::Graph:
    if (name == "attributes") {
      if (atts.find("mode", value) && value == "dynamic")
        return fail("<attributes mode=\"dynamic\">: dynamic graphs are not read, only static "
                    "ones");
      if (!atts.find("class", value) || (value != "node" && value != "edge"))
        return fail("<attributes> with class \"" + std::string(value) +
                    "\": only node and edge attributes are read");
      attributesFor = value == "node" ? Domain::Node : Domain::Edge;
      next = Context::Attributes;
    } else if (name == "nodes") {
      next = Context::Nodes;
    } else if (name == "edges") {
      next = Context::Edges;
    }
    break;
  case Context::Attributes:
    if (name == "attribute") {
      startAttribute(atts);
      next = Context::Attribute;
    }
    break;
  case Context::Attribute:
    if (name == "default") {
      text.clear();
      next = Context::Default;
    }
    break;
  case Context::Nodes:
    if (name == "node") {
      startNode(atts);
      next = Context::Node;
    }
    break;
  case Context::Node:
  case Context::Edge:
    if (name == "attvalues") {
      elementIsNode = where == Context::Node;
      next = Context::AttValues;
    } else if (name == "nodes" && where == Context::Node) {
      next = Context::Nodes; // a hierarchy: the inner nodes join the one graph
    } else if (name == "edges" && where == Context::Node) {
      next = Context::Edges;
    }
    break;
  case Context::Edges:
    if (name == "edge") {
      startEdge(atts);
      next = Context::Edge;
    }
    break;
  case Context::AttValues:
    if (name == "attvalue")
      startAttValue(atts);
    break;
  default:
    break;
  }
  if (error.message.empty())
    stack.push_back({next, element});
}

void GexfParser::end() {
  if (!error.message.empty())
    return;
  const Context where = stack.back().context;
  stack.pop_back();
  if (where == Context::Default)
    endDefault();
  else if (where == Context::Attribute)
    current = nullptr;
}

void GexfParser::startGraph(const XmlAttributes &atts) {
  std::string_view value;
  if (atts.find("mode", value) && value == "dynamic")
    return fail("the graph is dynamic (mode=\"dynamic\"); only static graphs are read");
  // GEXF's default edge type is undirected.
  defaultEdgeType = atts.find("defaultedgetype", value) ? std::string(value) : "";
  if (defaultEdgeType == "undirected")
    return fail("the graph is undirected (defaultedgetype=\"undirected\"); only directed "
                "graphs are read");
  edgesDirected = defaultEdgeType == "directed";
}

void GexfParser::startAttribute(const XmlAttributes &atts) {
  std::string_view id, title, type = "string";
  if (!atts.find("id", id))
    return fail("<attribute> without an id");
  if (!atts.find("title", title))
    title = id;
  atts.find("type", type);
  auto &ids = declared[attributesFor == Domain::Edge ? 1 : 0];
  const std::string key(id);
  if (ids.count(key) != 0)
    return fail("the attribute '" + key + "' is declared twice");
  Attribute a;
  a.keyId = "d" + std::to_string(doc.attributes.size());
  a.name = title;
  a.domain = attributesFor;
  a.type = type;
  const bool numeric = isNumericType(type);
  if (attributesFor == Domain::Edge && !numeric && a.name == options.numericEdgeAttribute)
    return fail("the attribute '" + a.name + "' is the weight but its type is " + a.type);
  if (numeric) {
    a.property = detail::numericProperty(doc, a.name);
  }
  current = &ids.emplace(key, Declared{doc.attributes.size(), numeric}).first->second;
  doc.attributes.push_back(std::move(a));
}

void GexfParser::endDefault() {
  if (current == nullptr)
    return;
  Attribute &a = doc.attributes[current->attribute];
  if (!current->numeric) {
    a.defaultText = text;
    return;
  }
  double value;
  if (!detail::parseNumber(text, value))
    return fail("the attribute '" + a.name + "': default '" + text + "' is not a number");
  a.defaultText = text;
  if (a.domain == Domain::Edge)
    a.property->setAllEdgeValue(value);
  else
    a.property->setAllNodeValue(value);
}

std::size_t GexfParser::builtIn(Domain domain, const std::string &name, bool numeric) {
  // An <attribute> of the same title and kind is the same attribute.
  for (std::size_t i = 0; i < doc.attributes.size(); ++i) {
    const Attribute &a = doc.attributes[i];
    if (a.domain == domain && a.name == name && (a.property != nullptr) == numeric)
      return i;
  }
  Attribute a;
  a.keyId = "d" + std::to_string(doc.attributes.size());
  a.name = name;
  a.domain = domain;
  a.type = numeric ? "double" : "string";
  if (numeric) {
    a.property = detail::numericProperty(doc, a.name);
  }
  doc.attributes.push_back(std::move(a));
  return doc.attributes.size() - 1;
}

std::string GexfParser::described(Domain domain, unsigned int id) const {
  if (domain == Domain::Node)
    return "the node '" + std::string(nodes.names.name(nodes.nodeSlot[id])) + "'";
  const auto &[source, target] = nodes.edgeEnds[id];
  return "the edge " + std::string(nodes.names.name(source)) + " -> " +
         std::string(nodes.names.name(target));
}

void GexfParser::setValue(Attribute &a, bool numeric, unsigned int id, std::string_view value) {
  // One value per attribute and element, as GML has it: a second would replace the first
  // without a word.
  if (a.values.has(id))
    return fail("the attribute '" + a.name + "' has two values for " + described(a.domain, id));
  if (numeric) {
    double number;
    if (!detail::parseNumber(value, number))
      return fail("the attribute '" + a.name + "': '" + std::string(value) + "' is not a number");
    if (a.domain == Domain::Edge)
      a.property->setEdgeValue(qrn::edge(id), number);
    else
      a.property->setNodeValue(qrn::node(id), number);
    a.values.mark(id);
  } else {
    a.values.setText(id, std::string(value));
  }
}

void GexfParser::startNode(const XmlAttributes &atts) {
  std::string_view id, label;
  if (!atts.find("id", id))
    return fail("<node> without an id");
  if (doc.graph->numberOfNodes() >= detail::maxElements)
    return fail("too many nodes");
  if (!nodes.declare(id, doc.graph->numberOfNodes()))
    return fail("node '" + std::string(id) + "' is declared twice");
  element = doc.graph->addNode().id;
  if (atts.find("label", label))
    setValue(doc.attributes[builtIn(Domain::Node, "label", false)], false, element, label);
}

void GexfParser::startEdge(const XmlAttributes &atts) {
  std::string_view source, target, id, type, weight, label;
  if (!atts.find("source", source) || !atts.find("target", target))
    return fail(std::string("<edge> without a ") +
                (!atts.find("source", source) ? "source" : "target"));
  const bool typed = atts.find("type", type);
  if (typed ? type != "directed" : !edgesDirected)
    return fail("the edge " + std::string(source) + " -> " + std::string(target) + " is " +
                (typed ? std::string(type) + " (type=\"" + std::string(type) + "\")"
                 : defaultEdgeType.empty()
                     ? std::string("undirected (no defaultedgetype: GEXF's default is undirected)")
                     : "undirected (defaultedgetype=\"" + defaultEdgeType + "\")") +
                "; only directed graphs are read");
  if (nodes.edgeEnds.size() >= detail::maxElements)
    return fail("too many edges");
  element = static_cast<unsigned int>(nodes.edgeEnds.size());
  const detail::Mention where{currentLine(), 0};
  const unsigned int from = nodes.mention(source, where);
  nodes.edgeEnds.emplace_back(from, nodes.mention(target, where));
  if (atts.find("id", id)) {
    doc.edgeNames.resize(element);
    doc.edgeNames.push_back(id);
    anyEdgeId = true;
  } else if (anyEdgeId) {
    doc.edgeNames.resize(nodes.edgeEnds.size());
  }
  if (atts.find("weight", weight)) {
    // The edge's own weight: a numeric attribute named weight.
    setValue(doc.attributes[builtIn(Domain::Edge, "weight", true)], true, element, weight);
    if (!error.message.empty())
      return;
  }
  if (atts.find("label", label))
    setValue(doc.attributes[builtIn(Domain::Edge, "label", false)], false, element, label);
}

void GexfParser::startAttValue(const XmlAttributes &atts) {
  std::string_view id, value;
  // GEXF 1.1 named the attribute with id, later versions with for.
  if (!atts.find("for", id) && !atts.find("id", id))
    return fail("<attvalue> without a for");
  if (!atts.find("value", value))
    return fail("<attvalue> without a value");
  const auto &ids = declared[elementIsNode ? 0 : 1];
  const auto found = ids.find(std::string(id));
  if (found == ids.end())
    return fail(std::string("<attvalue> for the undeclared ") + (elementIsNode ? "node" : "edge") +
                " attribute '" + std::string(id) + "'");
  setValue(doc.attributes[found->second.attribute], found->second.numeric, element, value);
}

bool GexfParser::finish() {
  if (!seenGraph) {
    error.message = "no <graph> element";
    return false;
  }
  if (nodes.reportUndeclared(error))
    return false;
  qrn::Graph &g = *doc.graph;
  nodes.addEdges(g);
  doc.nodeNames = nodes.names.release(nodes.nodeSlot);
  if (!doc.edgeNames.empty())
    doc.edgeNames.resize(g.numberOfEdges());
  return true;
}

} // namespace

bool readGexf(const std::string &path, const ReadOptions &options, GraphDocument &doc,
              ReadError &error) {
  error = ReadError();
  error.file = inputName(path);
  return GexfParser(path, options, doc, error).read();
}

} // namespace qrun
