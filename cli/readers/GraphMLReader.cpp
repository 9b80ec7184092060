// GraphMLReader: GraphML as networkx, igraph, yEd and Gephi write it, streamed through
// libxml2's SAX2 push parser.
#include "GraphDocument.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_map>
#include <vector>

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include "ReaderSupport.h"

namespace qrun {

namespace {

/// Where the parser is: the element kinds whose content matters.
enum class Context { Document, GraphML, Key, Default, Graph, Node, Edge, Data, Markup, Skip };

/// A declared <key>: the attribute it feeds.
struct Key {
  // Index into doc.attributes. Several numeric keys of one name can share an index; for an ignored
  // key it stays 0 and means nothing.
  std::size_t attribute;
  Domain domain;
  // Values go to a numeric property rather than to text. startKey clears this for graph keys,
  // whose values stay text.
  bool numeric;
  bool ignored; ///< for="graphml", "port" or "hyperedge"
};

// The match is exact and case-sensitive; any other type, "boolean" included, is kept as text.
bool isNumericType(const char *type) {
  return std::strcmp(type, "double") == 0 || std::strcmp(type, "float") == 0 ||
         std::strcmp(type, "int") == 0 || std::strcmp(type, "long") == 0;
}

// Walks name, value pairs up to a null name. The result points into attributeText and is valid
// until the next element starts.
const char *attributeOf(const char **atts, const char *name) {
  for (; atts[0] != nullptr; atts += 2)
    if (std::strcmp(atts[0], name) == 0)
      return atts[1];
  return nullptr;
}

// The parser hands over text with its entities already decoded, so text that goes into a stored
// XML fragment must be encoded again: "a < b" becomes "a &lt; b".
void appendEscaped(std::string &out, const char *text, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    switch (text[i]) {
    case '&':
      out += "&amp;";
      break;
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    case '"':
      out += "&quot;";
      break;
    default:
      out += text[i];
    }
  }
}

std::string escaped(const std::string &text) {
  std::string out;
  appendEscaped(out, text.data(), text.size());
  return out;
}

bool isBlank(const std::string &text) {
  return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

/// Edges whose ends are looked up together (NameBatch).
constexpr std::size_t pendingBatch = detail::NameBatch::capacity / 2;

// Fills a GraphDocument in one pass. The libxml2 callbacks turn into start() and end(), which keep
// a stack of contexts and dispatch to the handler of the element. Nodes are added as they come,
// but edges are kept as pairs of name slots until finish(), because an edge may stand before the
// nodes it joins. An instance is made for one read().
class GraphMLParser {
public:
  GraphMLParser(const std::string &path, const ReadOptions &options, GraphDocument &doc,
                ReadError &error)
      : path(path), options(options), doc(doc), error(error) {}
  ~GraphMLParser() {
    // read() can return before the parser exists, for instance when the file does not open.
    if (parser == nullptr)
      return;
    // A DTD's declarations land in a document of the parser's own, which it does not free.
    if (parser->myDoc != nullptr)
      xmlFreeDoc(parser->myDoc);
    xmlFreeParserCtxt(parser);
  }

  bool read();

private:
  static void onStart(void *self, const xmlChar *localname, const xmlChar *prefix, const xmlChar *,
                      int namespaceCount, const xmlChar **namespaces, int attributeCount, int,
                      const xmlChar **attributes) {
    static_cast<GraphMLParser *>(self)->startQualified(
        asText(localname), asText(prefix), namespaceCount, namespaces, attributeCount, attributes);
  }
  static void onEnd(void *self, const xmlChar *localname, const xmlChar *prefix, const xmlChar *) {
    auto *me = static_cast<GraphMLParser *>(self);
    me->end(me->qualifiedName(asText(localname), asText(prefix)));
  }
  // One value may arrive in several pieces, so text is appended here and interpreted when the
  // element ends.
  static void onText(void *self, const xmlChar *chars, int length) {
    auto *me = static_cast<GraphMLParser *>(self);
    if (me->collecting) {
      if (me->markup)
        appendEscaped(me->text, asText(chars), static_cast<std::size_t>(length));
      else
        me->text.append(asText(chars), static_cast<std::size_t>(length));
    }
  }
  /// Keeps the first fatal error; warnings and namespace errors (an undeclared prefix in
  /// yEd markup, say) do not stop the reading. A reference to an undeclared entity is fatal
  /// here even where XML lets it pass (a file with an external DTD): it would be dropped
  /// from the text without a word.
  static void onError(void *self, xmlErrorPtr problem) {
    auto *me = static_cast<GraphMLParser *>(self);
    // The first problem is kept, since later ones are often just its consequences.
    if (problem == nullptr || !me->xmlError.empty())
      return;
    const bool entity =
        problem->code == XML_ERR_UNDECLARED_ENTITY || problem->code == XML_WAR_UNDECLARED_ENTITY;
    if (problem->level != XML_ERR_FATAL && !entity)
      return;
    me->xmlError = problem->message != nullptr ? problem->message : "malformed XML";
    while (!me->xmlError.empty() && (me->xmlError.back() == '\n' || me->xmlError.back() == ' '))
      me->xmlError.pop_back();
    if (entity)
      me->xmlError += " (entities of a DTD are not expanded)";
    me->xmlErrorLine = problem->line > 0 ? static_cast<unsigned long>(problem->line) : 0;
    me->xmlErrorColumn = problem->int2 > 0 ? static_cast<unsigned long>(problem->int2) : 0;
    // After a fatal error the parser stops by itself; the entity errors of a lower level have to
    // stop it here.
    if (problem->level != XML_ERR_FATAL)
      xmlStopParser(me->parser);
  }
  static const char *asText(const xmlChar *text) { return reinterpret_cast<const char *>(text); }

  /// The element as it is written (prefix:name), with its namespace declarations and
  /// attributes as name, value pairs, the form the handlers below take.
  void startQualified(const char *localname, const char *prefix, int namespaceCount,
                      const xmlChar **namespaces, int attributeCount, const xmlChar **attributes);
  // Gives localname itself or the shared buffer, so the result holds until the next call. Prefix
  // "y" and name "ShapeNode" give "y:ShapeNode".
  const char *qualifiedName(const char *localname, const char *prefix) {
    if (prefix == nullptr)
      return localname;
    qualified.assign(prefix).push_back(':');
    qualified.append(localname);
    return qualified.c_str();
  }
  unsigned long currentLine() const {
    return static_cast<unsigned long>(xmlSAX2GetLineNumber(parser));
  }

  void start(const char *name, const char **atts);
  void end(const char *name);
  void startKey(const char **atts);
  void endKey();
  void startGraph(const char **atts);
  void startNode(const char **atts);
  void startEdge(const char **atts);
  void startData(const char **atts);
  void startMarkup(const char *name, const char **atts);
  void endData();
  bool finish();
  /// Stops the parser with a message about the current position.
  void fail(std::string message, unsigned long atLine = 0) {
    // The first message wins. Callbacks may still arrive after the stop, which is why start() and
    // end() return early once a message is set.
    if (!error.message.empty())
      return;
    error.line = atLine != 0 ? atLine : currentLine();
    error.message = std::move(message);
    xmlStopParser(parser);
  }
  std::string keyName(const Attribute &a) const {
    return "key '" + (a.name.empty() ? a.keyId : a.name) + "' (" + a.keyId + ")";
  }
  // Switches an attribute from plain text to XML fragments, converting the values it already
  // holds.
  void markAsMarkup(Attribute &a);

  const std::string &path;
  const ReadOptions &options;
  GraphDocument &doc;
  ReadError &error;
  xmlParserCtxtPtr parser = nullptr;
  std::string xmlError; // the parser's first fatal error, and where it was found
  unsigned long xmlErrorLine = 0, xmlErrorColumn = 0;
  std::string qualified;     // reused: the name of the element being started or ended
  std::string attributeText; // reused: the names and values of its attributes
  // Offsets rather than pointers, because attributeText may move while it grows.
  std::vector<std::size_t> attributeStarts;
  std::vector<const char *> attributePointers;

  /// The open elements that matter, each with the node or edge id it belongs to.
  struct Frame {
    Context context;
    // Inherited from the parent frame unless startNode or startEdge sets a new id, so a <data>
    // frame carries its owner's id.
    unsigned int element;
  };
  // The Document frame at the bottom keeps stack.back() valid before the root element opens.
  std::vector<Frame> stack{{Context::Document, 0}};
  bool collecting = false; // character data is kept: inside <data> or <default>
  bool markup = false;     // the current value has child elements: keep it as XML
  std::string text;
  unsigned long dataLine = 0;
  // Points into keys. It stays valid because no key is accepted once the graph has begun, so the
  // vector no longer grows while data is read.
  const Key *dataKey = nullptr;

  std::vector<Key> keys;
  std::unordered_map<std::string, std::size_t> keyIndex;         // key id -> keys
  std::string lookup;                                            // reused: no allocation per <data>
  // Indexed by the value of Domain, so a node key and an edge key of one name remain separate
  // attributes.
  std::unordered_map<std::string, std::size_t> numericByName[4]; // per domain: name -> attribute
  // The key being read, or null if it is ignored or was rejected. It points at the last entry of
  // keys, which the next <key> may move.
  Key *currentKey = nullptr;
  unsigned long keyLine = 0;

  int graphs = 0; // top-level <graph> elements seen
  int graphDepth = 0;
  bool inTopGraph = false;

  detail::NameTable names;
  // Has one entry per slot of names: whoever inserts a name must append here at once, as startNode
  // and resolvePending do.
  std::vector<unsigned int> slotNode; // slot -> node id, UINT_MAX if undeclared
  std::unordered_map<unsigned int, unsigned long> firstMention; // undeclared slot -> line
  std::vector<unsigned int> nodeSlot;                           // node id -> slot
  // An edge's position here is its id. Both ends are UINT_MAX until its batch is resolved.
  std::vector<std::pair<unsigned int, unsigned int>> edgeEnds;  // slots, in file order
  /// Edges whose ends are still to be looked up, in one batch (resolvePending).
  struct PendingEdge {
    unsigned int edge;
    unsigned long line;
  };
  std::vector<PendingEdge> pending;
  // Kept in step with pending: names 2i and 2i + 1 belong to pending[i].
  detail::NameBatch pendingNames; // source and target of each pending edge
  void resolvePending();
  bool anyEdgeId = false;
  unsigned int element = 0; // id of the node or edge of the element being started
};

// Feeds the file to the parser block by block while the callbacks fill doc, then lets finish()
// build the edges. On false, error says why and doc may be partly filled.
bool GraphMLParser::read() {
  detail::InputFile input;
  if (!input.open(path, error))
    return false;
  doc.graph.reset(qrn::newGraph());
  doc.path = path;
  doc.format = "graphml";
  xmlInitParser();
  xmlSAXHandler handler{};
  // Without this mark libxml2 takes the handler for the older SAX1 kind and does not call the
  // namespace-aware and structured error callbacks.
  handler.initialized = XML_SAX2_MAGIC;
  handler.startElementNs = onStart;
  handler.endElementNs = onEnd;
  handler.characters = onText;
  // Whitespace the parser regards as ignorable can still be part of a value, so it takes the same
  // way as other text.
  handler.ignorableWhitespace = onText;
  handler.serror = onError;
  // No entity declarations are kept, so references to entities of a DTD are errors rather
  // than expansions; no network access and no external DTD.
  parser = xmlCreatePushParserCtxt(&handler, this, nullptr, 0, path.c_str());
  if (parser == nullptr) {
    error.message = "out of memory";
    return false;
  }
  xmlCtxtUseOptions(parser, XML_PARSE_NONET);

  // One mebibyte, well within the int that xmlParseChunk takes as a length.
  std::vector<char> buffer(1 << 20);
  std::uint64_t done = 0;
  for (;;) {
    const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), input.file);
    if (got == 0 && std::ferror(input.file)) {
      error.message = std::string("cannot read: ") + std::strerror(errno);
      return false;
    }
    // The end shows as a read of zero bytes. That empty chunk is still passed on, with the
    // terminate flag, so that the parser can report elements left open.
    const bool last = got == 0;
    const int status = xmlParseChunk(parser, buffer.data(), static_cast<int>(got), last);
    // Checked before the parser's own state: fail() stops the parser, and its message says more
    // than the resulting status.
    if (!error.message.empty())
      return false;
    // The status also reports errors the parser went on after: only a stopped parser failed.
    if (!xmlError.empty() || (status != 0 && parser->disableSAX != 0)) {
      if (xmlError.empty())
        xmlError = "the parser stopped (code " + std::to_string(status) + ")";
      error.line = xmlErrorLine;
      error.column = xmlErrorColumn;
      // libxml2 calls a file that stops inside an element "extra content": name the element.
      if (last && parser->nameNr > 0 && parser->name != nullptr)
        error.message =
            std::string("XML error: the file ends inside <") + asText(parser->name) + ">";
      else
        error.message = "XML error: " + xmlError;
      return false;
    }
    done += got;
    if (options.progress)
      options.progress(done, input.size);
    if (last)
      break;
  }
  // Reached after the parser has accepted the end of the input, so every element has been closed.
  return finish();
}

void GraphMLParser::startQualified(const char *localname, const char *prefix, int namespaceCount,
                                   const xmlChar **namespaces, int attributeCount,
                                   const xmlChar **attributes) {
  // The strings are laid out one after another, each ended by a zero byte. For id="n0" the text is
  // "id", 0, "n0", 0 and the starts are 0 and 3.
  attributeText.clear();
  attributeStarts.clear();
  const auto add = [this](const char *namePrefix, const char *name, const char *value,
                          std::size_t length) {
    attributeStarts.push_back(attributeText.size());
    if (namePrefix != nullptr)
      attributeText.append(namePrefix).push_back(':');
    attributeText.append(name).push_back('\0');
    attributeStarts.push_back(attributeText.size());
    attributeText.append(value, length).push_back('\0');
  };
  for (int i = 0; i < namespaceCount; ++i) {
    // Namespaces come as prefix, URI pairs. A null prefix is the default namespace and becomes
    // "xmlns"; prefix "y" becomes "xmlns:y".
    const char *declared = asText(namespaces[2 * i]);
    const char *uri = namespaces[2 * i + 1] != nullptr ? asText(namespaces[2 * i + 1]) : "";
    const std::size_t length = std::strlen(uri);
    if (declared != nullptr)
      add("xmlns", declared, uri, length);
    else
      add(nullptr, "xmlns", uri, length);
  }
  for (int i = 0; i < attributeCount; ++i) {
    const xmlChar *const *a = attributes + 5 * i; // name, prefix, URI, value, end of value
    // The value is bounded by its end pointer and not by a zero byte, hence the explicit length.
    add(asText(a[1]), asText(a[0]), asText(a[3]), static_cast<std::size_t>(a[4] - a[3]));
  }
  attributePointers.clear();
  // Pointers are taken now that attributeText has its final size; an append after this could leave
  // them dangling.
  for (const std::size_t offset : attributeStarts)
    attributePointers.push_back(attributeText.data() + offset);
  // Loops over the list step by two and stop at the first null; the second keeps the list in whole
  // pairs.
  attributePointers.push_back(nullptr);
  attributePointers.push_back(nullptr);
  start(qualifiedName(localname, prefix), attributePointers.data());
}

void GraphMLParser::start(const char *name, const char **atts) {
  if (!error.message.empty())
    return; // the parser may still report an element after it was stopped
  // The context of the parent: the new element's own frame is pushed at the end of this method.
  const Context where = stack.back().context;
  element = stack.back().element;
  // An element no case recognises is skipped with everything below it. The <data> of a <port> is
  // thus not mistaken for data of the node around it.
  Context next = Context::Skip;
  switch (where) {
  case Context::Document:
    if (std::strcmp(name, "graphml") != 0)
      return fail(std::string("not GraphML: the root element is <") + name + ">");
    for (const char **a = atts; a[0] != nullptr; a += 2)
      doc.rootAttributes.emplace_back(a[0], a[1]);
    next = Context::GraphML;
    break;
  case Context::GraphML:
    if (std::strcmp(name, "key") == 0) {
      // Data holds pointers into keys, and endKey sets defaults for all elements at once, which
      // must come before single values are set.
      if (graphs > 0)
        return fail("<key> after the <graph>: keys are declared before the graph");
      startKey(atts);
      next = Context::Key;
    } else if (std::strcmp(name, "graph") == 0) {
      if (++graphs > 1)
        return fail("a second <graph>: a file holds one graph here");
      inTopGraph = true;
      startGraph(atts);
      next = Context::Graph;
    }
    break;
  case Context::Key:
    if (std::strcmp(name, "default") == 0) {
      // Collected even for an ignored key; end() then drops the text because currentKey is null.
      text.clear();
      markup = false;
      collecting = true;
      keyLine = currentLine();
      next = Context::Default;
    }
    break;
  case Context::Graph:
    if (std::strcmp(name, "node") == 0) {
      startNode(atts);
      next = Context::Node;
    } else if (std::strcmp(name, "edge") == 0) {
      startEdge(atts);
      next = Context::Edge;
    } else if (std::strcmp(name, "data") == 0) {
      startData(atts);
      next = Context::Data;
    } else if (std::strcmp(name, "hyperedge") == 0) {
      return fail("<hyperedge> is not supported: edges join two nodes");
    }
    break;
  case Context::Node:
  case Context::Edge:
    if (std::strcmp(name, "data") == 0) {
      startData(atts);
      next = Context::Data;
    } else if (std::strcmp(name, "graph") == 0) {
      startGraph(atts); // a nested graph: its nodes and edges join the one graph
      next = Context::Graph;
    }
    break;
  // Children of a value at any depth are written back into text as XML instead of being
  // interpreted.
  case Context::Data:
  case Context::Default:
  case Context::Markup:
    startMarkup(name, atts);
    next = Context::Markup;
    break;
  case Context::Skip:
    break;
  }
  // After a failure nothing is pushed. The stack need not balance then, because end() returns
  // early too.
  if (error.message.empty())
    stack.push_back({next, element});
}

void GraphMLParser::end(const char *name) {
  if (!error.message.empty())
    return;
  const Context where = stack.back().context;
  // Popped before the dispatch, so that stack.back() is the owner of the element when endData
  // looks at it.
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
      // When two keys share an attribute, the first default stays. Plain text is escaped if the
      // attribute already holds XML.
      if (!a.defaultText)
        a.defaultText = a.markup && !markup ? escaped(text) : text;
    }
    break;
  // An element written as <a/> also passes here and is stored as <a></a>.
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

// Registers the key and either creates its attribute or joins it to an earlier numeric one of the
// same name and domain. A missing "for" counts as "all" and a missing type as "string"; attributes
// not known here are kept in extra.
void GraphMLParser::startKey(const char **atts) {
  const char *id = nullptr;
  const char *domain = "all";
  const char *name = nullptr;
  const char *type = "string";
  Attribute a;
  for (const char **p = atts; p[0] != nullptr; p += 2) {
    if (std::strcmp(p[0], "id") == 0)
      id = p[1];
    else if (std::strcmp(p[0], "for") == 0)
      domain = p[1];
    else if (std::strcmp(p[0], "attr.name") == 0)
      name = p[1];
    else if (std::strcmp(p[0], "attr.type") == 0)
      type = p[1];
    else
      a.extra.emplace_back(p[0], p[1]);
  }
  // Reset first, so that a rejected or ignored key does not leave its <default> pointing at the
  // key before it.
  currentKey = nullptr;
  if (id == nullptr)
    return fail("<key> without an id");
  if (keyIndex.count(id) != 0)
    return fail(std::string("key '") + id + "' is declared twice");
  Key key{0, Domain::All, isNumericType(type), false};
  if (std::strcmp(domain, "node") == 0)
    key.domain = Domain::Node;
  else if (std::strcmp(domain, "edge") == 0)
    key.domain = Domain::Edge;
  else if (std::strcmp(domain, "graph") == 0)
    key.domain = Domain::Graph;
  else if (std::strcmp(domain, "all") == 0)
    key.domain = Domain::All;
  else
    key.ignored = true;
  if (key.ignored) {
    // for="graphml", "port" or "hyperedge": no node or edge carries it, and it is not kept.
    keyIndex.emplace(id, keys.size());
    keys.push_back(key);
    return;
  }
  a.keyId = id;
  a.name = name != nullptr ? name : "";
  a.domain = key.domain;
  a.type = type;
  const std::string &label = a.name.empty() ? a.keyId : a.name;
  const bool edges = key.domain == Domain::Edge || key.domain == Domain::All;
  // A weight must end up in a numeric property, so a text key of that name is refused if edges can
  // carry it.
  if (edges && !key.numeric && label == options.weightAttribute)
    return fail(keyName(a) + " is the weight but its attr.type is " + a.type);
  key.numeric = key.numeric && key.domain != Domain::Graph;

  auto &sameName = numericByName[static_cast<int>(key.domain)];
  // An "int" key and a "double" key both named "cost" for edges end up with one attribute index,
  // and that attribute's type becomes "double".
  const auto shared = key.numeric ? sameName.find(label) : sameName.end();
  if (shared != sameName.end()) {
    // networkx declares one key per value type when integer and fractional values mix.
    key.attribute = shared->second;
    Attribute &first = doc.attributes[key.attribute];
    if (first.type != a.type)
      first.type = "double";
  } else {
    if (key.numeric) {
      a.property = detail::numericProperty(doc, label, options);
      // label refers to a string inside a, so it has to be used before a is moved into
      // doc.attributes below.
      sameName.emplace(label, doc.attributes.size());
      // The first numeric key of that name that edges can carry becomes the weight; a key for
      // nodes alone does not count.
      if (edges && label == options.weightAttribute && doc.weightIndex < 0)
        doc.weightIndex = static_cast<int>(doc.attributes.size());
    }
    key.attribute = doc.attributes.size();
    doc.attributes.push_back(std::move(a));
  }
  keyIndex.emplace(id, keys.size());
  keys.push_back(key);
  currentKey = &keys.back();
}

// Applies a numeric default to the property; a text default just stays in defaultText. A blank
// default leaves the property's values as they were.
void GraphMLParser::endKey() {
  if (currentKey == nullptr || !currentKey->numeric)
    return;
  Attribute &a = doc.attributes[currentKey->attribute];
  if (!a.defaultText || isBlank(*a.defaultText))
    return;
  double value;
  if (!detail::parseNumber(*a.defaultText, value))
    return fail(keyName(a) + ": default '" + *a.defaultText + "' is not a number", keyLine);
  // A key for "all" passes both tests and sets both sides. Graph keys do not get here, since
  // startKey made them non-numeric, so property is set.
  if (a.domain != Domain::Node)
    a.property->setAllEdgeValue(value);
  if (a.domain != Domain::Edge)
    a.property->setAllNodeValue(value);
  currentKey = nullptr;
}

// A missing edgedefault is accepted as directed. Nested graphs are checked as well, but the id is
// taken from the outermost graph.
void GraphMLParser::startGraph(const char **atts) {
  ++graphDepth;
  const char *edgedefault = attributeOf(atts, "edgedefault");
  if (edgedefault != nullptr && std::strcmp(edgedefault, "undirected") == 0)
    return fail("the graph is undirected (edgedefault=\"undirected\"); only directed graphs "
                "are read");
  if (graphDepth == 1) {
    const char *id = attributeOf(atts, "id");
    doc.graphId = id != nullptr ? id : "";
  }
}

void GraphMLParser::startNode(const char **atts) {
  const char *id = attributeOf(atts, "id");
  if (id == nullptr)
    return fail("<node> without an id");
  if (doc.graph->numberOfNodes() >= detail::maxElements)
    return fail("too many nodes");
  resolvePending(); // slots are numbered in order of first mention
  bool inserted;
  // The name is new, or already declared (an error), or so far mentioned by edges alone. In the
  // last case its slot is filled in and it leaves firstMention.
  const unsigned int slot = names.slot(id, inserted);
  if (inserted) {
    slotNode.push_back(UINT_MAX);
  } else if (slotNode[slot] != UINT_MAX) {
    return fail(std::string("node '") + id + "' is declared twice");
  } else {
    firstMention.erase(slot);
  }
  element = doc.graph->addNode().id;
  slotNode[slot] = element;
  // Relies on addNode numbering nodes 0, 1, 2 and so on, so that the position here equals the node
  // id.
  nodeSlot.push_back(slot);
}

// Records the edge without adding it to the graph, since its nodes may be declared later in the
// file.
void GraphMLParser::startEdge(const char **atts) {
  const char *source = nullptr;
  const char *target = nullptr;
  const char *id = nullptr;
  const char *directed = nullptr;
  for (const char **p = atts; p[0] != nullptr; p += 2) {
    if (std::strcmp(p[0], "source") == 0)
      source = p[1];
    else if (std::strcmp(p[0], "target") == 0)
      target = p[1];
    else if (std::strcmp(p[0], "id") == 0)
      id = p[1];
    else if (std::strcmp(p[0], "directed") == 0)
      directed = p[1];
  }
  if (source == nullptr || target == nullptr)
    return fail(std::string("<edge> without a ") + (source == nullptr ? "source" : "target"));
  if (directed != nullptr && std::strcmp(directed, "false") == 0)
    return fail(std::string("the edge ") + source + " -> " + target +
                " is undirected (directed=\"false\"); only directed graphs are read");
  if (edgeEnds.size() >= detail::maxElements)
    return fail("too many edges");
  // finish() adds the edges in this same order; values stored under this id before then depend on
  // that.
  element = static_cast<unsigned int>(edgeEnds.size());
  edgeEnds.emplace_back(UINT_MAX, UINT_MAX);
  // The line is kept for the message about a node that turns out to be undeclared.
  pending.push_back(PendingEdge{element, currentLine()});
  pendingNames.add(source);
  pendingNames.add(target);
  if (pending.size() == pendingBatch)
    resolvePending();
  if (id != nullptr) {
    // If edges 0 and 1 had no id and edge 2 has one, this resizes to 2 and the push lands at index
    // 2. A file without edge ids leaves edgeNames empty.
    doc.edgeNames.resize(edgeEnds.size() - 1); // empty ids for the edges before without one
    doc.edgeNames.push_back(id);
    anyEdgeId = true;
  } else if (anyEdgeId) {
    doc.edgeNames.resize(edgeEnds.size());
  }
}

void GraphMLParser::startData(const char **atts) {
  const char *key = attributeOf(atts, "key");
  if (key == nullptr)
    return fail("<data> without a key");
  lookup.assign(key);
  const auto found = keyIndex.find(lookup);
  if (found == keyIndex.end())
    return fail("<data> for the undeclared key '" + lookup + "'");
  dataKey = &keys[found->second];
  // The <data> frame is not pushed yet, so the top of the stack is still the owner.
  const Context owner = stack.back().context;
  const Domain domain = owner == Context::Node   ? Domain::Node
                        : owner == Context::Edge ? Domain::Edge
                                                 : Domain::Graph;
  if (!dataKey->ignored && dataKey->domain != Domain::All && dataKey->domain != domain) {
    // The order must follow the values of Domain, which index this array.
    static const char *const kinds[] = {"graphs", "nodes", "edges", "all"};
    return fail(keyName(doc.attributes[dataKey->attribute]) + " is for " +
                kinds[static_cast<int>(dataKey->domain)] + ", not " +
                kinds[static_cast<int>(domain)]);
  }
  text.clear();
  markup = false;
  collecting = true;
  dataLine = currentLine();
}

// Called for a child element inside a value. At the first one, the text gathered so far is
// escaped, once, because from here on the value is XML: "x & y" followed by <b> gives "x &amp;
// y<b>".
void GraphMLParser::startMarkup(const char *name, const char **atts) {
  if (!markup) {
    text = escaped(text); // what came before was plain text
    markup = true;
  }
  text += '<';
  text += name;
  for (const char **p = atts; p[0] != nullptr; p += 2) {
    text += ' ';
    text += p[0];
    text += "=\"";
    appendEscaped(text, p[1], std::strlen(p[1]));
    text += '"';
  }
  text += '>';
}

void GraphMLParser::markAsMarkup(Attribute &a) {
  // The flag keeps values from being escaped twice, which would turn "&amp;" into "&amp;amp;".
  if (a.markup)
    return;
  a.markup = true;
  for (auto &value : a.text)
    value = escaped(value);
  for (auto &value : a.nodeText)
    value = escaped(value);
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
    // Data of a nested graph is dropped; graphData takes what belongs to the outermost one.
    if (inTopGraph && graphDepth == 1) {
      if (markup)
        markAsMarkup(a);
      doc.graphData.emplace_back(a.keyId, a.markup && !markup ? escaped(text) : text);
    }
    return;
  }
  const bool isNode = owner == Context::Node;
  // An attribute for "all" needs separate arrays for nodes and edges, since the ids of both start
  // at 0.
  const bool nodeSide = isNode && a.domain == Domain::All;
  std::vector<bool> &present = nodeSide ? a.nodePresent : a.present;
  if (key.numeric) {
    if (isBlank(text))
      return; // no value of its own: the default
    double value;
    if (!detail::parseNumber(text, value))
      return fail(keyName(a) + ": '" + text + "' is not a number", dataLine);
    if (isNode)
      a.property->setNodeValue(qrn::node(element), value);
    else
      a.property->setEdgeValue(qrn::edge(element), value);
  } else {
    // Must precede the store below: the new value is already XML and would otherwise be escaped
    // with the old ones.
    if (markup)
      markAsMarkup(a);
    std::vector<std::string> &values = nodeSide ? a.nodeText : a.text;
    // Grows at least twofold to avoid a resize per element: with size 4, element 4 gives 8.
    // finish() cuts the surplus.
    if (values.size() <= element)
      values.resize(std::max<std::size_t>(element + 1, 2 * values.size()));
    values[element] = a.markup && !markup ? escaped(text) : std::move(text);
    // A moved-from string has unspecified content, so it is emptied explicitly.
    text.clear();
  }
  if (present.size() <= element)
    present.resize(std::max<std::size_t>(element + 1, 2 * present.size()));
  // Set after the value was accepted; a repeated <data> for the same key replaces the earlier
  // value.
  present[element] = true;
}

// Turns the names of the waiting edges into slots. It runs when a batch is full, before each node
// declaration and once at the end.
void GraphMLParser::resolvePending() {
  if (pending.empty())
    return;
  unsigned int found[2 * pendingBatch];
  bool inserted[2 * pendingBatch];
  const std::size_t count = 2 * pending.size();
  pendingNames.resolve(names, found, inserted);
  for (std::size_t i = 0; i < count; ++i) {
    if (inserted[i]) {
      slotNode.push_back(UINT_MAX);
      // Names come two per edge, so name 5 is the target of pending[2]. A name counts as inserted
      // once, which makes this the line of its first mention.
      firstMention.emplace(found[i], pending[i / 2].line);
    }
  }
  for (std::size_t i = 0; i < pending.size(); ++i)
    edgeEnds[pending[i].edge] = {found[2 * i], found[2 * i + 1]};
  pending.clear();
}

bool GraphMLParser::finish() {
  // The last batch is seldom full and has not been looked up yet.
  resolvePending();
  if (graphs == 0) {
    error.message = "no <graph> element";
    return false;
  }
  // Past this check every slot has a node, so slotNode gives no UINT_MAX for the edge ends below.
  if (!firstMention.empty()) {
    // Report the earliest edge that names a node the file never declares.
    auto first = firstMention.begin();
    // The map has no order, so the lowest line must be searched for.
    for (auto it = firstMention.begin(); it != firstMention.end(); ++it)
      if (it->second < first->second)
        first = it;
    error.line = first->second;
    error.message = "an edge refers to the node '" + std::string(names.name(first->first)) +
                    "', which is not declared";
    return false;
  }
  qrn::Graph &g = *doc.graph;
  g.reserve(g.numberOfNodes(), static_cast<unsigned int>(edgeEnds.size()));
  {
    // In chunks, so that the ends' nodes need no second copy of the whole list.
    constexpr std::size_t chunk = 256;
    qrn::node ends[2 * chunk];
    qrn::edge added[chunk];
    for (std::size_t first = 0; first < edgeEnds.size(); first += chunk) {
      const std::size_t count = std::min(chunk, edgeEnds.size() - first);
      for (std::size_t i = 0; i < count; ++i) {
        ends[2 * i] = qrn::node(slotNode[edgeEnds[first + i].first]);
        ends[2 * i + 1] = qrn::node(slotNode[edgeEnds[first + i].second]);
      }
      // Chunks go in file order, so that edge ids match those startEdge gave out.
      qrn::addEdges(g, ends, count, added);
    }
  }
  edgeEnds = {};
  // Reorders the names from slots to node ids and empties the table, so lookups by slot must be
  // done by now.
  doc.nodeNames = names.release(nodeSlot);
  nodeSlot = {};
  if (!doc.edgeNames.empty())
    doc.edgeNames.resize(g.numberOfEdges());
  for (auto &a : doc.attributes) {
    const std::size_t count = a.domain == Domain::Node    ? g.numberOfNodes()
                              : a.domain == Domain::Graph ? 0
                                                          : g.numberOfEdges();
    // Brings the presence flags to their exact length: values stop at the last element that had
    // one, and doubling may have overshot.
    a.present.resize(count);
    if (a.property == nullptr && a.domain != Domain::Graph)
      a.text.resize(count);
    if (a.domain == Domain::All) {
      a.nodePresent.resize(g.numberOfNodes());
      if (a.property == nullptr)
        a.nodeText.resize(g.numberOfNodes());
    }
  }
  detail::attachDefaultWeight(doc, options);
  return true;
}

} // namespace

bool readGraphML(const std::string &path, const ReadOptions &options, GraphDocument &doc,
                 ReadError &error) {
  // A leftover message would look like a failure to the parser, which takes any non-empty message
  // as a reason to stop.
  error = ReadError();
  error.file = path;
  return GraphMLParser(path, options, doc, error).read();
}

} // namespace qrun
