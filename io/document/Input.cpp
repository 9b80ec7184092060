// Input: files and standard input, decompressed by zlib or liblzma, and telling a format
// from the first bytes.
#include "Input.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <lzma.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace qrun {

struct Input::State {
  enum class Packing { Unknown, Plain, Gzip, Xz };

  int fd = -1;
  bool standardInput = false;
  std::uint64_t size = 0;
  std::string ahead;          // content taken by peek() and not yet read
  std::size_t aheadAt = 0;    // where the unread part of ahead begins
  bool readPastStart = false; // read() handed out content: the start is gone
  bool failed = false;        // reading failed: nothing to keep for the next reader
  Packing packing = Packing::Unknown;
  std::vector<std::uint8_t> packed; // bytes read from the file: [next, next + avail) unused
  const std::uint8_t *next = nullptr;
  std::size_t avail = 0;
  std::uint64_t taken = 0; // bytes read from the file
  bool fileEnd = false;    // the file has no more
  bool memberEnd = false;  // a gzip member or an xz stream came to its end
  bool contentEnd = false; // nothing follows the last member or stream
  z_stream zlib{};
  bool zlibOpen = false;
  lzma_stream lzma = LZMA_STREAM_INIT;

  ~State() {
    if (fd >= 0)
      close(fd);
    if (zlibOpen)
      inflateEnd(&zlib);
    lzma_end(&lzma);
  }
  /// Up to size bytes of the content, decompressed: the count (size unless the content
  /// ends first), 0 at the end, -1 with message set.
  long content(char *data, std::size_t size, std::string &message);
  /// Tells the packing from the first bytes.
  bool begin(std::string &message);

private:
  bool fill(std::size_t wanted, std::string &message);
  const char *name() const { return packing == Packing::Gzip ? "gzip" : "xz"; }
  bool afterMember(std::string &message);
  bool startMember(std::string &message);
  long decode(char *data, std::size_t size, std::string &message);
  long plain(char *data, std::size_t size, std::string &message);
};

namespace {

/// What peek() took from standard input, kept for the next open of "-": standard input
/// cannot be opened again from its start.
std::unique_ptr<Input::State> &parkedStandardInput() {
  static std::unique_ptr<Input::State> parked;
  return parked;
}

/// How much compressed data is read in one go.
constexpr std::size_t packedBuffer = std::size_t(1) << 17;

const std::uint8_t gzipMagic[] = {0x1f, 0x8b};
const std::uint8_t xzMagic[] = {0xfd, '7', 'z', 'X', 'Z', 0};

/// read() without EINTR: the count, 0 at the end, -1 with errno set.
ssize_t readFd(int fd, void *data, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(fd, data, std::min<std::size_t>(size, SSIZE_MAX));
    if (got >= 0 || errno != EINTR)
      return got;
  }
}

const char *lzmaReason(lzma_ret code) {
  switch (code) {
  case LZMA_BUF_ERROR:
    return "unexpected end of file";
  case LZMA_MEM_ERROR:
  case LZMA_MEMLIMIT_ERROR:
    return "out of memory";
  case LZMA_FORMAT_ERROR:
    return "not xz data";
  case LZMA_OPTIONS_ERROR:
    return "compressed with options this build does not read";
  default:
    return "corrupt data";
  }
}

} // namespace

/// Reads until at least wanted bytes are unused or the file ends.
bool Input::State::fill(std::size_t wanted, std::string &message) {
  while (avail < wanted && !fileEnd) {
    const std::size_t offset = static_cast<std::size_t>(next - packed.data());
    if (packed.size() < std::max(wanted, packedBuffer))
      packed.resize(std::max(wanted, packedBuffer));
    if (offset > 0 && avail > 0)
      std::memmove(packed.data(), packed.data() + offset, avail);
    next = packed.data();
    const ssize_t got = readFd(fd, packed.data() + avail, packed.size() - avail);
    if (got < 0) {
      message = std::string(packing == Packing::Gzip || packing == Packing::Xz
                                ? std::string("cannot read the ") + name() + " data: "
                                : "cannot read: ") +
                std::strerror(errno);
      return false;
    }
    fileEnd = got == 0;
    avail += static_cast<std::size_t>(got);
    taken += static_cast<std::uint64_t>(got);
  }
  return true;
}

bool Input::State::begin(std::string &message) {
  if (!fill(sizeof xzMagic, message))
    return false;
  if (avail >= sizeof gzipMagic && std::memcmp(next, gzipMagic, sizeof gzipMagic) == 0)
    packing = Packing::Gzip;
  else if (avail >= sizeof xzMagic && std::memcmp(next, xzMagic, sizeof xzMagic) == 0)
    packing = Packing::Xz;
  else
    packing = Packing::Plain;
  return packing == Packing::Plain || startMember(message);
}

bool Input::State::startMember(std::string &message) {
  memberEnd = false;
  bool ok;
  if (packing == Packing::Gzip) {
    // 16 + 15: a gzip header and trailer around deflate data with a window of 2^15.
    ok = zlibOpen ? inflateReset(&zlib) == Z_OK : inflateInit2(&zlib, 16 + MAX_WBITS) == Z_OK;
    zlibOpen = zlibOpen || ok;
  } else {
    ok = lzma_stream_decoder(&lzma, UINT64_MAX, 0) == LZMA_OK;
  }
  if (!ok)
    message = std::string("cannot read the ") + name() + " data: out of memory";
  return ok;
}

/// After a member (gzip) or stream (xz): another one, the end, or trailing garbage, which
/// is an error, as gzip -t and xz -t say, since what it holds would be lost without a word.
/// Zero bytes at the end are padding: gzip ignores any number of them, xz a multiple of
/// four (also between streams).
bool Input::State::afterMember(std::string &message) {
  const std::uint8_t *magic = packing == Packing::Gzip ? gzipMagic : xzMagic;
  const std::size_t magicSize = packing == Packing::Gzip ? sizeof gzipMagic : sizeof xzMagic;
  if (!fill(magicSize, message))
    return false;
  if (avail == 0) {
    contentEnd = true;
    return true;
  }
  if (avail >= magicSize && std::memcmp(next, magic, magicSize) == 0)
    return startMember(message);
  const std::uint64_t garbage = taken - avail;
  std::uint64_t zeros = 0;
  for (;;) {
    const std::uint8_t *stop =
        std::find_if(next, next + avail, [](std::uint8_t byte) { return byte != 0; });
    zeros += static_cast<std::uint64_t>(stop - next);
    avail -= static_cast<std::size_t>(stop - next);
    next = stop;
    if (avail > 0)
      break;
    if (fileEnd || !fill(1, message)) {
      if (!fileEnd)
        return false;
      break;
    }
  }
  const bool padding = packing == Packing::Gzip || zeros % 4 == 0;
  if (avail == 0 && padding) {
    contentEnd = true;
    return true;
  }
  if (packing == Packing::Xz && padding) { // xz allows padding between streams too
    if (!fill(magicSize, message))
      return false;
    if (avail >= magicSize && std::memcmp(next, magic, magicSize) == 0)
      return startMember(message);
  }
  message = std::string("cannot read the ") + name() + " data: trailing garbage at byte " +
            std::to_string(garbage) + ", after the end of the compressed data";
  return false;
}

long Input::State::decode(char *data, std::size_t size, std::string &message) {
  std::size_t done = 0;
  while (done < size && !contentEnd) {
    if (memberEnd) {
      if (!afterMember(message))
        return -1;
      continue;
    }
    if (avail == 0 && !fill(1, message))
      return -1;
    const std::size_t room = std::min<std::size_t>(size - done, UINT_MAX);
    const std::size_t in = std::min<std::size_t>(avail, UINT_MAX);
    std::size_t used, made;
    if (packing == Packing::Gzip) {
      zlib.next_in = const_cast<Bytef *>(next);
      zlib.avail_in = static_cast<uInt>(in);
      zlib.next_out = reinterpret_cast<Bytef *>(data + done);
      zlib.avail_out = static_cast<uInt>(room);
      const int code = inflate(&zlib, Z_NO_FLUSH);
      used = in - zlib.avail_in;
      made = room - zlib.avail_out;
      if (code == Z_STREAM_END) {
        memberEnd = true;
      } else if (code == Z_MEM_ERROR) {
        message = "cannot read the gzip data: out of memory";
        return -1;
      } else if (code != Z_OK && !(code == Z_BUF_ERROR && !fileEnd)) {
        message = std::string("cannot read the gzip data: ") +
                  (code == Z_BUF_ERROR   ? "unexpected end of file"
                   : zlib.msg != nullptr ? zlib.msg
                                         : "corrupt data");
        return -1;
      }
    } else {
      lzma.next_in = next;
      lzma.avail_in = in;
      lzma.next_out = reinterpret_cast<std::uint8_t *>(data + done);
      lzma.avail_out = room;
      const lzma_ret code = lzma_code(&lzma, fileEnd ? LZMA_FINISH : LZMA_RUN);
      used = in - lzma.avail_in;
      made = room - lzma.avail_out;
      if (code == LZMA_STREAM_END) {
        memberEnd = true;
      } else if (code != LZMA_OK) {
        message = std::string("cannot read the xz data: ") + lzmaReason(code);
        return -1;
      }
    }
    next += used;
    avail -= used;
    done += made;
    if (!memberEnd && used == 0 && made == 0 && fileEnd) {
      message = std::string("cannot read the ") + name() + " data: unexpected end of file";
      return -1;
    }
  }
  return static_cast<long>(done);
}

long Input::State::plain(char *data, std::size_t size, std::string &message) {
  // A full buffer: a reader may look for its header in the first.
  std::size_t done = std::min(size, avail);
  std::memcpy(data, next, done);
  next += done;
  avail -= done;
  while (done < size && !fileEnd) {
    const ssize_t got = readFd(fd, data + done, size - done);
    if (got < 0) {
      message = std::string("cannot read: ") + std::strerror(errno);
      return -1;
    }
    fileEnd = got == 0;
    done += static_cast<std::size_t>(got);
    taken += static_cast<std::uint64_t>(got);
  }
  return static_cast<long>(done);
}

long Input::State::content(char *data, std::size_t size, std::string &message) {
  if (packing == Packing::Unknown && !begin(message)) {
    failed = true;
    return -1;
  }
  size = std::min<std::size_t>(size, LONG_MAX);
  const long got =
      packing == Packing::Plain ? plain(data, size, message) : decode(data, size, message);
  failed = got < 0;
  return got;
}

std::string inputName(const std::string &path) {
  return path == "-" ? "standard input" : path;
}

void holdStandardStreams() {
  // A descriptor opened the other way round fails every read (or write) with EBADF, as the
  // closed one would have.
  const int flags[] = {O_WRONLY, O_RDONLY, O_RDONLY};
  for (int fd = 0; fd < 3; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
      continue;
    const int held = ::open("/dev/null", flags[fd]);
    if (held >= 0 && held != fd) {
      dup2(held, fd);
      close(held);
    }
  }
}

Input::Input() = default;

Input::~Input() {
  if (state != nullptr && state->standardInput && !state->readPastStart && !state->failed)
    parkedStandardInput() = std::move(state);
}

bool Input::open(const std::string &path, ReadError &error) {
  error.file = inputName(path);
  if (path == "-" && parkedStandardInput() != nullptr) {
    state = std::move(parkedStandardInput());
    return true;
  }
  state = std::make_unique<State>();
  int fd;
  if (path == "-") {
    state->standardInput = true;
    fd = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0); // closing the copy keeps descriptor 0
  } else {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  }
  if (fd < 0) {
    error.message = std::string("cannot open: ") + std::strerror(errno);
    return false;
  }
  state->fd = fd;
  struct stat info;
  if (fstat(fd, &info) == 0) {
    if (S_ISDIR(info.st_mode)) {
      error.message = "cannot read: is a directory";
      return false;
    }
    if (S_ISREG(info.st_mode))
      state->size = static_cast<std::uint64_t>(info.st_size);
  }
  return true;
}

long Input::read(char *data, std::size_t size, ReadError &error) {
  State &s = *state;
  if (s.aheadAt < s.ahead.size()) {
    const std::size_t count = std::min(size, s.ahead.size() - s.aheadAt);
    // NOLINTNEXTLINE(bugprone-not-null-terminated-result): bytes of the input, not a C string
    std::memcpy(data, s.ahead.data() + s.aheadAt, count);
    s.aheadAt += count;
    s.readPastStart = true;
    return static_cast<long>(count);
  }
  const long got = s.content(data, size, error.message);
  if (got > 0)
    s.readPastStart = true;
  return got;
}

std::string_view Input::peek(std::size_t count, ReadError &error) {
  State &s = *state;
  s.ahead.erase(0, s.aheadAt);
  s.aheadAt = 0;
  while (s.ahead.size() < count) {
    const std::size_t before = s.ahead.size();
    s.ahead.resize(count);
    const long got = s.content(s.ahead.data() + before, count - before, error.message);
    s.ahead.resize(before + static_cast<std::size_t>(std::max(got, 0L)));
    if (got < 0)
      return {};
    if (got == 0)
      break;
  }
  return s.ahead;
}

std::uint64_t Input::size() const {
  return state->size;
}

std::uint64_t Input::consumed() const {
  return state->taken - state->avail;
}

bool Input::compressed() const {
  std::string ignored; // a failure to read shows on the next read
  if (state->packing == State::Packing::Unknown)
    state->begin(ignored);
  return state->packing == State::Packing::Gzip || state->packing == State::Packing::Xz;
}

// --- Telling the format ------------------------------------------------------------------

namespace {

/// What a look at the first bytes says of one format.
enum class Looks { No, Yes, More }; // More: the bytes end before it can tell

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

bool isWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

void skipSpace(std::string_view text, std::size_t &at) {
  while (at < text.size() && isSpace(text[at]))
    ++at;
}

bool startsWith(std::string_view text, std::size_t at, std::string_view prefix) {
  return text.substr(at, prefix.size()) == prefix;
}

/// The word at at (letters, digits, '_'), moving past it.
std::string_view word(std::string_view text, std::size_t &at) {
  const std::size_t begin = at;
  while (at < text.size() && isWordChar(text[at]))
    ++at;
  return text.substr(begin, at - begin);
}

bool equalNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return (x | 0x20) == (y | 0x20);
         });
}

/// Moves past the prolog of an XML document (declaration, comments, processing
/// instructions, a DOCTYPE with its internal subset) to the root element: Yes with its name
/// without its prefix in root and whether its start tag declares a namespace, More when
/// text ends first.
Looks xmlRoot(std::string_view text, std::size_t at, std::string_view &root, bool &xmlns) {
  while (at < text.size()) {
    skipSpace(text, at);
    if (startsWith(text, at, "<?")) {
      at = text.find("?>", at);
      if (at == std::string_view::npos)
        return Looks::More;
      at += 2;
    } else if (startsWith(text, at, "<!--")) {
      at = text.find("-->", at);
      if (at == std::string_view::npos)
        return Looks::More;
      at += 3;
    } else if (startsWith(text, at, "<!")) {
      int depth = 0;
      for (; at < text.size(); ++at) {
        if (text[at] == '[')
          ++depth;
        else if (text[at] == ']')
          --depth;
        else if (text[at] == '>' && depth <= 0)
          break;
      }
      if (at == text.size())
        return Looks::More;
      ++at;
    } else if (startsWith(text, at, "<")) {
      std::size_t end = ++at;
      while (end < text.size() && !isSpace(text[end]) && text[end] != '>' && text[end] != '/')
        ++end;
      if (end == text.size())
        return Looks::More;
      const std::string_view name = text.substr(at, end - at);
      const std::size_t colon = name.find(':');
      root = colon == std::string_view::npos ? name : name.substr(colon + 1);
      const std::size_t close = text.find('>', end);
      xmlns =
          text.substr(end, close == std::string_view::npos ? close : close - end).find("xmlns") !=
          std::string_view::npos;
      return Looks::Yes;
    } else {
      break;
    }
  }
  return at < text.size() ? Looks::No : Looks::More;
}

/// Moves past the comments in `# ...` lines (GML) or also `//` lines and `/* */` (DOT);
/// false when text ends in one.
bool skipComments(std::string_view text, std::size_t &at, bool dot) {
  for (;;) {
    skipSpace(text, at);
    if (startsWith(text, at, "#") || (dot && startsWith(text, at, "//"))) {
      at = text.find('\n', at);
    } else if (dot && startsWith(text, at, "/*")) {
      at = text.find("*/", at + 2);
      if (at != std::string_view::npos)
        at += 2;
    } else {
      return true;
    }
    if (at == std::string_view::npos)
      return false;
  }
}

/// GML: `graph [`, after top-level keys whose values are numbers or strings.
Looks looksLikeGml(std::string_view text, std::size_t at) {
  for (int keys = 0; keys < 64; ++keys) {
    if (!skipComments(text, at, false))
      return Looks::More;
    const std::string_view key = word(text, at);
    if (at >= text.size())
      return Looks::More;
    if (key.empty() || !isSpace(text[at]))
      return Looks::No;
    skipSpace(text, at);
    if (at >= text.size())
      return Looks::More;
    if (text[at] == '[')
      return key == "graph" ? Looks::Yes : Looks::No;
    if (text[at] == '"') {
      at = text.find('"', at + 1);
      if (at == std::string_view::npos)
        return Looks::More;
      ++at;
    } else if (text[at] == '-' || text[at] == '+' || text[at] == '.' ||
               (text[at] >= '0' && text[at] <= '9')) {
      while (at < text.size() && !isSpace(text[at]))
        ++at;
    } else {
      return Looks::No;
    }
  }
  return Looks::No;
}

/// DOT: `[strict] digraph [NAME] {` or `[strict] graph [NAME] {`, after comments.
Looks looksLikeDot(std::string_view text, std::size_t at) {
  if (!skipComments(text, at, true))
    return Looks::More;
  std::string_view keyword = word(text, at);
  if (equalNoCase(keyword, "strict")) {
    skipSpace(text, at);
    keyword = word(text, at);
  }
  if (at >= text.size())
    return Looks::More;
  if (!equalNoCase(keyword, "digraph") && !equalNoCase(keyword, "graph"))
    return Looks::No;
  // Then the graph's name, if any, and its body.
  skipSpace(text, at);
  if (at < text.size() && text[at] == '"') {
    for (++at; at < text.size() && text[at] != '"'; ++at)
      if (text[at] == '\\')
        ++at;
    ++at;
  } else {
    while (at < text.size() && (isWordChar(text[at]) || text[at] == '.' || text[at] == '-' ||
                                static_cast<unsigned char>(text[at]) >= 0x80))
      ++at;
  }
  skipSpace(text, at);
  if (at >= text.size())
    return Looks::More;
  return text[at] == '{' ? Looks::Yes : Looks::No;
}

/// An edge list without a header: its first line is a '#' or '%' comment (SNAP, KONECT),
/// or fields separated by spaces without a CSV separator or a tab (which a CSV header
/// would be, and is read as) before networkx's data dict, if any.
bool looksLikeEdgeList(std::string_view text, std::size_t at, bool preferEdgeList) {
  const std::size_t stop = text.find_first_of("\r\n", at);
  std::string_view line = text.substr(at, stop == std::string_view::npos ? stop : stop - at);
  if (!line.empty() && (line[0] == '#' || line[0] == '%'))
    return true;
  const std::size_t data = line.find(" {"); // networkx's data, which has commas of its own
  if (data != std::string_view::npos)
    line = line.substr(0, data + 1);
  if (preferEdgeList)
    return line.find_first_of(",;|") == std::string_view::npos;
  while (!line.empty() && line.back() == ' ')
    line.remove_suffix(1);
  return line.find(' ') != std::string_view::npos &&
         line.find_first_of(",;|\t\"") == std::string_view::npos;
}

/// Node-link JSON: an object with a "nodes" key (networkx writes it after "directed",
/// "multigraph" and "graph", D3 first).
Looks looksLikeJson(std::string_view text, std::size_t at) {
  if (!startsWith(text, at, "{"))
    return Looks::No;
  for (std::size_t found = text.find("\"nodes\"", at); found != std::string_view::npos;
       found = text.find("\"nodes\"", found + 1)) {
    std::size_t after = found + 7;
    skipSpace(text, after);
    if (after >= text.size())
      return Looks::More;
    if (text[after] == ':')
      return Looks::Yes;
  }
  return Looks::More;
}

/// The format, or "" with why in problem.
std::string sniff(std::string_view head, bool whole, std::string &problem, bool preferEdgeList) {
  std::size_t at = startsWith(head, 0, "\xEF\xBB\xBF") ? 3 : 0;
  skipSpace(head, at);
  Looks xml = Looks::No, gml = Looks::No, dot = Looks::No;
  const Looks json = looksLikeJson(head, at);
  if (json == Looks::Yes)
    return "json";
  if (startsWith(head, at, "<")) {
    std::string_view root;
    bool xmlns = false;
    xml = xmlRoot(head, at, root, xmlns);
    if (xml == Looks::Yes) {
      if (root == "graphml" || root == "gexf")
        return std::string(root);
      // A document of another kind (an SVG drawing, say), unless it may be a CSV header
      // that starts with <.
      const std::string_view line = head.substr(at, head.find('\n', at) - at);
      if (startsWith(head, at, "<?xml") || xmlns ||
          line.find_first_of(",;\t|") == std::string_view::npos) {
        problem =
            "an XML document whose root is <" + std::string(root) + ">, neither graphml nor gexf";
        return "";
      }
    }
  }
  gml = looksLikeGml(head, at);
  if (gml == Looks::Yes)
    return "gml";
  dot = looksLikeDot(head, at);
  if (dot == Looks::Yes)
    return "dot";
  if (!whole &&
      (xml == Looks::More || gml == Looks::More || dot == Looks::More || json == Looks::More))
    return ""; // more is needed
  return looksLikeEdgeList(head, at, preferEdgeList) ? "edgelist" : "csv";
}

std::string cannotTell(std::size_t bytes) {
  return "cannot tell the format from the first " +
         (bytes >= (1u << 20) ? std::to_string(bytes >> 20) + " MB"
                              : std::to_string(bytes) + " bytes") +
         " (--input-format names it)";
}

} // namespace

std::string sniffFormat(std::string_view head, std::string &problem, bool whole,
                        bool preferEdgeList) {
  std::string format = sniff(head, whole, problem, preferEdgeList);
  if (format.empty() && problem.empty())
    problem = cannotTell(head.size());
  return format;
}

bool sniffFormat(const std::string &path, std::string &format, ReadError &error,
                 bool preferEdgeList) {
  Input input;
  if (!input.open(path, error))
    return false;
  // 64 KB is enough for a long XML prolog or a GML file's leading keys; longer comments or
  // keys are looked through up to the bound, kept in memory for standard input's reader.
  constexpr std::size_t firstLook = std::size_t(1) << 16, lastLook = std::size_t(16) << 20;
  for (std::size_t count = firstLook;; count *= 4) {
    const std::string_view head = input.peek(count, error);
    if (!error.message.empty())
      return false;
    format = sniff(head, head.size() < count, error.message, preferEdgeList);
    if (!error.message.empty())
      return false;
    if (!format.empty())
      return true;
    if (count >= lastLook) {
      error.message = cannotTell(head.size());
      return false;
    }
  }
}

} // namespace qrun
