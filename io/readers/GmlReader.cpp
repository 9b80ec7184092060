// GmlReader: GML as networkx and igraph write it, `graph [ directed 1 node [ id ... ]
// edge [ source ... target ... ] ]`, read in one pass over the input.
#include "Readers.h"

#include <charconv>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <vector>

#include "DeclaredNodes.h"
#include "Input.h"
#include "ReaderSupport.h"

namespace qrun {

namespace {

/// A value of the file: a number, a string, or the opening of a list.
struct Token {
  // text and number carry meaning only for some kinds: text is empty for End, Open and Close, and
  // number keeps whatever an earlier token left there unless kind is Number.
  enum Kind { End, Key, Number, String, Open, Close } kind = End;
  std::string text; // the key, the number as written, the decoded string
  double number = 0;
  unsigned long line = 0, column = 0;
};

/// Turns the input into tokens, reading it in blocks.
class Lexer {
public:
  Lexer(Input &input, const ReadOptions &options, ReadError &error)
      : input(input), options(options), error(error), buffer(1 << 16) {}

  /// The next token into token, or false with error set.
  bool next(Token &token);
  // The first error stays and later ones are dropped, so the message names the original cause. The
  // result is false in every case, which lets callers write return fail(...).
  bool fail(unsigned long atLine, unsigned long atColumn, std::string message) {
    if (error.message.empty()) {
      error.line = atLine;
      error.column = atColumn;
      error.message = std::move(message);
    }
    return false;
  }

private:
  /// The next character without taking it, -1 at the end or on a read error.
  int peek() {
    // at and end both start at 0, so the very first call loads the first block.
    if (at == end && !refill())
      return -1;
    // Without the cast a byte such as 0xFF could come out as -1 and pass for the end of the input.
    return static_cast<unsigned char>(buffer[at]);
  }
  // Needs a peek() that returned a character just before, as it does not refill the buffer itself.
  // Columns count bytes: an é written as two bytes in UTF-8 moves the column by 2.
  void take() {
    if (buffer[at++] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  bool refill();
  bool readString(Token &token);
  bool decodeEntity(std::string &out, const std::string &entity, unsigned long atLine,
                    unsigned long atColumn);

  Input &input;
  const ReadOptions &options;
  ReadError &error;
  std::vector<char> buffer;
  std::size_t at = 0, end = 0;
  bool failed = false;
  bool begun = false; // the first block was read
  unsigned long line = 1, column = 1;
};

// Overwrites the buffer, so it may run only when everything in it was taken. Tokens are copied out
// character by character, which is why one may straddle two blocks.
bool Lexer::refill() {
  if (failed)
    return false;
  const long got = input.read(buffer.data(), buffer.size(), error);
  // at and end stay equal here, so later calls of peek() keep returning -1. failed tells a read
  // error from a plain end of the input.
  if (got <= 0) {
    failed = got < 0;
    return false;
  }
  at = 0;
  end = static_cast<std::size_t>(got);
  if (!begun && end >= 3 && std::memcmp(buffer.data(), "\xEF\xBB\xBF", 3) == 0)
    at = 3; // the byte order mark some editors write
  begun = true;
  if (options.progress)
    options.progress(input.consumed(), input.size());
  return true;
}

// Takes the int of peek(), so -1 is a valid argument and gives false; the same holds for the two
// key tests below.
bool isSpace(int c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

bool isKeyStart(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool isKeyChar(int c) {
  return isKeyStart(c) || (c >= '0' && c <= '9');
}

/// A character that ends a bare value.
bool endsValue(int c) {
  // A '#' is not in this list: it starts a comment only between tokens, and 12#3 is read as one
  // bare value.
  return c < 0 || isSpace(c) || c == '[' || c == ']' || c == '"';
}

// The caller must pass a valid code point, as decodeEntity() makes sure. For 0x20AC the third
// branch applies: 0xE0 | 0x2 gives E2, 0x80 | 0x02 gives 82 and 0x80 | 0x2C gives AC.
void appendUtf8(std::string &out, unsigned long code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

bool Lexer::next(Token &token) {
  for (;;) {
    const int c = peek();
    if (c == '#') { // a comment, to the end of the line
      // Stops before the line break, which the next round of the loop takes as a space.
      while (peek() >= 0 && peek() != '\n')
        take();
    } else if (isSpace(c)) {
      take();
    } else {
      break;
    }
  }
  // Recorded after spaces and comments are skipped, so messages point at the first character of
  // the token itself.
  token.line = line;
  token.column = column;
  token.text.clear();
  const int c = peek();
  if (c < 0) {
    token.kind = Token::End;
    // peek() gives -1 for a read error too, and that must not pass for a proper end of the file.
    return !failed;
  }
  if (c == '[' || c == ']') {
    take();
    token.kind = c == '[' ? Token::Open : Token::Close;
    return true;
  }
  if (c == '"')
    return readString(token);
  if (isKeyStart(c)) {
    while (isKeyChar(peek())) {
      token.text += static_cast<char>(peek());
      take();
    }
    token.kind = Token::Key; // or, where a value stands, INF or NAN (GmlParser::value)
    return !failed;
  }
  // The first character is no space, bracket or quote at this point, so at least one is taken and
  // the lexer moves on. In "1.5]" the loop stops at the bracket, which becomes the next token.
  while (!endsValue(peek())) {
    token.text += static_cast<char>(peek());
    take();
  }
  // A read error may have cut the value short, and the part already read could still parse as a
  // different number.
  if (failed)
    return false;
  token.kind = Token::Number;
  if (!detail::parseNumber(token.text, token.number))
    return fail(token.line, token.column,
                "'" + token.text + "' is neither a key, a number, a \"string\" nor a [ list ]");
  return true;
}

// Only a '"' closes the string: there is no backslash escape, line breaks are kept, and '#' and
// brackets are plain content. An unclosed string is reported where it opened.
bool Lexer::readString(Token &token) {
  take(); // the opening quote
  token.kind = Token::String;
  std::string entity;
  for (;;) {
    const int c = peek();
    if (c < 0)
      return failed ? false
                    : fail(token.line, token.column, "string not closed at the end of the file");
    take();
    if (c == '"')
      return true;
    if (c != '&') {
      token.text += static_cast<char>(c);
      continue;
    }
    // An entity: &name; or &#NNN; or &#xHH;. A '&' that starts none stands for itself.
    const unsigned long atLine = line, atColumn = column - 1;
    entity.clear();
    // The limit of 32 bounds how far a lone '&' looks ahead. In "R&D" the loop collects D and
    // stops at the quote, which is left for the outer loop to close the string.
    while (entity.size() < 32 && (isKeyChar(peek()) || peek() == '#')) {
      entity += static_cast<char>(peek());
      take();
    }
    if (peek() != ';') {
      token.text += '&';
      token.text += entity;
      continue;
    }
    take();
    if (!decodeEntity(token.text, entity, atLine, atColumn))
      return false;
  }
}

bool Lexer::decodeEntity(std::string &out, const std::string &entity, unsigned long atLine,
                         unsigned long atColumn) {
  static const std::pair<const char *, const char *> named[] = {
      {"amp", "&"}, {"quot", "\""}, {"lt", "<"}, {"gt", ">"}, {"apos", "'"}};
  for (const auto &[name, text] : named) {
    if (entity == name) {
      out += text;
      return true;
    }
  }
  // The size test also sends "&;" and "&#;" this way, and guarantees that entity[1] exists below.
  if (entity.size() < 2 || entity[0] != '#') {
    out += '&' + entity + ';'; // a name this format does not define is kept as written
    return true;
  }
  // For "&#xE9;" the entity is "#xE9": digits starts at "E9", the base is 16 and code becomes 233.
  // "&#233;" skips only the '#' and gives the same.
  const bool hex = entity[1] == 'x' || entity[1] == 'X';
  const char *digits = entity.data() + (hex ? 2 : 1);
  const char *stop = entity.data() + entity.size();
  unsigned long code = 0;
  // The whole text must be digits: parsing that stops early, as in "#12z", leaves ptr before stop,
  // and a number too large for code sets ec. Zero, surrogates and codes beyond Unicode's last are
  // refused as well.
  const auto parsed = std::from_chars(digits, stop, code, hex ? 16 : 10);
  if (digits == stop || parsed.ptr != stop || parsed.ec != std::errc() || code == 0 ||
      code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
    return fail(atLine, atColumn, "'&" + entity + ";' is not a character");
  appendUtf8(out, code);
  return true;
}

/// Values of one attribute of nodes or of edges, numeric until a string comes.
using Gathered = detail::GatheredAttribute;

// A recursive descent over one shared token. Each method leaves token on the last one it consumed,
// so a caller that still needs an earlier token has to copy it first.
class GmlParser {
public:
  GmlParser(const std::string &path, const ReadOptions &options, GraphDocument &doc,
            ReadError &error)
      : path(path), options(options), doc(doc), error(error), lexer(input, options, error) {}

  bool read();

private:
  bool fail(const Token &at, std::string message) {
    return lexer.fail(at.line, at.column, std::move(message));
  }
  bool value(const Token &key);
  bool graph(const Token &opening);
  bool element(bool isNode, const Token &opening);
  // Expects token on the opening bracket and leaves it on the matching closing one.
  bool skipList(Token opening); // a copy: token moves on
  /// Keeps the value of g for element; false, keeping nothing, when element has one already.
  bool keep(Gathered &g, unsigned int element, const Token &value);
  // The reference lasts only until the next call that adds an attribute, as the vector may then
  // move its contents.
  Gathered &gathered(Domain domain, const std::string &name);
  bool finish(const Token &closing);

  const std::string &path;
  const ReadOptions &options;
  GraphDocument &doc;
  ReadError &error;
  Input input;
  Lexer lexer;
  Token token;

  // Judged only when the graph closes, since the key may come after the nodes and edges.
  bool directed = false;
  std::vector<Gathered> attributes;                               // in order of first appearance
  // Positions in attributes, not pointers, so they stay right while the vector grows.
  std::unordered_map<std::string, std::size_t> attributeIndex[2]; // nodes, edges
  std::vector<std::pair<std::string, std::string>> graphValues;   // scalar keys of the graph
  detail::DeclaredNodes nodes; // the ids, their slots and the edges between them
  // While false, doc.edgeNames stays empty; once true, it is kept as long as the list of edges.
  bool anyEdgeId = false;
};

// On false, doc may already be partly filled.
bool GmlParser::read() {
  if (!input.open(path, error))
    return false;
  doc.graph.reset(qrn::newGraph());
  doc.path = path;
  doc.format = "gml";
  bool seen = false;
  for (;;) {
    if (!lexer.next(token))
      return false;
    if (token.kind == Token::End)
      break;
    if (token.kind != Token::Key)
      return fail(token, "a key was expected here");
    // A copy, because value() moves token on to what follows the key.
    const Token key = token;
    if (!value(key))
      return false;
    // Scalars at the top level match neither branch and are dropped, even a 'graph' that is not a
    // list.
    if (key.text == "graph" && token.kind == Token::Open) {
      if (seen)
        return fail(key, "a second graph: a file holds one graph here");
      seen = true;
      if (!graph(key))
        return false;
    } else if (token.kind == Token::Open && !skipList(token)) {
      return false;
    }
  }
  if (!seen)
    return fail(token, "no 'graph [ ... ]' in the file");
  return true;
}

// On success token is a Number, a String or an Open, nothing else. The key must not be token
// itself, which is overwritten before the messages use key.
bool GmlParser::value(const Token &key) {
  if (!lexer.next(token))
    return false;
  if (token.kind == Token::End || token.kind == Token::Close)
    return fail(key, "the key '" + key.text + "' has no value");
  if (token.kind == Token::Key) {
    // A bare word is a value only as one of the spellings of infinity and NaN (+INF, NAN).
    if (!detail::parseNumber(token.text, token.number))
      return fail(token, "'" + token.text + "' is not a value of '" + key.text +
                             "' (a number, a \"string\" or a [ list ])");
    token.kind = Token::Number;
  }
  return true;
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): a copy, as token moves on
bool GmlParser::skipList(Token opening) {
  // Counts brackets instead of recursing, so deep nesting costs no call stack. The bracket already
  // read is depth 1; "[ a [ b 1 ] ]" goes 1, 2, 1, 0.
  for (int depth = 1; depth > 0;) {
    if (!lexer.next(token))
      return false;
    if (token.kind == Token::End)
      return fail(opening, "the list opened here is not closed");
    if (token.kind == Token::Open)
      ++depth;
    else if (token.kind == Token::Close)
      --depth;
  }
  return true;
}

// Nodes and edges may come in any order: an edge only mentions its ends, and finish() checks at
// the closing bracket that they were declared.
bool GmlParser::graph(const Token &opening) {
  for (;;) {
    if (!lexer.next(token))
      return false;
    if (token.kind == Token::Close)
      return finish(token);
    if (token.kind == Token::End)
      return fail(opening, "the graph opened here is not closed");
    if (token.kind != Token::Key)
      return fail(token, "a key was expected here");
    const Token key = token;
    if (!value(key))
      return false;
    if (token.kind == Token::Open) {
      if (key.text == "node" || key.text == "edge") {
        if (!element(key.text == "node", key))
          return false;
      } else if (!skipList(token)) {
        return false;
      }
      continue;
    }
    if (key.text == "directed") {
      // A quoted "1" is refused too, and so is NaN, which differs from both 0 and 1.
      if (token.kind != Token::Number || (token.number != 0 && token.number != 1))
        return fail(token, "'directed' is 0 or 1, not '" + token.text + "'");
      directed = token.number == 1;
    } else {
      // Numbers are kept as written, and a key given twice makes two entries.
      graphValues.emplace_back(key.text, token.text);
    }
  }
}

Gathered &GmlParser::gathered(Domain domain, const std::string &name) {
  auto &index = attributeIndex[domain == Domain::Edge ? 1 : 0];
  const auto found = index.find(name);
  if (found != index.end())
    return attributes[found->second];
  // The size before the append is the position the new entry gets.
  index.emplace(name, attributes.size());
  Gathered &added = attributes.emplace_back();
  added.name = name;
  added.domain = domain;
  return added;
}

bool GmlParser::keep(Gathered &g, unsigned int element, const Token &value) {
  if (g.has(element))
    return false;
  // The position goes along so that finish() can point at a weight that turned out to be a string.
  g.keep(element, value.kind != Token::String, value.number, value.text, value.line, value.column);
  return true;
}

bool GmlParser::element(bool isNode, const Token &opening) {
  const char *kind = isNode ? "node" : "edge";
  // The number this element will have. It stays right during the loop because the node or edge is
  // added only at the end, after all checks.
  const unsigned int id =
      isNode ? doc.graph->numberOfNodes() : static_cast<unsigned int>(nodes.edgeEnds.size());
  if (id >= detail::maxElements)
    return fail(opening, std::string("too many ") + kind + "s");
  bool haveId = false, haveSource = false, haveTarget = false;
  Token source, target;
  // The first key given twice: told once the element's id or ends are known.
  std::optional<Token> twice; // its value
  std::string twiceKey;
  for (;;) {
    if (!lexer.next(token))
      return false;
    if (token.kind == Token::Close)
      break;
    if (token.kind == Token::End)
      return fail(opening, std::string("the ") + kind + " opened here is not closed");
    if (token.kind != Token::Key)
      return fail(token, "a key was expected here");
    const Token key = token;
    if (!value(key))
      return false;
    if (token.kind == Token::Open) {
      // Nested lists (networkx's dict values, graphics [ ... ]) are not attributes here.
      if (!skipList(token))
        return false;
      continue;
    }
    // Only the text of an id counts, so 1 and "1" are the same id.
    if (key.text == "id") {
      if (haveId)
        return fail(key, std::string("a second id for one ") + kind);
      haveId = true;
      if (isNode) {
        if (!nodes.declare(token.text, id))
          return fail(token, "node '" + token.text + "' is declared twice");
      } else {
        // Fills the gap left by earlier edges without an id: if edge 2 is the first to have one,
        // entries 0 and 1 are created empty and its name lands at index 2.
        doc.edgeNames.resize(id);
        doc.edgeNames.push_back(token.text);
        anyEdgeId = true;
      }
    } else if (!isNode && (key.text == "source" || key.text == "target")) {
      Token &end = key.text == "source" ? source : target;
      bool &have = key.text == "source" ? haveSource : haveTarget;
      if (have)
        return fail(key, "a second " + key.text + " for one edge");
      have = true;
      end = token;
    } else if (!keep(gathered(isNode ? Domain::Node : Domain::Edge, key.text), id, token) &&
               !twice) {
      // Reading goes on, since the id or the ends that the message names may still follow.
      twice = token;
      twiceKey = key.text;
    }
  }
  const auto refuseTwice = [&](const std::string &element) {
    return fail(*twice, "'" + twiceKey + "' is given twice for " + element +
                            "; a list of values is not read");
  };
  if (isNode) {
    if (!haveId)
      return fail(opening, "a node without an id");
    if (twice)
      return refuseTwice("the node '" + std::string(nodes.names.name(nodes.nodeSlot[id])) + "'");
    // The id was declared above for the number id, so this call has to come once per declared node
    // and in the same order.
    doc.graph->addNode();
    return true;
  }
  if (!haveSource || !haveTarget)
    return fail(opening, std::string("an edge without a ") + (haveSource ? "target" : "source"));
  if (twice)
    return refuseTwice("the edge " + source.text + " -> " + target.text);
  // A statement of its own, so the source is mentioned before the target; as two arguments of one
  // call their order would be unspecified. The ends are stored as slots, which become nodes later
  // through slotNode.
  const unsigned int from = nodes.mention(source.text, {source.line, source.column});
  nodes.edgeEnds.emplace_back(from, nodes.mention(target.text, {target.line, target.column}));
  // Gives an edge without an id its empty entry, so that indexes keep matching edge numbers.
  if (anyEdgeId)
    doc.edgeNames.resize(nodes.edgeEnds.size());
  return true;
}

bool GmlParser::finish(const Token &closing) {
  if (!directed)
    return fail(closing, "the graph is undirected (no 'directed 1'; GML's default is "
                         "undirected); only directed graphs are read");
  // Must come before the edges are added, which needs a node behind each mentioned id.
  if (nodes.reportUndeclared(error))
    return false;
  qrn::Graph &g = *doc.graph;
  nodes.addEdges(g);
  doc.nodeNames = nodes.names.release(nodes.nodeSlot);
  if (!doc.edgeNames.empty())
    doc.edgeNames.resize(g.numberOfEdges());
  for (const auto &[key, value] : graphValues) {
    Attribute a;
    // Numbered by position in doc.attributes, so it has to be formed before the append.
    a.keyId = "d" + std::to_string(doc.attributes.size());
    a.name = key;
    a.domain = Domain::Graph;
    a.type = "string";
    doc.graphData.emplace_back(a.keyId, value);
    doc.attributes.push_back(std::move(a));
  }
  for (Gathered &gathered : attributes) {
    const bool onEdges = gathered.domain == Domain::Edge;
    const bool weight = onEdges && gathered.name == options.numericEdgeAttribute;
    if (weight && !gathered.numeric) {
      // From the edge holding the string to its two slots, then by slotNode to node numbers, which
      // index doc.nodeNames; the names were released from nodes above.
      const auto &[source, target] = nodes.edgeEnds[gathered.textElement];
      error.line = gathered.textLine;
      error.column = gathered.textColumn;
      error.message = "the weight '" + gathered.name + "' of the edge " +
                      std::string(doc.nodeNames[nodes.slotNode[source]]) + " -> " +
                      std::string(doc.nodeNames[nodes.slotNode[target]]) +
                      " is a string, not a number";
      return false;
    }
    gathered.attachTo(doc);
  }
  return true;
}

} // namespace

bool readGml(const std::string &path, const ReadOptions &options, GraphDocument &doc,
             ReadError &error) {
  // An old message has to go first: Lexer::fail() keeps the message already there and would drop
  // the new one.
  error = ReadError();
  error.file = inputName(path);
  return GmlParser(path, options, doc, error).read();
}

} // namespace qrun
