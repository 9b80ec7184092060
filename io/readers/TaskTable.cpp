// TaskTable: task tables read into a graph of tasks and links.
#include "TaskTable.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <unordered_map>

#include "CsvSerialReader.h"
#include "Input.h"
#include "ReaderSupport.h"
#include "Text.h"

namespace qrun {

namespace {

// The carriage return counts as a blank because isTaskTable cuts the header at the line feed only:
// in a file with CRLF line ends the last field still carries it, and "predecessors\r" must match.
bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

// The result is a view into text, so it must not outlive the characters it was given.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back()))
    text.remove_suffix(1);
  return text;
}

// Only ASCII letters change, without regard to the locale. Other bytes, those of UTF-8 names among
// them, stay as they are.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char &c : out)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool sameName(std::string_view a, std::string_view b) {
  return lower(trimmed(a)) == lower(trimmed(b));
}

/// The link type the two letters at text name, in any case.
bool linkTypeNamed(std::string_view text, LinkType &type) {
  // type is left untouched when nothing matches, so callers read it only after true.
  const std::string name = lower(text);
  if (name == "fs")
    type = LinkType::FinishToStart;
  else if (name == "ss")
    type = LinkType::StartToStart;
  else if (name == "ff")
    type = LinkType::FinishToFinish;
  else if (name == "sf")
    type = LinkType::StartToFinish;
  else
    return false;
  return true;
}

const char *const LinkForm = "a link is a task, optionally followed by FS, SS, FF or SF and a "
                             "signed lag, as 4SS+2";

/// One item of a predecessors cell, its blanks trimmed and not empty.
bool parseLink(std::string_view item, const std::unordered_map<std::string_view, unsigned> &known,
               TaskLink &link, std::string &problem) {
  // An item that is an id as a whole wins over any reading as id plus type. With a task "TASS" in
  // the table, "TASS" is that task, finish to start; without it, the loop below reads it as "TA"
  // with type SS.
  if (known.count(item) != 0) {
    link = TaskLink{std::string(item), LinkType::FinishToStart, 0};
    return true;
  }
  // The type is two letters after the id, then at most a signed lag: tried from the right,
  // so that an id with letters of its own ("TASS") keeps them.
  std::string unknown;
  // at starts at the last two characters and moves left; an item of fewer than two characters
  // skips the loop. For "4SS+2" the pairs "+2" and "S+" name no type, then "SS" at 1 leaves the id
  // "4" and the rest "+2", so the lag is 2.
  for (std::size_t at = item.size() < 2 ? 0 : item.size() - 1; at-- > 0;) {
    LinkType type;
    if (!linkTypeNamed(item.substr(at, 2), type))
      continue;
    const std::string_view id = trimmed(item.substr(0, at));
    const std::string_view rest = trimmed(item.substr(at + 2));
    // Letters that happen to spell a type are passed over unless an id stands before them and
    // nothing or a sign follows. In "4SFF" the pair "SF" is followed by "F", so it is not taken as
    // a type.
    if (id.empty() || !(rest.empty() || rest[0] == '+' || rest[0] == '-'))
      continue;
    // An unknown id does not end the search, since a split further left may give a known one. The
    // first such id, which is the longest, is kept for the message: "9FS" is reported as no task
    // '9'.
    if (known.count(id) == 0) {
      if (unknown.empty())
        unknown = std::string(id);
      continue;
    }
    double lag = 0;
    if (!rest.empty()) {
      // "+ 2" as well as "+2"; the number syntax takes the sign itself.
      std::string number(rest.substr(0, 1));
      number += trimmed(rest.substr(1));
      // Once the id and type fit, a bad lag ends the parse at once instead of trying further
      // splits. Infinite and NaN lags are refused here too.
      if (!detail::parseNumber(number, lag) || !std::isfinite(lag)) {
        problem = "the lag of '" + std::string(item) + "' is not a number (" + LinkForm +
                  "; lags are numbers in the unit of the durations)";
        return false;
      }
    }
    link = TaskLink{std::string(id), type, lag};
    return true;
  }
  // What looks like a lag without a link type is told how a link is written.
  const bool lagLike = item.find_first_of("+-") != std::string_view::npos;
  problem = !unknown.empty() ? "no task '" + unknown + "'"
            : lagLike        ? "no task '" + std::string(item) + "' (" + LinkForm + ")"
                             : "no task '" + std::string(item) + "'";
  return false;
}

/// The separator of a header line: given, a tab for TSV or a line with one, else the most
/// frequent of ',' ';' '|' (a comma among none).
char headerSeparator(std::string_view line, InputFormat format, char given) {
  if (given != 0)
    return given;
  if (format == InputFormat::Tsv || line.find('\t') != std::string_view::npos)
    return '\t';
  char best = ',';
  std::size_t most = 0;
  for (const char c : {',', ';', '|'}) {
    const auto count = static_cast<std::size_t>(std::count(line.begin(), line.end(), c));
    // The strict comparison lets the earlier candidate win a tie: "a,b;c" has one of each and is
    // split at the comma. Separators inside quotes are counted as well.
    if (count > most) {
      most = count;
      best = c;
    }
  }
  return best;
}

/// The fields of one CSV line, quotes taken off.
std::vector<std::string> headerFields(std::string_view line, char separator) {
  // Starting with one field means an empty line yields one empty field, and fields.back() is valid
  // from the first character.
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      // Inside quotes a doubled quote stands for one quote character, and the increment skips its
      // second half. A separator inside quotes stays part of the field.
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"')
        fields.back() += line[++i];
      else if (c == '"')
        quoted = false;
      else
        fields.back() += c;
    } else if (c == '"') {
      quoted = true;
    } else if (c == separator) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

bool hasValue(std::string_view text) {
  return !trimmed(text).empty();
}

/// A task table as read, before its links are resolved.
struct Rows {
  // Trimmed header names in file order. While this is empty the header has not been read yet,
  // which is how the row callback tells the header from a task.
  std::vector<std::string> columns;
  std::size_t id = 0, duration = 0, predecessors = 0;
  std::size_t name = SIZE_MAX; // none
  std::vector<std::size_t> others;
  // ids, durations, cells and lines grow together, one entry per accepted row, so one index
  // addresses the same task in each. That index later becomes the node id.
  std::vector<std::string> ids;
  std::vector<double> durations;
  std::vector<std::string> cells;             // each row's predecessors cell
  std::vector<unsigned long> lines;           // each row's line
  std::vector<std::string> names;             // with a name column
  std::vector<std::vector<std::string>> more; // more[o][row] for others[o]
};

} // namespace

namespace {

// The keys are views into the strings of ids, so ids must outlive the map and must not be changed
// or grown while it is in use. For a repeated id the first index stays.
std::unordered_map<std::string_view, unsigned> taskIndex(const std::vector<std::string> &ids) {
  std::unordered_map<std::string_view, unsigned> known;
  for (std::size_t i = 0; i < ids.size(); ++i)
    known.emplace(ids[i], static_cast<unsigned>(i));
  return known;
}

// Stops at the first bad item, with problem set and links holding the items before it. On success
// links has one entry per item that is not blank, in the cell's order.
bool parseCell(std::string_view cell, const std::unordered_map<std::string_view, unsigned> &known,
               std::vector<TaskLink> &links, std::string &problem) {
  links.clear();
  std::size_t from = 0;
  // The bound includes cell.size() so that the text after a trailing separator is visited too:
  // "3," gives "3" and then an empty item, which is skipped. An empty cell runs once and yields no
  // links.
  while (from <= cell.size()) {
    std::size_t to = cell.find_first_of(",;", from);
    if (to == std::string_view::npos)
      to = cell.size();
    const std::string_view item = trimmed(cell.substr(from, to - from));
    if (!item.empty()) {
      TaskLink link;
      if (!parseLink(item, known, link, problem))
        return false;
      links.push_back(std::move(link));
    }
    from = to + 1;
  }
  return true;
}

} // namespace

// The index is built anew on each call. readTaskTable, which has many cells for one list of ids,
// builds it once and calls parseCell itself.
bool parsePredecessors(std::string_view cell, const std::vector<std::string> &ids,
                       std::vector<TaskLink> &links, std::string &problem) {
  return parseCell(cell, taskIndex(ids), links, problem);
}

bool isTaskTable(InputFormat format, const std::string &path, const ReadOptions &options) {
  // A column named by the caller settles it before the file is opened, and regardless of
  // tellTaskTables.
  if (!options.taskIdColumn.empty() || !options.durationColumn.empty() ||
      !options.predecessorsColumn.empty())
    return true;
  if (!options.tellTaskTables)
    return false;
  // The error stays local: a file that cannot be opened just answers false here.
  Input input;
  ReadError error;
  if (!input.open(path, error))
    return false;
  // At most 65536 bytes are looked at, so a "predecessors" column further along a longer header
  // line is not seen. Without a line feed in them, all the bytes count as the header.
  std::string_view head = input.peek(std::size_t(1) << 16, error);
  if (head.substr(0, 3) == "\xEF\xBB\xBF") // a spreadsheet's byte order mark
    head.remove_prefix(3);
  const std::string_view line = head.substr(0, head.find('\n'));
  for (const std::string &field :
       headerFields(line, headerSeparator(line, format, options.delimiter)))
    if (sameName(field, "predecessors"))
      return true;
  return false;
}

// Works in two passes. The CSV reader hands each row to the row callback, which checks it and
// gathers it in table; then the cells are parsed into edges once all ids are known. doc is
// replaced only after every check has passed, so a failure leaves it as it was.
bool readTaskTable(InputFormat format, const std::string &path, const ReadOptions &options,
                   GraphDocument &doc, ReadError &error) {
  error = ReadError();
  error.file = inputName(path);
  Rows table;
  auto fail = [&error](unsigned long line, std::string message) {
    error.line = line;
    error.message = std::move(message);
    return false;
  };
  // The column given or called so, in any case.
  auto find = [&table](const std::string &given, const char *usual) {
    const std::string &name = given.empty() ? std::string(usual) : given;
    for (std::size_t i = 0; i < table.columns.size(); ++i)
      if (sameName(table.columns[i], name))
        return i;
    return SIZE_MAX;
  };
  // Run for the first row only. It fills table.columns and then the column indexes that the later
  // rows rely on.
  auto header = [&](const std::vector<detail::Field> &fields, std::size_t count) {
    const unsigned long line = fields[0].line;
    for (std::size_t i = 0; i < count; ++i) {
      const std::string name(trimmed(fields[i].text));
      if (name.empty())
        return fail(line, "column " + std::to_string(i + 1) + " of the header has no name");
      // Names must differ even when case is ignored, because find matches that way and would
      // otherwise pick the first of two.
      for (const std::string &before : table.columns)
        if (sameName(before, name))
          return fail(line, "two columns are called '" + name + "'");
      table.columns.push_back(name);
    }
    // column refers to the index inside table, so the loop below stores its result there directly.
    // SIZE_MAX means not found and ends the read.
    struct Wanted {
      const std::string &given;
      const char *usual, *what, *option;
      std::size_t &column;
    } wanted[] = {{options.taskIdColumn, "id", "task ids", "--task-id", table.id},
                  {options.durationColumn, "duration", "durations", "--duration", table.duration},
                  {options.predecessorsColumn, "predecessors", "predecessors", "--predecessors",
                   table.predecessors}};
    for (const Wanted &w : wanted) {
      w.column = find(w.given, w.usual);
      if (w.column != SIZE_MAX)
        continue;
      std::string list;
      for (const std::string &c : table.columns)
        list += (list.empty() ? "'" : ", '") + c + "'";
      return fail(line, "the task table has no column '" +
                            (w.given.empty() ? std::string(w.usual) : w.given) + "' of " + w.what +
                            " (it has " + list + "); " + w.option + " COL names the column" +
                            (format == InputFormat::Tasks ? ""
                                                          : ", --input-format csv reads the file "
                                                            "as an edge list"));
    }
    // This happens when an option names a column that another role uses, such as the column
    // "duration" given for the task ids.
    if (table.id == table.duration || table.id == table.predecessors ||
        table.duration == table.predecessors)
      return fail(line, "the ids, the durations and the predecessors are in one column");
    // The name column is optional and is looked up by its usual name only. If the ids are read
    // from a column called "name", it serves as both.
    table.name = find("", "name");
    for (std::size_t i = 0; i < count; ++i)
      if (i != table.id && i != table.duration && i != table.predecessors && i != table.name)
        table.others.push_back(i);
    // One list per remaining column must exist before the first task row, as row appends to
    // more[o] directly.
    table.more.resize(table.others.size());
    return true;
  };
  std::unordered_map<std::string, unsigned long> firstLine;
  auto row = [&](const std::vector<detail::Field> &fields, std::size_t count, std::size_t extra) {
    if (table.columns.empty())
      return header(fields, count);
    const unsigned long line = fields[0].line;
    if (count + extra != table.columns.size())
      return fail(line, std::to_string(count + extra) + " fields where the header has " +
                            std::to_string(table.columns.size()));
    const std::string id(trimmed(fields[table.id].text));
    if (id.empty())
      return fail(line, "column '" + table.columns[table.id] + "': empty task id");
    // This limit is what lets row numbers be cast to unsigned int wherever they are used as node
    // ids.
    if (table.ids.size() >= detail::maxElements)
      return fail(line, "too many tasks");
    // emplace leaves an existing entry alone, so on a repeat at->second is still the line where
    // the id first stood.
    const auto [at, inserted] = firstLine.emplace(id, line);
    if (!inserted)
      return fail(line, "task '" + id + "' is listed again; first at " + error.file + ":" +
                            std::to_string(at->second));
    const std::string_view durationText = trimmed(fields[table.duration].text);
    const std::string where = "column '" + table.columns[table.duration] + "': ";
    double duration = 0;
    if (durationText.empty())
      return fail(line, where + "task '" + id + "' has no duration");
    if (!detail::parseNumber(durationText, duration))
      return fail(line, where + "'" + std::string(durationText) +
                            "' is not a number (durations are numbers in one unit, which "
                            "--time-unit names)");
    // A duration of 0 is allowed. Written as a negated condition, the test also refuses NaN and
    // infinity, which may pass as numbers.
    if (!(std::isfinite(duration) && duration >= 0))
      return fail(line, where + "task '" + id + "' has the duration " + std::string(durationText) +
                            ", and a duration is a finite number of 0 or more");
    table.ids.push_back(id);
    table.durations.push_back(duration);
    // The cell is stored as the file has it, so that an error about a link can quote it unchanged.
    table.cells.push_back(fields[table.predecessors].text);
    table.lines.push_back(line);
    if (table.name != SIZE_MAX)
      table.names.push_back(fields[table.name].text);
    for (std::size_t o = 0; o < table.others.size(); ++o)
      table.more[o].push_back(fields[table.others[o]].text);
    return true;
  };

  GraphDocument scratch;
  // Only the separator is handed on; the other options do not reach the CSV reader.
  ReadOptions csv;
  csv.delimiter = options.delimiter;
  detail::CsvSerialReader reader(format == InputFormat::Tsv ? InputFormat::Tsv : InputFormat::Csv,
                                 path, csv, scratch, error);
  // The callback must be in place before read() is called, as it is what fills table.
  reader.rows = row;
  if (!reader.read())
    return false;
  if (table.columns.empty())
    return fail(0, "no header row");

  // The links, now that every id is known: a predecessor may come later in the table.
  const std::unordered_map<std::string_view, unsigned> taskOf = taskIndex(table.ids);
  struct Edge {
    unsigned int from, to;
    TaskLink link;
  };
  std::vector<Edge> edges;
  std::vector<TaskLink> links;
  std::string problem;
  for (std::size_t i = 0; i < table.ids.size(); ++i) {
    if (!parseCell(table.cells[i], taskOf, links, problem))
      return fail(table.lines[i], "column '" + table.columns[table.predecessors] + "': " + problem +
                                      " in the cell \"" + table.cells[i] + "\"");
    // at() cannot fail, since parseLink accepts known ids only. The braces evaluate left to right,
    // so link.task is looked up before link is moved from. The edge runs from the predecessor to
    // the task of this row.
    for (TaskLink &link : links)
      edges.push_back({taskOf.at(link.task), static_cast<unsigned int>(i), std::move(link)});
  }

  doc = GraphDocument();
  doc.graph.reset(qrn::newGraph());
  doc.format = formatName(InputFormat::Tasks);
  qrn::Graph &graph = *doc.graph;
  // Nodes are added in row order to a new graph, so the node id equals the row index. The edges
  // and all the node values below depend on this.
  for (const std::string &id : table.ids) {
    graph.addNode();
    doc.nodeNames.push_back(id);
  }
  TaskTable tasks;
  tasks.durationAttribute = table.columns[table.duration];
  tasks.lagAttribute = TaskLagAttribute;

  Attribute duration;
  duration.keyId = "d0";
  duration.name = tasks.durationAttribute;
  duration.domain = Domain::Node;
  duration.type = "double";
  duration.property = detail::numericProperty(doc, duration.name);
  // Each row has passed the duration check, so every node carries a value.
  duration.values.markAll(table.ids.size());
  for (std::size_t i = 0; i < table.ids.size(); ++i)
    duration.property->setNodeValue(qrn::node(static_cast<unsigned int>(i)), table.durations[i]);
  doc.attributes.push_back(std::move(duration));

  Attribute lag;
  lag.keyId = "d1";
  lag.name = TaskLagAttribute;
  lag.domain = Domain::Edge;
  lag.type = "double";
  lag.property = detail::numericProperty(doc, lag.name);
  // Every link carries a lag, one written without a lag having 0.
  lag.values.markAll(edges.size());
  for (const Edge &e : edges) {
    const qrn::edge added = graph.addEdge(qrn::node(e.from), qrn::node(e.to));
    lag.property->setEdgeValue(added, e.link.lag);
    // linkTypes has one entry per edge, in the order the edges are added, so it must grow in the
    // same loop as the graph.
    tasks.linkTypes.push_back(e.link.type);
  }
  doc.attributes.push_back(std::move(lag));

  // The name column and the others, as a node table's: texts, or numbers when all are.
  std::vector<std::pair<std::string, const std::vector<std::string> *>> kept;
  // The name column has to come first: the loop below recognises it by k being 0. The pointers
  // refer to vectors of table, which are not changed from here on.
  if (table.name != SIZE_MAX)
    kept.emplace_back("name", &table.names);
  for (std::size_t o = 0; o < table.others.size(); ++o)
    kept.emplace_back(table.columns[table.others[o]], &table.more[o]);
  for (std::size_t k = 0; k < kept.size(); ++k) {
    const std::vector<std::string> &cells = *kept[k].second;
    bool numeric = k != 0 || table.name == SIZE_MAX; // names stay texts
    std::vector<double> values(cells.size());
    // Blank cells do not count against a column: "1", "", "2.5" stay numeric, while "1", "n/a"
    // make both values texts. A column with blank cells only ends up numeric with no node carrying
    // a value.
    for (std::size_t r = 0; r < cells.size() && numeric; ++r)
      numeric = !hasValue(cells[r]) || detail::parseNumber(cells[r], values[r]);
    Attribute a;
    // Keys d0 and d1 are the duration and the lag, so these start at d2 and match the position in
    // doc.attributes.
    a.keyId = "d" + std::to_string(k + 2);
    a.name = kept[k].first;
    a.domain = Domain::Node;
    a.type = numeric ? "double" : "string";
    // A numeric column called "lag" gets the property that already holds the links' lags; node
    // values and edge values are stored apart, so neither overwrites the other.
    if (numeric)
      a.property = detail::numericProperty(doc, a.name);
    for (std::size_t r = 0; r < cells.size(); ++r) {
      // A blank cell leaves the node without this attribute, instead of giving it 0 or an empty
      // text.
      if (!hasValue(cells[r]))
        continue;
      if (numeric) {
        a.values.mark(r);
        a.property->setNodeValue(qrn::node(static_cast<unsigned int>(r)), values[r]);
      } else {
        a.values.setText(r, cells[r]);
      }
    }
    doc.attributes.push_back(std::move(a));
  }
  doc.tasks = std::move(tasks);
  return true;
}

} // namespace qrun
