// The format names and the guess from a file's extension, which the options and the
// readers share.
#include <string>

#include <gtest/gtest.h>

#include "Formats.h"

namespace {

using qrun::InputFormat;
using qrun::OutputFormat;

// Checks the mapping between formats, their names and file extensions, for input and output
// separately. Tables of paths drive the two extension tests, while the name test sends each listed
// format through formatName and back through the matching lookup. The lookups return whether they
// succeeded and write the format through their second argument, so the tests choose its starting
// value with care.
struct InputCase {
  const char *path;
  bool known;
  InputFormat format;
};

// Case does not matter, a final .gz is looked past (snap.edges.gz is an EdgeList), and a dot in a
// folder's name does not count: dir.csv/a is unknown.
TEST(Formats, InputFormatOfTheExtension) {
  const InputCase cases[] = {
      {"a.graphml", true, InputFormat::GraphML}, {"a.XML", true, InputFormat::GraphML},
      {"a.csv", true, InputFormat::Csv},         {"dir.tsv/a.TSV", true, InputFormat::Tsv},
      {"a.gv", true, InputFormat::Dot},          {"a.dot", true, InputFormat::Dot},
      {"a.txt", true, InputFormat::EdgeList},    {"snap.edges.gz", true, InputFormat::EdgeList},
      {"a.NCOL", true, InputFormat::EdgeList},   {"a.el", true, InputFormat::EdgeList},
      {"a.json.gz", true, InputFormat::Json},    {"a.text", false, InputFormat::Csv},
      {"dir.csv/a", false, InputFormat::Csv},    {"a", false, InputFormat::Csv},
  };
  for (const InputCase &c : cases) {
    InputFormat format = InputFormat::Csv;
    EXPECT_EQ(qrun::inputFormatOfPath(c.path, format), c.known) << c.path;
    // The format in an unknown row is only a filler and is not compared.
    if (c.known) {
      EXPECT_EQ(format, c.format) << c.path;
    }
  }
}

TEST(Formats, EachNameReadsBackAsItsFormat) {
  for (const InputFormat format :
       {InputFormat::GraphML, InputFormat::Csv, InputFormat::Tsv, InputFormat::EdgeList,
        InputFormat::Dot, InputFormat::Json, InputFormat::Tasks}) {
    // Starts at a format other than the expected one, so a lookup that returns true without
    // writing fails the next comparison.
    InputFormat back = format == InputFormat::Csv ? InputFormat::Dot : InputFormat::Csv;
    EXPECT_TRUE(qrun::inputFormatNamed(qrun::formatName(format), back));
    EXPECT_EQ(back, format);
    EXPECT_NE(std::string(qrun::InputFormatNames).find(qrun::formatName(format)),
              std::string::npos);
  }
  for (const OutputFormat format :
       {OutputFormat::Csv, OutputFormat::Json, OutputFormat::GraphML, OutputFormat::Dot,
        OutputFormat::Svg, OutputFormat::Png, OutputFormat::Pdf, OutputFormat::Trace}) {
    OutputFormat back = format == OutputFormat::Csv ? OutputFormat::Svg : OutputFormat::Csv;
    EXPECT_TRUE(qrun::outputFormatNamed(qrun::formatName(format), back));
    EXPECT_EQ(back, format);
    EXPECT_NE(std::string(qrun::OutputFormatNames).find(qrun::formatName(format)),
              std::string::npos);
  }
  InputFormat input;
  OutputFormat output;
  // Each direction has its own names: svg is for output only, tsv for input only.
  EXPECT_FALSE(qrun::inputFormatNamed("svg", input));
  EXPECT_FALSE(qrun::outputFormatNamed("tsv", output));
  EXPECT_FALSE(qrun::outputFormatNamed("CSV", output)); // callers lower the case first
}

// The ending .trace.json takes precedence over .json, in any case, but only within the file's own
// name: a.trace/plan.json is plain Json.
TEST(Formats, OutputFormatOfTheExtension) {
  const struct {
    const char *path;
    bool known;
    OutputFormat format;
  } cases[] = {{"plan.trace.json", true, OutputFormat::Trace},
               {"out/Plan.TRACE.JSON", true, OutputFormat::Trace},
               {"trace.json", true, OutputFormat::Json}, // a file named trace, not a trace
               {"a.trace/plan.json", true, OutputFormat::Json},
               {"plan.json", true, OutputFormat::Json},
               {"plan.trace", true, OutputFormat::Trace},
               {"graph.PNG", true, OutputFormat::Png},
               {"out.d/plan.pdf", true, OutputFormat::Pdf},
               {"plan.perfetto", false, OutputFormat::Csv}};
  for (const auto &c : cases) {
    OutputFormat format = OutputFormat::Csv;
    EXPECT_EQ(qrun::outputFormatOfPath(c.path, format), c.known) << c.path;
    // Compared for unknown paths too: plan.perfetto must leave the starting Csv untouched.
    EXPECT_EQ(format, c.format) << c.path;
  }
}

} // namespace
