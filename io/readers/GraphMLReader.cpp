// GraphMLReader: GraphML as networkx, igraph, yEd and Gephi write it, streamed through
// libxml2's SAX2 push parser.
#include "Readers.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include "DeclaredNodes.h"
#include "Input.h"
#include "MappedFile.h"
#include "ReaderSupport.h"
#include "Text.h"
#include "Threads.h"
#include "XmlSax.h"
#include "XmlScanner.h"

namespace qrun {

namespace {

/// Where the parser is: the element kinds whose content matters.
enum class Context { Document, GraphML, Key, Default, Graph, Node, Edge, Data, Markup, Skip };

/// A declared <key>: the attribute it feeds.
struct Key {
  std::size_t attribute;
  Domain domain;
  bool numeric;
  bool ignored; ///< for="graphml", "port" or "hyperedge"
};

bool isNumericType(std::string_view type) {
  return type == "double" || type == "float" || type == "int" || type == "long";
}

/// The attributes of an element as written (prefix:name), their values decoded. They stay
/// valid while the element's start is handled.
using detail::XmlAttribute;
using Attributes = std::vector<XmlAttribute>;

/// Whether text is the literal: with the length known here, the comparison is inlined,
/// which matters for the names compared at every element.
template <std::size_t N> bool isNamed(std::string_view text, const char (&literal)[N]) {
  return text.size() == N - 1 && std::memcmp(text.data(), literal, N - 1) == 0;
}

template <std::size_t N>
const std::string_view *attributeOf(const Attributes &atts, const char (&name)[N]) {
  for (const XmlAttribute &a : atts)
    if (isNamed(a.name, name))
      return &a.value;
  return nullptr;
}

/// Appends an attribute value as libxml2 hands it over: with its references replaced,
/// except that a '&' comes as "&#38;", so that every '&' in it starts one of those.
void appendAttributeValue(std::string &out, std::string_view value) {
  for (std::size_t at = 0;;) {
    const std::size_t amp = value.find('&', at);
    out.append(value.substr(at, amp - at));
    if (amp == std::string_view::npos)
      return;
    out += '&';
    at = amp + (value.compare(amp, 5, "&#38;") == 0 ? 5 : 1);
  }
}

std::string escaped(const std::string &text) {
  std::string out;
  appendXmlContentEscaped(out, text);
  return out;
}

bool isBlank(const std::string &text) {
  return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

/// Edges whose ends are looked up together (NameBatch).
constexpr std::size_t pendingBatch = detail::NameBatch::capacity / 2;

class GraphMLParser : public detail::XmlSaxReader, public detail::XmlEventSink {
public:
  GraphMLParser(const std::string &path, const ReadOptions &options, GraphDocument &doc,
                ReadError &error)
      : XmlSaxReader(error), path(path), options(options), doc(doc) {}

  /// Reads the file with libxml2.
  bool read();
  /// Reads the file from the scanner's events: false when it failed, whatever the cause.
  bool readScanned(const detail::XmlSource &source, const detail::XmlScanOptions &scan);

  bool startElement(std::string_view name, const Attributes &atts) override {
    start(name, atts);
    return !failed();
  }
  bool endElement(std::string_view name) override {
    end(name);
    return !failed();
  }
  bool characters(std::string_view chars) override {
    if (collecting)
      addText(chars);
    return true;
  }
  bool number(std::string_view chars, double value) override {
    if (collecting) {
      const bool whole = text.empty() && !markup;
      addText(chars);
      if (whole) {
        textNumber = value;
        textIsNumber = true;
      }
    }
    return true;
  }

private:
  static void onStart(void *self, const xmlChar *localname, const xmlChar *prefix, const xmlChar *,
                      int namespaceCount, const xmlChar **namespaces, int attributeCount, int,
                      const xmlChar **attributes) {
    auto &me = readerOf<GraphMLParser>(self);
    me.guarded([&] {
      me.startQualified(asText(localname), asText(prefix), namespaceCount, namespaces,
                        attributeCount, attributes);
    });
  }
  static void onEnd(void *self, const xmlChar *localname, const xmlChar *prefix, const xmlChar *) {
    auto &me = readerOf<GraphMLParser>(self);
    me.guarded([&] { me.end(me.qualifiedName(asText(localname), asText(prefix))); });
  }
  static void onText(void *self, const xmlChar *chars, int length) {
    auto &me = readerOf<GraphMLParser>(self);
    if (me.collecting)
      me.guarded(
          [&] { me.addText(std::string_view(asText(chars), static_cast<std::size_t>(length))); });
  }
  static const char *asText(const xmlChar *text) { return reinterpret_cast<const char *>(text); }

  /// The element as it is written (prefix:name), with its namespace declarations and
  /// attributes as name, value pairs, the form the handlers below take.
  void startQualified(const char *localname, const char *prefix, int namespaceCount,
                      const xmlChar **namespaces, int attributeCount, const xmlChar **attributes);
  const char *qualifiedName(const char *localname, const char *prefix) {
    if (prefix == nullptr)
      return localname;
    qualified.assign(prefix).push_back(':');
    qualified.append(localname);
    return qualified.c_str();
  }

  void start(std::string_view name, const Attributes &atts);
  void end(std::string_view name);
  void startKey(const Attributes &atts);
  void endKey();
  void startGraph(const Attributes &atts);
  void startNode(const Attributes &atts);
  void startEdge(const Attributes &atts);
  void startData(const Attributes &atts);
  void startMarkup(std::string_view name, const Attributes &atts);
  void endData();
  bool finish();
  void addText(std::string_view chars) {
    textIsNumber = false;
    if (markup)
      appendXmlContentEscaped(text, chars);
    else
      text.append(chars);
  }
  std::string keyName(const Attribute &a) const {
    return "key '" + (a.name.empty() ? a.keyId : a.name) + "' (" + a.keyId + ")";
  }
  void markAsMarkup(Attribute &a);

  const std::string &path;
  const ReadOptions &options;
  GraphDocument &doc;
  std::string qualified;     // reused: the prefixed name of the element started or ended
  std::string prefixedNames; // reused: the prefixed names of its attributes
  std::string decodedValues; // reused: its attribute values that held references
  Attributes attributes;     // reused: the attributes of the element being started

  /// The open elements that matter, each with the node or edge id it belongs to.
  struct Frame {
    Context context;
    unsigned int element;
  };
  std::vector<Frame> stack{{Context::Document, 0}};
  bool collecting = false; // character data is kept: inside <data> or <default>
  bool markup = false;     // the current value has child elements: keep it as XML
  std::string text;
  /// The scanner parsed text, all of it, as textNumber.
  bool textIsNumber = false;
  double textNumber = 0;
  unsigned long dataLine = 0;
  const Key *dataKey = nullptr;

  std::vector<Key> keys;
  std::unordered_map<std::string, std::size_t> keyIndex; // key id -> keys
  std::string lookup; // reused: no allocation per <data>; the id of keys[lastDataKey]
  std::size_t lastDataKey = SIZE_MAX;                            // none yet
  std::unordered_map<std::string, std::size_t> numericByName[4]; // per domain: name -> attribute
  Key *currentKey = nullptr;
  unsigned long keyLine = 0;

  int graphs = 0; // top-level <graph> elements seen
  int graphDepth = 0;
  bool inTopGraph = false;

  detail::DeclaredNodes nodes; // the ids, their slots and the edges between them
  /// Edges whose ends are still to be looked up, in one batch (resolvePending).
  struct PendingEdge {
    unsigned int edge;
    unsigned long line;
  };
  std::vector<PendingEdge> pending;
  detail::NameBatch pendingNames; // source and target of each pending edge
  void resolvePending();
  /// While every node so far is declared with the id of its number in file order ("0",
  /// "1", ...) and every edge names such a node, as networkx writes a graph of integers,
  /// an id is its own slot and names stays empty: the first id off that pattern puts the
  /// ids so far into names, in order, and the table takes over.
  bool countedIds = true;
  unsigned int countedSlot(std::string_view id) const;
  void leaveCountedIds();
  bool anyEdgeId = false;
  unsigned int element = 0; // id of the node or edge of the element being started
};

bool GraphMLParser::read() {
  Input input;
  if (!input.open(path, error))
    return false;
  doc.graph.reset(qrn::newGraph());
  doc.path = path;
  doc.format = "graphml";
  xmlSAXHandler handler{};
  handler.startElementNs = onStart;
  handler.endElementNs = onEnd;
  handler.characters = onText;
  handler.ignorableWhitespace = onText;
  if (!parse(input, handler, path, options))
    return false;
  return finish();
}

bool GraphMLParser::readScanned(const detail::XmlSource &source,
                                const detail::XmlScanOptions &scan) {
  doc.graph.reset(qrn::newGraph());
  doc.path = path;
  doc.format = "graphml";
  return detail::scanXml(source, scan, *this) == detail::XmlScan::Read && finish();
}

void GraphMLParser::startQualified(const char *localname, const char *prefix, int namespaceCount,
                                   const xmlChar **namespaces, int attributeCount,
                                   const xmlChar **values) {
  // Prefixed names are put together in one buffer first, so that none moves afterwards;
  // plain names and the values are the parser's own.
  prefixedNames.clear();
  for (std::ptrdiff_t i = 0; i < namespaceCount; ++i)
    if (namespaces[2 * i] != nullptr)
      prefixedNames.append("xmlns:").append(asText(namespaces[2 * i]));
  for (std::ptrdiff_t i = 0; i < attributeCount; ++i)
    if (values[5 * i + 1] != nullptr)
      prefixedNames.append(asText(values[5 * i + 1])).append(1, ':').append(asText(values[5 * i]));

  // Values that hold a '&' are decoded into one buffer, likewise before any view is taken.
  decodedValues.clear();
  for (std::ptrdiff_t i = 0; i < attributeCount; ++i) {
    const std::string_view value(asText(values[5 * i + 3]),
                                 static_cast<std::size_t>(values[5 * i + 4] - values[5 * i + 3]));
    if (value.find('&') != std::string_view::npos)
      appendAttributeValue(decodedValues, value);
  }

  attributes.clear();
  std::size_t at = 0, decodedAt = 0;
  const auto nextPrefixed = [this, &at](std::size_t length) {
    const std::string_view name(prefixedNames.data() + at, length);
    at += length;
    return name;
  };
  for (std::ptrdiff_t i = 0; i < namespaceCount; ++i) {
    const char *declared = asText(namespaces[2 * i]);
    const char *uri = namespaces[2 * i + 1] != nullptr ? asText(namespaces[2 * i + 1]) : "";
    attributes.push_back(
        {declared != nullptr ? nextPrefixed(6 + std::strlen(declared)) : "xmlns", uri});
  }
  for (std::ptrdiff_t i = 0; i < attributeCount; ++i) {
    const xmlChar *const *a = values + 5 * i; // name, prefix, URI, value, end of value
    const char *name = asText(a[0]);
    const std::string_view written =
        a[1] != nullptr ? nextPrefixed(std::strlen(asText(a[1])) + 1 + std::strlen(name)) : name;
    std::string_view value(asText(a[3]), static_cast<std::size_t>(a[4] - a[3]));
    if (value.find('&') != std::string_view::npos) {
      const std::size_t start = decodedAt;
      for (std::size_t amp = value.find('&'); amp != std::string_view::npos;
           amp = value.find('&', amp + 1))
        decodedAt -= value.compare(amp, 5, "&#38;") == 0 ? 4 : 0;
      decodedAt += value.size();
      value = std::string_view(decodedValues).substr(start, decodedAt - start);
    }
    attributes.push_back({written, value});
  }
  start(qualifiedName(localname, prefix), attributes);
}

void GraphMLParser::start(std::string_view name, const Attributes &atts) {
  if (!error.message.empty())
    return; // the parser may still report an element after it was stopped
  const Context where = stack.back().context;
  element = stack.back().element;
  Context next = Context::Skip;
  switch (where) {
  case Context::Document:
    if (name != "graphml")
      return fail("not GraphML: the root element is <" + std::string(name) + ">");
    for (const XmlAttribute &a : atts)
      doc.rootAttributes.emplace_back(a.name, a.value);
    next = Context::GraphML;
    break;
  case Context::GraphML:
    if (isNamed(name, "key")) {
      if (graphs > 0)
        return fail("<key> after the <graph>: keys are declared before the graph");
      startKey(atts);
      next = Context::Key;
    } else if (isNamed(name, "graph")) {
      if (++graphs > 1)
        return fail("a second <graph>: a file holds one graph here");
      inTopGraph = true;
      startGraph(atts);
      next = Context::Graph;
    }
    break;
  case Context::Key:
    if (isNamed(name, "default")) {
      text.clear();
      markup = false;
      collecting = true;
      keyLine = currentLine();
      next = Context::Default;
    }
    break;
  case Context::Graph:
    if (isNamed(name, "node")) {
      startNode(atts);
      next = Context::Node;
    } else if (isNamed(name, "edge")) {
      startEdge(atts);
      next = Context::Edge;
    } else if (isNamed(name, "data")) {
      startData(atts);
      next = Context::Data;
    } else if (isNamed(name, "hyperedge")) {
      return fail("<hyperedge> is not supported: edges join two nodes");
    }
    break;
  case Context::Node:
  case Context::Edge:
    if (isNamed(name, "data")) {
      startData(atts);
      next = Context::Data;
    } else if (isNamed(name, "graph")) {
      startGraph(atts); // a nested graph: its nodes and edges join the one graph
      next = Context::Graph;
    }
    break;
  case Context::Data:
  case Context::Default:
  case Context::Markup:
    startMarkup(name, atts);
    next = Context::Markup;
    break;
  case Context::Skip:
    break;
  }
  if (error.message.empty())
    stack.push_back({next, element});
}

void GraphMLParser::end(std::string_view name) {
  if (!error.message.empty())
    return;
  const Context where = stack.back().context;
  stack.pop_back();
  switch (where) {
  case Context::Key:
    endKey();
    break;
  case Context::Default:
    collecting = false;
    if (currentKey != nullptr) {
      Attribute &a = doc.attributes[currentKey->attribute];
      if (markup)
        markAsMarkup(a);
      if (!a.defaultText)
        a.defaultText = a.markup && !markup ? escaped(text) : text;
    }
    break;
  case Context::Markup:
    text += "</";
    text += name;
    text += '>';
    break;
  case Context::Data:
    endData();
    break;
  case Context::Graph:
    if (--graphDepth == 0)
      inTopGraph = false;
    break;
  default:
    break;
  }
}

void GraphMLParser::startKey(const Attributes &atts) {
  const std::string_view *idValue = nullptr;
  std::string_view domain = "all";
  const std::string_view *name = nullptr;
  std::string_view type = "string";
  Attribute a;
  for (const XmlAttribute &p : atts) {
    if (p.name == "id")
      idValue = &p.value;
    else if (p.name == "for")
      domain = p.value;
    else if (p.name == "attr.name")
      name = &p.value;
    else if (p.name == "attr.type")
      type = p.value;
    else
      a.extra.emplace_back(p.name, p.value);
  }
  currentKey = nullptr;
  if (idValue == nullptr)
    return fail("<key> without an id");
  const std::string id(*idValue);
  if (keyIndex.count(id) != 0)
    return fail("key '" + id + "' is declared twice");
  Key key{0, Domain::All, isNumericType(type), false};
  key.ignored = !domainNamed(domain, key.domain);
  if (key.ignored) {
    // for="graphml", "port" or "hyperedge": no node or edge carries it, and it is not kept.
    keyIndex.emplace(id, keys.size());
    keys.push_back(key);
    return;
  }
  a.keyId = id;
  a.name = name != nullptr ? std::string(*name) : "";
  a.domain = key.domain;
  a.type = type;
  const std::string &label = a.name.empty() ? a.keyId : a.name;
  const bool edges = key.domain == Domain::Edge || key.domain == Domain::All;
  if (edges && !key.numeric && label == options.numericEdgeAttribute)
    return fail(keyName(a) + " is the weight but its attr.type is " + a.type);
  key.numeric = key.numeric && key.domain != Domain::Graph;

  auto &sameName = numericByName[static_cast<int>(key.domain)];
  const auto shared = key.numeric ? sameName.find(label) : sameName.end();
  if (shared != sameName.end()) {
    // networkx declares one key per value type when integer and fractional values mix.
    key.attribute = shared->second;
    Attribute &first = doc.attributes[key.attribute];
    if (first.type != a.type)
      first.type = "double";
  } else {
    if (key.numeric) {
      a.property = detail::numericProperty(doc, label);
      sameName.emplace(label, doc.attributes.size());
    }
    key.attribute = doc.attributes.size();
    doc.attributes.push_back(std::move(a));
  }
  keyIndex.emplace(id, keys.size());
  keys.push_back(key);
  currentKey = &keys.back();
}

void GraphMLParser::endKey() {
  if (currentKey == nullptr || !currentKey->numeric)
    return;
  Attribute &a = doc.attributes[currentKey->attribute];
  if (!a.defaultText || isBlank(*a.defaultText))
    return;
  double value;
  if (!detail::parseNumber(*a.defaultText, value))
    return fail(keyName(a) + ": default '" + *a.defaultText + "' is not a number", keyLine);
  if (a.domain != Domain::Node)
    a.property->setAllEdgeValue(value);
  if (a.domain != Domain::Edge)
    a.property->setAllNodeValue(value);
  currentKey = nullptr;
}

void GraphMLParser::startGraph(const Attributes &atts) {
  ++graphDepth;
  const std::string_view *edgedefault = attributeOf(atts, "edgedefault");
  if (edgedefault != nullptr && *edgedefault == "undirected")
    return fail("the graph is undirected (edgedefault=\"undirected\"); only directed graphs "
                "are read");
  if (graphDepth == 1) {
    const std::string_view *id = attributeOf(atts, "id");
    doc.graphId = id != nullptr ? std::string(*id) : "";
  }
}

void GraphMLParser::startNode(const Attributes &atts) {
  const std::string_view *id = attributeOf(atts, "id");
  if (id == nullptr)
    return fail("<node> without an id");
  if (doc.graph->numberOfNodes() >= detail::maxElements)
    return fail("too many nodes");
  if (countedIds && countedSlot(*id) != nodes.slotNode.size())
    leaveCountedIds();
  if (countedIds) {
    const auto slot = static_cast<unsigned int>(nodes.slotNode.size());
    element = doc.graph->addNode().id;
    nodes.slotNode.push_back(element);
    nodes.nodeSlot.push_back(slot);
    return;
  }
  resolvePending(); // slots are numbered in order of first mention
  if (!nodes.declare(*id, doc.graph->numberOfNodes()))
    return fail("node '" + std::string(*id) + "' is declared twice");
  element = doc.graph->addNode().id;
}

void GraphMLParser::startEdge(const Attributes &atts) {
  const std::string_view *source = nullptr;
  const std::string_view *target = nullptr;
  const std::string_view *id = nullptr;
  const std::string_view *directed = nullptr;
  for (const XmlAttribute &p : atts) {
    if (isNamed(p.name, "source"))
      source = &p.value;
    else if (isNamed(p.name, "target"))
      target = &p.value;
    else if (isNamed(p.name, "id"))
      id = &p.value;
    else if (isNamed(p.name, "directed"))
      directed = &p.value;
  }
  if (source == nullptr || target == nullptr)
    return fail(std::string("<edge> without a ") + (source == nullptr ? "source" : "target"));
  if (directed != nullptr && *directed == "false")
    return fail("the edge " + std::string(*source) + " -> " + std::string(*target) +
                " is undirected (directed=\"false\"); only directed graphs are read");
  if (nodes.edgeEnds.size() >= detail::maxElements)
    return fail("too many edges");
  element = static_cast<unsigned int>(nodes.edgeEnds.size());
  if (countedIds) {
    const unsigned int from = countedSlot(*source), to = countedSlot(*target);
    if (from < nodes.slotNode.size() && to < nodes.slotNode.size())
      nodes.edgeEnds.emplace_back(from, to);
    else
      leaveCountedIds();
  }
  if (!countedIds) {
    nodes.edgeEnds.emplace_back(UINT_MAX, UINT_MAX);
    pending.push_back(PendingEdge{element, currentLine()});
    pendingNames.add(*source);
    pendingNames.add(*target);
    if (pending.size() == pendingBatch)
      resolvePending();
  }
  if (id != nullptr) {
    doc.edgeNames.resize(nodes.edgeEnds.size() - 1); // empty ids for the edges before without one
    doc.edgeNames.push_back(*id);
    anyEdgeId = true;
  } else if (anyEdgeId) {
    doc.edgeNames.resize(nodes.edgeEnds.size());
  }
}

void GraphMLParser::startData(const Attributes &atts) {
  const std::string_view *key = attributeOf(atts, "key");
  if (key == nullptr)
    return fail("<data> without a key");
  // Files use few keys, mostly one after another: the last one found is tried first.
  if (lastDataKey >= keys.size() || *key != lookup) {
    lookup.assign(*key);
    const auto found = keyIndex.find(lookup);
    if (found == keyIndex.end()) {
      lastDataKey = SIZE_MAX;
      return fail("<data> for the undeclared key '" + lookup + "'");
    }
    lastDataKey = found->second;
  }
  dataKey = &keys[lastDataKey];
  const Context owner = stack.back().context;
  const Domain domain = owner == Context::Node   ? Domain::Node
                        : owner == Context::Edge ? Domain::Edge
                                                 : Domain::Graph;
  if (!dataKey->ignored && dataKey->domain != Domain::All && dataKey->domain != domain) {
    static const char *const kinds[] = {"graphs", "nodes", "edges", "all"};
    return fail(keyName(doc.attributes[dataKey->attribute]) + " is for " +
                kinds[static_cast<int>(dataKey->domain)] + ", not " +
                kinds[static_cast<int>(domain)]);
  }
  text.clear();
  textIsNumber = false;
  markup = false;
  collecting = true;
  dataLine = currentLine();
}

void GraphMLParser::startMarkup(std::string_view name, const Attributes &atts) {
  textIsNumber = false;
  if (!markup) {
    text = escaped(text); // what came before was plain text
    markup = true;
  }
  text += '<';
  text += name;
  for (const XmlAttribute &p : atts) {
    text += ' ';
    text += p.name;
    text += "=\"";
    appendXmlEscaped(text, p.value); // an attribute value: its tabs and line breaks too
    text += '"';
  }
  text += '>';
}

void GraphMLParser::markAsMarkup(Attribute &a) {
  if (a.markup)
    return;
  a.markup = true;
  const auto escape = [](const std::string &value) { return escaped(value); };
  a.values.transformTexts(escape);
  a.nodeValues.transformTexts(escape);
  if (a.defaultText)
    a.defaultText = escaped(*a.defaultText);
}

void GraphMLParser::endData() {
  collecting = false;
  const Key &key = *dataKey;
  if (key.ignored)
    return;
  Attribute &a = doc.attributes[key.attribute];
  const Context owner = stack.back().context;
  const unsigned int element = stack.back().element;
  if (owner != Context::Node && owner != Context::Edge) {
    if (inTopGraph && graphDepth == 1) {
      if (markup)
        markAsMarkup(a);
      doc.graphData.emplace_back(a.keyId, a.markup && !markup ? escaped(text) : text);
    }
    return;
  }
  const bool isNode = owner == Context::Node;
  const bool nodeSide = isNode && a.domain == Domain::All;
  ElementValues &values = nodeSide ? a.nodeValues : a.values;
  if (key.numeric) {
    double value = textNumber;
    if (!textIsNumber) {
      if (isBlank(text))
        return; // no value of its own: the default
      if (!detail::parseNumber(text, value))
        return fail(keyName(a) + ": '" + text + "' is not a number", dataLine);
    }
    if (isNode)
      a.property->setNodeValue(qrn::node(element), value);
    else
      a.property->setEdgeValue(qrn::edge(element), value);
    values.mark(element);
  } else {
    if (markup)
      markAsMarkup(a);
    values.setText(element, a.markup && !markup ? escaped(text) : std::move(text));
    text.clear();
  }
}

/// The number an id written as a count stands for ("0", or digits without a leading zero,
/// below UINT_MAX), else UINT_MAX.
unsigned int GraphMLParser::countedSlot(std::string_view id) const {
  if (id.empty() || id.size() > 9 || (id[0] == '0' && id.size() > 1))
    return UINT_MAX;
  unsigned int value = 0;
  for (char c : id) {
    if (c < '0' || c > '9')
      return UINT_MAX;
    value = 10 * value + static_cast<unsigned int>(c - '0');
  }
  return value;
}

void GraphMLParser::leaveCountedIds() {
  countedIds = false;
  char digits[16];
  bool inserted;
  for (unsigned int slot = 0; slot < nodes.slotNode.size(); ++slot) {
    const auto written = std::to_chars(digits, digits + sizeof digits, slot);
    nodes.names.slot(std::string_view(digits, static_cast<std::size_t>(written.ptr - digits)),
                     inserted);
  }
}

void GraphMLParser::resolvePending() {
  if (pending.empty())
    return;
  unsigned int found[2 * pendingBatch];
  bool inserted[2 * pendingBatch];
  const std::size_t count = 2 * pending.size();
  pendingNames.resolve(nodes.names, found, inserted);
  for (std::size_t i = 0; i < count; ++i)
    nodes.mentioned(found[i], inserted[i], {pending[i / 2].line, 0});
  for (std::size_t i = 0; i < pending.size(); ++i)
    nodes.edgeEnds[pending[i].edge] = {found[2 * i], found[2 * i + 1]};
  pending.clear();
}

bool GraphMLParser::finish() {
  resolvePending();
  if (graphs == 0) {
    error.message = "no <graph> element";
    return false;
  }
  if (nodes.reportUndeclared(error))
    return false;
  qrn::Graph &g = *doc.graph;
  nodes.addEdges(g);
  nodes.edgeEnds = {};
  if (countedIds) {
    // Node i is called "i": its name is written here rather than kept in the table.
    NameList counted;
    char digits[16];
    std::size_t bytes =
        nodes.nodeSlot.size(); // a digit each, one more for each power of ten passed
    for (std::size_t from = 10; from < nodes.nodeSlot.size(); from *= 10)
      bytes += nodes.nodeSlot.size() - from;
    counted.reserve(nodes.nodeSlot.size(), bytes);
    for (unsigned int slot : nodes.nodeSlot) {
      const auto written = std::to_chars(digits, digits + sizeof digits, slot);
      counted.push_back(std::string_view(digits, static_cast<std::size_t>(written.ptr - digits)));
    }
    doc.nodeNames = std::move(counted);
  } else {
    doc.nodeNames = nodes.names.release(nodes.nodeSlot);
  }
  nodes.nodeSlot = {};
  if (!doc.edgeNames.empty())
    doc.edgeNames.resize(g.numberOfEdges());
  return true;
}

} // namespace

namespace {

/// A regular file as stored (not compressed), read where the scanner asks.
class StoredFile final : public detail::XmlSource {
public:
  bool open(const std::string &path) { return file.open(path); }
  std::uint64_t size() const override { return file.size(); }
  bool read(std::uint64_t offset, std::size_t count, char *out) const override {
    return file.read(offset, count, out);
  }

private:
  MappedFile file;
};

} // namespace

namespace detail {

bool readGraphMLWith(const std::string &path, const ReadOptions &options, std::size_t chunkBytes,
                     GraphDocument &doc, ReadError &error, bool *scanned) {
  error = ReadError();
  error.file = path;
  if (scanned != nullptr)
    *scanned = false;
  StoredFile file;
  if (chunkBytes != 0 && file.open(path)) {
    // The scanner reads into a document of its own: when the file is outside what it
    // reads, or fails in any way, libxml2 reads it from the start and reports the error.
    GraphDocument scratch;
    ReadError scanError;
    XmlScanOptions scan;
    scan.threads = options.threads != 0 ? options.threads : availableCores();
    scan.chunkBytes = chunkBytes;
    scan.progress = options.progress;
    scan.parseNumber = &parseNumber;
    if (GraphMLParser(path, options, scratch, scanError).readScanned(file, scan)) {
      doc = std::move(scratch);
      if (scanned != nullptr)
        *scanned = true;
      return true;
    }
  }
  return GraphMLParser(path, options, doc, error).read();
}

} // namespace detail

bool readGraphML(const std::string &path, const ReadOptions &options, GraphDocument &doc,
                 ReadError &error) {
  return detail::readGraphMLWith(path, options, 1u << 20, doc, error, nullptr);
}

} // namespace qrun
