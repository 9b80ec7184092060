// The schedule's table and Gantt chart name the steps as the value tables do.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Writers.h"

namespace {

/// Three steps with ids n0..n2, shown by labels that need quoting; with repeat, the last
/// two share one, so the rows carry the ids too.
struct Steps {
  qrun::GraphDocument doc;
  // Owned by the graph, which hands out the pointer. No edge is added, so no weight is ever set;
  // it is here because Results takes a reference to one.
  qrn::DoubleProperty *weights = nullptr;
  // Declared after doc so that it is destroyed first, while the graph it was built on still
  // exists.
  std::unique_ptr<qrn::DoubleProperty> values;
  qrun::Schedule schedule;

  explicit Steps(bool repeat) {
    doc.graph.reset(qrn::newGraph());
    weights = doc.graph->getLocalProperty<qrn::DoubleProperty>("dist");
    values = std::make_unique<qrn::DoubleProperty>(doc.graph.get());
    // The comma and the quotes make CSV, JSON and XML each use their own escaping. With repeat the
    // third label equals the second, so only the ids tell n1 and n2 apart.
    const char *const labels[] = {"fetch, unpack", "say \"hi\"", repeat ? "say \"hi\"" : "test"};
    for (unsigned int i = 0; i < 3; ++i) {
      doc.graph->addNode();
      doc.nodeNames.push_back("n" + std::to_string(i));
      doc.shownNames.push_back(labels[i]);
    }
    // Set by hand to match the labels above; the expected rows have an id column or key exactly
    // when it is true.
    doc.shownNamesRepeat = repeat;
    // n0 (2) before n1 (3) and n2 (1): n2 has 2 to spare.
    schedule.duration = {2, 3, 1};
    // Entry i of each vector belongs to node n<i>. The figures must agree with each other: n2
    // starts at 2 and lasts 1, so it finishes at 3; it may finish as late as 5, so it may start at
    // 4, and its slack is 4 - 2 = 2.
    schedule.earliestStart = {0, 2, 2};
    schedule.earliestFinish = {2, 5, 3};
    schedule.latestStart = {0, 2, 4};
    schedule.latestFinish = {2, 5, 5};
    schedule.slack = {0, 0, 2};
    schedule.critical = {true, true, false};
    schedule.totalDuration = 5;
  }
  // Runs the writer on the hand-made schedule and returns the text gathered in the sink. A failed
  // write is reported by EXPECT_TRUE, since ASSERT_TRUE cannot be used in a function that returns
  // a value.
  std::string written(qrun::OutputFormat format) {
    qrun::Results results{doc, *weights, *values, "value", {}, qrn::node(), &schedule};
    qrun::Sink out(-1);
    std::string error;
    EXPECT_TRUE(qrun::writeSchedule(results, format, out, error)) << error;
    return std::move(out.text);
  }
};

struct Case {
  const char *name;
  qrun::OutputFormat format;
  bool repeat;
  std::string expected; ///< the whole output (CSV, JSON), or texts it holds (SVG)
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const Case &c, std::ostream *os) {
  *os << c.name;
}

const Case Cases[] = {
    {"Csv", qrun::OutputFormat::Csv, false,
     "node,duration,earliest_start,earliest_finish,latest_start,latest_finish,slack,critical\n"
     "\"fetch, unpack\",2,0,2,0,2,0,true\n"
     "\"say \"\"hi\"\"\",3,2,5,2,5,0,true\n"
     "test,1,2,3,4,5,2,false\n"},
    {"CsvWithRepeatedNames", qrun::OutputFormat::Csv, true,
     "node,id,duration,earliest_start,earliest_finish,latest_start,latest_finish,slack,"
     "critical\n"
     "\"fetch, unpack\",n0,2,0,2,0,2,0,true\n"
     "\"say \"\"hi\"\"\",n1,3,2,5,2,5,0,true\n"
     "\"say \"\"hi\"\"\",n2,1,2,3,4,5,2,false\n"},
    {"Json", qrun::OutputFormat::Json, false,
     "{\"total_duration\": 5, \"steps\": [\n"
     "  {\"node\": \"fetch, unpack\", \"duration\": 2, \"earliest_start\": 0, "
     "\"earliest_finish\": 2, \"latest_start\": 0, \"latest_finish\": 2, \"slack\": 0, "
     "\"critical\": true},\n"
     "  {\"node\": \"say \\\"hi\\\"\", \"duration\": 3, \"earliest_start\": 2, "
     "\"earliest_finish\": 5, \"latest_start\": 2, \"latest_finish\": 5, \"slack\": 0, "
     "\"critical\": true},\n"
     "  {\"node\": \"test\", \"duration\": 1, \"earliest_start\": 2, \"earliest_finish\": 3, "
     "\"latest_start\": 4, \"latest_finish\": 5, \"slack\": 2, \"critical\": false}\n"
     "]}\n"},
    {"JsonWithRepeatedNames", qrun::OutputFormat::Json, true,
     "{\"total_duration\": 5, \"steps\": [\n"
     "  {\"node\": \"fetch, unpack\", \"id\": \"n0\", \"duration\": 2, \"earliest_start\": 0, "
     "\"earliest_finish\": 2, \"latest_start\": 0, \"latest_finish\": 2, \"slack\": 0, "
     "\"critical\": true},\n"
     "  {\"node\": \"say \\\"hi\\\"\", \"id\": \"n1\", \"duration\": 3, \"earliest_start\": 2, "
     "\"earliest_finish\": 5, \"latest_start\": 2, \"latest_finish\": 5, \"slack\": 0, "
     "\"critical\": true},\n"
     "  {\"node\": \"say \\\"hi\\\"\", \"id\": \"n2\", \"duration\": 1, \"earliest_start\": 2, "
     "\"earliest_finish\": 3, \"latest_start\": 4, \"latest_finish\": 5, \"slack\": 2, "
     "\"critical\": false}\n"
     "]}\n"},
    // Each row's label and tooltip, escaped as XML text.
    {"Gantt", qrun::OutputFormat::Svg, false,
     "<title>fetch, unpack: start 0, finish 2, slack 0, critical</title>\n"
     "\">fetch, unpack</text>\n"
     "<title>say &quot;hi&quot;: start 2, finish 5, slack 0, critical</title>\n"
     "\">say &quot;hi&quot;</text>\n"
     "<title>test: start 2, finish 3, slack 2</title>\n"
     "\">test</text>\n"},
};

class ScheduleNames : public testing::TestWithParam<Case> {};

TEST_P(ScheduleNames, AsTheValueTablesShowThem) {
  const Case &c = GetParam();
  Steps steps(c.repeat);
  const std::string text = steps.written(c.format);
  // CSV and JSON are compared byte for byte, header and closing bracket included; for the chart
  // only the label and tooltip texts matter, not the drawing around them.
  if (c.format != qrun::OutputFormat::Svg) {
    EXPECT_EQ(text, c.expected);
    return;
  }
  // Looks up each line by itself, in no set order. The expected text must end with a newline:
  // without one, find gives npos, end + 1 wraps to 0 and the loop starts over.
  for (size_t begin = 0, end; begin < c.expected.size(); begin = end + 1) {
    end = c.expected.find('\n', begin);
    const std::string line = c.expected.substr(begin, end - begin);
    EXPECT_NE(text.find(line), std::string::npos) << line << "\nin\n" << text;
  }
  // No label starts with n, so a tooltip that does could only come from an id.
  for (const char *id : {">n0<", ">n1<", ">n2<", "<title>n"})
    EXPECT_EQ(text.find(id), std::string::npos) << id;
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Writers, ScheduleNames, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<Case> &info) { return info.param.name; });

} // namespace
