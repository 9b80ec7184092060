// limit_e2e: the job quarn-run does in bench/e2e.py, written as plain C++ with nothing of the
// framework: read the file, give the node ids dense indices, build CSR arrays, order the nodes
// topologically and take every node's heaviest-path value in reverse order. Its time is the
// reference the other tools are measured against, so it does only what the generated files
// need: unquoted CSV fields, and a scanner for the GraphML that networkx writes.
//
//     limit_e2e INPUT.csv|INPUT.graphml OUTPUT.csv
//
// Exit status 0 on success, 1 on any error (message on stderr), a cycle included.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();

/// What stops the run; line 0 when the error belongs to no line of the input.
struct Failure {
  std::string path;
  unsigned long line;
  std::string message;
};

/// The input file whole. Not a std::string: that would zero the bytes before reading them.
struct Buffer {
  std::unique_ptr<char[]> bytes;
  std::size_t size = 0;

  char *begin() { return bytes.get(); }
  char *end() { return bytes.get() + size; }
};

Buffer readWhole(const std::string &path) {
  std::FILE *file = std::fopen(path.c_str(), "rb");
  if (file == nullptr)
    throw Failure{path, 0, std::string("cannot open: ") + std::strerror(errno)};
  long size = -1;
  if (std::fseek(file, 0, SEEK_END) == 0)
    size = std::ftell(file);
  if (size < 0 || std::fseek(file, 0, SEEK_SET) != 0) {
    const int error = errno;
    std::fclose(file);
    throw Failure{path, 0, std::string("cannot find the size: ") + std::strerror(error)};
  }
  Buffer buffer{std::unique_ptr<char[]>(new char[static_cast<std::size_t>(size)]), 0};
  buffer.size = std::fread(buffer.begin(), 1, static_cast<std::size_t>(size), file);
  const bool failed = std::ferror(file) != 0;
  const int error = errno;
  std::fclose(file);
  if (failed)
    throw Failure{path, 0, std::string("cannot read: ") + std::strerror(error)};
  return buffer; // shorter than size when the file shrank meanwhile
}

std::uint64_t hashOf(std::string_view text) {
  constexpr std::uint64_t k = 0x9E3779B97F4A7C15ull;
  std::uint64_t h = text.size() * k;
  const char *p = text.data();
  std::size_t left = text.size();
  for (; left >= 8; p += 8, left -= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    h = (h ^ word) * k;
    h ^= h >> 29;
  }
  if (left > 0) {
    std::uint64_t word = 0;
    std::memcpy(&word, p, left);
    h = (h ^ word) * k;
  }
  // The finaliser of MurmurHash3: every bit of the input reaches the low bits.
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  return h ^ (h >> 33);
}

/// Node ids to dense indices in order of first appearance. Open addressing with linear
/// probing over a power-of-two table; the ids are views into the input buffer. A slot holds
/// the first 8 bytes of its id, its length and part of its hash, so that ids of up to 8 bytes
/// are told apart without reading the buffer: one cache miss per lookup, not three.
class NodeIndex {
public:
  NodeIndex() : slots(1u << 12) {}

  /// Brings the slot where the lookup of an id with hash h starts towards the cache.
  void prefetch(std::uint64_t h) const { __builtin_prefetch(&slots[h & (slots.size() - 1)]); }

  /// h is hashOf(id).
  std::uint32_t indexOf(std::string_view id, std::uint64_t h) {
    const Slot key = slotOf(id, h, 0);
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = h & mask;; i = (i + 1) & mask) {
      Slot &slot = slots[i];
      if (slot.index == none) {
        const std::uint32_t added = static_cast<std::uint32_t>(ids.size());
        if (added == none - 1)
          throw Failure{{}, 0, "too many nodes"};
        slot = key;
        slot.index = added;
        ids.push_back(id);
        if (2 * ids.size() > slots.size())
          grow();
        return added;
      }
      if (slot.meta == key.meta && slot.prefix == key.prefix &&
          (id.size() <= 8 || ids[slot.index] == id))
        return slot.index;
    }
  }

  std::vector<std::string_view> ids;

private:
  struct Slot {
    std::uint64_t prefix = 0;   // the first 8 bytes of the id, zero-padded
    std::uint32_t index = none; // none: the slot is free
    std::uint32_t meta = 0;     // 24 bits of the hash, and the length up to 255
  };

  static Slot slotOf(std::string_view id, std::uint64_t h, std::uint32_t index) {
    Slot slot;
    std::memcpy(&slot.prefix, id.data(), std::min<std::size_t>(id.size(), 8));
    slot.index = index;
    slot.meta = static_cast<std::uint32_t>(h >> 40) << 8 |
                static_cast<std::uint32_t>(std::min<std::size_t>(id.size(), 255));
    return slot;
  }

  void grow() {
    std::vector<Slot>(2 * slots.size()).swap(slots);
    const std::size_t mask = slots.size() - 1;
    for (std::uint32_t v = 0; v < ids.size(); ++v) {
      const std::uint64_t h = hashOf(ids[v]);
      std::size_t i = h & mask;
      while (slots[i].index != none)
        i = (i + 1) & mask;
      slots[i] = slotOf(ids[v], h, v);
    }
  }

  std::vector<Slot> slots;
};

/// Node ids looked up a fixed number of ids after they are met. On big inputs the table
/// outgrows the caches and nearly every lookup misses; hashing each id when it is met and
/// prefetching its slot lets the misses of the next lookups overlap instead of being waited
/// for one by one. The ids are still looked up in the order they are met, so the indices do
/// not change; a slot prefetched before the table grows is only a wasted hint.
class LookAhead {
public:
  explicit LookAhead(NodeIndex &nodes) : nodes(nodes) {}

  /// Sets (*column)[row] to the index of id once it is looked up; no column: only adds id.
  void queue(std::string_view id, std::vector<std::uint32_t> *column, std::size_t row) {
    if (pending == window)
      lookUpOldest();
    Lookup &lookup = ring[(oldest + pending++) % window];
    lookup = {id, hashOf(id), column, row};
    nodes.prefetch(lookup.hash);
  }

  void drain() {
    while (pending > 0)
      lookUpOldest();
  }

private:
  static constexpr std::size_t window = 32; // ids: 16 rows; 8 to 32 rows time the same

  struct Lookup {
    std::string_view id;
    std::uint64_t hash;
    std::vector<std::uint32_t> *column;
    std::size_t row;
  };

  void lookUpOldest() {
    const Lookup &lookup = ring[oldest];
    oldest = (oldest + 1) % window;
    --pending;
    const std::uint32_t index = nodes.indexOf(lookup.id, lookup.hash);
    if (lookup.column != nullptr)
      (*lookup.column)[lookup.row] = index;
  }

  NodeIndex &nodes;
  Lookup ring[window];
  std::size_t oldest = 0;
  std::size_t pending = 0;
};

struct EdgeList {
  NodeIndex nodes;
  std::vector<std::uint32_t> sources;
  std::vector<std::uint32_t> targets;
  std::vector<double> weights;

  void add(std::uint32_t source, std::uint32_t target, double weight) {
    sources.push_back(source);
    targets.push_back(target);
    weights.push_back(weight);
  }
};

unsigned long lineAt(const char *begin, const char *at) {
  return 1 + static_cast<unsigned long>(std::count(begin, at, '\n'));
}

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

/// The whole of text as a double; false when it is anything else. A leading '+' is taken,
/// as Python's float() takes it.
bool parseNumber(std::string_view text, double &value) {
  while (!text.empty() && isSpace(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back()))
    text.remove_suffix(1);
  if (text.size() > 1 && text[0] == '+' && text[1] != '-' && text[1] != '+')
    text.remove_prefix(1);
  if (text.empty())
    return false;
  const char *end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // Out of range, from_chars leaves value alone; strtod gives +-inf or 0, as Python's float().
  if (error == std::errc::result_out_of_range && stop == end) {
    value = std::strtod(std::string(text).c_str(), nullptr);
    return true;
  }
  return error == std::errc() && stop == end;
}

std::string shown(std::string_view text) {
  constexpr std::size_t longest = 40;
  return "'" + std::string(text.substr(0, longest)) + (text.size() > longest ? "...'" : "'");
}

// --- CSV: a header line, then source,target,dist ---------------------------------------------

void readCsv(const std::string &path, Buffer &buffer, EdgeList &graph) {
  if (buffer.size == 0)
    throw Failure{path, 0, "empty file (expected the header source,target,dist)"};
  const char *p = buffer.begin();
  const char *const end = buffer.end();
  const char *eol = static_cast<const char *>(std::memchr(p, '\n', buffer.size));
  const std::size_t rows = static_cast<std::size_t>(std::count(p, end, '\n'));
  graph.sources.reserve(rows);
  graph.targets.reserve(rows);
  graph.weights.reserve(rows);
  LookAhead ahead(graph.nodes);
  unsigned long line = 1;
  for (p = eol == nullptr ? end : eol + 1; p < end; p = eol + 1) {
    ++line;
    eol = static_cast<const char *>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    if (eol == nullptr)
      eol = end; // the last row without its newline
    const char *stop = eol;
    if (stop > p && stop[-1] == '\r')
      --stop;
    if (stop == p)
      continue; // a blank line
    const std::size_t length = static_cast<std::size_t>(stop - p);
    const char *first = static_cast<const char *>(std::memchr(p, ',', length));
    const char *second = first == nullptr
                             ? nullptr
                             : static_cast<const char *>(std::memchr(
                                   first + 1, ',', static_cast<std::size_t>(stop - first - 1)));
    if (second == nullptr ||
        std::memchr(second + 1, ',', static_cast<std::size_t>(stop - second - 1)))
      throw Failure{path, line, "expected 3 fields source,target,dist"};
    const std::string_view source(p, static_cast<std::size_t>(first - p));
    const std::string_view target(first + 1, static_cast<std::size_t>(second - first - 1));
    const std::string_view dist(second + 1, static_cast<std::size_t>(stop - second - 1));
    if (source.empty() || target.empty())
      throw Failure{path, line, std::string(source.empty() ? "source" : "target") + " is empty"};
    double weight;
    if (!parseNumber(dist, weight))
      throw Failure{path, line, "dist " + shown(dist) + " is not a number"};
    const std::size_t row = graph.weights.size();
    graph.add(none, none, weight); // the ends are set by ahead
    ahead.queue(source, &graph.sources, row);
    ahead.queue(target, &graph.targets, row);
  }
  ahead.drain();
}

// --- GraphML as networkx writes it -----------------------------------------------------------

class GraphMLScanner {
public:
  GraphMLScanner(const std::string &path, Buffer &buffer, EdgeList &graph)
      : path(path), buffer(buffer), graph(graph), ahead(graph.nodes) {}

  void scan();

private:
  struct Attribute {
    std::string_view name;
    std::string_view value; // entities decoded
  };

  /// The attributes of the tag whose name ends at p, up to its '>'; sets selfClosing.
  const char *attributes(const char *p, bool &selfClosing);
  std::string_view decode(char *from, char *to);
  const char *skipPast(const char *p, std::string_view terminator, const char *what);
  static bool isTag(const char *p, const char *end, std::string_view name);
  std::string_view find(std::string_view name) const {
    for (const Attribute &a : found)
      if (a.name == name)
        return a.value;
    return {};
  }
  [[noreturn]] void fail(const char *at, std::string message) {
    throw Failure{path, lineAt(buffer.begin(), at), std::move(message)};
  }

  const std::string &path;
  Buffer &buffer;
  EdgeList &graph;
  LookAhead ahead;
  const char *end = nullptr;
  std::vector<Attribute> found;
};

bool GraphMLScanner::isTag(const char *p, const char *end, std::string_view name) {
  if (static_cast<std::size_t>(end - p) <= name.size() ||
      std::memcmp(p, name.data(), name.size()) != 0)
    return false;
  const char next = p[name.size()];
  return isSpace(next) || next == '/' || next == '>';
}

const char *GraphMLScanner::skipPast(const char *p, std::string_view terminator, const char *what) {
  const std::string_view rest(p, static_cast<std::size_t>(end - p));
  const std::size_t at = rest.find(terminator);
  if (at == std::string_view::npos)
    fail(p, std::string(what) + " not closed at the end of the file");
  return p + at + terminator.size();
}

std::string_view GraphMLScanner::decode(char *from, char *to) {
  if (std::memchr(from, '&', static_cast<std::size_t>(to - from)) == nullptr)
    return {from, static_cast<std::size_t>(to - from)};
  // In place: an entity is never shorter than what it stands for.
  char *out = from;
  for (char *p = from; p < to;) {
    if (*p != '&') {
      *out++ = *p++;
      continue;
    }
    char *semicolon = static_cast<char *>(std::memchr(p, ';', static_cast<std::size_t>(to - p)));
    if (semicolon == nullptr)
      fail(p, "'&' without a ';' ending the entity");
    const std::string_view name(p + 1, static_cast<std::size_t>(semicolon - p - 1));
    if (name == "amp") {
      *out++ = '&';
    } else if (name == "lt") {
      *out++ = '<';
    } else if (name == "gt") {
      *out++ = '>';
    } else if (name == "quot") {
      *out++ = '"';
    } else if (name == "apos") {
      *out++ = '\'';
    } else if (name.size() > 1 && name[0] == '#') {
      const bool hex = name[1] == 'x';
      const std::string_view digits = name.substr(hex ? 2 : 1);
      std::uint32_t code = 0;
      const auto [stop, error] =
          std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
      if (digits.empty() || error != std::errc() || stop != digits.data() + digits.size() ||
          code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        fail(p, "invalid character reference &" + std::string(name) + ";");
      if (code < 0x80) {
        *out++ = static_cast<char>(code);
      } else if (code < 0x800) {
        *out++ = static_cast<char>(0xC0 | (code >> 6));
        *out++ = static_cast<char>(0x80 | (code & 0x3F));
      } else if (code < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (code >> 12));
        *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (code & 0x3F));
      } else {
        *out++ = static_cast<char>(0xF0 | (code >> 18));
        *out++ = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (code & 0x3F));
      }
    } else {
      fail(p, "unknown entity &" + std::string(name) + ";");
    }
    p = semicolon + 1;
  }
  return {from, static_cast<std::size_t>(out - from)};
}

const char *GraphMLScanner::attributes(const char *p, bool &selfClosing) {
  found.clear();
  for (;;) {
    while (p < end && isSpace(*p))
      ++p;
    if (p == end)
      fail(p, "tag not closed at the end of the file");
    if (*p == '>') {
      selfClosing = false;
      return p + 1;
    }
    if (*p == '/') {
      if (p + 1 == end || p[1] != '>')
        fail(p, "expected '>' after '/' in a tag");
      selfClosing = true;
      return p + 2;
    }
    const char *name = p;
    while (p < end && *p != '=' && !isSpace(*p) && *p != '>' && *p != '/')
      ++p;
    const std::string_view attribute(name, static_cast<std::size_t>(p - name));
    while (p < end && isSpace(*p))
      ++p;
    if (p == end || *p != '=')
      fail(p, "attribute " + shown(attribute) + " without '=value'");
    ++p;
    while (p < end && isSpace(*p))
      ++p;
    if (p == end || (*p != '"' && *p != '\''))
      fail(p, "value of attribute " + shown(attribute) + " not quoted");
    const char quote = *p++;
    const char *close =
        static_cast<const char *>(std::memchr(p, quote, static_cast<std::size_t>(end - p)));
    if (close == nullptr)
      fail(p, "value of attribute " + shown(attribute) + " not closed at the end of the file");
    char *base = buffer.begin();
    found.push_back({attribute, decode(base + (p - base), base + (close - base))});
    p = close + 1;
  }
}

void GraphMLScanner::scan() {
  const char *p = buffer.begin();
  end = buffer.end();
  std::string_view distKey;
  bool haveDistKey = false;
  // The edge whose <data> children are read; max() between edges.
  std::size_t openEdge = std::numeric_limits<std::size_t>::max();
  bool selfClosing = false;
  // Between tags there is only text, and '<' never appears in text or attribute values
  // unescaped: every '<' starts markup.
  while ((p = static_cast<const char *>(std::memchr(p, '<', static_cast<std::size_t>(end - p)))) !=
         nullptr) {
    const char *tag = p;
    ++p;
    if (isTag(p, end, "edge")) {
      p = attributes(p + 4, selfClosing);
      const std::string_view source = find("source");
      const std::string_view target = find("target");
      if (source.empty() || target.empty())
        fail(tag, std::string("edge without a ") + (source.empty() ? "source" : "target"));
      const std::size_t row = graph.weights.size();
      graph.add(none, none, 0.0); // the ends are set by ahead
      ahead.queue(source, &graph.sources, row);
      ahead.queue(target, &graph.targets, row);
      openEdge = selfClosing ? std::numeric_limits<std::size_t>::max() : graph.weights.size() - 1;
    } else if (isTag(p, end, "data")) {
      p = attributes(p + 4, selfClosing);
      if (openEdge == std::numeric_limits<std::size_t>::max() || !haveDistKey ||
          find("key") != distKey)
        continue;
      const char *close =
          selfClosing
              ? p
              : static_cast<const char *>(std::memchr(p, '<', static_cast<std::size_t>(end - p)));
      if (close == nullptr)
        fail(p, "data not closed at the end of the file");
      const std::string_view text(p, static_cast<std::size_t>(close - p));
      if (!parseNumber(text, graph.weights[openEdge]))
        fail(p, "dist " + shown(text) + " is not a number");
      p = close;
    } else if (p < end && *p == '/') {
      if (isTag(p + 1, end, "edge"))
        openEdge = std::numeric_limits<std::size_t>::max();
    } else if (isTag(p, end, "node")) {
      p = attributes(p + 4, selfClosing);
      const std::string_view id = find("id");
      if (id.empty())
        fail(tag, "node without an id");
      ahead.queue(id, nullptr, 0);
    } else if (isTag(p, end, "key")) {
      p = attributes(p + 3, selfClosing);
      const std::string_view domain = find("for");
      if (find("attr.name") == "dist" && (domain == "edge" || domain == "all")) {
        distKey = find("id");
        haveDistKey = true;
      }
    } else if (end - p >= 3 && std::memcmp(p, "!--", 3) == 0) {
      p = skipPast(p + 3, "-->", "comment");
    } else if (end - p >= 8 && std::memcmp(p, "![CDATA[", 8) == 0) {
      p = skipPast(p + 8, "]]>", "CDATA section");
    } else if (p < end && *p == '?') {
      p = skipPast(p + 1, "?>", "processing instruction");
    }
  }
  ahead.drain();
}

// --- The values ------------------------------------------------------------------------------

void readInput(const std::string &path, Buffer &buffer, EdgeList &graph) {
  auto endsWith = [&path](std::string_view suffix) {
    if (path.size() < suffix.size())
      return false;
    for (std::size_t i = 0; i < suffix.size(); ++i) {
      char c = path[path.size() - suffix.size() + i];
      if (c >= 'A' && c <= 'Z')
        c = static_cast<char>(c - 'A' + 'a');
      if (c != suffix[i])
        return false;
    }
    return true;
  };
  const bool csv = endsWith(".csv");
  if (!csv && !endsWith(".graphml"))
    throw Failure{path, 0, "unknown input format (expected a .csv or .graphml file)"};
  buffer = readWhole(path);
  if (csv) {
    readCsv(path, buffer, graph);
  } else {
    GraphMLScanner(path, buffer, graph).scan();
  }
  if (graph.weights.size() >= none)
    throw Failure{path, 0, "too many edges"};
}

/// value[v] = max(0, max over out-edges of weight + value[target]); a NaN sum is never
/// greater, so it takes no part.
std::vector<double> heaviestPaths(const std::string &path, const EdgeList &graph) {
  const std::uint32_t n = static_cast<std::uint32_t>(graph.nodes.ids.size());
  const std::size_t m = graph.weights.size();
  std::vector<std::uint32_t> offsets(std::size_t{n} + 1, 0);
  std::vector<std::uint32_t> inDegree(n, 0);
  for (std::size_t e = 0; e < m; ++e) {
    ++offsets[graph.sources[e] + 1];
    ++inDegree[graph.targets[e]];
  }
  for (std::uint32_t v = 0; v < n; ++v)
    offsets[v + 1] += offsets[v];
  std::vector<std::uint32_t> targets(m);
  std::vector<double> weights(m);
  {
    std::vector<std::uint32_t> next(offsets.begin(), offsets.end() - 1);
    for (std::size_t e = 0; e < m; ++e) {
      const std::uint32_t at = next[graph.sources[e]]++;
      targets[at] = graph.targets[e];
      weights[at] = graph.weights[e];
    }
  }

  // Kahn's order, with the order array as its own queue.
  std::vector<std::uint32_t> order;
  order.reserve(n);
  for (std::uint32_t v = 0; v < n; ++v)
    if (inDegree[v] == 0)
      order.push_back(v);
  for (std::size_t head = 0; head < order.size(); ++head) {
    const std::uint32_t v = order[head];
    for (std::uint32_t e = offsets[v]; e < offsets[v + 1]; ++e)
      if (--inDegree[targets[e]] == 0)
        order.push_back(targets[e]);
  }
  if (order.size() != n)
    throw Failure{path, 0,
                  "the graph has a cycle: " + std::to_string(n - order.size()) + " of " +
                      std::to_string(n) + " nodes are on a cycle or reached from one"};

  std::vector<double> value(n, 0.0);
  for (std::size_t i = n; i-- > 0;) {
    const std::uint32_t v = order[i];
    double best = 0.0;
    for (std::uint32_t e = offsets[v]; e < offsets[v + 1]; ++e) {
      const double s = weights[e] + value[targets[e]];
      if (s > best)
        best = s;
    }
    value[v] = best;
  }
  return value;
}

void writeValues(const std::string &path, const std::vector<std::string_view> &ids,
                 const std::vector<double> &value) {
  constexpr std::string_view header = "node,value\n";
  constexpr std::size_t longestNumber = 24; // shortest round-trip form of any double
  std::size_t size = header.size();
  for (const std::string_view id : ids)
    size += id.size() + longestNumber + 2;
  const std::unique_ptr<char[]> out(new char[size]);
  char *p = out.get();
  std::memcpy(p, header.data(), header.size());
  p += header.size();
  for (std::size_t v = 0; v < ids.size(); ++v) {
    std::memcpy(p, ids[v].data(), ids[v].size());
    p += ids[v].size();
    *p++ = ',';
    p = std::to_chars(p, p + longestNumber, value[v]).ptr;
    *p++ = '\n';
  }
  const std::size_t length = static_cast<std::size_t>(p - out.get());

  std::FILE *file = std::fopen(path.c_str(), "wb");
  if (file == nullptr)
    throw Failure{path, 0, std::string("cannot create: ") + std::strerror(errno)};
  const bool written = std::fwrite(out.get(), 1, length, file) == length;
  int error = errno;
  const bool closed = std::fclose(file) == 0;
  if (written && !closed)
    error = errno;
  if (!written || !closed)
    throw Failure{path, 0, std::string("cannot write: ") + std::strerror(error)};
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fputs("usage: limit_e2e INPUT.csv|INPUT.graphml OUTPUT.csv\n", stderr);
    return 1;
  }
  const std::string input = argv[1];
  const std::string output = argv[2];
  try {
    Buffer buffer;
    EdgeList graph;
    readInput(input, buffer, graph);
    const std::vector<double> value = heaviestPaths(input, graph);
    writeValues(output, graph.nodes.ids, value);
  } catch (const Failure &failure) {
    std::string where = failure.path.empty() ? input : failure.path;
    if (failure.line != 0)
      where += ":" + std::to_string(failure.line);
    std::fprintf(stderr, "limit_e2e: %s: %s\n", where.c_str(), failure.message.c_str());
    return 1;
  } catch (const std::bad_alloc &) {
    std::fprintf(stderr, "limit_e2e: %s: out of memory\n", input.c_str());
    return 1;
  }
  return 0;
}
