// CsvSerialReader: CSV and TSV read row by row through Input.
#include "CsvSerialReader.h"

#include <algorithm>
#include <climits>
#include <string_view>

#include "Input.h"
#include "PythonData.h"

namespace qrun {
namespace detail {

// Turns delimited text into a graph: the file comes in blocks, a state machine cuts them into
// fields and rows, and rows become nodes and edges or go to the rows callback. read() drives this
// and readHeader() stops after the first row. parse() handles quoted CSV and TSV, parseEdgeList()
// blank-separated lines, and both finish a row in endRecord(). Plain rows gather in a batch that
// resolvePending() adds at once; others are added singly after the waiting batch, so nodes, edges
// and errors keep file order. Parser state lives in members, so a field or row may span blocks.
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
    if (!(edgeList() ? parseEdgeList(data, size) : parse(data, size)))
      return false;
    // Added only after the block is parsed: while parsing, consumed is the file offset of data[0],
    // and row offsets are computed from it.
    consumed += size;
    // Until the header is complete, endField() has no limit on field slots for CSV, so a header
    // still open at the end of a block is checked here.
    if (!haveHeader && fieldCount > maxColumns)
      return fail(1, "more than " + std::to_string(maxColumns) + " columns in the header");
    // An edge list's comment may be of any length; its fields are all on one line.
    if (consumed - rowStart > maxRowBytes && state != State::Comment)
      return fail(!edgeList() && (fieldCount > 0 || state != State::FieldStart) ? fields[0].line
                                                                                : line,
                  std::string("a row longer than ") + maxRowText +
                      " (the limit of a row, a field or a node id)");
    if (options.progress)
      options.progress(input.consumed(), input.size());
  }
  // Only an open quote is an error. A file ending right after a closing quote is in QuoteInQuoted,
  // and its last row is finished below.
  if (state == State::Quoted)
    return fail(fields[fieldCount].line, "quoted field not closed at the end of the file");
  if (edgeList()) {
    // The last line may lack a line end. The null pointer makes endListLine() finish the field and
    // the row but skip the offsets of a next line.
    if (!endListLine(0, nullptr, nullptr))
      return false;
  } else if (state != State::FieldStart || fieldCount != 0) {
    // Finishes a last row without a line end. For a file ending in "a,b," the state is FieldStart
    // with fieldCount 2, and endField() adds the empty third field. After a final line end both
    // tests are false and nothing is added.
    if (!endField() || !endRecord())
      return false;
  }
  if (!haveHeader && !headless())
    return fail(0,
                rows ? "no header row" : "no header row (expected source,target[,value columns])");
  // The last batch is rarely full. It must go in before the header check looks names up and before
  // release() gives the name table away.
  resolvePending();
  // A table read row by row (a node table) has no end columns to look at.
  if (!rows &&
      !headerNamesNoNode([this](std::string_view name) { return names.find(name) != UINT_MAX; }))
    return false;
  doc.nodeNames = names.release();
  return true;
}

// Reads just the first row of data and returns where the body starts, or nullptr if parsing fails
// or the row does not end within the first 1 MiB. Without a header the returned pointer is the
// start of that first row, which endRecord() has used for the columns but not recorded, so that
// the body's reader takes it as data.
const char *CsvSerialReader::readHeader(const char *data, std::size_t size) {
  chooseSeparator(data, size);
  stopAfterHeader = true;
  const std::size_t headerPart = std::min<std::size_t>(size, 1 << 20);
  if (!(edgeList() ? parseEdgeList(data, headerPart) : parse(data, headerPart)) ||
      headerEnd == nullptr)
    return nullptr;
  if (headless()) // the first row is data
    return data + headerStart;
  const char *body = headerEnd;
  const char *const end = data + size;
  // Parsing stopped at the CR, so the LF of a CR LF is still ahead. Left there, it would look like
  // an empty line at the start of the body.
  if (afterCarriageReturn && body < end && *body == '\n')
    ++body;
  afterCarriageReturn = false;
  return body;
}

// Prepares fields[fieldCount] for new text. Field objects are reused from row to row, so the old
// text and quoted flag must be cleared; the line is noted now because a quoted field can end on a
// later one.
void CsvSerialReader::beginField() {
  if (fieldCount == fields.size())
    fields.emplace_back();
  Field &field = fields[fieldCount];
  field.text.clear();
  field.line = line;
  field.quoted = false;
}

// Closes the current field. Once fieldSlots() fields are stored, further ones only raise
// extraFields and overwrite the same spare slot, so an overlong row cannot grow the vector, while
// fieldCount + extraFields is still its true width.
bool CsvSerialReader::endField() {
  if (state == State::FieldStart)
    beginField(); // an empty field
  if ((haveHeader || edgeList()) && fieldCount == fieldSlots())
    ++extraFields;
  else
    ++fieldCount;
  state = State::FieldStart;
  return true;
}

// Feeds one block through the CSV states. They outlast the call, so a CR LF, a doubled quote or a
// long field may be split between two blocks.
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
      // The field begins before c is examined, so a separator or line end here closes an empty
      // field. An empty line thus arrives in endRecord() as one empty, unquoted field, which is
      // its test for blank.
      beginField();
      // A quote opens a quoted field only as the first character; later in an unquoted field it is
      // copied as plain text.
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
        // The loop's ++p then lands on stop, so the separator or line end gets its own turn. If
        // the block ran out, the state stays Unquoted and the next block appends to this field.
        p = stop - 1;
      }
      break;
    case State::Quoted:
      if (c == '"') {
        state = State::QuoteInQuoted;
      } else {
        // Line ends inside quotes belong to the text. Counting only LF makes a CR LF count as one
        // line.
        if (c == '\n')
          ++line;
        fields[fieldCount].text.push_back(c);
      }
      break;
    // The meaning of a quote depends on the next character, which may be in the next block: in
    // "a""b" the second of the middle quotes brings the state back to Quoted and the text becomes
    // a"b.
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
    case State::Gap: // an edge list's states only
    case State::Rest:
    case State::Comment:
      break;
    }
  }
  return true;
}

bool CsvSerialReader::endRecord() {
  // An empty line is skipped, but a line holding only "" is a real row with one empty field, which
  // is why quoted is tested.
  const bool blank = !edgeList() && fieldCount == 1 && fields[0].text.empty() && !fields[0].quoted;
  bool ok = blank;
  if (!blank && rows) {
    ok = rows(fields, fieldCount, extraFields);
    if (ok && !haveHeader) {
      haveHeader = true; // later rows keep to the header's count of field slots
      columns.assign(fieldCount, std::string());
    }
  } else if (blank) {
  } else if (haveHeader) {
    ok = record();
  } else if (headless()) {
    // The first row defines the columns and is also data. When only the header is wanted it is not
    // recorded, and headerStart lets readHeader() hand it back to be read as part of the body.
    headerStart = rowStart;
    ok = dataColumns(fields, fieldCount, fields[0].line) && (stopAfterHeader || record());
  } else {
    ok = header(fields, fieldCount, line);
  }
  fieldCount = 0;
  extraFields = 0;
  return ok;
}

// Gives the node for a name, adding it at first sight. Slot numbers in names serve as node ids, so
// each inserted name must add exactly one node. On failure ok becomes false and the returned node
// must not be used; ok is not set to true here, so callers start it that way.
qrn::node CsvSerialReader::nodeOf(const std::string &name, unsigned long atLine, bool &ok) {
  bool inserted = false;
  if (name.size() > UINT32_MAX) {
    ok = fail(atLine, "a node id longer than 4 GiB");
    return qrn::node();
  }
  // At the limit a name already known is still accepted; only a new one fails.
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
  // Source then target: row r of the batch owns names 2r and 2r + 1, the order in which
  // resolvePending() pairs them into edges.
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
  // Counts the waiting rows as well and assumes two new nodes for each. With 3 rows waiting,
  // names.size() + 8 must stay below the limit; nearer to it, the row goes to recordNow(), which
  // checks exactly.
  if (doc.graph->numberOfEdges() + pendingRows + 1 >= detail::maxElements ||
      names.size() + 2 * (pendingRows + 1) >= detail::maxElements)
    return false;
  if (source.size() > UINT32_MAX || target.size() > UINT32_MAX)
    return false;
  // An edge list's weight that networkx's data made text, or a column of the data's key:
  // row by row.
  if (edgeList() && !valueColumns.empty() &&
      (!dataKey.empty() ||
       doc.attributes[static_cast<std::size_t>(columnAttribute[0])].property == nullptr))
    return false;
  // Remembered so that a bad number in a later column also takes back the row's earlier values, as
  // recordNow() will read the whole row again.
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
    // An empty cell still stores a 0 with has false, because values are found by position: each
    // row must fill one place per value column.
    pendingValues.push_back(value);
    pendingHas.push_back(has);
  }
  return true;
}

// Adds the waiting rows to the graph: first a node for each new name, then all edges in one call,
// then the values. The nodes must come first because the edges refer to their ids.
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
      // Row r starts at r * valueCount: with 2 value columns, the second value of row 3 is at 3 *
      // 2 + 1 = 7. Empty cells are skipped, so their placeholder 0 is not written as a value.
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

// Adds a single row with full checks and error messages. Rows that batchRow() refuses end up here,
// including good ones such as a node without edges.
bool CsvSerialReader::recordNow() {
  if (edgeList())
    return recordEdgeListNow();
  if (fieldCount + extraFields != columns.size())
    return fail(fields[0].line, std::to_string(fieldCount + extraFields) +
                                    (headless() ? " fields where the first row has "
                                                : " fields where the header has ") +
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
  // The source gets its node even when there is no target; this is how a node without edges enters
  // the graph.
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

// --- Edge lists --------------------------------------------------------------------------

bool CsvSerialReader::parseEdgeList(const char *data, std::size_t size) {
  // Edge lists have no quoting: runs of blanks separate fields and leading blanks are ignored.
  // FieldStart holds only until a line's first field begins, so in "a #b" the second field is the
  // name #b and not a comment.
  const char *const end = data + size;
  for (const char *p = data; p != end; ++p) {
    const char c = *p;
    if (afterCarriageReturn) {
      afterCarriageReturn = false;
      if (c == '\n')
        continue; // CR LF: one line end
    }
    if (c == '\n' || c == '\r') {
      if (!endListLine(c, p, data))
        return false;
      if (stopAfterHeader && haveHeader)
        return true; // the first row is read: the columns are known
      continue;
    }
    const bool blank = c == ' ' || c == '\t';
    if (state == State::FieldStart && !blank && (c == '#' || c == '%')) {
      // Its second line would be read as an edge: the matrix's size.
      if (line == 1 &&
          std::string_view(p, static_cast<std::size_t>(end - p)).substr(0, 14) == "%%MatrixMarket")
        return fail(line, "a Matrix Market file, not an edge list");
      state = State::Comment;
    }
    if (state == State::Comment) {
      while (p + 1 != end && p[1] != '\n' && p[1] != '\r')
        ++p;
      continue;
    }
    if (blank) {
      if (state == State::Unquoted) {
        endField();
        // endField() leaves FieldStart, which here would mean the start of a line; Gap says that
        // the line already has fields.
        state = State::Gap;
      } else if (state == State::Rest) {
        // Reached when a block begins with a blank in the middle of the data; within a block the
        // run copied below already includes its blanks.
        fields[fieldCount].text.push_back(c);
      }
      continue;
    }
    if (state == State::FieldStart || state == State::Gap) {
      beginField();
      // Only a third field starting with a brace runs to the line end, so 1 2 {'weight': 3} gives
      // three fields despite the blank inside the braces. In the first two fields a brace is part
      // of the name.
      state = fieldCount == 2 && c == '{' ? State::Rest : State::Unquoted;
    }
    // Copy the run of characters at once: to the line end in the data, else to a blank.
    const char *stop = p;
    if (state == State::Rest)
      while (stop != end && *stop != '\n' && *stop != '\r')
        ++stop;
    else
      while (stop != end && *stop != ' ' && *stop != '\t' && *stop != '\n' && *stop != '\r')
        ++stop;
    fields[fieldCount].text.append(p, stop);
    p = stop - 1;
  }
  return true;
}

// Ends a line: closes an open field, records the row if there is one, and sets up the next line.
// Lines that are blank or hold only a comment have no fields and record nothing.
bool CsvSerialReader::endListLine(char c, const char *p, const char *data) {
  afterCarriageReturn = c == '\r';
  if (state == State::Unquoted || state == State::Rest) {
    if (state == State::Rest) { // the data's trailing blanks
      std::string &text = fields[fieldCount].text;
      text.erase(text.find_last_not_of(" \t") + 1);
    }
    endField();
  }
  state = State::FieldStart;
  // networkx writes {} for an edge without data.
  if (fieldCount == 3 && extraFields == 0 && fields[2].text == "{}")
    fieldCount = 2;
  if (fieldCount + extraFields > 0 && !endRecord())
    return false;
  fieldCount = 0;
  extraFields = 0;
  if (p == nullptr) // the end of the file
    return true;
  // Offset in the whole file: with 1048576 bytes in earlier blocks and the line end at position 9
  // of this one, the next row starts at 1048586.
  rowStart = consumed + static_cast<std::uint64_t>(p - data) + 1;
  ++line;
  if (stopAfterHeader && haveHeader)
    headerEnd = p + 1;
  return true;
}

// Adds one edge list line by its number of fields: one is a lone node, two an edge, three an edge
// with a weight or data. The count is checked before anything is added to the graph.
bool CsvSerialReader::recordEdgeListNow() {
  const std::size_t count = fieldCount + extraFields;
  const unsigned long at = fields[0].line;
  if (count > 3)
    return fail(at, std::to_string(count) +
                        " fields: a line of an edge list holds a source, a target and an "
                        "optional weight or {data}");
  if (count >= 2 && doc.graph->numberOfEdges() >= detail::maxElements)
    return fail(at, "too many edges");
  bool ok = true;
  const qrn::node source = nodeOf(fields[0].text, at, ok);
  if (!ok || count == 1) // a node without edges
    return ok;
  const qrn::node target = nodeOf(fields[1].text, at, ok);
  if (!ok)
    return false;
  const qrn::edge e = doc.graph->addEdge(source, target);
  if (count == 2)
    return true;
  const std::string &third = fields[2].text;
  // A third field has at least one character, since fields begin at a character that is not blank,
  // so third[0] exists.
  if (third[0] == '{')
    return edgeData(e, third, at);
  double value;
  if (!detail::parseNumber(third, value))
    return fail(at, "'" + third + "' is not a number (the third field is the edge's weight)");
  // The first plain weight may come after lines without one, so the column is made when it is
  // needed.
  if (valueColumns.empty())
    addValueColumn("weight");
  const auto weight = std::find_if(doc.attributes.begin(), doc.attributes.end(),
                                   [](const Attribute &a) { return a.name == "weight"; });
  if (weight == doc.attributes.end()) { // the value column is the data's key
    // Rewrites the number as data, so 0.5 becomes {'weight': 0.5}, and edgeData() creates the
    // missing attribute as it would for a real dict.
    const std::string data = "{'weight': " + third + "}";
    return edgeData(e, data, at);
  }
  // A null property marks a text attribute, which has no place for a number.
  if (weight->property == nullptr)
    return fail(at, "'weight' is a number here and a string on an earlier edge");
  weight->property->setEdgeValue(e, value);
  weight->values.mark(e.id);
  return true;
}

/// networkx's data dict: each entry an edge attribute of that name, numeric or text.
bool CsvSerialReader::edgeData(qrn::edge e, const std::string &text, unsigned long atLine) {
  std::vector<detail::PythonValue> values;
  std::string why;
  if (!parsePythonDict(text, values, why))
    return fail(atLine,
                "edge data " + text.substr(0, 40) + (text.size() > 40 ? "...: " : ": ") + why);
  for (const detail::PythonValue &value : values) {
    auto found = std::find_if(doc.attributes.begin(), doc.attributes.end(),
                              [&](const Attribute &a) { return a.name == value.key; });
    // Tested before an attribute is created: the attribute chosen in the options must be numeric,
    // even on the first edge that has it.
    if (!value.isNumber && value.key == options.numericEdgeAttribute)
      return fail(atLine, "'" + value.key + "': '" + value.text + "' is a string, not a number");
    if (found == doc.attributes.end()) {
      Attribute attribute;
      // The id comes from the position in doc.attributes: with two attributes present, the new one
      // is d2.
      attribute.keyId = "d" + std::to_string(doc.attributes.size());
      attribute.name = value.key;
      attribute.domain = Domain::Edge;
      attribute.type = value.isNumber ? "double" : "string";
      // Only numbers get a property. Leaving it null for text is what the type check below,
      // recordEdgeListNow() and batchRow() rely on.
      if (value.isNumber)
        attribute.property = detail::numericProperty(doc, attribute.name);
      found = doc.attributes.insert(doc.attributes.end(), std::move(attribute));
    }
    Attribute &attribute = *found;
    // The first edge with a key fixes its type. After {'w': 1}, a later {'w': 'x'} fails here, and
    // so does the reverse.
    if (value.isNumber != (attribute.property != nullptr))
      return fail(atLine, "'" + value.key + "' is a " + (value.isNumber ? "number" : "string") +
                              " here and a " + (value.isNumber ? "string" : "number") +
                              " on an earlier edge");
    if (value.isNumber) {
      attribute.property->setEdgeValue(e, value.number);
      attribute.values.mark(e.id);
    } else {
      attribute.values.setText(e.id, value.text);
    }
  }
  return true;
}

} // namespace detail
} // namespace qrun
