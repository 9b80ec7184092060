// Input: files and standard input through zlib (and liblzma for xz), and telling a format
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
  gzFile file = nullptr;
  bool standardInput = false;
  std::uint64_t size = 0;
  std::string ahead;          // content taken by peek() and not yet read
  std::size_t aheadAt = 0;    // where the unread part of ahead begins
  bool readPastStart = false; // read() handed out content: the start is gone
  bool begun = false;         // the first bytes were looked at for xz's magic number
  std::string first;          // those bytes, when they are content
  std::size_t firstAt = 0;    // where the part of first not yet handed out begins
  bool xz = false;            // the bytes that zlib passes through are xz data
  lzma_stream lzma = LZMA_STREAM_INIT;
  std::vector<std::uint8_t> packed; // xz data read from the file, not yet decoded
  bool packedEnd = false;           // the file has no more
  bool xzEnd = false;               // the xz data came to its end
  ~State() {
    if (file != nullptr)
      gzclose(file);
    lzma_end(&lzma);
  }
  /// Up to size bytes of the content, decompressed: the count, 0 at the end, -1 with
  /// message set.
  int content(char *data, std::size_t size, std::string &message);

private:
  bool begin(std::string &message);
  int fromXz(char *data, std::size_t size, std::string &message);
};

namespace {

/// What peek() took from standard input, kept for the next open of "-": standard input
/// cannot be opened again from its start.
std::unique_ptr<Input::State> &parkedStandardInput() {
  static std::unique_ptr<Input::State> parked;
  return parked;
}

/// Where zlib is asked to read in one go: large enough that a plain file is read straight
/// into the caller's buffer.
constexpr unsigned zlibBuffer = 1u << 17;

/// gzread's count, or -1 with message set. gzread reports a gzip stream cut short as an
/// end (Z_BUF_ERROR, so that a file still being written can be read on): here it fails.
int readSome(gzFile file, char *data, std::size_t size, bool compressed, std::string &message) {
  const int got = gzread(file, data, static_cast<unsigned>(std::min<std::size_t>(size, INT_MAX)));
  if (got > 0)
    return got;
  int code = Z_OK;
  const char *text = gzerror(file, &code);
  if (got == 0 && code == Z_OK)
    return 0;
  message = compressed ? "cannot read the gzip data: " : "cannot read: ";
  if (code == Z_ERRNO)
    message += std::strerror(errno);
  else if (text == nullptr || *text == '\0')
    message += "unknown error";
  else // zlib puts the descriptor first ("<fd:4>: "), of no use to the reader of the message
    message += std::strncmp(text, "<fd:", 4) == 0 && std::strstr(text, ": ") != nullptr
                   ? std::strstr(text, ": ") + 2
                   : text;
  return -1;
}

/// The first count bytes (fewer at the end of the file), or -1 with message set.
int readFully(gzFile file, char *data, std::size_t count, std::string &message) {
  std::size_t got = 0;
  while (got < count) {
    const int more = readSome(file, data + got, count - got, false, message);
    if (more < 0)
      return -1;
    if (more == 0)
      break;
    got += static_cast<std::size_t>(more);
  }
  return static_cast<int>(got);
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

bool Input::State::begin(std::string &message) {
  begun = true;
  if (gzdirect(file) == 0)
    return true; // gzip
  static const char magic[] = {'\xFD', '7', 'z', 'X', 'Z', '\0'};
  char first[sizeof magic];
  const int got = readFully(file, first, sizeof first, message);
  if (got < 0)
    return false;
  if (got == static_cast<int>(sizeof magic) && std::memcmp(first, magic, sizeof magic) == 0) {
    xz = true;
    if (lzma_stream_decoder(&lzma, UINT64_MAX, LZMA_CONCATENATED) != LZMA_OK) {
      message = "cannot read the xz data: out of memory";
      return false;
    }
    packed.assign(first, first + got);
    lzma.next_in = packed.data();
    lzma.avail_in = packed.size();
  } else {
    this->first.assign(first, static_cast<std::size_t>(got)); // plain content
  }
  return true;
}

int Input::State::content(char *data, std::size_t size, std::string &message) {
  if (!begun && !begin(message))
    return -1;
  if (firstAt < first.size()) {
    // The rest of the buffer is filled too: a reader may look for its header in the first.
    const std::size_t count = std::min(size, first.size() - firstAt);
    std::memcpy(data, first.data() + firstAt, count);
    firstAt += count;
    const int more = count < size ? content(data + count, size - count, message) : 0;
    return more < 0 ? -1 : static_cast<int>(count) + more;
  }
  if (xz)
    return fromXz(data, size, message);
  return readSome(file, data, size, gzdirect(file) == 0, message);
}

int Input::State::fromXz(char *data, std::size_t size, std::string &message) {
  if (xzEnd)
    return 0;
  const std::size_t wanted = std::min<std::size_t>(size, INT_MAX);
  lzma.next_out = reinterpret_cast<std::uint8_t *>(data);
  lzma.avail_out = wanted;
  while (lzma.avail_out > 0) { // a full buffer, as zlib gives
    if (lzma.avail_in == 0 && !packedEnd) {
      packed.resize(zlibBuffer);
      const int got =
          readSome(file, reinterpret_cast<char *>(packed.data()), packed.size(), false, message);
      if (got < 0)
        return -1;
      packedEnd = got == 0;
      lzma.next_in = packed.data();
      lzma.avail_in = static_cast<std::size_t>(got);
    }
    const lzma_ret code = lzma_code(&lzma, packedEnd ? LZMA_FINISH : LZMA_RUN);
    if (code == LZMA_STREAM_END) {
      xzEnd = true;
      break;
    }
    if (code != LZMA_OK) {
      message = std::string("cannot read the xz data: ") + lzmaReason(code);
      return -1;
    }
  }
  return static_cast<int>(wanted - lzma.avail_out);
}

std::string inputName(const std::string &path) {
  return path == "-" ? "standard input" : path;
}

Input::Input() = default;

Input::~Input() {
  if (state != nullptr && state->standardInput && !state->readPastStart)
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
  struct stat info;
  if (fstat(fd, &info) == 0) {
    if (S_ISDIR(info.st_mode)) {
      close(fd);
      error.message = "cannot read: is a directory";
      return false;
    }
    if (S_ISREG(info.st_mode))
      state->size = static_cast<std::uint64_t>(info.st_size);
  }
  state->file = gzdopen(fd, "rb");
  if (state->file == nullptr) {
    close(fd);
    error.message = "cannot read: out of memory";
    return false;
  }
  gzbuffer(state->file, zlibBuffer);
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
  const int got = s.content(data, size, error.message);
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
    const int got = s.content(s.ahead.data() + before, count - before, error.message);
    s.ahead.resize(before + static_cast<std::size_t>(std::max(got, 0)));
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
  const auto offset = gzoffset(state->file);
  return offset > 0 ? static_cast<std::uint64_t>(offset) : 0;
}

bool Input::compressed() const {
  return state->xz || gzdirect(state->file) == 0;
}

// --- Telling the format ------------------------------------------------------------------

namespace {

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
/// instructions, a DOCTYPE with its internal subset) and returns the root element's name
/// without its prefix; empty if there is none in text.
std::string_view xmlRoot(std::string_view text, std::size_t at) {
  while (at < text.size()) {
    skipSpace(text, at);
    if (startsWith(text, at, "<?")) {
      at = text.find("?>", at);
      at = at == std::string_view::npos ? text.size() : at + 2;
    } else if (startsWith(text, at, "<!--")) {
      at = text.find("-->", at);
      at = at == std::string_view::npos ? text.size() : at + 3;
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
      ++at;
    } else if (startsWith(text, at, "<")) {
      std::size_t end = ++at;
      while (end < text.size() && !isSpace(text[end]) && text[end] != '>' && text[end] != '/')
        ++end;
      std::string_view name = text.substr(at, end - at);
      const std::size_t colon = name.find(':');
      return colon == std::string_view::npos ? name : name.substr(colon + 1);
    } else {
      break;
    }
  }
  return {};
}

/// GML: `graph [`, after top-level keys whose values are numbers or strings.
bool looksLikeGml(std::string_view text, std::size_t at) {
  for (int keys = 0; keys < 64; ++keys) {
    for (;;) {
      skipSpace(text, at);
      if (at < text.size() && text[at] == '#') {
        at = text.find('\n', at);
        if (at == std::string_view::npos)
          return false;
      } else {
        break;
      }
    }
    const std::string_view key = word(text, at);
    if (key.empty() || at >= text.size() || !isSpace(text[at]))
      return false;
    skipSpace(text, at);
    if (at >= text.size())
      return false;
    if (text[at] == '[')
      return key == "graph";
    if (text[at] == '"') {
      at = text.find('"', at + 1);
      if (at == std::string_view::npos)
        return false;
      ++at;
    } else if (text[at] == '-' || text[at] == '+' || text[at] == '.' ||
               (text[at] >= '0' && text[at] <= '9')) {
      while (at < text.size() && !isSpace(text[at]))
        ++at;
    } else {
      return false;
    }
  }
  return false;
}

/// DOT: `[strict] digraph [NAME] {` or `[strict] graph [NAME] {`, after comments.
bool looksLikeDot(std::string_view text, std::size_t at) {
  for (;;) {
    skipSpace(text, at);
    if (startsWith(text, at, "//") || startsWith(text, at, "#")) {
      at = text.find('\n', at);
      if (at == std::string_view::npos)
        return false;
    } else if (startsWith(text, at, "/*")) {
      at = text.find("*/", at + 2);
      if (at == std::string_view::npos)
        return false;
      at += 2;
    } else {
      break;
    }
  }
  std::string_view keyword = word(text, at);
  if (equalNoCase(keyword, "strict")) {
    skipSpace(text, at);
    keyword = word(text, at);
  }
  if (!equalNoCase(keyword, "digraph") && !equalNoCase(keyword, "graph"))
    return false;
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
  return at < text.size() && text[at] == '{';
}

} // namespace

std::string sniffFormat(std::string_view head) {
  std::size_t at = startsWith(head, 0, "\xEF\xBB\xBF") ? 3 : 0;
  skipSpace(head, at);
  if (startsWith(head, at, "<")) {
    const std::string_view root = xmlRoot(head, at);
    if (root == "graphml" || root == "gexf")
      return std::string(root);
  }
  if (looksLikeGml(head, at))
    return "gml";
  if (looksLikeDot(head, at))
    return "dot";
  return "csv";
}

bool sniffFormat(const std::string &path, std::string &format, ReadError &error) {
  Input input;
  if (!input.open(path, error))
    return false;
  // Enough for a long XML prolog or a GML file's leading keys.
  const std::string_view head = input.peek(1 << 16, error);
  if (!error.message.empty())
    return false;
  format = sniffFormat(head);
  return true;
}

} // namespace qrun
