// DotReader: Graphviz DOT digraphs, read by Graphviz's own parser (cgraph).
#include "Readers.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <graphviz/cgraph.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "Input.h"
#include "ReaderSupport.h"

namespace qrun {

namespace {

/// What cgraph reported while reading: it writes its messages in pieces through this hook.
std::string cgraphMessages;

int captureMessage(char *text) {
  cgraphMessages += text;
  return 0;
}

/// The last error among cgraph's messages as file:line: message. cgraph writes "Error: FILE:
/// syntax error in line N near 'x'" and sometimes more lines of context after it.
void takeError(const std::string &path, ReadError &error) {
  const std::size_t at = cgraphMessages.rfind("Error: ");
  std::string text = at == std::string::npos ? cgraphMessages : cgraphMessages.substr(at + 7);
  text = text.substr(0, text.find('\n'));
  if (text.compare(0, path.size() + 2, path + ": ") == 0)
    text.erase(0, path.size() + 2);
  const std::size_t line = text.find(" in line ");
  if (line != std::string::npos) {
    const char *digits = text.c_str() + line + 9;
    char *stop = nullptr;
    error.line = std::strtoul(digits, &stop, 10);
    text.erase(line, static_cast<std::size_t>(stop - text.c_str()) - line);
  }
  error.message = text.empty() ? "not a DOT graph" : text;
}

/// The longest token handed to cgraph: an id, a number, a quoted or HTML string, a line
/// that starts with '#'.
constexpr std::size_t maxToken = 16 << 10;
const char *const maxTokenText = "16 KB";

/// What cgraph is given of the file. cgraph's scanner goes over a token again from its start
/// each time it reads more of the file (some KB at a time), so a long token costs the square
/// of its length:
/// tokens are bounded (refused beyond maxToken, with their line), and comments, which
/// cgraph skips anyway, reach it as their newlines only. A byte order mark is dropped.
class DotFilter {
public:
  /// Copies from in to out (at least as much room as in) what cgraph is to see: its size,
  /// or -1 with error set.
  long pass(const char *in, std::size_t size, char *out, ReadError &error);

private:
  enum class State {
    Code,
    Word,
    Quoted,
    QuotedEscape,
    Html,
    Slash,
    Block,
    BlockStar,
    Comment,
    Hash
  };

  void start(State next) {
    state = token = next;
    length = 1;
    tokenLine = line;
    depth = 1;
  }
  bool isWord(unsigned char c) const {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c >= 0x80;
  }

  State state = State::Code;
  State token = State::Code; // the state the last token began with
  bool begun = false;
  bool lineStart = true;
  bool starShown = false; // the last byte given of a comment's inside is a '*'
  std::size_t length = 0; // of the token being read
  unsigned long line = 1, tokenLine = 1;
  int depth = 0; // of '<' in an HTML string
};

long DotFilter::pass(const char *in, std::size_t size, char *out, ReadError &error) {
  if (!begun) {
    begun = true;
    if (size >= 3 && std::memcmp(in, "\xEF\xBB\xBF", 3) == 0) {
      in += 3; // the byte order mark some editors write
      size -= 3;
    }
  }
  char *const first = out;
  for (std::size_t i = 0; i < size; ++i) {
    const unsigned char c = static_cast<unsigned char>(in[i]);
    switch (state) {
    case State::Code: {
      const bool atLineStart = lineStart;
      lineStart = c == '\n';
      *out++ = static_cast<char>(c);
      if (c == '"')
        start(State::Quoted);
      else if (c == '<')
        start(State::Html);
      else if (isWord(c))
        start(State::Word);
      else if (c == '/')
        state = State::Slash;
      else if (c == '#' && atLineStart) // a line directive, `# 12 "file.gv"`
        start(State::Hash);
      else if (c == '#')
        state = State::Comment;
      break;
    }
    case State::Word:
      if (!isWord(c)) {
        state = State::Code;
        --i; // the start of what follows
        continue;
      }
      *out++ = static_cast<char>(c);
      ++length;
      break;
    case State::Quoted:
    case State::QuotedEscape:
      *out++ = static_cast<char>(c);
      ++length;
      state = state == State::QuotedEscape ? State::Quoted
              : c == '\\'                  ? State::QuotedEscape
              : c == '"'                   ? State::Code
                                           : State::Quoted;
      break;
    case State::Html:
      *out++ = static_cast<char>(c);
      ++length;
      depth += c == '<' ? 1 : c == '>' ? -1 : 0;
      if (depth == 0)
        state = State::Code;
      break;
    case State::Slash:
      if (c == '*' || c == '/') {
        *out++ = static_cast<char>(c);
        state = c == '*' ? State::Block : State::Comment;
        starShown = false;
      } else {
        state = State::Code;
        --i;
        continue;
      }
      break;
    case State::Block:
    case State::BlockStar:
      if (c == '*') {
        if (!starShown)
          *out++ = '*';
        starShown = true;
        state = State::BlockStar;
      } else if (c == '/' && state == State::BlockStar) {
        *out++ = '/';
        state = State::Code;
      } else if (c == '\n') {
        *out++ = '\n';
        starShown = false;
        state = State::Block;
      } else {
        state = State::Block;
      }
      break;
    case State::Comment:
      if (c == '\n') {
        *out++ = '\n';
        state = State::Code;
        lineStart = true;
      }
      break;
    case State::Hash:
      *out++ = static_cast<char>(c);
      ++length;
      if (c == '\n') {
        state = State::Code;
        lineStart = true;
      }
      break;
    }
    if (c == '\n')
      ++line;
    if (length > maxToken) {
      const char *kind = token == State::Word   ? "an id"
                         : token == State::Html ? "an HTML string"
                         : token == State::Hash ? "a line starting with '#'"
                                                : "a quoted string";
      error.line = tokenLine;
      error.message =
          std::string(kind) + " longer than " + maxTokenText + " (the limit of a DOT token)";
      return -1;
    }
  }
  return static_cast<long>(out - first);
}

/// cgraph reads through this channel, so that it sees what Input decompresses, filtered.
struct Channel {
  Input &input;
  ReadError &error;
  bool failed = false;
  DotFilter filter;
  std::vector<char> raw;
};

int readChannel(void *channel, char *buffer, int size) {
  auto &c = *static_cast<Channel *>(channel);
  if (c.failed || size <= 0)
    return 0;
  c.raw.resize(static_cast<std::size_t>(size));
  for (;;) {
    const long got = c.input.read(c.raw.data(), c.raw.size(), c.error);
    if (got == 0)
      return 0;
    const long passed =
        got < 0 ? -1 : c.filter.pass(c.raw.data(), static_cast<std::size_t>(got), buffer, c.error);
    if (passed < 0) {
      c.failed = true;
      return 0; // the end of the input for cgraph; the error is reported after it returns
    }
    if (passed > 0) // else all of it was the inside of a comment
      return static_cast<int>(passed);
  }
}

/// Closes the graph on every path out.
struct GraphCloser {
  Agraph_t *graph;
  ~GraphCloser() {
    if (graph != nullptr)
      agclose(graph);
  }
};

bool readAttributes(Agraph_t *g, const std::vector<Agnode_t *> &nodes,
                    const std::vector<Agedge_t *> &edges, const ReadOptions &options,
                    GraphDocument &doc, ReadError &error) {
  const int kinds[] = {AGRAPH, AGNODE, AGEDGE};
  for (int kind : kinds) {
    // cgraph lists the declared attributes by name; their ids give the order of the file.
    std::vector<Agsym_t *> symbols;
    for (Agsym_t *sym = agnxtattr(g, kind, nullptr); sym != nullptr; sym = agnxtattr(g, kind, sym))
      symbols.push_back(sym);
    std::sort(symbols.begin(), symbols.end(),
              [](const Agsym_t *a, const Agsym_t *b) { return a->id < b->id; });
    for (Agsym_t *sym : symbols) {
      Attribute a;
      a.keyId = "d" + std::to_string(doc.attributes.size());
      a.name = sym->name;
      a.type = "string";
      if (kind == AGRAPH) {
        a.domain = Domain::Graph;
        const char *value = agxget(g, sym);
        if (value != nullptr && *value != '\0')
          doc.graphData.emplace_back(a.keyId, value);
        doc.attributes.push_back(std::move(a));
        continue;
      }
      const bool onEdges = kind == AGEDGE;
      a.domain = onEdges ? Domain::Edge : Domain::Node;
      const std::size_t count = onEdges ? edges.size() : nodes.size();
      std::vector<const char *> values(count);
      bool numeric = onEdges;
      bool any = false;
      std::size_t bad = count;
      for (std::size_t i = 0; i < count; ++i) {
        values[i] = onEdges ? agxget(edges[i], sym) : agxget(nodes[i], sym);
        if (values[i] == nullptr || *values[i] == '\0')
          continue;
        any = true;
        double ignored;
        if (numeric && !detail::parseNumber(values[i], ignored)) {
          numeric = false;
          bad = i;
        }
      }
      const bool weight = onEdges && a.name == options.numericEdgeAttribute;
      if (weight && !numeric) {
        Agedge_t *e = edges[bad];
        error.message = "the weight '" + a.name + "' of the edge " + agnameof(agtail(e)) + " -> " +
                        agnameof(aghead(e)) + " is '" + values[bad] + "', not a number";
        return false;
      }
      if (numeric && any) {
        a.type = "double";
        a.property = detail::numericProperty(doc, a.name);
        for (std::size_t i = 0; i < count; ++i) {
          double value;
          if (values[i] != nullptr && *values[i] != '\0' && detail::parseNumber(values[i], value)) {
            a.property->setEdgeValue(qrn::edge(static_cast<unsigned int>(i)), value);
            a.values.mark(i);
          }
        }
      } else {
        for (std::size_t i = 0; i < count; ++i)
          if (values[i] != nullptr && *values[i] != '\0')
            a.values.setText(i, values[i]);
      }
      doc.attributes.push_back(std::move(a));
    }
  }
  return true;
}

/// Graphviz's names of Latin-1 for the graph attribute charset (any case).
bool isLatin1(const char *charset) {
  if (charset == nullptr)
    return false;
  std::string name;
  for (const char *c = charset; *c != '\0'; ++c)
    name += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
  for (const char *latin1 :
       {"latin-1", "latin1", "l1", "iso-8859-1", "iso_8859-1", "iso8859-1", "iso-ir-100"})
    if (name == latin1)
      return true;
  return false;
}

/// Latin-1 text as UTF-8: each byte is the code point of its value.
std::string latin1ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out += c;
    } else {
      out += static_cast<char>(0xC0 | (byte >> 6));
      out += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return out;
}

bool hasHighBytes(const char *text) {
  for (; *text != '\0'; ++text)
    if (static_cast<unsigned char>(*text) >= 0x80)
      return true;
  return false;
}

/// Every attribute value of the graph, its nodes and edges made UTF-8, so that what is read
/// from them is. cgraph keeps the bytes of the file; Graphviz converts them only when it
/// draws.
void convertValues(Agraph_t *g, const std::vector<Agnode_t *> &nodes,
                   const std::vector<Agedge_t *> &edges) {
  auto convert = [](void *object, Agsym_t *sym) {
    const char *value = agxget(object, sym);
    if (value == nullptr || !hasHighBytes(value))
      return;
    std::string text = latin1ToUtf8(value);
    agxset(object, sym, text.data());
  };
  for (Agsym_t *sym = agnxtattr(g, AGRAPH, nullptr); sym != nullptr;
       sym = agnxtattr(g, AGRAPH, sym))
    convert(g, sym);
  for (Agsym_t *sym = agnxtattr(g, AGNODE, nullptr); sym != nullptr;
       sym = agnxtattr(g, AGNODE, sym))
    for (Agnode_t *n : nodes)
      convert(n, sym);
  for (Agsym_t *sym = agnxtattr(g, AGEDGE, nullptr); sym != nullptr;
       sym = agnxtattr(g, AGEDGE, sym))
    for (Agedge_t *e : edges)
      convert(e, sym);
}

/// The text Graphviz draws for a node's plain label: \N is the node's name and \G the
/// graph's, \n \l and \r (and line breaks in the string) end a line, any other escaped
/// character stands for itself. Lines are joined by one space, for a name is one line.
std::string drawnLabel(std::string_view label, std::string_view node, std::string_view graph) {
  std::string out;
  bool lineEnded = false;
  auto put = [&](std::string_view text) {
    if (text.empty())
      return;
    if (lineEnded && !out.empty())
      out += ' ';
    lineEnded = false;
    out += text;
  };
  for (std::size_t i = 0; i < label.size(); ++i) {
    const char c = label[i];
    if (c == '\n' || c == '\r') {
      lineEnded = true;
    } else if (c != '\\' || i + 1 == label.size()) {
      put(label.substr(i, 1));
    } else {
      const char escaped = label[++i];
      if (escaped == 'N')
        put(node);
      else if (escaped == 'G')
        put(graph);
      else if (escaped == 'n' || escaped == 'l' || escaped == 'r')
        lineEnded = true;
      else
        put(label.substr(i, 1));
    }
  }
  return out;
}

/// What a node's label gives as its name: the text drawn, or empty where that is no name
/// (no label or an empty one, an HTML-like label, the fields of a record shape). label and
/// shape are the graph's node attributes of those names, or null.
std::string labelName(Agnode_t *n, Agsym_t *label, Agsym_t *shape, std::string_view name,
                      std::string_view graph, bool latin1) {
  char *text = label != nullptr ? agxget(n, label) : nullptr;
  if (text == nullptr || *text == '\0' || aghtmlstr(text))
    return std::string();
  const char *form = shape != nullptr ? agxget(n, shape) : nullptr;
  if (form != nullptr && (std::strcmp(form, "record") == 0 || std::strcmp(form, "Mrecord") == 0))
    return std::string();
  std::string drawn = drawnLabel(latin1 ? latin1ToUtf8(text) : std::string(text), name, graph);
  if (drawn.find_first_not_of(" \t") == std::string::npos)
    return std::string(); // draws nothing one could read
  return drawn;
}

/// The legend that `cmake --graphviz` draws (`subgraph clusterLegend`: a node of each kind
/// of target, edges of each kind of link), when it stands apart from the rest: it explains
/// the drawing and is no part of the graph. Null when there is none.
Agraph_t *legendCluster(Agraph_t *g) {
  Agraph_t *legend = agsubg(g, const_cast<char *>("clusterLegend"), 0);
  if (legend == nullptr || agfstnode(legend) == nullptr)
    return nullptr;
  for (Agnode_t *n = agfstnode(legend); n != nullptr; n = agnxtnode(legend, n))
    for (Agedge_t *e = agfstedge(g, n); e != nullptr; e = agnxtedge(g, e, n))
      if (agsubnode(legend, agtail(e), 0) == nullptr || agsubnode(legend, aghead(e), 0) == nullptr)
        return nullptr;
  return legend;
}

/// cgraph keeps on every node (edge) a table of all the node (edge) attributes declared so
/// far, and a new name grows each table by one slot: with its default memory discipline
/// every growth is a realloc that may copy the table, so a file with as many attribute
/// names as elements took a time cubic in its size. Tables grow geometrically here instead;
/// what cgraph allocates and frees is otherwise as with its own discipline.
void *growTable(void *, void *ptr, std::size_t old, std::size_t request) {
#ifdef __GLIBC__
  if (ptr != nullptr && request > old && request <= malloc_usable_size(ptr)) {
    std::memset(static_cast<char *>(ptr) + old, 0, request - old);
    return ptr;
  }
  const std::size_t size = request > old ? std::max(request, old + old / 2) : request;
#else
  const std::size_t size = request;
#endif
  void *grown = std::realloc(ptr, size);
  if (grown != nullptr && request > old)
    std::memset(static_cast<char *>(grown) + old, 0, request - old);
  return grown;
}

} // namespace

bool readDot(const std::string &path, const ReadOptions &options, GraphDocument &doc,
             ReadError &error) {
  error = ReadError();
  Input input;
  if (!input.open(path, error))
    return false;
  Channel channel{input, error, false, {}, {}};
  Agiodisc_t io{readChannel, AgIoDisc.putstr, AgIoDisc.flush};
  Agmemdisc_t memory = AgMemDisc;
  memory.resize = growTable;
  Agdisc_t discipline{&memory, &AgIdDisc, &io};

  // cgraph keeps its reporting hook, line count and file name in globals.
  cgraphMessages.clear();
  agreseterrors();
  const agusererrf previous = agseterrf(captureMessage);
  std::vector<char> name(path.begin(), path.end());
  name.push_back('\0');
  agsetfile(name.data());
  agreadline(1);
  GraphCloser closer{agread(&channel, &discipline)};
  agseterrf(previous);
  Agraph_t *g = closer.graph;
  if (channel.failed) {
    agreseterrors();
    return false;
  }
  if (g == nullptr || agerrors() > 0) {
    if (cgraphMessages.empty())
      error.message = "no graph in the file";
    else
      takeError(path, error);
    agreseterrors();
    return false;
  }
  if (!agisdirected(g)) {
    error.message = "an undirected graph ('graph'); only a 'digraph' is read";
    return false;
  }
  const char *graphName = agnameof(g);
  doc.graphId = graphName != nullptr && graphName[0] != '%' ? graphName : "";
  doc.graph.reset(qrn::newGraph());
  doc.path = path;
  doc.format = "dot";

  const bool latin1 = isLatin1(agget(g, const_cast<char *>("charset")));
  if (latin1)
    doc.graphId = latin1ToUtf8(doc.graphId);
  Agraph_t *legend = legendCluster(g);

  std::vector<Agnode_t *> nodes;
  std::unordered_map<Agnode_t *, unsigned int> nodeId;
  std::size_t legendNodes = 0;
  for (Agnode_t *n = agfstnode(g); n != nullptr; n = agnxtnode(g, n)) {
    if (legend != nullptr && agsubnode(legend, n, 0) != nullptr) {
      ++legendNodes;
      continue;
    }
    nodeId.emplace(n, static_cast<unsigned int>(nodes.size()));
    nodes.push_back(n);
  }
  if (legend != nullptr)
    doc.notes.push_back(path + ": the legend (subgraph clusterLegend, " +
                        std::to_string(legendNodes) + " node" + (legendNodes == 1 ? "" : "s") +
                        " apart from the rest) is left out: it explains the drawing");
  std::vector<Agedge_t *> edges;
  for (Agnode_t *n : nodes)
    for (Agedge_t *e = agfstout(g, n); e != nullptr; e = agnxtout(g, e))
      edges.push_back(e);
  // cgraph lists edges by tail node; their sequence numbers give the order of the file.
  std::sort(edges.begin(), edges.end(),
            [](Agedge_t *a, Agedge_t *b) { return AGSEQ(a) < AGSEQ(b); });

  qrn::Graph &graph = *doc.graph;
  graph.reserve(static_cast<unsigned int>(nodes.size()), static_cast<unsigned int>(edges.size()));
  std::size_t nameBytes = 0;
  for (Agnode_t *n : nodes)
    nameBytes += std::strlen(agnameof(n));
  doc.nodeNames.reserve(nodes.size(), nameBytes);
  for (Agnode_t *n : nodes) {
    graph.addNode();
    if (latin1)
      doc.nodeNames.push_back(latin1ToUtf8(agnameof(n)));
    else
      doc.nodeNames.push_back(agnameof(n));
  }
  Agsym_t *label = agattr(g, AGNODE, const_cast<char *>("label"), nullptr);
  Agsym_t *shape = agattr(g, AGNODE, const_cast<char *>("shape"), nullptr);
  for (std::size_t i = 0; i < nodes.size(); ++i)
    doc.labelNames.push_back(
        labelName(nodes[i], label, shape, doc.nodeNames[i], doc.graphId, latin1));
  for (Agedge_t *e : edges)
    graph.addEdge(qrn::node(nodeId[agtail(e)]), qrn::node(nodeId[aghead(e)]));
  if (latin1)
    convertValues(g, nodes, edges);
  if (!readAttributes(g, nodes, edges, options, doc, error))
    return false;
  return true;
}

} // namespace qrun
