// CsvSerialReader: CSV and TSV read row by row through Input.
#include "CsvSerialReader.h"

#include <algorithm>
#include <climits>
#include <string_view>

#include "Input.h"

namespace qrun {
namespace detail {

bool CsvSerialReader::read() {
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
      chooseSeparator(data, size);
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
    return fail(0,
                rows ? "no header row" : "no header row (expected source,target[,value columns])");
  resolvePending();
  doc.nodeNames = names.release();
  return true;
}

const char *CsvSerialReader::readHeader(const char *data, std::size_t size) {
  chooseSeparator(data, size);
  stopAfterHeader = true;
  const std::size_t headerPart = std::min<std::size_t>(size, 1 << 20);
  if (!parse(data, headerPart) || headerEnd == nullptr)
    return nullptr;
  const char *body = headerEnd;
  const char *const end = data + size;
  if (afterCarriageReturn && body < end && *body == '\n')
    ++body;
  afterCarriageReturn = false;
  return body;
}

void CsvSerialReader::beginField() {
  if (fieldCount == fields.size())
    fields.emplace_back();
  Field &field = fields[fieldCount];
  field.text.clear();
  field.line = line;
  field.quoted = false;
}

bool CsvSerialReader::endField() {
  if (state == State::FieldStart)
    beginField(); // an empty field
  if (haveHeader && fieldCount == columns.size())
    ++extraFields;
  else
    ++fieldCount;
  state = State::FieldStart;
  return true;
}

bool CsvSerialReader::parse(const char *data, std::size_t size) {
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

bool CsvSerialReader::endRecord() {
  const bool blank = fieldCount == 1 && fields[0].text.empty() && !fields[0].quoted;
  bool ok = blank;
  if (!blank && rows) {
    ok = rows(fields, fieldCount, extraFields);
    if (ok && !haveHeader) {
      haveHeader = true; // later rows keep to the header's count of field slots
      columns.assign(fieldCount, std::string());
    }
  } else if (!blank) {
    ok = haveHeader ? record() : header(fields, fieldCount, line);
  }
  fieldCount = 0;
  extraFields = 0;
  return ok;
}

qrn::node CsvSerialReader::nodeOf(const std::string &name, unsigned long atLine, bool &ok) {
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

bool CsvSerialReader::record() {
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
bool CsvSerialReader::batchRow() {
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

void CsvSerialReader::resolvePending() {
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
      attribute.values.mark(e.id);
    }
  }
  pendingRows = 0;
  pendingValues.clear();
  pendingHas.clear();
}

bool CsvSerialReader::recordNow() {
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
    attribute.values.mark(e.id);
  }
  return true;
}

} // namespace detail
} // namespace qrun
