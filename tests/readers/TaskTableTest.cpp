// Tests of task tables: predecessors cells as planners write them, tables read into tasks
// and links, how a task table is told from an edge list, and the tables refused.
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Readers.h"
#include "Schedule.h"
#include "TaskTable.h"
#include "Text.h"
#include "support/Files.h"

namespace {

using qrn::test::scratchFile;
using qrun::GraphDocument;
using qrun::InputFormat;
using qrun::ReadError;
using qrun::ReadOptions;

/// Links as "3FS+0 4SS+2", the lag in the shortest form.
std::string shown(const std::vector<qrun::TaskLink> &links) {
  std::string text;
  // formatNumber writes the minus of a negative lag itself, so a sign is added here for lags of 0
  // or more: lag 2 after "4SS" gives "4SS+2", lag -1 after "5FF" gives "5FF-1".
  for (const qrun::TaskLink &l : links)
    text += (text.empty() ? "" : " ") + l.task + qrun::linkTypeName(l.type) +
            (l.lag < 0 ? "" : "+") + qrun::formatNumber(l.lag);
  return text;
}

// One predecessors cell and what parsePredecessors must make of it. An empty links string and a
// null one differ: "" is a cell accepted with no links, null a cell that must be refused.
struct CellCase {
  const char *cell;
  const char *links;   ///< as shown() gives them; null: refused
  const char *problem; ///< with links null: a part of the problem
};

// GoogleTest prints a parameter through this operator when a test fails. The quotes keep the empty
// and the blank cell visible in that output.
std::ostream &operator<<(std::ostream &out, const CellCase &c) {
  return out << '"' << c.cell << '"';
}

// The task ids that the cells are resolved against. "TASS" ends in the letters of a link type and
// "A B" holds a blank, the two kinds of id that are easy to split wrongly; 7 and 9 are absent so
// that cells can name unknown tasks.
const std::vector<std::string> Ids = {"1", "2", "3", "4", "5", "6", "TASS", "A B"};

// A bare id means type FS and lag 0. An item that is an id as a whole wins over one with a type
// cut off, so "TASS" is that task with FS+0, while "TASSSS-3" is the same task with SS-3. A lag
// counts only after a type and a sign: "3+2" and "4SS2" are therefore looked up whole as ids and
// reported as unknown tasks, whereas "4SS+x" gets as far as the lag and is refused for that.
const CellCase CellCases[] = {
    {"", "", nullptr},
    {"  ", "", nullptr},
    {"3", "3FS+0", nullptr},
    {"3FS", "3FS+0", nullptr},
    {"4SS+2", "4SS+2", nullptr},
    {"5FF-1", "5FF-1", nullptr},
    {"6SF", "6SF+0", nullptr},
    {"4ss+2", "4SS+2", nullptr},              // any case
    {"4SS + 2.5", "4SS+2.5", nullptr},        // blanks around the sign
    {"1, 2;3", "1FS+0 2FS+0 3FS+0", nullptr}, // both separators, blanks after them
    {"1,,2,", "1FS+0 2FS+0", nullptr},        // empty items, as a trailing separator leaves
    {"2FS+1, 2SS", "2FS+1 2SS+0", nullptr},   // parallel links
    {"TASS", "TASSFS+0", nullptr},            // an id that ends in a type's letters
    {"TASSSS-3", "TASSSS-3", nullptr},
    {"A B FF", "A BFF+0", nullptr},
    {"7", nullptr, "no task '7'"},
    {"7SS+1", nullptr, "no task '7'"},
    {"1, 9", nullptr, "no task '9'"},
    {"4XX+2", nullptr, "no task '4XX+2' (a link is a task, optionally followed by FS"},
    {"3+2", nullptr, "no task '3+2'"},
    {"4SS+x", nullptr, "the lag of '4SS+x' is not a number"},
    {"4SS+2 days", nullptr, "the lag of '4SS+2 days' is not a number"},
    {"4SS+inf", nullptr, "the lag of '4SS+inf' is not a number"},
    {"4SS2", nullptr, "no task '4SS2'"},
};

class PredecessorsCell : public testing::TestWithParam<CellCase> {};

TEST_P(PredecessorsCell, ReadsAsPlannersWriteIt) {
  const CellCase &c = GetParam();
  std::vector<qrun::TaskLink> links;
  std::string problem;
  const bool ok = qrun::parsePredecessors(c.cell, Ids, links, problem);
  // ASSERT rather than EXPECT in both branches: after the wrong outcome, links or problem would
  // hold nothing worth comparing. The message streamed in shows what the parser gave instead.
  if (c.links != nullptr) {
    ASSERT_TRUE(ok) << problem;
    EXPECT_EQ(shown(links), c.links);
  } else {
    ASSERT_FALSE(ok) << shown(links);
    // A part of the problem is enough here, since the text may go on with a hint about how links
    // are written. The MalformedLink case below holds such a message to its full wording.
    EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
  }
}

// No name generator is passed, so these tests are numbered: cells such as "4SS + 2.5" hold
// characters that GoogleTest does not allow in test names.
INSTANTIATE_TEST_SUITE_P(TaskTable, PredecessorsCell, testing::ValuesIn(CellCases));

/// The document's tasks and links as "a(5) b(3) | a->b FS+0", durations from its attribute.
std::string plan(const GraphDocument &doc) {
  // ASSERT needs a function that returns void, so the failure is recorded with EXPECT and the
  // function then returns a text that matches no expected plan, before doc.tasks is dereferenced.
  EXPECT_TRUE(doc.tasks.has_value());
  if (!doc.tasks)
    return "not a task table";
  const qrn::DoubleProperty *duration = nullptr, *lag = nullptr;
  // The attribute names come from doc.tasks and not from fixed words, so tables with columns of
  // other names, such as "Days", work too. The domain is compared as well, because a node and an
  // edge attribute may share a name.
  for (const qrun::Attribute &a : doc.attributes) {
    if (a.domain == qrun::Domain::Node && a.name == doc.tasks->durationAttribute)
      duration = a.property;
    if (a.domain == qrun::Domain::Edge && a.name == doc.tasks->lagAttribute)
      lag = a.property;
  }
  EXPECT_NE(duration, nullptr);
  EXPECT_NE(lag, nullptr);
  if (duration == nullptr || lag == nullptr)
    return "no durations or lags";
  std::string text;
  // Node ids count up from 0 and index nodeNames, so tasks appear in node order. Each one leaves a
  // blank behind it, which is why a table without links reads "1(4) |".
  for (unsigned int i = 0; i < doc.graph->numberOfNodes(); ++i)
    text += std::string(doc.nodeNames[i]) + "(" +
            qrun::formatNumber(duration->getNodeValue(qrn::node(i))) + ") ";
  text += "|";
  for (unsigned int e = 0; e < doc.graph->numberOfEdges(); ++e) {
    const qrn::edge edge(e);
    // The edge id picks both the lag and the entry of linkTypes, so the two must stay in edge
    // order. The predecessor is the edge's source: task 2 with the cell "1FF-1" reads "1->2 FF-1".
    const double value = lag->getEdgeValue(edge);
    text += " " + std::string(doc.nodeNames[doc.graph->edgeSource(edge).id]) + "->" +
            std::string(doc.nodeNames[doc.graph->edgeTarget(edge).id]) + " " +
            qrun::linkTypeName(doc.tasks->linkTypes[e]) + (value < 0 ? "" : "+") +
            qrun::formatNumber(value);
  }
  return text;
}

// A table to read and the plan expected from it. The name also becomes part of the scratch file's
// name and of the test's name, so it must be unique in the table and made of letters and digits.
struct TableCase {
  const char *name;
  std::string content;
  InputFormat format;
  const char *plan; ///< as plan() gives it
  ReadOptions options = {};
};

std::ostream &operator<<(std::ostream &out, const TableCase &c) {
  return out << c.name;
}

// Names given here match the header in any case too: "task", "days" and "after" find the columns
// Task, Days and After.
ReadOptions columns(const char *id, const char *duration, const char *predecessors) {
  ReadOptions options;
  options.taskIdColumn = id;
  options.durationColumn = duration;
  options.predecessorsColumn = predecessors;
  return options;
}

const TableCase TableCases[] = {
    {"AsPlannersExportIt", "ID,Name,Duration,Predecessors\n1,Design,5,\n2,Build,10,1\n",
     InputFormat::Csv, "1(5) 2(10) | 1->2 FS+0"},
    {"AnyCaseAndOrder", "predecessors,DURATION,id\n,2,a\n\"a SS+1, a\",3,b\n", InputFormat::Csv,
     "a(2) b(3) | a->b SS+1 a->b FS+0"},
    // A task may name one listed after it.
    {"PredecessorsListedLater", "id,duration,predecessors\nb,1,a\na,2,\n", InputFormat::Csv,
     "b(1) a(2) | a->b FS+0"},
    {"Tsv", "ID\tDuration\tPredecessors\n1\t4\t\n2\t1\t1FF-1\n", InputFormat::Tsv,
     "1(4) 2(1) | 1->2 FF-1"},
    {"TabsToldWithoutTsv", "ID\tDuration\tPredecessors\n1\t4\t\n2\t1\t1;1SF\n", InputFormat::Tasks,
     "1(4) 2(1) | 1->2 FS+0 1->2 SF+0"},
    {"SemicolonSeparated", "ID;Duration;Predecessors\n1;4;\n2;1;\"1,1SS\"\n", InputFormat::Csv,
     "1(4) 2(1) | 1->2 FS+0 1->2 SS+0"},
    {"ByteOrderMark", "\xEF\xBB\xBFID,Duration,Predecessors\n1,4,\n", InputFormat::Csv, "1(4) |"},
    {"OtherColumnsNamed", "Task,Days,After,Owner\nx,3,,ann\ny,2,x,bob\n", InputFormat::Csv,
     "x(3) y(2) | x->y FS+0", columns("task", "days", "after")},
};

class TaskTableRead : public testing::TestWithParam<TableCase> {};

TEST_P(TaskTableRead, TasksAndLinks) {
  const TableCase &c = GetParam();
  // The name ends in .csv for the tab-separated cases as well; what tells the reader the format is
  // c.format, not the ending.
  const std::string path = scratchFile(std::string(c.name) + ".csv", c.content);
  GraphDocument doc;
  ReadError error;
  // Read as quarn-run reads a file of that format: a CSV or TSV file told by its header.
  ASSERT_TRUE(qrun::readDocument(c.format, path, c.options, doc, error)) << error.toString();
  // For the Csv and Tsv cases this shows that the header was recognised, as the caller did not ask
  // for a task table.
  EXPECT_EQ(doc.format, "tasks");
  EXPECT_EQ(plan(doc), c.plan);
}

INSTANTIATE_TEST_SUITE_P(TaskTable, TaskTableRead, testing::ValuesIn(TableCases),
                         [](const testing::TestParamInfo<TableCase> &info) {
                           return std::string(info.param.name);
                         });

TEST(TaskTable, AnEdgeListIsNoTaskTable) {
  // The third column is "predecessor", one letter short of the name that marks a task table, so
  // close names must not be enough.
  const std::string path = scratchFile("edges.csv", "source,target,predecessor\na,b,1\n");
  GraphDocument doc;
  ReadError error;
  ASSERT_TRUE(qrun::readDocument(InputFormat::Csv, path, ReadOptions(), doc, error));
  EXPECT_FALSE(doc.tasks.has_value());
  EXPECT_EQ(doc.graph->numberOfEdges(), 1u);
  // Nor is one with a predecessors column when the caller says it is one.
  ReadOptions edges;
  // With the telling switched off, even a column called exactly "predecessors" leaves the file an
  // edge list.
  edges.tellTaskTables = false;
  const std::string named = scratchFile("named.csv", "source,target,predecessors\na,b,1\n");
  // The same doc is read into again. One edge afterwards, not two, shows that the second reading
  // replaces the first.
  ASSERT_TRUE(qrun::readDocument(InputFormat::Csv, named, edges, doc, error));
  EXPECT_FALSE(doc.tasks.has_value());
  EXPECT_EQ(doc.graph->numberOfEdges(), 1u);
}

TEST(TaskTable, NamesAndOtherColumnsAreNodeAttributes) {
  // Another test uses this file name too. That works because each writes its content just before
  // reading it.
  const std::string path =
      scratchFile("named.csv", "ID,Name,Duration,Predecessors,Cost\n1,Design,5,,100\n2,,1,1,x\n");
  GraphDocument doc;
  ReadError error;
  ASSERT_TRUE(qrun::readDocument(InputFormat::Csv, path, ReadOptions(), doc, error))
      << error.toString();
  std::vector<std::string> seen;
  for (const qrun::Attribute &a : doc.attributes)
    seen.push_back(std::string(qrun::domainName(a.domain)) + ":" + a.name + ":" + a.type);
  // The order is part of the expectation: duration and lag come first, then the remaining columns.
  // The Name column is stored as lower-case "name", while Duration and Cost keep the header's
  // spelling; ID and Predecessors give no attribute of their own.
  EXPECT_EQ(seen, (std::vector<std::string>{"node:Duration:double", "edge:lag:double",
                                            "node:name:string", "node:Cost:string"}));
  EXPECT_EQ(doc.attributes[2].values.text(0), "Design");
  // The second row's Name cell is empty, which leaves node 1 without a value rather than with an
  // empty text.
  EXPECT_FALSE(doc.attributes[2].values.has(1));
}

struct RefusedCase {
  const char *name;
  std::string content;
  const char *error; ///< the whole message, FILE for the file's path
  ReadOptions options = {};
};

std::ostream &operator<<(std::ostream &out, const RefusedCase &c) {
  return out << c.name;
}

const RefusedCase RefusedCases[] = {
    {"UnknownTask", "ID,Duration,Predecessors\n1,2,\n2,3,\"1, 7SS\"\n",
     "FILE:3: column 'Predecessors': no task '7' in the cell \"1, 7SS\""},
    {"MalformedLink", "ID,Duration,Predecessors\n1,2,\n2,3,1SS+two\n",
     "FILE:3: column 'Predecessors': the lag of '1SS+two' is not a number (a link is a task, "
     "optionally followed by FS, SS, FF or SF and a signed lag, as 4SS+2; lags are numbers in "
     "the unit of the durations) in the cell \"1SS+two\""},
    {"RepeatedTask", "ID,Duration,Predecessors\n1,2,\n2,3,1\n1,4,\n",
     "FILE:4: task '1' is listed again; first at FILE:2"},
    {"NoDurationColumn", "ID,Length,Predecessors\n1,2,\n",
     "FILE:1: the task table has no column 'duration' of durations (it has 'ID', 'Length', "
     "'Predecessors'); --duration COL names the column, --input-format csv reads the file "
     "as an edge list"},
    {"NoGivenColumn", "ID,Duration,Predecessors\n1,2,\n",
     "FILE:1: the task table has no column 'Key' of task ids (it has 'ID', 'Duration', "
     "'Predecessors'); --task-id COL names the column, --input-format csv reads the file as "
     "an edge list",
     columns("Key", "", "")},
    {"DurationNotANumber", "ID,Duration,Predecessors\n1,5 days,\n",
     "FILE:2: column 'Duration': '5 days' is not a number (durations are numbers in one unit, "
     "which --time-unit names)"},
    {"NegativeDuration", "ID,Duration,Predecessors\n1,-1,\n",
     "FILE:2: column 'Duration': task '1' has the duration -1, and a duration is a finite "
     "number of 0 or more"},
    {"NoDuration", "ID,Duration,Predecessors\n1,,\n",
     "FILE:2: column 'Duration': task '1' has no duration"},
    {"EmptyId", "ID,Duration,Predecessors\n,1,\n", "FILE:2: column 'ID': empty task id"},
    {"ShortRow", "ID,Duration,Predecessors\n1,1\n", "FILE:2: 2 fields where the header has 3"},
    {"ColumnsTwiceInAnyCase", "ID,Duration,Predecessors,id\n",
     "FILE:1: two columns are called 'id'"},
};

class TaskTableRefused : public testing::TestWithParam<RefusedCase> {};

TEST_P(TaskTableRefused, SaysWhereAndWhy) {
  const RefusedCase &c = GetParam();
  const std::string path = scratchFile(std::string(c.name) + ".csv", c.content);
  GraphDocument doc;
  ReadError error;
  ASSERT_FALSE(qrun::readDocument(InputFormat::Csv, path, c.options, doc, error));
  std::string expected = c.error;
  // One message may hold FILE more than once, as RepeatedTask does. The search restarts at the
  // beginning after each replacement, so the path, and with it the case name, must not contain
  // FILE in capitals, or the loop would not end.
  for (std::size_t at; (at = expected.find("FILE")) != std::string::npos;)
    expected.replace(at, 4, path);
  EXPECT_EQ(error.toString(), expected);
}

INSTANTIATE_TEST_SUITE_P(TaskTable, TaskTableRefused, testing::ValuesIn(RefusedCases),
                         [](const testing::TestParamInfo<RefusedCase> &info) {
                           return std::string(info.param.name);
                         });

} // namespace
