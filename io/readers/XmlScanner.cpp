// XmlScanner: chunks tokenised in parallel, replayed in order with the checks that need
// the whole document (matching tags, one root element).
#include "XmlScanner.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <exception>
#include <string>

#include "Threads.h"

namespace qrun {
namespace detail {

namespace {

/// Beyond these, libxml2 applies limits of its own: such a file is left to it.
constexpr std::size_t maxName = 1000;
constexpr std::size_t maxValue = 100000;
constexpr std::size_t maxDepth = 200;
constexpr std::size_t maxAttributes = 64;
/// The replay on the caller's thread is the slower side: more workers than this only wait,
/// each with its chunks in memory.
constexpr std::size_t maxWorkers = 4;

struct Token {
  enum Kind : std::uint8_t { Start, End, Text };
  std::string_view text;        // the element's name, or the characters
  std::uint32_t firstAttribute; // for a Text that is a number: its place in numbers
  std::uint16_t attributeCount; // for a Text: 1 when it is a number
  Kind kind;
  bool declares; ///< a start that declares namespaces, which only the root may here
  /// A start whose end is in the same chunk, or an end whose start is: the tokeniser has
  /// matched their names, and the replay need not keep the name.
  bool matched;
};

/// A chunk's tokens, or why there are none.
struct Chunk {
  std::vector<Token> tokens;
  std::vector<XmlAttribute> attributes;
  std::vector<double> numbers;        // the values of the texts that are numbers
  std::deque<std::string> normalised; // values that held tabs or line breaks, as XML reads them
  std::vector<char> bytes;            // read from the source: the chunk and what precedes its start
  std::size_t begin = 0, length = 0;
  std::uint64_t end = 0; // where the chunk ends in the document
  bool inSubset = false;
  std::exception_ptr thrown;
};

bool isNameStart(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool isNameChar(unsigned char c) {
  return isNameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '-';
}
bool isSpace(char c) {
  return c == ' ' || c == '\n' || c == '\t';
}

/// Bytes the subset leaves to libxml2: non-ASCII, control characters other than tab and
/// line feed (a carriage return included), and '&', which starts a reference.
bool plainBytes(const char *begin, const char *end) {
  unsigned char bad = 0;
  for (const char *p = begin; p < end; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    bad |=
        static_cast<unsigned char>((c >= 0x80) | (c < 0x20 && c != '\t' && c != '\n') | (c == '&'));
  }
  return bad == 0;
}

/// The prefix of an attribute name with one, else empty; false for a name XML's namespaces
/// do not allow.
bool splitPrefix(std::string_view name, std::string_view &prefix, std::string_view &local) {
  const std::size_t colon = name.find(':');
  if (colon == std::string_view::npos) {
    prefix = {};
    local = name;
    return true;
  }
  prefix = name.substr(0, colon);
  local = name.substr(colon + 1);
  return !prefix.empty() && !local.empty() && local.find(':') == std::string_view::npos &&
         isNameStart(static_cast<unsigned char>(local[0]));
}

bool isDeclaration(std::string_view name) {
  return name == "xmlns" || name.compare(0, 6, "xmlns:") == 0;
}

/// Puts an element's attributes in the order libxml2 lists them, namespace declarations
/// first, and tells whether it declares any; false when a name repeats, or a prefix is used
/// that the element does not declare, or a declaration is one XML reserves.
bool arrangeAttributes(XmlAttribute *first, XmlAttribute *last, bool &declares,
                       std::vector<XmlAttribute> &scratch) {
  bool prefixed = false;
  for (const XmlAttribute *a = first; a != last; ++a) {
    prefixed = prefixed || a->name.find(':') != std::string_view::npos || a->name == "xmlns";
    for (const XmlAttribute *b = first; b != a; ++b)
      if (a->name == b->name)
        return false;
  }
  declares = false;
  if (!prefixed)
    return true;
  scratch.clear();
  std::string_view prefix, local;
  for (const XmlAttribute *a = first; a != last; ++a) {
    if (!splitPrefix(a->name, prefix, local))
      return false;
    if (!isDeclaration(a->name))
      continue;
    const bool named = !prefix.empty();
    if ((named && (local == "xml" || local == "xmlns" || a->value.empty())) ||
        a->value.find("www.w3.org/XML/1998/namespace") != std::string_view::npos ||
        a->value.find("www.w3.org/2000/xmlns") != std::string_view::npos)
      return false;
    scratch.push_back(*a);
    declares = true;
  }
  const std::size_t declarations = scratch.size();
  for (const XmlAttribute *a = first; a != last; ++a) {
    if (isDeclaration(a->name))
      continue;
    splitPrefix(a->name, prefix, local);
    if (!prefix.empty()) {
      bool declared = false;
      for (std::size_t i = 0; i < declarations; ++i)
        declared = declared || (scratch[i].name.size() > 6 && scratch[i].name.substr(6) == prefix);
      if (!declared)
        return false;
      // Two prefixed names with one local name may be bound to one namespace: libxml2's.
      for (std::size_t i = declarations; i < scratch.size(); ++i) {
        std::string_view otherPrefix, otherLocal;
        splitPrefix(scratch[i].name, otherPrefix, otherLocal);
        if (!otherPrefix.empty() && otherLocal == local)
          return false;
      }
    }
    scratch.push_back(*a);
  }
  std::copy(scratch.begin(), scratch.end(), first);
  return true;
}

class ChunkTokeniser {
public:
  ChunkTokeniser(const char *begin, const char *end, Chunk &chunk,
                 bool (*parseNumber)(std::string_view, double &))
      : p(begin), end(end), chunk(chunk), parseNumber(parseNumber) {}

  /// Tokenises the chunk; false when it holds something outside the subset.
  bool run(bool first) {
    chunk.tokens.clear();
    chunk.attributes.clear();
    chunk.numbers.clear();
    chunk.normalised.clear();
    if (!plainBytes(p, end))
      return false;
    if (first && end - p >= 5 && std::memcmp(p, "<?xml", 5) == 0 && !declaration())
      return false;
    while (p < end) {
      if (*p != '<') {
        const char *stop = static_cast<const char *>(std::memchr(p, '<', end - p));
        if (stop == nullptr)
          stop = end;
        const std::string_view text(p, stop - p);
        if (text.size() > maxValue || text.find("]]>") != std::string_view::npos)
          return false;
        Token token{text, 0, 0, Token::Text, false, false};
        double value;
        if (parseNumber != nullptr && parseNumber(text, value)) {
          token.firstAttribute = static_cast<std::uint32_t>(chunk.numbers.size());
          token.attributeCount = 1;
          chunk.numbers.push_back(value);
        }
        chunk.tokens.push_back(token);
        p = stop;
        continue;
      }
      ++p;
      if (end - p >= 3 && std::memcmp(p, "!--", 3) == 0) {
        if (!comment())
          return false;
      } else if (p < end && *p == '/') {
        ++p;
        std::string_view name;
        if (!readName(name, false))
          return false;
        skipSpace();
        if (p >= end || *p != '>')
          return false;
        ++p;
        if (!endTag(name))
          return false;
      } else if (!startTag()) {
        return false;
      }
    }
    return true;
  }

private:
  bool readName(std::string_view &name, bool prefixed) {
    const char *start = p;
    if (p >= end || !isNameStart(static_cast<unsigned char>(*p)))
      return false;
    ++p;
    while (p < end && (isNameChar(static_cast<unsigned char>(*p)) || (prefixed && *p == ':')))
      ++p;
    name = std::string_view(start, p - start);
    return name.size() <= maxName;
  }
  bool skipSpace() {
    const char *start = p;
    while (p < end && isSpace(*p))
      ++p;
    return p != start;
  }
  bool quoted(std::string_view &value) {
    if (p >= end || (*p != '"' && *p != '\''))
      return false;
    const char quote = *p++;
    const char *close = static_cast<const char *>(std::memchr(p, quote, end - p));
    if (close == nullptr || static_cast<std::size_t>(close - p) > maxValue)
      return false;
    value = std::string_view(p, close - p);
    bool breaks = false;
    for (char c : value) {
      if (c == '<')
        return false;
      breaks = breaks || c == '\t' || c == '\n';
    }
    p = close + 1;
    if (breaks) {
      // XML reads a tab or a line break in an attribute value as a space.
      std::string &normalised = chunk.normalised.emplace_back(value);
      std::replace(normalised.begin(), normalised.end(), '\t', ' ');
      std::replace(normalised.begin(), normalised.end(), '\n', ' ');
      value = normalised;
    }
    return true;
  }
  bool expect(std::string_view text) {
    if (static_cast<std::size_t>(end - p) < text.size() ||
        std::memcmp(p, text.data(), text.size()) != 0)
      return false;
    p += text.size();
    return true;
  }
  /// The XML declaration: version 1.0, then optionally UTF-8 and standalone, as written.
  bool declaration() {
    p += 5;
    std::string_view name, value;
    const auto pseudoAttribute = [&]() {
      if (!skipSpace() || !readName(name, false))
        return false;
      skipSpace();
      if (!expect("="))
        return false;
      skipSpace();
      return quoted(value);
    };
    if (!pseudoAttribute() || name != "version" || value != "1.0")
      return false;
    const char *mark = p;
    if (pseudoAttribute() && name == "encoding") {
      if (value != "utf-8" && value != "UTF-8")
        return false;
      mark = p;
    } else {
      p = mark;
    }
    if (pseudoAttribute() && name == "standalone") {
      if (value != "yes" && value != "no")
        return false;
    } else {
      p = mark;
    }
    skipSpace();
    return expect("?>");
  }
  /// A comment, skipped as libxml2 skips it without a handler for it.
  bool comment() {
    p += 3;
    const std::string_view rest(p, end - p);
    const std::size_t close = rest.find("-->");
    if (close == std::string_view::npos)
      return false;
    const std::string_view content = rest.substr(0, close);
    if (content.find("--") != std::string_view::npos || (!content.empty() && content.back() == '-'))
      return false;
    p += close + 3;
    return true;
  }
  bool startTag() {
    Token token{{},   static_cast<std::uint32_t>(chunk.attributes.size()), 0, Token::Start, false,
                false};
    if (!readName(token.text, false))
      return false; // also '<!' and '<?'
    for (;;) {
      const bool spaced = skipSpace();
      if (p >= end)
        return false;
      if (*p == '>' || *p == '/') {
        if (*p == '/' && (++p >= end || *p != '>'))
          return false;
        const bool empty = p[-1] == '/';
        ++p;
        XmlAttribute *first = chunk.attributes.data() + token.firstAttribute;
        bool declares = false;
        if (!arrangeAttributes(first, first + token.attributeCount, declares, scratch))
          return false;
        token.declares = declares;
        token.matched = empty;
        chunk.tokens.push_back(token);
        if (empty)
          chunk.tokens.push_back({token.text, 0, 0, Token::End, false, true});
        else
          openStarts.push_back(chunk.tokens.size() - 1);
        return true;
      }
      XmlAttribute attribute;
      if (!spaced || token.attributeCount == maxAttributes || !readName(attribute.name, true))
        return false;
      skipSpace();
      if (!expect("="))
        return false;
      skipSpace();
      if (!quoted(attribute.value))
        return false;
      chunk.attributes.push_back(attribute);
      ++token.attributeCount;
    }
  }

  /// An end tag: matched here with the chunk's innermost open start, if any, since the
  /// replay would compare the two names at the same depth.
  bool endTag(std::string_view name) {
    Token token{name, 0, 0, Token::End, false, false};
    if (!openStarts.empty()) {
      Token &start = chunk.tokens[openStarts.back()];
      if (start.text != name)
        return false;
      openStarts.pop_back();
      start.matched = token.matched = true;
    }
    chunk.tokens.push_back(token);
    return true;
  }

  const char *p;
  const char *end;
  Chunk &chunk;
  std::vector<std::size_t> openStarts; // the chunk's starts not yet ended, innermost last
  bool (*parseNumber)(std::string_view, double &);
  std::vector<XmlAttribute> scratch;
};

/// Hands the chunks' tokens over in order, checking what a chunk cannot see alone.
class Replay {
public:
  explicit Replay(XmlEventSink &sink) : sink(sink) {}

  XmlScan chunk(const Chunk &chunk) {
    for (const Token &token : chunk.tokens) {
      switch (token.kind) {
      case Token::Text:
        if (depth == 0) {
          if (token.text.find_first_not_of(" \t\n") != std::string_view::npos)
            return XmlScan::Outside;
        } else if (!(token.attributeCount != 0
                         ? sink.number(token.text, chunk.numbers[token.firstAttribute])
                         : sink.characters(token.text))) {
          return XmlScan::Stopped;
        }
        break;
      case Token::Start:
        if ((depth == 0 && rootSeen) || depth == maxDepth || (token.declares && depth != 0))
          return XmlScan::Outside;
        atts.assign(chunk.attributes.begin() + token.firstAttribute,
                    chunk.attributes.begin() + token.firstAttribute + token.attributeCount);
        rootSeen = true;
        if (open.size() == depth)
          open.emplace_back();
        if (!token.matched)
          open[depth].assign(token.text);
        ++depth;
        if (!sink.startElement(token.text, atts))
          return XmlScan::Stopped;
        break;
      case Token::End:
        if (depth == 0 || (!token.matched && open[depth - 1] != token.text))
          return XmlScan::Outside;
        --depth;
        if (!sink.endElement(token.text))
          return XmlScan::Stopped;
        break;
      }
    }
    return XmlScan::Read;
  }
  bool complete() const { return rootSeen && depth == 0; }

private:
  XmlEventSink &sink;
  std::vector<std::string> open; // names of the open elements, the first depth of them
  std::size_t depth = 0;
  std::vector<XmlAttribute> atts; // reused
  bool rootSeen = false;
};

/// Chunk index covers the bytes from the first '<' at or after index * chunkBytes (0 for the
/// first chunk) to the first '<' at or after the next multiple: each chunk reads and finds
/// its own ends, so that no pass over the whole file comes first, and only the chunks in
/// flight are in memory.
class Chunking {
public:
  Chunking(const XmlSource &source, std::size_t chunkBytes)
      : source(source), size(source.size()), chunkBytes(std::max<std::size_t>(1, chunkBytes)) {}
  std::size_t count() const {
    return size == 0 ? 0 : static_cast<std::size_t>((size - 1) / chunkBytes + 1);
  }
  /// Reads chunk index into chunk.bytes; false when the source fails.
  bool read(std::size_t index, Chunk &chunk) const {
    const std::uint64_t first = std::uint64_t(index) * chunkBytes;
    const auto nominal =
        static_cast<std::size_t>(std::min<std::uint64_t>(chunkBytes, size - first));
    std::vector<char> &bytes = chunk.bytes;
    bytes.resize(nominal);
    if (!source.read(first, nominal, bytes.data()))
      return false;
    // Past the nominal end up to the next '<', a page at a time.
    std::size_t end = nominal;
    for (std::uint64_t at = first + nominal; at < size;) {
      const auto more = static_cast<std::size_t>(std::min<std::uint64_t>(4096, size - at));
      const std::size_t old = bytes.size();
      bytes.resize(old + more);
      if (!source.read(at, more, bytes.data() + old))
        return false;
      at += more;
      const void *next = std::memchr(bytes.data() + old, '<', more);
      if (next != nullptr) {
        end = static_cast<std::size_t>(static_cast<const char *>(next) - bytes.data());
        break;
      }
      end = bytes.size();
    }
    std::size_t begin = 0;
    if (index != 0) {
      const void *next = std::memchr(bytes.data(), '<', nominal);
      begin = next != nullptr
                  ? static_cast<std::size_t>(static_cast<const char *>(next) - bytes.data())
                  : end; // the chunk's first '<' is the next one's: it is empty
    }
    chunk.begin = begin;
    chunk.length = end - begin;
    chunk.end = first + end;
    return true;
  }
  std::uint64_t total() const { return size; }

private:
  const XmlSource &source;
  std::uint64_t size;
  std::size_t chunkBytes;
};

void tokenise(const Chunking &chunking, std::size_t index, Chunk &chunk,
              bool (*parseNumber)(std::string_view, double &)) {
  try {
    chunk.thrown = nullptr;
    chunk.inSubset = chunking.read(index, chunk);
    if (chunk.inSubset) {
      const char *begin = chunk.bytes.data() + chunk.begin;
      chunk.inSubset =
          ChunkTokeniser(begin, begin + chunk.length, chunk, parseNumber).run(index == 0);
    }
  } catch (...) {
    chunk.thrown = std::current_exception();
  }
}

} // namespace

XmlScan scanXml(const XmlSource &source, const XmlScanOptions &options, XmlEventSink &sink) {
  const Chunking chunking(source, options.chunkBytes);
  const std::size_t count = chunking.count();
  Replay replay(sink);
  const auto handOver = [&](Chunk &chunk) {
    if (chunk.thrown)
      std::rethrow_exception(chunk.thrown);
    if (!chunk.inSubset)
      return XmlScan::Outside;
    const XmlScan result = replay.chunk(chunk);
    if (result == XmlScan::Read && options.progress)
      options.progress(chunk.end, chunking.total());
    return result;
  };
  const auto finished = [&](XmlScan result) {
    if (result == XmlScan::Read && !replay.complete())
      return XmlScan::Outside;
    return result;
  };

  const auto serial = [&] {
    Chunk chunk;
    for (std::size_t i = 0; i < count; ++i) {
      tokenise(chunking, i, chunk, options.parseNumber);
      const XmlScan result = handOver(chunk);
      if (result != XmlScan::Read)
        return result;
    }
    return finished(XmlScan::Read);
  };
  const std::size_t workers = std::min<std::size_t>({options.threads, count, maxWorkers});
  if (workers <= 1)
    return serial();

  // Rounds on the process's pool: each tokenises the next workers chunks while one of its
  // tasks replays the previous round's in order. No task waits for another, so a pool that
  // cannot grow, or a scan from inside a task, still finishes; a ring of twice workers
  // chunks holds both rounds.
  const std::size_t ringSize = 2 * workers;
  std::vector<Chunk> ring(ringSize);
  XmlScan result = XmlScan::Read;
  for (std::size_t begin = 0;; begin += workers) {
    const std::size_t tokenised = begin < count ? std::min(workers, count - begin) : 0;
    const bool replays = begin != 0;
    onThreads(tokenised + (replays ? 1 : 0), [&](std::size_t task) {
      if (replays && task == 0) {
        for (std::size_t i = begin - workers; i < std::min(begin, count) && result == XmlScan::Read;
             ++i)
          result = handOver(ring[i % ringSize]);
        return;
      }
      const std::size_t index = begin + task - (replays ? 1 : 0);
      tokenise(chunking, index, ring[index % ringSize], options.parseNumber);
    });
    if (result != XmlScan::Read || tokenised == 0)
      break;
  }
  return finished(result);
}

} // namespace detail
} // namespace qrun
