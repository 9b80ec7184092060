// JsonReader: node-link JSON as networkx's node_link_data and D3 write it, `{"directed":
// true, "nodes": [{"id": ...}], "links": [{"source": ..., "target": ...}]}`, read by
// RapidJSON's SAX parser in one pass over the input.
#include "Readers.h"

#include <cstring>
#include <unordered_map>
#include <vector>

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "DeclaredNodes.h"
#include "Input.h"
#include "ReaderSupport.h"

namespace qrun {

namespace {

/// An Input as a RapidJSON input stream, read in blocks, which counts lines for the messages.
class JsonStream {
public:
  using Ch = char;

  JsonStream(Input &input, const ReadOptions &options, ReadError &error)
      : input(input), options(options), error(error), buffer(1 << 16) {}

  // Inlined into the parser's loops: the calls were a tenth of the reading time.
  RAPIDJSON_FORCEINLINE Ch Peek() {
    if (at == end && !refill())
      return '\0';
    return buffer[at];
  }
  RAPIDJSON_FORCEINLINE Ch Take() {
    if (at == end && !refill())
      return '\0';
    const char c = buffer[at++];
    if (c == '\n') {
      ++line;
      lineStart = base + at;
    }
    return c;
  }
  std::size_t Tell() const { return base + at; }
  /// Nothing is left to read.
  bool atEnd() { return at == end && !refill(); }
  // Output is never asked of an input stream that is not parsed in place.
  Ch *PutBegin() { return nullptr; }
  void Put(Ch) {}
  void Flush() {}
  std::size_t PutEnd(Ch *) { return 0; }

  /// The line and column of the byte at offset, one on the current line or after it.
  unsigned long lineNumber() const { return line; }
  unsigned long columnOf(std::size_t offset) const {
    return offset >= lineStart ? offset - lineStart + 1 : 0;
  }
  bool failed = false; // reading the input failed (error set)

private:
  __attribute__((noinline)) bool refill() {
    if (failed || ended)
      return false;
    const long got = input.read(buffer.data(), buffer.size(), error);
    if (got <= 0) {
      failed = got < 0;
      ended = true;
      return false;
    }
    base += end;
    at = 0;
    end = static_cast<std::size_t>(got);
    if (!begun && end >= 3 && std::memcmp(buffer.data(), "\xEF\xBB\xBF", 3) == 0) {
      at = 3; // the byte order mark some editors write
      lineStart = 3;
    }
    begun = true;
    if (options.progress)
      options.progress(input.consumed(), input.size());
    return true;
  }

  Input &input;
  const ReadOptions &options;
  ReadError &error;
  std::vector<char> buffer;
  std::size_t at = 0, end = 0, base = 0; // base: the offset of buffer[0] in the content
  std::size_t lineStart = 0;
  unsigned long line = 1;
  bool begun = false, ended = false;
};

/// A value of a node's or a link's member, once read.
struct Value {
  enum Kind { Null, Number, Text } kind = Null;
  std::string text; // the number as written, the string, true/false, nested JSON as text
  double number = 0;
  unsigned long line = 0, column = 0;
};

using Gathered = detail::GatheredAttribute;

/// Where the parser is in the document.
enum class Place {
  Top,     // the document's object, between its members
  Graph,   // the members of "graph"
  Nodes,   // the array of "nodes"
  Links,   // the array of "links" or "edges"
  Element, // a node's or a link's object, between its members
  Skipped, // a member of the document that is not read, and what it holds
  Nested,  // an object or array as a member's value, kept as JSON text
};

class JsonParser : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, JsonParser> {
public:
  JsonParser(const std::string &path, const ReadOptions &options, GraphDocument &doc,
             ReadError &error)
      : path(path), options(options), doc(doc), error(error), stream(input, options, error) {}

  bool read();

  // The parser's events.
  bool Null() { return scalar(Value::Null, "null"); }
  bool Bool(bool b) { return scalar(Value::Text, b ? "true" : "false"); }
  bool RawNumber(const char *text, rapidjson::SizeType length, bool) {
    if (place == Place::Nested)
      return nested.RawValue(text, length, rapidjson::kNumberType);
    value.kind = Value::Number;
    value.text.assign(text, length);
    here(length);
    if (!detail::parseNumber(value.text, value.number))
      return fail(value.line, value.column, "'" + value.text + "' is not a number");
    return member();
  }
  bool String(const char *text, rapidjson::SizeType length, bool) {
    if (place == Place::Nested)
      return nested.String(text, length);
    value.kind = Value::Text;
    value.text.assign(text, length);
    value.line = stream.lineNumber();
    value.column = 0; // escapes hide where the string began
    isString = true;
    return member();
  }
  bool Key(const char *text, rapidjson::SizeType length, bool) {
    if (place == Place::Nested)
      return nested.Key(text, length);
    if (place == Place::Skipped)
      return true;
    key.assign(text, length);
    return true;
  }
  bool StartObject() { return open(true); }
  bool EndObject(rapidjson::SizeType) { return close(true); }
  bool StartArray() { return open(false); }
  bool EndArray(rapidjson::SizeType) { return close(false); }

private:
  bool fail(unsigned long line, unsigned long column, std::string message) {
    if (error.message.empty()) {
      error.line = line;
      error.column = column;
      error.message = std::move(message);
    }
    return false;
  }
  /// Fails at the next byte, an object's or an array's opening (the iterative parser tells
  /// of it before it takes it).
  bool failHere(std::string message) {
    return fail(stream.lineNumber(), stream.columnOf(stream.Tell()), std::move(message));
  }
  /// The value's line and column, where it began width bytes before the stream.
  void here(std::size_t width) {
    value.line = stream.lineNumber();
    value.column = stream.columnOf(stream.Tell() - width);
  }
  const char *elementKind() const { return inNodes ? "node" : "link"; }

  bool scalar(Value::Kind kind, const char *text);
  bool open(bool object);
  bool close(bool object);
  bool member();
  bool endElement();
  static void keep(Gathered &g, unsigned int element, const Value &value);
  Gathered &gathered(Domain domain, const std::string &name);
  bool finish();

  const std::string &path;
  const ReadOptions &options;
  GraphDocument &doc;
  ReadError &error;
  Input input;
  JsonStream stream;

  Place place = Place::Top;
  int depth = 0;        // of the objects and arrays open
  int skippedDepth = 0; // of the objects and arrays open within Place::Skipped
  Place nestedFrom{};   // where the nested value was opened
  int nestedDepth = 0;  // of the objects and arrays open within it
  rapidjson::StringBuffer nestedText;
  rapidjson::Writer<rapidjson::StringBuffer> nested{nestedText};
  std::string key;       // the member's name
  Value value;           // the member's value
  bool isString = false; // the value is a JSON string (not true, false or nested)

  // The element being read.
  bool inNodes = false;
  unsigned long elementLine = 0, elementColumn = 0;
  Value id, source, target, edgeKey;
  bool haveId = false, haveSource = false, haveTarget = false, haveKey = false;
  std::vector<std::pair<std::size_t, Value>> values; // attribute index and value

  // The document.
  bool seenNodes = false, seenLinks = false;
  std::string linksName; // "links" or "edges", as the file calls them
  bool directedGiven = false, directed = true, multigraph = false;
  unsigned long directedLine = 0, directedColumn = 0;
  unsigned int nodeCount = 0;
  // The links' keys end to end, by edge (a link without one has an empty key), which are a
  // multigraph's edge ids: packed, as most files of many links are multigraphs with keys.
  std::string keyText;
  std::vector<std::size_t> keyEnds;
  std::vector<bool> keyPresent;     // by edge: the key is there and not null
  bool keysNumeric = true;          // every key present is a number
  std::vector<Gathered> attributes; // in order of first appearance
  std::unordered_map<std::string, std::size_t> attributeIndex[2]; // nodes, edges
  std::vector<std::pair<std::string, std::string>> graphValues;   // members of "graph"
  detail::DeclaredNodes nodes; // the ids, their slots and the edges between them
};

bool JsonParser::read() {
  if (!input.open(path, error))
    return false;
  doc.graph.reset(qrn::newGraph());
  doc.path = path;
  doc.format = "json";
  rapidjson::Reader reader;
  // Numbers reach the handler as written, for the system's one number syntax; NaN and
  // Infinity are what Python's json module writes for those values. The iterative parser
  // keeps its nesting on the heap: a deeply nested file cannot exhaust the stack.
  constexpr unsigned flags = rapidjson::kParseNumbersAsStringsFlag |
                             rapidjson::kParseNanAndInfFlag |
                             rapidjson::kParseValidateEncodingFlag | rapidjson::kParseIterativeFlag;
  const rapidjson::ParseResult result = reader.Parse<flags>(stream, *this);
  if (stream.failed)
    return false;
  if (!error.message.empty())
    return false;
  if (result.IsError())
    return fail(stream.lineNumber(), stream.columnOf(result.Offset()),
                std::string("not JSON: ") + rapidjson::GetParseError_En(result.Code()));
  // The parser takes a NUL byte for the end of the input.
  if (!stream.atEnd())
    return fail(stream.lineNumber(), stream.columnOf(stream.Tell()),
                "a NUL byte after the document");
  if (stream.failed)
    return false;
  return finish();
}

bool JsonParser::open(bool object) {
  ++depth;
  switch (place) {
  case Place::Nested:
    ++nestedDepth;
    return object ? nested.StartObject() : nested.StartArray();
  case Place::Skipped:
    ++skippedDepth;
    return true;
  case Place::Top:
    if (depth == 1) {
      if (!object)
        return failHere("node-link JSON is an object with \"nodes\", not an array");
      return true;
    }
    if (key == "graph" && object) {
      place = Place::Graph;
      return true;
    }
    if (key == "nodes" || key == "links" || key == "edges") {
      if (object)
        return failHere("\"" + key + "\" is an array, not an object");
      bool &seen = key == "nodes" ? seenNodes : seenLinks;
      if (seen)
        return failHere(key == "nodes" ? std::string("a second \"nodes\"")
                                       : "both \"" + linksName + "\" and \"" + key +
                                             "\": the links are one of them");
      seen = true;
      if (key != "nodes")
        linksName = key;
      inNodes = key == "nodes";
      place = inNodes ? Place::Nodes : Place::Links;
      return true;
    }
    if (key == "directed" || key == "multigraph")
      return failHere("\"" + key + "\" is true or false");
    place = Place::Skipped;
    skippedDepth = 1;
    return true;
  case Place::Nodes:
  case Place::Links:
    if (!object)
      return failHere(std::string("a ") + elementKind() + " is an object, not an array");
    place = Place::Element;
    elementLine = stream.lineNumber();
    elementColumn = stream.columnOf(stream.Tell());
    haveId = haveSource = haveTarget = haveKey = false;
    values.clear();
    return true;
  case Place::Graph:
  case Place::Element:
    // A member's value that is an object or an array: kept as its JSON text.
    nestedFrom = place;
    place = Place::Nested;
    nestedDepth = 1;
    here(0);
    nestedText.Clear();
    nested.Reset(nestedText);
    return object ? nested.StartObject() : nested.StartArray();
  }
  return true;
}

bool JsonParser::close(bool object) {
  --depth;
  switch (place) {
  case Place::Nested:
    if (!(object ? nested.EndObject() : nested.EndArray()))
      return false;
    if (--nestedDepth > 0)
      return true;
    place = nestedFrom;
    value.kind = Value::Text;
    value.text.assign(nestedText.GetString(), nestedText.GetSize());
    isString = false;
    return member();
  case Place::Skipped:
    if (--skippedDepth == 0)
      place = Place::Top;
    return true;
  case Place::Graph:
  case Place::Nodes:
  case Place::Links:
    place = Place::Top;
    return true;
  case Place::Element:
    place = inNodes ? Place::Nodes : Place::Links;
    return endElement();
  case Place::Top:
    return true;
  }
  return true;
}

bool JsonParser::scalar(Value::Kind kind, const char *text) {
  if (place == Place::Nested)
    return kind == Value::Null ? nested.Null() : nested.Bool(std::strcmp(text, "true") == 0);
  value.kind = kind;
  value.text = text;
  here(value.text.size());
  isString = false;
  return member();
}

/// A member's value has been read (a scalar, or a nested value as text).
bool JsonParser::member() {
  switch (place) {
  case Place::Skipped:
    return true;
  case Place::Top:
    if (depth == 0)
      return fail(value.line, value.column,
                  "node-link JSON is an object with \"nodes\", not a single value");
    if (key == "directed" || key == "multigraph") {
      if (value.kind != Value::Text || isString || (value.text != "true" && value.text != "false"))
        return fail(value.line, value.column,
                    "\"" + key + "\" is true or false, not " + value.text);
      if (key == "directed") {
        directedGiven = true;
        directed = value.text == "true";
        directedLine = value.line;
        directedColumn = value.column;
      } else {
        multigraph = value.text == "true";
      }
    } else if (key == "nodes" || key == "links" || key == "edges") {
      return fail(value.line, value.column, "\"" + key + "\" is an array, not " + value.text);
    }
    return true; // another member of the document, not read
  case Place::Graph:
    if (value.kind != Value::Null)
      graphValues.emplace_back(key, value.text);
    return true;
  case Place::Nodes:
  case Place::Links:
    return fail(value.line, value.column,
                std::string("a ") + elementKind() + " is an object, not " + value.text);
  case Place::Element:
    break;
  case Place::Nested:
    return true;
  }
  // A member of a node or a link.
  const bool isEnd = !inNodes && (key == "source" || key == "target");
  if (key == "id" && inNodes) {
    if (haveId)
      return fail(value.line, value.column, "a second \"id\" for one node");
    if (value.kind != Value::Number && !isString)
      return fail(value.line, value.column,
                  "a node's \"id\" is a string or a number, not " + value.text);
    haveId = true;
    id = value;
    return true;
  }
  if (isEnd) {
    bool &have = key == "source" ? haveSource : haveTarget;
    if (have)
      return fail(value.line, value.column, "a second \"" + key + "\" for one link");
    if (value.kind != Value::Number && !isString)
      return fail(value.line, value.column,
                  "a link's \"" + key + "\" is a node's id, a string or a number, not " +
                      value.text);
    have = true;
    (key == "source" ? source : target) = value;
    return true;
  }
  if (key == "key" && !inNodes) {
    // A multigraph's key of the edge; an attribute of a graph that is none, which may
    // only be told at the end.
    if (haveKey)
      return fail(value.line, value.column, "a second \"key\" for one link");
    haveKey = true;
    edgeKey = value;
    return true;
  }
  if (value.kind == Value::Null)
    return true; // no value
  auto &index = attributeIndex[inNodes ? 0 : 1];
  const auto found = index.find(key);
  std::size_t which;
  if (found != index.end()) {
    which = found->second;
  } else {
    which = attributes.size();
    gathered(inNodes ? Domain::Node : Domain::Edge, key);
  }
  for (const auto &[other, _] : values)
    if (other == which)
      return fail(value.line, value.column,
                  "\"" + key + "\" is given twice for one " + elementKind());
  values.emplace_back(which, value);
  return true;
}

Gathered &JsonParser::gathered(Domain domain, const std::string &name) {
  auto &index = attributeIndex[domain == Domain::Edge ? 1 : 0];
  const auto found = index.find(name);
  if (found != index.end())
    return attributes[found->second];
  index.emplace(name, attributes.size());
  Gathered &added = attributes.emplace_back();
  added.name = name;
  added.domain = domain;
  return added;
}

void JsonParser::keep(Gathered &g, unsigned int element, const Value &value) {
  g.keep(element, value.kind == Value::Number, value.number, value.text, value.line, value.column);
}

bool JsonParser::endElement() {
  const unsigned int element =
      inNodes ? nodeCount : static_cast<unsigned int>(nodes.edgeEnds.size());
  if (element >= detail::maxElements)
    return fail(elementLine, elementColumn, std::string("too many ") + elementKind() + "s");
  if (inNodes) {
    if (!haveId)
      return fail(elementLine, elementColumn, "a node without an \"id\"");
    if (!nodes.declare(id.text, element))
      return fail(id.line, id.column, "node '" + id.text + "' is declared twice");
    ++nodeCount;
  } else {
    if (!haveSource || !haveTarget)
      return fail(elementLine, elementColumn,
                  std::string("a link without a \"") + (haveSource ? "target" : "source") + "\"");
    const unsigned int from = nodes.mention(source.text, {source.line, source.column});
    nodes.edgeEnds.emplace_back(from, nodes.mention(target.text, {target.line, target.column}));
    if (haveKey) {
      keyEnds.resize(element, keyText.size());
      if (edgeKey.kind != Value::Null) {
        keyText += edgeKey.text;
        if (keyPresent.size() <= element)
          keyPresent.resize(std::max<std::size_t>(element + 1, 2 * keyPresent.size()));
        keyPresent[element] = true;
        keysNumeric = keysNumeric && edgeKey.kind == Value::Number;
      }
      keyEnds.push_back(keyText.size());
    }
  }
  for (const auto &[which, v] : values)
    keep(attributes[which], element, v);
  return true;
}

bool JsonParser::finish() {
  if (!seenNodes)
    return fail(0, 0, "no \"nodes\": node-link JSON lists its nodes under \"nodes\"");
  if (!directed)
    return fail(directedLine, directedColumn,
                "the graph is undirected (\"directed\": false); only directed graphs are read");
  if (nodes.reportUndeclared(error))
    return false;
  if (!directedGiven)
    doc.notes.push_back(inputName(path) +
                        ": no \"directed\" (D3 writes none): read as directed, each link "
                        "from its source to its target");
  qrn::Graph &g = *doc.graph;
  for (unsigned int i = 0; i < nodeCount; ++i)
    g.addNode();
  nodes.addEdges(g);
  doc.nodeNames = nodes.names.release(nodes.nodeSlot);
  if (!keyEnds.empty()) {
    keyEnds.resize(g.numberOfEdges(), keyText.size());
    keyPresent.resize(g.numberOfEdges());
  }
  if (!keyEnds.empty() && multigraph) {
    doc.edgeNames = NameList(std::move(keyText), keyEnds.data(), keyEnds.size());
  } else if (!keyEnds.empty()) {
    // Not a multigraph: "key" is an attribute like any other.
    Gathered &keys = gathered(Domain::Edge, "key");
    Value key;
    key.kind = keysNumeric ? Value::Number : Value::Text;
    for (std::size_t i = 0; i < keyEnds.size(); ++i) {
      if (!keyPresent[i])
        continue;
      const std::size_t from = i == 0 ? 0 : keyEnds[i - 1];
      key.text.assign(keyText, from, keyEnds[i] - from);
      if (keysNumeric)
        detail::parseNumber(key.text, key.number);
      keep(keys, static_cast<unsigned int>(i), key);
    }
  }
  for (const auto &[name, text] : graphValues) {
    Attribute a;
    a.keyId = "d" + std::to_string(doc.attributes.size());
    a.name = name;
    a.domain = Domain::Graph;
    a.type = "string";
    doc.graphData.emplace_back(a.keyId, text);
    doc.attributes.push_back(std::move(a));
  }
  for (Gathered &gathered : attributes) {
    const bool onEdges = gathered.domain == Domain::Edge;
    const bool weight = onEdges && gathered.name == options.numericEdgeAttribute;
    if (weight && !gathered.numeric) {
      const auto &[from, to] = nodes.edgeEnds[gathered.textElement];
      error.line = gathered.textLine;
      error.column = 0;
      error.message = "the weight '" + gathered.name + "' of the edge " +
                      std::string(doc.nodeNames[nodes.slotNode[from]]) + " -> " +
                      std::string(doc.nodeNames[nodes.slotNode[to]]) + " is " + gathered.firstText +
                      ", not a number";
      return false;
    }
    gathered.attachTo(doc);
  }
  return true;
}

} // namespace

bool readJson(const std::string &path, const ReadOptions &options, GraphDocument &doc,
              ReadError &error) {
  error = ReadError();
  error.file = inputName(path);
  return JsonParser(path, options, doc, error).read();
}

} // namespace qrun
