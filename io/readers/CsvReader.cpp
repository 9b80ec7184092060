// CsvReader: edge lists in CSV or TSV with a header row, RFC 4180 quoting.
#include "Readers.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "Formats.h"
#include "Input.h"
#include "ReaderSupport.h"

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

private:
  enum class State { FieldStart, Unquoted, Quoted, QuoteInQuoted };

  bool parse(const char *data, std::size_t size);
  void beginField();
  bool endField();
  bool endRecord();
  bool header();
  bool endColumns();
  bool record();
  bool recordNow();
  bool batchRow();
  void resolvePending();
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
      } else if (c == '\n' || c == '\r') {
        // A line ends with LF, CR LF or a lone CR (old Mac files).
        afterCarriageReturn = c == '\r';
        endField();
        if (!endRecord())
          return false;
        rowStart = consumed + static_cast<std::uint64_t>(p - data) + 1;
        ++line;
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
        afterCarriageReturn = c == '\r';
        endField();
        if (!endRecord())
          return false;
        rowStart = consumed + static_cast<std::uint64_t>(p - data) + 1;
        ++line;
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

} // namespace

bool readCsv(const std::string &path, const ReadOptions &options, GraphDocument &doc,
             ReadError &error) {
  error = ReadError();
  error.file = path;
  return CsvParser(InputFormat::Csv, path, options, doc, error).read();
}

bool readTsv(const std::string &path, const ReadOptions &options, GraphDocument &doc,
             ReadError &error) {
  error = ReadError();
  error.file = path;
  return CsvParser(InputFormat::Tsv, path, options, doc, error).read();
}

} // namespace qrun
