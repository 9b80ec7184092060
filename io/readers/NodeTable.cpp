// NodeTable: node attributes from a CSV or TSV table joined to a document by node id.
#include "Readers.h"

#include <algorithm>
#include <climits>
#include <unordered_set>

#include "CsvSerialReader.h"
#include "Input.h"
#include "ReaderSupport.h"

namespace qrun {

namespace {

bool hasValue(std::string_view text) {
  return text.find_first_not_of(" \t\r") != std::string::npos;
}

/// The table as read: the node of each row and, per attribute column, the text of each row.
struct Table {
  std::vector<std::string> columns;
  std::size_t idColumn = 0;
  std::vector<std::size_t> valueColumns;
  std::vector<unsigned int> rowNode;    // node id of each row
  std::vector<NameList> cells;          // cells[v][row], a column's text end to end
  std::vector<unsigned long> firstLine; // line of each node's row; 0: none yet
};

} // namespace

bool joinNodeTable(const std::string &path, const std::string &idColumn, GraphDocument &doc,
                   ReadError &error) {
  error = ReadError();
  error.file = inputName(path);
  const std::size_t fileNodes = doc.nodeNames.size();
  // The file's ids, so that the table's rows find their nodes; new ids take the slots after.
  detail::NameTable ids;
  {
    // In batches, so that the waits for memory of a large table overlap.
    constexpr std::size_t batch = detail::NameBatch::capacity;
    std::string_view names[batch];
    unsigned int found[batch];
    bool inserted[batch];
    for (std::size_t i = 0; i < fileNodes; i += batch) {
      const std::size_t count = std::min(batch, fileNodes - i);
      for (std::size_t k = 0; k < count; ++k)
        names[k] = doc.nodeNames[i + k];
      ids.slotsOf(names, count, found, inserted);
    }
  }
  Table table;
  auto fail = [&error](unsigned long line, std::string message) {
    error.line = line;
    error.message = std::move(message);
    return false;
  };
  auto header = [&](const std::vector<detail::Field> &fields, std::size_t count) {
    const unsigned long line = fields[0].line;
    std::unordered_set<std::string_view> seen;
    for (std::size_t i = 0; i < count; ++i) {
      const std::string &name = fields[i].text;
      if (name.find('\0') != std::string::npos)
        return fail(line, "binary data, not a CSV header (a NUL byte in column " +
                              std::to_string(i + 1) + ")");
      if (name.empty())
        return fail(line, "column " + std::to_string(i + 1) + " of the header has no name");
      if (!seen.insert(name).second)
        return fail(line, "two columns are called '" + name + "'");
      table.columns.push_back(name);
    }
    if (!idColumn.empty()) {
      table.idColumn = static_cast<std::size_t>(
          std::find(table.columns.begin(), table.columns.end(), idColumn) - table.columns.begin());
      if (table.idColumn == count) {
        std::string list;
        for (const std::string &c : table.columns)
          list += (list.empty() ? "" : ", ") + c;
        return fail(line,
                    "the node table has no column '" + idColumn + "' of node ids; it has " + list);
      }
    }
    // A first row that names a node of the file and otherwise holds numbers only is data:
    // taken as the header, that node's values would be lost without a word.
    bool looksLikeData = ids.find(table.columns[table.idColumn]) != UINT_MAX;
    for (std::size_t i = 0; i < count && looksLikeData; ++i) {
      double value;
      looksLikeData = i == table.idColumn || detail::parseNumber(table.columns[i], value);
    }
    if (looksLikeData)
      return fail(line, "the first row looks like data ('" + table.columns[table.idColumn] +
                            "' is a node of " + doc.path +
                            "): a header row naming the columns is needed");
    for (std::size_t i = 0; i < count; ++i) {
      if (i == table.idColumn)
        continue;
      // Two sources of one attribute would leave which value counts to chance: refused.
      for (const Attribute &a : doc.attributes)
        if ((a.domain == Domain::Node || a.domain == Domain::All) && a.name == table.columns[i])
          return fail(line, "column '" + a.name + "': " + doc.path +
                                " has a node attribute of that name already");
      table.valueColumns.push_back(i);
    }
    table.cells.resize(table.valueColumns.size());
    return true;
  };
  auto row = [&](const std::vector<detail::Field> &fields, std::size_t count, std::size_t extra) {
    if (table.columns.empty())
      return header(fields, count);
    if (count + extra != table.columns.size())
      return fail(fields[0].line, std::to_string(count + extra) + " fields where the header has " +
                                      std::to_string(table.columns.size()));
    const detail::Field &id = fields[table.idColumn];
    if (id.text.empty())
      return fail(id.line, "column '" + table.columns[table.idColumn] + "': empty node id");
    if (id.text.size() > UINT32_MAX)
      return fail(id.line, "a node id longer than 4 GiB");
    if (ids.size() >= detail::maxElements && ids.find(id.text) == UINT_MAX)
      return fail(id.line, "too many nodes");
    bool inserted = false;
    const unsigned int node = ids.slot(id.text, inserted);
    if (table.firstLine.size() <= node)
      table.firstLine.resize(std::max<std::size_t>(node + 1, 2 * table.firstLine.size()), 0);
    if (table.firstLine[node] != 0)
      return fail(id.line, "node '" + id.text + "' is listed again; first at " + error.file + ":" +
                               std::to_string(table.firstLine[node]));
    table.firstLine[node] = id.line;
    table.rowNode.push_back(node);
    for (std::size_t v = 0; v < table.valueColumns.size(); ++v)
      table.cells[v].push_back(fields[table.valueColumns[v]].text);
    return true;
  };

  // The table is read into a document of its own; doc changes only once it is all read.
  GraphDocument scratch;
  ReadOptions options;
  detail::CsvSerialReader reader(InputFormat::Csv, path, options, scratch, error);
  reader.rows = row;
  if (!reader.read())
    return false;
  if (table.columns.empty())
    return fail(0, "no header row");

  qrn::Graph &graph = *doc.graph;
  for (std::size_t slot = fileNodes; slot < ids.size(); ++slot) {
    graph.addNode();
    doc.nodeNames.push_back(ids.name(static_cast<unsigned int>(slot)));
  }
  if (!doc.labelNames.empty())
    doc.labelNames.resize(graph.numberOfNodes()); // the new nodes have no DOT label
  std::vector<std::pair<unsigned int, std::size_t>> rowsByNode;
  rowsByNode.reserve(table.rowNode.size());
  for (std::size_t r = 0; r < table.rowNode.size(); ++r)
    rowsByNode.emplace_back(table.rowNode[r], r);
  std::sort(rowsByNode.begin(), rowsByNode.end());
  std::unordered_set<std::string> keyIds;
  for (const Attribute &a : doc.attributes)
    keyIds.insert(a.keyId);
  std::size_t nextKey = 0;
  for (std::size_t v = 0; v < table.valueColumns.size(); ++v) {
    const NameList &cells = table.cells[v];
    bool numeric = true;
    std::vector<double> values(cells.size());
    for (std::size_t r = 0; r < cells.size() && numeric; ++r)
      numeric = !hasValue(cells[r]) || detail::parseNumber(cells[r], values[r]);
    Attribute a;
    do
      a.keyId = "nt" + std::to_string(nextKey++);
    while (!keyIds.insert(a.keyId).second);
    a.name = table.columns[table.valueColumns[v]];
    a.domain = Domain::Node;
    a.type = numeric ? "double" : "string";
    if (numeric)
      a.property = detail::numericProperty(doc, a.name);
    // The carriers go in by node id, which the attribute's values take in increasing order.
    for (const auto &[node, r] : rowsByNode) {
      if (!hasValue(cells[r]))
        continue;
      if (numeric) {
        a.values.mark(node);
        a.property->setNodeValue(qrn::node(node), values[r]);
      } else {
        a.values.setText(node, std::string(cells[r]));
      }
    }
    doc.attributes.push_back(std::move(a));
  }
  return true;
}

} // namespace qrun
