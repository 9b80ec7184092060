// CsvReader: edge lists in CSV or TSV with a header row, RFC 4180 quoting.
#include "Readers.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <exception>
#include <memory>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <vector>

#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Formats.h"
#include "Input.h"
#include "MappedFile.h"
#include "ReaderSupport.h"
#include "Threads.h"

namespace qrun {

namespace {

/// The longest row read, in bytes: a longer one (an endless line from /dev/zero, say) is an
/// error rather than all of memory. Fields, and so node ids, are bounded with it.
constexpr std::uint64_t maxRowBytes = std::uint64_t(64) << 20;
constexpr const char *maxRowText = "64 MB";
/// The most columns a header may have; each costs a field slot while the header is read.
constexpr std::size_t maxColumns = std::size_t(1) << 20;

/// The separator of a CSV file, told from its header row: a tab if the header holds one (a
/// spreadsheet's tab-separated export), else whichever of ',' ';' '|' it holds most often
/// outside quotes (a spreadsheet in a locale with a decimal comma writes ';'), ',' on a tie
/// or when it holds none.
char sniffSeparator(std::string_view head) {
  std::size_t counts[3] = {0, 0, 0};
  const char candidates[3] = {',', ';', '|'};
  bool quoted = false;
  for (const char c : head) {
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted) {
      if (c == '\n' || c == '\r')
        break;
      if (c == '\t')
        return '\t';
      for (int i = 0; i < 3; ++i)
        counts[i] += c == candidates[i];
    }
  }
  int best = 0;
  for (int i = 1; i < 3; ++i)
    if (counts[i] > counts[best])
      best = i;
  return candidates[best];
}

/// How messages name a separator: 'x', or tab.
std::string separatorName(char c) {
  return c == '\t' ? std::string("tab") : "'" + std::string(1, c) + "'";
}

/// The index of the column called name, or columns' size.
std::size_t columnNamed(const std::vector<std::string> &columns, const std::string &name) {
  return static_cast<std::size_t>(std::find(columns.begin(), columns.end(), name) -
                                  columns.begin());
}

/// One field of the record being read, and the line it started on.
struct Field {
  std::string text;
  unsigned long line = 0;
  bool quoted = false;
};

class CsvParser {
public:
  CsvParser(InputFormat format, const std::string &path, const ReadOptions &options,
            GraphDocument &doc, ReadError &error)
      : format(format), path(path), options(options), doc(doc), error(error) {}

  bool read();
  /// A regular, uncompressed file: mapped, split at line ends and parsed in parallel. Gives
  /// Fallback for anything else and for any file that is not read as it stands (an error,
  /// a limit, a quoted line end at a split): the serial reader then reads it afresh, and
  /// says what is wrong exactly as it always does.
  enum class Mapped { Done, Fallback };
  Mapped readMapped();

private:
  enum class State { FieldStart, Unquoted, Quoted, QuoteInQuoted };

  bool parse(const char *data, std::size_t size);
  void beginField();
  bool endField();
  bool endRecord();
  /// Ends the row at the line end c, which is at p in the chunk that starts at data; false
  /// when the row is refused (error set). Sets headerEnd once the header is read when only
  /// the header is wanted.
  bool endLine(char c, const char *p, const char *data) {
    afterCarriageReturn = c == '\r';
    endField();
    if (!endRecord())
      return false;
    rowStart = consumed + static_cast<std::uint64_t>(p - data) + 1;
    ++line;
    if (stopAfterHeader && haveHeader)
      headerEnd = p + 1;
    return true;
  }
  bool header();
  bool endColumns();
  bool record();
  bool recordNow();
  bool batchRow();
  void resolvePending();
  struct Chunk;
  void parseChunk(Chunk &chunk, bool integers) const;
  bool integerSlots(std::vector<Chunk> &chunks, std::size_t &nodes);
  bool nameSlots(std::vector<Chunk> &chunks, std::size_t &nodes);
  void build(std::vector<Chunk> &chunks, std::size_t nodes);
  bool fail(unsigned long atLine, std::string message) {
    error.line = atLine;
    error.message = std::move(message);
    return false;
  }
  qrn::node nodeOf(const std::string &name, unsigned long atLine, bool &ok);

  const InputFormat format; // Csv or Tsv
  const std::string &path;
  const ReadOptions &options;
  GraphDocument &doc;
  ReadError &error;

  const char *progressChunk = nullptr; // the first chunk, which tells the progress
  std::size_t chunkCount = 0;
  std::uint64_t fileSize = 0;
  std::size_t shardCount = 1;      // tables the names are spread over, one per thread
  bool stopAfterHeader = false;    // parse() returns once the header is read
  const char *headerEnd = nullptr; // where it stopped then
  char separator = ',';
  bool separatorSniffed = false; // not given: told from the header
  State state = State::FieldStart;
  bool afterCarriageReturn = false; // the last character ended a line with CR
  unsigned long line = 1;
  std::vector<Field> fields; // reused from record to record: no allocation per cell
  std::size_t fieldCount = 0;
  // Fields of a row past the header's columns, only counted: they all use one more slot of
  // fields, so that a row of commas does not grow it.
  std::size_t extraFields = 0;
  std::uint64_t consumed = 0; // bytes parsed before the current chunk
  std::uint64_t rowStart = 0; // offset of the first byte of the current row
  bool haveHeader = false;
  std::vector<std::string> columns;
  std::size_t sourceColumn = 0, targetColumn = 1;
  std::vector<std::size_t> valueColumns; // the other columns, in the file's order
  std::vector<int> columnAttribute;      // attribute index of each value column
  detail::NameTable names;
  // Rows whose ends are looked up together (NameBatch), and their values.
  detail::NameBatch pendingNames;
  std::size_t pendingRows = 0;
  std::vector<double> pendingValues; // value column i of pending row r at r * columns + i
  std::vector<char> pendingHas;      // whether that cell had a value
};

bool CsvParser::read() {
  Input input;
  if (!input.open(path, error))
    return false;
  doc.graph.reset(qrn::newGraph());
  doc.path = path;
  doc.format = formatName(format);

  std::vector<char> buffer(1 << 20);
  bool first = true;
  for (;;) {
    const long got = input.read(buffer.data(), buffer.size(), error);
    if (got <= 0) {
      if (got < 0)
        return false;
      break;
    }
    const char *data = buffer.data();
    std::size_t size = static_cast<std::size_t>(got);
    if (first) {
      first = false;
      if (size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0) {
        data += 3; // the byte order mark some spreadsheets write
        size -= 3;
      }
      if (options.delimiter != 0) {
        separator = options.delimiter;
      } else if (format == InputFormat::Tsv) {
        separator = '\t';
      } else {
        separator = sniffSeparator(std::string_view(data, size));
        separatorSniffed = true;
      }
    }
    if (!parse(data, size))
      return false;
    consumed += size;
    if (!haveHeader && fieldCount > maxColumns)
      return fail(1, "more than " + std::to_string(maxColumns) + " columns in the header");
    if (consumed - rowStart > maxRowBytes)
      return fail(fieldCount > 0 || state != State::FieldStart ? fields[0].line : line,
                  std::string("a row longer than ") + maxRowText +
                      " (the limit of a row, a field or a node id)");
    if (options.progress)
      options.progress(input.consumed(), input.size());
  }
  if (state == State::Quoted)
    return fail(fields[fieldCount].line, "quoted field not closed at the end of the file");
  if (state != State::FieldStart || fieldCount != 0) {
    if (!endField() || !endRecord())
      return false;
  }
  if (!haveHeader)
    return fail(0, "no header row (expected source,target[,value columns])");
  resolvePending();
  doc.nodeNames = names.release();
  const unsigned int edges = doc.graph->numberOfEdges();
  for (auto &attribute : doc.attributes)
    attribute.present.resize(edges);
  detail::attachDefaultWeight(doc, options);
  return true;
}

void CsvParser::beginField() {
  if (fieldCount == fields.size())
    fields.emplace_back();
  Field &field = fields[fieldCount];
  field.text.clear();
  field.line = line;
  field.quoted = false;
}

bool CsvParser::endField() {
  if (state == State::FieldStart)
    beginField(); // an empty field
  if (haveHeader && fieldCount == columns.size())
    ++extraFields;
  else
    ++fieldCount;
  state = State::FieldStart;
  return true;
}

bool CsvParser::parse(const char *data, std::size_t size) {
  const char *const end = data + size;
  for (const char *p = data; p != end; ++p) {
    const char c = *p;
    if (afterCarriageReturn) {
      afterCarriageReturn = false;
      if (c == '\n')
        continue; // CR LF: one line end
    }
    switch (state) {
    case State::FieldStart:
      beginField();
      if (c == '"') {
        fields[fieldCount].quoted = true;
        state = State::Quoted;
        break;
      }
      state = State::Unquoted;
      [[fallthrough]];
    case State::Unquoted:
      if (c == separator) {
        endField();
      } else if (c == '\n' || c == '\r') { // LF, CR LF or a lone CR (old Mac files)
        if (!endLine(c, p, data))
          return false;
        if (stopAfterHeader && haveHeader)
          return true; // headerEnd is where the body starts
      } else {
        // Copy the run of plain characters at once.
        const char *stop = p;
        while (stop != end && *stop != separator && *stop != '\n' && *stop != '\r')
          ++stop;
        fields[fieldCount].text.append(p, stop);
        p = stop - 1;
      }
      break;
    case State::Quoted:
      if (c == '"') {
        state = State::QuoteInQuoted;
      } else {
        if (c == '\n')
          ++line;
        fields[fieldCount].text.push_back(c);
      }
      break;
    case State::QuoteInQuoted:
      if (c == '"') {
        fields[fieldCount].text.push_back('"'); // a doubled quote
        state = State::Quoted;
      } else if (c == separator) {
        endField();
      } else if (c == '\n' || c == '\r') {
        if (!endLine(c, p, data))
          return false;
        if (stopAfterHeader && haveHeader)
          return true; // headerEnd is where the body starts
      } else {
        return fail(line, "text after the closing quote of a field");
      }
      break;
    }
  }
  return true;
}

bool CsvParser::endRecord() {
  const bool blank = fieldCount == 1 && fields[0].text.empty() && !fields[0].quoted;
  const bool ok = blank || (haveHeader ? record() : header());
  fieldCount = 0;
  extraFields = 0;
  return ok;
}

bool CsvParser::header() {
  haveHeader = true;
  if (fieldCount < 2) {
    const std::string how = separatorSniffed
                                ? "separated by ',', ';', tab or '|' (--delimiter names another)"
                                : "separated by " + separatorName(separator);
    return fail(line, "the header needs at least two columns, source and target, " + how);
  }
  if (fieldCount > maxColumns)
    return fail(line, "more than " + std::to_string(maxColumns) + " columns in the header");
  std::unordered_set<std::string_view> seen; // views of fields, which stay put meanwhile
  seen.reserve(fieldCount);
  for (std::size_t i = 0; i < fieldCount; ++i) {
    const std::string &name = fields[i].text;
    if (name.empty())
      return fail(line, "column " + std::to_string(i + 1) + " of the header has no name");
    if (!seen.insert(name).second)
      return fail(line, "two columns are called '" + name + "'");
  }
  for (std::size_t i = 0; i < fieldCount; ++i)
    columns.push_back(fields[i].text);
  if (!endColumns())
    return false;
  // A first row whose value columns are all numbers is data, not names: reading it as the
  // header would drop an edge without a word. (A column named by --dist, --source or
  // --target is a name.)
  bool looksLikeData =
      !valueColumns.empty() && options.sourceColumn.empty() && options.targetColumn.empty();
  for (std::size_t i : valueColumns) {
    double value;
    looksLikeData = looksLikeData && fields[i].text != options.weightAttribute &&
                    detail::parseNumber(fields[i].text, value);
  }
  if (looksLikeData)
    return fail(line, "the first row looks like data ('" + fields[valueColumns[0]].text +
                          "' is a number): a header row source,target,... naming the columns is "
                          "needed");
  for (std::size_t v = 0; v < valueColumns.size(); ++v) {
    const std::size_t i = valueColumns[v];
    Attribute attribute;
    attribute.keyId = "d" + std::to_string(v);
    attribute.name = columns[i];
    attribute.domain = Domain::Edge;
    attribute.type = "double";
    attribute.property = detail::numericProperty(doc, attribute.name, options);
    if (attribute.name == options.weightAttribute)
      doc.weightIndex = static_cast<int>(doc.attributes.size());
    columnAttribute.push_back(static_cast<int>(doc.attributes.size()));
    doc.attributes.push_back(std::move(attribute));
  }
  return true;
}

/// The end columns, by the names given or else the first two others, and the value columns.
bool CsvParser::endColumns() {
  const std::size_t none = columns.size();
  sourceColumn = targetColumn = none;
  const std::pair<const std::string *, std::size_t *> named[] = {
      {&options.sourceColumn, &sourceColumn}, {&options.targetColumn, &targetColumn}};
  for (const auto &[name, column] : named) {
    if (name->empty())
      continue;
    *column = columnNamed(columns, *name);
    if (*column == none) {
      std::string list;
      for (const std::string &c : columns)
        list += (list.empty() ? "" : ", ") + c;
      return fail(line, std::string(column == &sourceColumn ? "--source" : "--target") +
                            ": the header has no column '" + *name + "'; it has " + list);
    }
  }
  if (sourceColumn != none && sourceColumn == targetColumn)
    return fail(line, "--source and --target name the same column '" + columns[sourceColumn] + "'");
  if (sourceColumn == none)
    sourceColumn = targetColumn == 0 ? 1 : 0;
  if (targetColumn == none)
    targetColumn = sourceColumn == 0 ? 1 : 0;
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (i != sourceColumn && i != targetColumn)
      valueColumns.push_back(i);
  return true;
}

qrn::node CsvParser::nodeOf(const std::string &name, unsigned long atLine, bool &ok) {
  bool inserted = false;
  if (name.size() > UINT32_MAX) {
    ok = fail(atLine, "a node id longer than 4 GiB");
    return qrn::node();
  }
  if (names.size() >= detail::maxElements && names.find(name) == UINT_MAX) {
    ok = fail(atLine, "too many nodes");
    return qrn::node();
  }
  const unsigned int slot = names.slot(name, inserted);
  if (inserted)
    doc.graph->addNode();
  return qrn::node(slot);
}

bool CsvParser::record() {
  if (!batchRow()) {
    // The rows before it first, so that what fails first in the file is what is reported.
    resolvePending();
    return recordNow();
  }
  pendingNames.add(fields[sourceColumn].text);
  pendingNames.add(fields[targetColumn].text);
  ++pendingRows;
  if (pendingNames.full())
    resolvePending();
  return true;
}

/// Takes the row's values into the batch if the row is good and cannot reach a limit;
/// any other row takes the one-by-one path, which reports its errors in order.
bool CsvParser::batchRow() {
  const std::string &source = fields[sourceColumn].text, &target = fields[targetColumn].text;
  if (fieldCount != columns.size() || extraFields != 0 || source.empty() || target.empty())
    return false;
  if (doc.graph->numberOfEdges() + pendingRows + 1 >= detail::maxElements ||
      names.size() + 2 * (pendingRows + 1) >= detail::maxElements)
    return false;
  if (source.size() > UINT32_MAX || target.size() > UINT32_MAX)
    return false;
  const std::size_t before = pendingValues.size();
  for (std::size_t i : valueColumns) {
    const std::string &text = fields[i].text;
    double value = 0;
    const bool has = text.find_first_not_of(" \t\r") != std::string::npos;
    if (has && !detail::parseNumber(text, value)) {
      pendingValues.resize(before);
      pendingHas.resize(before);
      return false;
    }
    pendingValues.push_back(value);
    pendingHas.push_back(has);
  }
  return true;
}

void CsvParser::resolvePending() {
  if (pendingRows == 0)
    return;
  unsigned int found[detail::NameBatch::capacity];
  bool inserted[detail::NameBatch::capacity];
  const std::size_t count = pendingNames.size();
  pendingNames.resolve(names, found, inserted);
  for (std::size_t i = 0; i < count; ++i)
    if (inserted[i])
      doc.graph->addNode();
  const std::size_t valueCount = valueColumns.size();
  qrn::node ends[detail::NameBatch::capacity];
  for (std::size_t i = 0; i < 2 * pendingRows; ++i)
    ends[i] = qrn::node(found[i]);
  qrn::edge added[detail::NameBatch::capacity / 2];
  qrn::addEdges(*doc.graph, ends, pendingRows, added);
  for (std::size_t r = 0; r < pendingRows; ++r) {
    const qrn::edge e = added[r];
    for (std::size_t i = 0; i < valueCount; ++i) {
      if (!pendingHas[r * valueCount + i])
        continue;
      Attribute &attribute = doc.attributes[static_cast<std::size_t>(columnAttribute[i])];
      attribute.property->setEdgeValue(e, pendingValues[r * valueCount + i]);
      detail::markPresent(attribute.present, e.id);
    }
  }
  pendingRows = 0;
  pendingValues.clear();
  pendingHas.clear();
}

bool CsvParser::recordNow() {
  if (fieldCount + extraFields != columns.size())
    return fail(fields[0].line, std::to_string(fieldCount + extraFields) +
                                    " fields where the header has " +
                                    std::to_string(columns.size()));
  const Field &sourceField = fields[sourceColumn], &targetField = fields[targetColumn];
  if (sourceField.text.empty())
    return fail(sourceField.line, "column '" + columns[sourceColumn] + "': empty node id");
  // A row without a target is a node without edges (a commit without parents, a task on
  // its own); a value on it would belong to no edge.
  const bool edgeless = targetField.text.empty();
  for (std::size_t v = 0; edgeless && v < valueColumns.size(); ++v) {
    const Field &field = fields[valueColumns[v]];
    if (field.text.find_first_not_of(" \t\r") != std::string::npos)
      return fail(field.line, "column '" + columns[valueColumns[v]] +
                                  "': a value on a row "
                                  "without a target, which has no edge");
  }
  if (!edgeless && doc.graph->numberOfEdges() >= detail::maxElements)
    return fail(sourceField.line, "too many edges");
  bool ok = true;
  const qrn::node source = nodeOf(sourceField.text, sourceField.line, ok);
  if (!ok || edgeless)
    return ok;
  const qrn::node target = nodeOf(targetField.text, targetField.line, ok);
  if (!ok)
    return false;
  const qrn::edge e = doc.graph->addEdge(source, target);
  for (std::size_t v = 0; v < valueColumns.size(); ++v) {
    const Field &field = fields[valueColumns[v]];
    if (field.text.find_first_not_of(" \t\r") == std::string::npos)
      continue; // no value: the default
    Attribute &attribute = doc.attributes[static_cast<std::size_t>(columnAttribute[v])];
    double value;
    if (!detail::parseNumber(field.text, value))
      return fail(field.line, "column '" + columns[valueColumns[v]] + "': '" + field.text +
                                  "' is not a number");
    attribute.property->setEdgeValue(e, value);
    detail::markPresent(attribute.present, e.id);
  }
  return true;
}

// --- The mapped file, in chunks on several threads -------------------------------------

/// The decimal integer that text is in canonical form (digits, no leading zero but in "0"),
/// if it is below limit.
bool canonicalInteger(std::string_view text, std::uint32_t limit, std::uint32_t &value) {
  if (text.empty() || text.size() > 10 || (text[0] == '0' && text.size() > 1))
    return false;
  std::uint64_t v = 0;
  for (const char c : text) {
    if (c < '0' || c > '9')
      return false;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (v >= limit)
    return false;
  value = static_cast<std::uint32_t>(v);
  return true;
}

/// Node ids read as integers stay below this, so that slots fit beside them.
constexpr std::uint32_t integerLimit = UINT32_MAX - 1;

/// Names are spread over this many shards, by their hash; each shard's table is one
/// thread's, so no lookup takes a lock.
constexpr std::size_t maxShards = 64;
constexpr std::uint8_t noName = 0xFF;                       // the shard of a missing target
constexpr std::uint32_t firstMark = std::uint32_t(1) << 31; // the name's first mention
/// Names of a chunk one after the other, each after its length in 7-bit groups, low first.
void appendName(std::string &text, std::string_view name) {
  std::size_t length = name.size();
  do {
    const auto low = static_cast<char>(length & 0x7F);
    length >>= 7;
    text.push_back(length != 0 ? static_cast<char>(low | 0x80) : low);
  } while (length != 0);
  text.append(name);
}
/// The name at at, moving past it.
std::string_view nextName(const char *&at) {
  std::size_t length = 0;
  for (unsigned shift = 0;; shift += 7) {
    const auto byte = static_cast<unsigned char>(*at++);
    length |= std::size_t(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0)
      break;
  }
  const std::string_view name(at, length);
  at += length;
  return name;
}
std::uint8_t shardOf(std::string_view name, std::size_t shardCount) {
  // The high bits: the tables index by the low ones.
  return static_cast<std::uint8_t>((std::hash<std::string_view>()(name) >> 40) % shardCount);
}

} // namespace

/// One piece of the body, starting at a line end, and what its rows gave.
struct CsvParser::Chunk {
  const char *begin = nullptr, *end = nullptr;
  const MappedFile *file = nullptr;
  /// Each row's source and target: the integer ids, or slots of names; after the slots are
  /// given, node ids. A row without a target has an invalid target.
  std::vector<qrn::node> ends;
  std::vector<double> values;      // valueColumns of each row with a target, in turn
  std::vector<char> has;           // whether each of them had a value, once one had none
  bool partial = false;            // a value cell was empty: has is kept
  bool fallback = false;           // not read as it stands: the serial reader reads the file
  bool notIntegers = false;        // an id that is not a canonical integer
  std::uint32_t maxInteger = 0;    // the largest integer id
  std::vector<std::uint32_t> mine; // integers: the ids first mentioned here, in order
  // Names: each end's name in text, each after its length (see appendName), an empty one
  // for a missing target, and its shard; then the name's slot in the shard's table, with
  // firstMark where the file first mentions the name. Copied, so that the file's pages can
  // go; read in turn, so that no table of where each name lies is needed.
  std::string text;
  std::vector<std::uint8_t> shards;
  std::unique_ptr<std::uint32_t[]> shardSlots; // pages taken as the slots are written
  void clearRows() {
    ends.clear();
    values.clear();
    has.clear();
    partial = false;
    mine.clear();
    text.clear();
    shardSlots.reset();
    shards.clear();
    maxInteger = 0;
  }
};

void CsvParser::parseChunk(Chunk &chunk, bool integers) const {
  chunk.clearRows();
  chunk.fallback = chunk.notIntegers = false;
  const char *p = chunk.begin;
  const char *const end = chunk.end;
  const std::size_t columnCount = columns.size();
  std::vector<std::string_view> cells(columnCount);
  std::vector<std::string> unquoted(columnCount); // the text of quoted cells with "" in them
  const std::size_t rowLimit = maxRowBytes - (std::size_t(2) << 20);
  const char *released = chunk.begin;
  bool firstQuoted = false;
  // Room for every row at once: the arrays then grow no further, nor leave half their
  // memory unused.
  // (The pages counted go again at once: only those being parsed stay.)
  constexpr std::ptrdiff_t releaseStep = std::ptrdiff_t(1) << 20;
  std::size_t lines = 1;
  for (const char *from = p; from < end;) {
    const char *to = end - from > releaseStep ? from + releaseStep : end;
    for (const char *q = from; (q = static_cast<const char *>(std::memchr(q, '\n', to - q))); ++q)
      ++lines;
    chunk.file->release(from, to);
    from = to;
  }
  std::size_t rows = 0;
  chunk.values.reserve(lines * valueColumns.size());
  if (integers) {
    chunk.ends.reserve(2 * lines);
  } else {
    chunk.shards.reserve(2 * lines);
    // The names are shorter than the chunk; memory reserved and not written costs nothing.
    chunk.text.reserve(static_cast<std::size_t>(end - p));
  }
  while (p < end) {
    const char *const rowBegin = p;
    std::size_t count = 0;
    for (;;) { // the fields of one row
      std::string_view text;
      bool quoted = false;
      if (p < end && *p == '"') {
        quoted = true;
        const char *from = ++p;
        std::string *copy = nullptr;
        for (;;) {
          const char *q = static_cast<const char *>(std::memchr(p, '"', end - p));
          if (q == nullptr) { // the quote closes in a later chunk, or never
            chunk.fallback = true;
            return;
          }
          if (q + 1 < end && q[1] == '"') {
            if (copy == nullptr) {
              if (count >= columnCount) {
                chunk.fallback = true;
                return;
              }
              copy = &unquoted[count];
              copy->clear();
            }
            copy->append(from, q + 1);
            p = from = q + 2;
            continue;
          }
          if (copy != nullptr) {
            copy->append(from, q);
            text = *copy;
          } else {
            text = std::string_view(from, static_cast<std::size_t>(q - from));
          }
          p = q + 1;
          break;
        }
        if (p < end && *p != separator && *p != '\n' && *p != '\r') {
          chunk.fallback = true; // text after the closing quote
          return;
        }
      } else {
        const char *q = p;
        while (q < end && *q != separator && *q != '\n' && *q != '\r')
          ++q;
        text = std::string_view(p, static_cast<std::size_t>(q - p));
        p = q;
      }
      if (count >= columnCount) {
        chunk.fallback = true; // more fields than the header
        return;
      }
      if (count == 0)
        firstQuoted = quoted;
      cells[count++] = text;
      if (p < end && *p == separator) {
        ++p;
        continue;
      }
      break;
    }
    if (p < end) { // a line end: LF, CR LF or CR
      if (*p++ == '\r' && p < end && *p == '\n')
        ++p;
    }
    if (static_cast<std::size_t>(p - rowBegin) > rowLimit) {
      chunk.fallback = true;
      return;
    }
    if (count == 1 && cells[0].empty() && !firstQuoted)
      continue; // a blank line
    if (count != columnCount) {
      chunk.fallback = true;
      return;
    }
    const std::string_view source = cells[sourceColumn], target = cells[targetColumn];
    const bool edgeless = target.empty();
    if (source.empty()) {
      chunk.fallback = true;
      return;
    }
    for (std::size_t column : valueColumns) {
      const std::string_view cell = cells[column];
      double value = 0;
      const bool has = cell.find_first_not_of(" \t\r") != std::string_view::npos;
      if (has && (edgeless || !detail::parseNumber(cell, value))) {
        chunk.fallback = true;
        return;
      }
      if (edgeless)
        continue;
      if (!has && !chunk.partial) {
        chunk.has.assign(chunk.values.size(), 1);
        chunk.partial = true;
      }
      chunk.values.push_back(value);
      if (chunk.partial)
        chunk.has.push_back(has);
    }
    qrn::node ends[2];
    for (int i = 0; i < 2; ++i) {
      const std::string_view id = i == 0 ? source : target;
      if (i == 1 && edgeless)
        break;
      if (integers) {
        std::uint32_t value;
        if (!canonicalInteger(id, integerLimit, value)) {
          chunk.notIntegers = true;
          return;
        }
        chunk.maxInteger = std::max(chunk.maxInteger, value);
        ends[i] = qrn::node(value);
      } else {
        appendName(chunk.text, id);
        chunk.shards.push_back(shardOf(id, shardCount));
      }
    }
    if (integers) {
      chunk.ends.push_back(ends[0]);
      chunk.ends.push_back(edgeless ? qrn::node() : ends[1]);
    } else if (edgeless) {
      appendName(chunk.text, std::string_view());
      chunk.shards.push_back(noName);
    }
    ++rows;
    // What is parsed is not read again: its pages need not stay in memory.
    if (p - released >= releaseStep) {
      chunk.file->release(released, p);
      released = p;
    }
    if (chunk.begin == progressChunk && options.progress && (rows & 0x1FFFF) == 0)
      options.progress(static_cast<std::uint64_t>(p - chunk.begin) * chunkCount, fileSize);
  }
}

/// Integer ids: slots in order of first mention without a name table. An id's slot is given
/// by the first chunk that mentions it (an atomic minimum per id), each chunk numbering its
/// own in order, and the chunks' counts then add up in order. False when the ids are spread
/// too wide for arrays indexed by them.
bool CsvParser::integerSlots(std::vector<Chunk> &chunks, std::size_t &nodes) {
  std::uint64_t largest = 0, endCount = 0;
  for (const Chunk &chunk : chunks) {
    largest = std::max<std::uint64_t>(largest, chunk.maxInteger);
    endCount += chunk.ends.size();
  }
  // Arrays over the ids cost no more than the rows: sparse ids take the name table.
  if (largest >= endCount + 65536)
    return false;
  const std::size_t range = static_cast<std::size_t>(largest) + 1;
  const std::size_t count = chunks.size();
  // The first chunk to mention each id, as count - chunk (0: none), and the id's place
  // among the ids first mentioned there, plus one.
  std::unique_ptr<std::atomic<std::uint32_t>[]> owner(new std::atomic<std::uint32_t>[range]);
  std::vector<std::uint32_t> place(range, 0);
  onThreads(count, [&](std::size_t c) {
    const std::size_t from = range * c / count, to = range * (c + 1) / count;
    for (std::size_t i = from; i < to; ++i)
      owner[i].store(0, std::memory_order_relaxed);
  });
  onThreads(count, [&](std::size_t c) {
    const auto mark = static_cast<std::uint32_t>(count - c);
    for (const qrn::node n : chunks[c].ends) {
      if (!n.isValid())
        continue;
      std::atomic<std::uint32_t> &slot = owner[n.id];
      std::uint32_t seen = slot.load(std::memory_order_relaxed);
      while (seen < mark && !slot.compare_exchange_weak(seen, mark, std::memory_order_relaxed)) {
      }
    }
  });
  onThreads(count, [&](std::size_t c) {
    const auto mark = static_cast<std::uint32_t>(count - c);
    std::vector<std::uint32_t> &mine = chunks[c].mine;
    for (const qrn::node n : chunks[c].ends) {
      if (n.isValid() && owner[n.id].load(std::memory_order_relaxed) == mark && place[n.id] == 0) {
        mine.push_back(n.id);
        place[n.id] = static_cast<std::uint32_t>(mine.size());
      }
    }
  });
  std::vector<std::uint32_t> base(count + 1, 0);
  for (std::size_t c = 0; c < count; ++c) {
    if (base[c] + chunks[c].mine.size() > detail::maxElements)
      return false;
    base[c + 1] = base[c] + static_cast<std::uint32_t>(chunks[c].mine.size());
  }
  nodes = base[count];
  onThreads(count, [&](std::size_t c) {
    for (qrn::node &n : chunks[c].ends)
      if (n.isValid())
        n = qrn::node(base[count - owner[n.id].load(std::memory_order_relaxed)] + place[n.id] - 1);
  });
  owner.reset();
  std::vector<std::uint32_t>().swap(place);
  std::size_t digits = 0;
  for (const Chunk &chunk : chunks)
    digits += chunk.mine.size() * 8;
  NameList names;
  names.reserve(nodes, digits);
  char text[16];
  for (Chunk &chunk : chunks) {
    for (const std::uint32_t id : chunk.mine) {
      const auto written = std::to_chars(text, text + sizeof text, id);
      names.push_back(std::string_view(text, static_cast<std::size_t>(written.ptr - text)));
    }
    std::vector<std::uint32_t>().swap(chunk.mine);
  }
  doc.nodeNames = std::move(names);
  return true;
}

/// Names: hashed into shards, each looked up in its shard's table by one thread, which
/// walks the chunks in order and so meets each name first where the file first mentions
/// it. Counting those first mentions chunk by chunk then gives the slots in that order.
bool CsvParser::nameSlots(std::vector<Chunk> &chunks, std::size_t &nodes) {
  const std::size_t count = chunks.size();
  std::vector<detail::NameTable> tables(shardCount);
  for (Chunk &chunk : chunks)
    chunk.shardSlots.reset(new std::uint32_t[chunk.shards.size()]);
  // The last shard to be done with a chunk's names frees them.
  std::vector<std::atomic<std::size_t>> done(count);
  onThreads(shardCount, [&](std::size_t shard) {
    detail::NameTable &table = tables[shard];
    constexpr std::size_t batch = 64;
    std::string_view names[batch];
    std::size_t where[batch];
    unsigned int found[batch];
    bool inserted[batch];
    for (Chunk &chunk : chunks) {
      std::size_t n = 0;
      const auto resolve = [&] {
        table.slotsOf(names, n, found, inserted);
        for (std::size_t i = 0; i < n; ++i) {
          chunk.shardSlots[where[i]] = found[i] | (inserted[i] ? firstMark : 0);
        }
        n = 0;
      };
      const char *at = chunk.text.data();
      for (std::size_t i = 0; i < chunk.shards.size(); ++i) {
        const std::string_view name = nextName(at);
        if (chunk.shards[i] != shard)
          continue;
        names[n] = name;
        where[n++] = i;
        if (n == batch)
          resolve();
      }
      resolve();
      if (done[static_cast<std::size_t>(&chunk - chunks.data())].fetch_add(1) + 1 == shardCount) {
        std::string().swap(chunk.text);
      }
    }
  });
  for (const detail::NameTable &table : tables)
    if (table.size() >= firstMark)
      return false;
  const auto isFirst = [](const Chunk &chunk, std::size_t i) {
    return chunk.shards[i] != noName && (chunk.shardSlots[i] & firstMark) != 0;
  };
  std::vector<std::size_t> base(count + 1, 0);
  onThreads(count, [&](std::size_t c) {
    for (std::size_t i = 0; i < chunks[c].shards.size(); ++i)
      base[c + 1] += isFirst(chunks[c], i);
  });
  for (std::size_t c = 0; c < count; ++c)
    base[c + 1] += base[c];
  nodes = base[count];
  // Slot of each shard's name, and the shard and place of each slot's name.
  std::vector<std::vector<unsigned int>> slotOf(shardCount);
  for (std::size_t shard = 0; shard < shardCount; ++shard)
    slotOf[shard].resize(tables[shard].size());
  std::vector<std::uint64_t> order(nodes);
  onThreads(count, [&](std::size_t c) {
    std::size_t next = base[c];
    const Chunk &chunk = chunks[c];
    for (std::size_t i = 0; i < chunk.shards.size(); ++i) {
      if (!isFirst(chunk, i))
        continue;
      const std::size_t shard = chunk.shards[i];
      const std::uint32_t slot = chunk.shardSlots[i] & ~firstMark;
      slotOf[shard][slot] = static_cast<unsigned int>(next);
      order[next++] = std::uint64_t(shard) << 32 | slot;
    }
  });
  onThreads(count, [&](std::size_t c) {
    Chunk &chunk = chunks[c];
    chunk.ends.resize(chunk.shards.size());
    for (std::size_t i = 0; i < chunk.shards.size(); ++i) {
      const std::uint8_t shard = chunk.shards[i];
      chunk.ends[i] = shard == noName ? qrn::node()
                                      : qrn::node(slotOf[shard][chunk.shardSlots[i] & ~firstMark]);
    }
    chunk.shardSlots.reset();
    std::vector<std::uint8_t>().swap(chunk.shards);
  });
  slotOf.clear();
  std::size_t bytes = 0;
  for (const detail::NameTable &table : tables)
    for (std::size_t i = 0; i < table.size(); ++i)
      bytes += table.name(static_cast<unsigned int>(i)).size();
  NameList names;
  names.reserve(nodes, bytes);
  for (const std::uint64_t at : order)
    names.push_back(tables[at >> 32].name(static_cast<unsigned int>(at & UINT32_MAX)));
  doc.nodeNames = std::move(names);
  return true;
}

/// The nodes, then each chunk's edges in bulk, with their values.
void CsvParser::build(std::vector<Chunk> &chunks, std::size_t nodes) {
  std::size_t edges = 0;
  for (const Chunk &chunk : chunks)
    edges += chunk.ends.size() / 2;
  doc.graph->reserve(static_cast<unsigned int>(nodes),
                     static_cast<unsigned int>(std::min<std::size_t>(edges, UINT_MAX)));
  for (std::size_t i = 0; i < nodes; ++i)
    doc.graph->addNode();
  const std::size_t valueCount = valueColumns.size();
  std::vector<Attribute *> attributeOf(valueCount);
  for (std::size_t v = 0; v < valueCount; ++v)
    attributeOf[v] = &doc.attributes[static_cast<std::size_t>(columnAttribute[v])];
  // Where every row has every value, each attribute is present on every edge: set at once.
  const bool allPresent =
      std::none_of(chunks.begin(), chunks.end(), [](const Chunk &c) { return c.partial; });
  constexpr std::size_t batch = std::size_t(1) << 16;
  std::vector<qrn::edge> added(batch);
  for (Chunk &chunk : chunks) {
    const std::size_t rows = chunk.ends.size() / 2;
    std::size_t edgeRow = 0; // rows with a target so far: where their values are
    for (std::size_t begin = 0; begin < rows; begin += batch) {
      const std::size_t n = std::min(batch, rows - begin);
      qrn::addEdges(*doc.graph, chunk.ends.data() + 2 * begin, n, added.data());
      for (std::size_t r = 0; r < n; ++r) {
        const qrn::edge e = added[r];
        if (!e.isValid())
          continue; // a row without a target
        for (std::size_t v = 0; v < valueCount; ++v) {
          const std::size_t at = edgeRow * valueCount + v;
          if (chunk.partial && !chunk.has[at])
            continue;
          attributeOf[v]->property->setEdgeValue(e, chunk.values[at]);
          if (!allPresent)
            detail::markPresent(attributeOf[v]->present, e.id);
        }
        ++edgeRow;
      }
    }
    std::vector<qrn::node>().swap(chunk.ends);
    std::vector<double>().swap(chunk.values);
    std::vector<char>().swap(chunk.has);
  }
  if (allPresent)
    for (Attribute *attribute : attributeOf)
      attribute->present.assign(doc.graph->numberOfEdges(), true);
}

CsvParser::Mapped CsvParser::readMapped() {
  MappedFile file;
  // A file of a few bytes gains nothing from the mapping: the serial reader reads it.
  if (!file.open(path) || file.size() < 6 || !file.map())
    return Mapped::Fallback;
  doc.graph.reset(qrn::newGraph());
  doc.path = path;
  doc.format = formatName(format);
  const char *data = file.data();
  std::size_t size = static_cast<std::size_t>(file.size());
  if (std::memcmp(data, "\xEF\xBB\xBF", 3) == 0) {
    data += 3;
    size -= 3;
  }
  if (options.delimiter != 0) {
    separator = options.delimiter;
  } else if (format == InputFormat::Tsv) {
    separator = '\t';
  } else {
    separator = sniffSeparator(std::string_view(data, std::min<std::size_t>(size, 1 << 20)));
    separatorSniffed = true;
  }
  // The header, by the serial parser: what it finds wrong there it says again on its own.
  stopAfterHeader = true;
  const std::size_t headerPart = std::min<std::size_t>(size, 1 << 20);
  if (!parse(data, headerPart) || headerEnd == nullptr)
    return Mapped::Fallback;
  const char *body = headerEnd;
  const char *const end = data + size;
  if (afterCarriageReturn && body < end && *body == '\n')
    ++body;
  afterCarriageReturn = false;

  unsigned int threads = options.threads != 0 ? options.threads : availableCores();
  const std::size_t bodySize = static_cast<std::size_t>(end - body);
  const std::size_t count = std::max<std::size_t>(
      1,
      std::min<std::size_t>(threads, bodySize / std::max<std::size_t>(1, detail::csvChunkBytes())));
  std::vector<Chunk> chunks;
  const char *from = body;
  for (std::size_t c = 1; c <= count && from < end; ++c) {
    const char *to = c == count ? end : body + bodySize * c / count;
    if (to < from)
      to = from;
    if (to < end) {
      const char *lineEnd = static_cast<const char *>(std::memchr(to, '\n', end - to));
      to = lineEnd == nullptr ? end : lineEnd + 1;
    }
    Chunk chunk;
    chunk.begin = from;
    chunk.end = to;
    chunk.file = &file;
    chunks.push_back(std::move(chunk));
    from = to;
  }
  progressChunk = chunks.empty() ? nullptr : chunks[0].begin;
  // One shard per chunk at most: a file of one chunk hashes its names on the caller's
  // thread, where a thread per core would cost more than the whole read.
  shardCount = std::min<std::size_t>(
      {maxShards, std::max<std::size_t>(1, threads), std::max<std::size_t>(1, chunks.size())});
  chunkCount = chunks.size();
  fileSize = file.size();

  bool integers = true;
  onThreads(chunks.size(), [&](std::size_t c) { parseChunk(chunks[c], true); });
  for (const Chunk &chunk : chunks) {
    if (chunk.fallback)
      return Mapped::Fallback;
    integers = integers && !chunk.notIntegers;
  }
  std::size_t nodes = 0;
  if (!integers || !integerSlots(chunks, nodes)) {
    onThreads(chunks.size(), [&](std::size_t c) { parseChunk(chunks[c], false); });
    for (const Chunk &chunk : chunks)
      if (chunk.fallback)
        return Mapped::Fallback;
    if (!nameSlots(chunks, nodes))
      return Mapped::Fallback;
  }
  std::size_t edges = 0;
  for (const Chunk &chunk : chunks)
    edges += chunk.ends.size() / 2;
  if (nodes > detail::maxElements || edges >= detail::maxElements)
    return Mapped::Fallback;
  build(chunks, nodes);
  const unsigned int edgeCount = doc.graph->numberOfEdges();
  for (auto &attribute : doc.attributes)
    attribute.present.resize(edgeCount);
  detail::attachDefaultWeight(doc, options);
#ifdef __GLIBC__
  // What the threads freed stays with their heaps, unused by the rest of the job, until
  // given back.
  malloc_trim(0);
#endif
  if (options.progress)
    options.progress(file.size(), file.size());
  return Mapped::Done;
}

namespace detail {

std::size_t &csvChunkBytes() {
  static std::size_t bytes = std::size_t(1) << 20;
  return bytes;
}

} // namespace detail

namespace {

bool readDelimited(InputFormat format, const std::string &path, const ReadOptions &options,
                   GraphDocument &doc, ReadError &error) {
  error = ReadError();
  error.file = path;
  if (CsvParser(format, path, options, doc, error).readMapped() == CsvParser::Mapped::Done)
    return true;
  doc = GraphDocument();
  error = ReadError();
  error.file = path;
  return CsvParser(format, path, options, doc, error).read();
}

} // namespace

bool readCsv(const std::string &path, const ReadOptions &options, GraphDocument &doc,
             ReadError &error) {
  return readDelimited(InputFormat::Csv, path, options, doc, error);
}

bool readTsv(const std::string &path, const ReadOptions &options, GraphDocument &doc,
             ReadError &error) {
  return readDelimited(InputFormat::Tsv, path, options, doc, error);
}

} // namespace qrun
