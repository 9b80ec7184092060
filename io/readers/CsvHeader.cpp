// CsvHeader: the byte-order mark, the separator and the header row of a CSV or TSV file.
#include "CsvHeader.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_set>

#include "PythonData.h"
#include "ReaderSupport.h"

namespace qrun {
namespace detail {

namespace {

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

} // namespace

void CsvHeader::chooseSeparator(const char *&data, std::size_t &size) {
  if (size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0) {
    data += 3; // the byte order mark some spreadsheets write
    size -= 3;
  }
  if (edgeList()) {
    separator = ' '; // any run of spaces and tabs
  } else if (options.delimiter != 0) {
    separator = options.delimiter;
  } else if (format == InputFormat::Tsv) {
    separator = '\t';
  } else {
    separator = sniffSeparator(std::string_view(data, std::min<std::size_t>(size, 1 << 20)));
    separatorSniffed = true;
  }
}

bool CsvHeader::header(const std::vector<Field> &fields, std::size_t fieldCount,
                       unsigned long line) {
  haveHeader = true;
  headerLine = line;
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
    if (name.find('\0') != std::string::npos) // as grep tells a binary file
      return fail(line, "binary data, not a CSV header (a NUL byte in column " +
                            std::to_string(i + 1) + ")");
    if (name.empty())
      return fail(line, "column " + std::to_string(i + 1) + " of the header has no name");
    if (!seen.insert(name).second)
      return fail(line, "two columns are called '" + name + "'");
  }
  for (std::size_t i = 0; i < fieldCount; ++i)
    columns.push_back(fields[i].text);
  if (!endColumns(line))
    return false;
  // A first row whose value columns are all numbers is data, not names: reading it as the
  // header would drop an edge without a word. (A column named by --dist, --source or
  // --target is a name.)
  bool looksLikeData =
      !valueColumns.empty() && options.sourceColumn.empty() && options.targetColumn.empty();
  for (std::size_t i : valueColumns) {
    double value;
    looksLikeData = looksLikeData && fields[i].text != options.numericEdgeAttribute &&
                    detail::parseNumber(fields[i].text, value);
  }
  if (looksLikeData)
    return fail(line, "the first row looks like data ('" + fields[valueColumns[0]].text +
                          "' is a number): --no-header reads it as an edge, or a header row "
                          "source,target,... names the columns");
  for (std::size_t v = 0; v < valueColumns.size(); ++v) {
    const std::size_t i = valueColumns[v];
    Attribute attribute;
    attribute.keyId = "d" + std::to_string(v);
    attribute.name = columns[i];
    attribute.domain = Domain::Edge;
    attribute.type = "double";
    attribute.property = detail::numericProperty(doc, attribute.name);
    columnAttribute.push_back(static_cast<int>(doc.attributes.size()));
    doc.attributes.push_back(std::move(attribute));
  }
  return true;
}

bool CsvHeader::dataColumns(const std::vector<Field> &fields, std::size_t fieldCount,
                            unsigned long line) {
  haveHeader = true;
  headerLine = line;
  columns = {"source", "target"};
  if (edgeList()) {
    // A CSV file read as an edge list would be one node per line: say so at once.
    if (fieldCount == 1 && fields[0].text.find_first_of(",;|") != std::string::npos)
      return fail(line, "one field '" + fields[0].text +
                            "', which looks like CSV: --input-format csv reads it");
    if (fieldCount >= 3 && !fields[2].text.empty() && fields[2].text[0] != '{') {
      addValueColumn("weight");
    } else if (fieldCount == 3 && fields[2].text.size() > 2) {
      std::vector<PythonValue> values;
      std::string why; // the row's own reading says what is wrong
      if (parsePythonDict(fields[2].text, values, why) && values.size() == 1 &&
          values[0].isNumber && values[0].key.find_first_of("'\\") == std::string::npos) {
        dataKey = values[0].key;
        dataPrefix = "{'" + dataKey + "': ";
        addValueColumn(dataKey);
      }
    }
    return true;
  }
  if (fieldCount < 2 || fieldCount > 3)
    return fail(line, std::to_string(fieldCount) +
                          " fields in the first row: --no-header reads source,target and an "
                          "optional weight; a header row names more columns");
  if (fieldCount == 3)
    addValueColumn("weight");
  return true;
}

void CsvHeader::addValueColumn(const std::string &name) {
  valueColumns.push_back(columns.size());
  columns.push_back(name);
  // networkx's data may have named it first.
  for (std::size_t i = 0; i < doc.attributes.size(); ++i) {
    if (doc.attributes[i].name == name) {
      columnAttribute.push_back(static_cast<int>(i));
      return;
    }
  }
  Attribute attribute;
  attribute.keyId = "d" + std::to_string(doc.attributes.size());
  attribute.name = name;
  attribute.domain = Domain::Edge;
  attribute.type = "double";
  attribute.property = detail::numericProperty(doc, attribute.name);
  columnAttribute.push_back(static_cast<int>(doc.attributes.size()));
  doc.attributes.push_back(std::move(attribute));
}

bool CsvHeader::headerNamesNoNode(const std::function<bool(std::string_view)> &isNode) {
  // Columns named on the command line make the header a header.
  if (headless() || !haveHeader || !options.sourceColumn.empty() || !options.targetColumn.empty())
    return true;
  for (const std::size_t column : {sourceColumn, targetColumn})
    if (isNode(columns[column]))
      return fail(headerLine, "the first row looks like data ('" + columns[column] +
                                  "' is also a node id): --no-header reads it as an edge, or "
                                  "a header row source,target,... names the columns");
  return true;
}

/// The end columns, by the names given or else the first two others, and the value columns.
bool CsvHeader::endColumns(unsigned long line) {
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

} // namespace detail
} // namespace qrun
