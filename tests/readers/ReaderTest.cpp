// Tests of the input readers: small files in each format against the graph they describe.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include <quarn/ForEach.h>

#include "GraphDocument.h"

namespace {

using qrun::Domain;
using qrun::GraphDocument;
using qrun::ReadError;
using qrun::ReadOptions;

typedef bool (*Reader)(const std::string &, const ReadOptions &, GraphDocument &, ReadError &);

Reader readerFor(const std::string &name) {
  const std::string ext = name.substr(name.rfind('.') + 1);
  if (ext == "graphml")
    return qrun::readGraphML;
  if (ext == "dot" || ext == "gv")
    return qrun::readDot;
  return qrun::readCsv;
}

/// A folder of its own for the files of one test binary run.
const std::string &scratch() {
  static const std::string dir = [] {
    char pattern[] = "/tmp/quarn-reader-test-XXXXXX";
    const char *made = mkdtemp(pattern);
    return std::string(made != nullptr ? made : "/tmp");
  }();
  return dir;
}

std::string writeFile(const std::string &name, const std::string &content) {
  const std::string path = scratch() + "/" + name;
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

const char *domainName(Domain d) {
  switch (d) {
  case Domain::Graph:
    return "graph";
  case Domain::Node:
    return "node";
  case Domain::Edge:
    return "edge";
  case Domain::All:
    return "all";
  }
  return "?";
}

/// The document as text: nodes, edges with their ends, each attribute with one value per
/// element ("~" before a value that the element did not have of its own), the weight seen
/// by the plug-in, and graph data.
std::string dump(const GraphDocument &doc) {
  std::ostringstream out;
  const qrn::Graph &g = *doc.graph;
  out << "nodes:";
  for (const auto &name : doc.nodeNames)
    out << ' ' << name;
  out << "\nedges:";
  qrn::edge e;
  forEach (e, g.allEdges())
    out << ' ' << doc.nodeNames[g.edgeSource(e).id] << '>' << doc.nodeNames[g.edgeTarget(e).id];
  out << '\n';
  if (!doc.edgeNames.empty()) {
    out << "edge ids:";
    for (const auto &name : doc.edgeNames)
      out << ' ' << name;
    out << '\n';
  }
  for (const auto &a : doc.attributes) {
    out << a.name << " (" << domainName(a.domain) << ' ' << a.type;
    if (a.defaultText)
      out << " default " << *a.defaultText;
    out << "):";
    const bool nodes = a.domain == Domain::Node;
    const unsigned int count = nodes ? g.numberOfNodes() : g.numberOfEdges();
    if (a.domain != Domain::Graph) {
      for (unsigned int i = 0; i < count; ++i) {
        out << ' ' << (i < a.present.size() && a.present[i] ? "" : "~");
        if (a.property != nullptr)
          out << (nodes ? a.property->getNodeStringValue(qrn::node(i))
                        : a.property->getEdgeStringValue(qrn::edge(i)));
        else if (i < a.text.size())
          out << '\'' << a.text[i] << '\'';
      }
    }
    if (a.domain == Domain::All) {
      out << " | nodes:";
      for (unsigned int i = 0; i < g.numberOfNodes(); ++i) {
        out << ' ' << (i < a.nodePresent.size() && a.nodePresent[i] ? "" : "~");
        if (a.property != nullptr)
          out << a.property->getNodeStringValue(qrn::node(i));
        else if (i < a.nodeText.size())
          out << '\'' << a.nodeText[i] << '\'';
      }
    }
    out << '\n';
  }
  auto *dist = dynamic_cast<qrn::DoubleProperty *>(g.findProperty("dist"));
  out << "dist:";
  if (dist == nullptr) {
    out << " none";
  } else {
    forEach (e, g.allEdges())
      out << ' ' << dist->getEdgeStringValue(e);
  }
  out << '\n';
  if (!doc.graphId.empty())
    out << "graph id: " << doc.graphId << '\n';
  for (const auto &[key, text] : doc.graphData)
    out << "graph data " << key << ": " << text << '\n';
  return out.str();
}

struct Case {
  const char *name; ///< file name, whose extension chooses the reader
  const char *content;
  const char *expected; ///< the dump, or for a malformed input its error
  const char *weight = "dist";
  double defaultWeight = 0;
};

std::ostream &operator<<(std::ostream &out, const Case &c) {
  return out << c.name;
}

class ReaderGood : public testing::TestWithParam<Case> {};
class ReaderBad : public testing::TestWithParam<Case> {};

TEST_P(ReaderGood, ReadsTheGraph) {
  const Case &c = GetParam();
  const std::string path = writeFile(c.name, c.content);
  ReadOptions options;
  options.weightAttribute = c.weight;
  options.defaultWeight = c.defaultWeight;
  GraphDocument doc;
  ReadError error;
  ASSERT_TRUE(readerFor(c.name)(path, options, doc, error)) << error.toString();
  EXPECT_EQ(doc.path, path);
  EXPECT_EQ(dump(doc), c.expected);
}

TEST_P(ReaderBad, NamesFileLineAndCause) {
  const Case &c = GetParam();
  const std::string path = writeFile(c.name, c.content);
  GraphDocument doc;
  ReadError error;
  ReadOptions options;
  options.weightAttribute = c.weight;
  ASSERT_FALSE(readerFor(c.name)(path, options, doc, error));
  std::string text = error.toString();
  ASSERT_EQ(text.compare(0, scratch().size() + 1, scratch() + "/"), 0) << text;
  EXPECT_EQ(text.substr(scratch().size() + 1), c.expected);
}

// --- CSV and TSV ------------------------------------------------------------------------

const Case csvGood[] = {
    {"csv-plain.csv", "source,target,dist\na,b,1.5\nb,c,2\na,c,\n",
     "nodes: a b c\nedges: a>b b>c a>c\ndist (edge double): 1.5 2 ~0\ndist: 1.5 2 0\n"},
    {"csv-order.csv", "source,target\nz,y\nx,z\ny,x\n",
     "nodes: z y x\nedges: z>y x>z y>x\ndist: 0 0 0\n"},
    {"csv-weight-named.csv", "from,to,weight,dist\n1,2,3,4\n2,3,,5\n",
     "nodes: 1 2 3\nedges: 1>2 2>3\nweight (edge double): 3 ~7\n"
     "dist (edge double): 4 5\ndist: 3 7\n",
     "weight", 7},
    {"csv-no-weight.csv", "source,target,cost\na,b,1\n",
     "nodes: a b\nedges: a>b\ncost (edge double): 1\ndist: 1\n", "dist", 1},
    {"csv-quoting.csv",
     "\"source\",\"target\",\"w\"\r\n\"a,1\",\"b \"\"x\"\"\",\"2\"\r\n\"multi\nline\",a,1\r\n",
     "nodes: a,1 b \"x\" multi\nline a\nedges: a,1>b \"x\" multi\nline>a\n"
     "w (edge double): 2 1\ndist: 0 0\n"},
    {"csv-special-numbers.csv",
     "source,target,w\na,b,nan\na,b,NaN\na,b,inf\na,b,INF\na,b,-Inf\na,b, 2e3 \n",
     "nodes: a b\nedges: a>b a>b a>b a>b a>b a>b\nw (edge double): nan nan inf inf -inf 2000\n"
     "dist: 0 0 0 0 0 0\n"},
    {"csv-tab-header.csv", "source\ttarget\tw\na b\tc\t1\n",
     "nodes: a b c\nedges: a b>c\nw (edge double): 1\ndist: 0\n"},
    {"csv-by-extension.tsv", "source,id\ttarget\na,1\tb\n",
     "nodes: a,1 b\nedges: a,1>b\ndist: 0\n"},
    {"csv-bom-blank-lines.csv", "\xEF\xBB\xBFsource,target\n\na,b\n\n",
     "nodes: a b\nedges: a>b\ndist: 0\n"},
    {"csv-no-final-newline.csv", "source,target,w\na,b,3",
     "nodes: a b\nedges: a>b\nw (edge double): 3\ndist: 0\n"},
    {"csv-self-loop-parallel.csv", "source,target\na,a\na,a\n",
     "nodes: a\nedges: a>a a>a\ndist: 0 0\n"},
};
INSTANTIATE_TEST_SUITE_P(Csv, ReaderGood, testing::ValuesIn(csvGood));

const Case csvBad[] = {
    {"csv-bad-number.csv", "source,target,dist\na,b,1\nb,c,1,5\n",
     "csv-bad-number.csv:3: 4 fields where the header has 3"},
    {"csv-bad-cell.csv", "source,target,cost\na,b,\"1,5\"\n",
     "csv-bad-cell.csv:2: column 'cost': '1,5' is not a number"},
    {"csv-bad-quote.csv", "source,target\n\"a\"x,b\n",
     "csv-bad-quote.csv:2: text after the closing quote of a field"},
    {"csv-open-quote.csv", "source,target\na,b\nc,\"d\n\n",
     "csv-open-quote.csv:3: quoted field not closed at the end of the file"},
    {"csv-empty.csv", "", "csv-empty.csv: no header row (expected source,target[,value columns])"},
    {"csv-one-column.csv", "source\n",
     "csv-one-column.csv:1: the header needs at least two columns, source and target"},
    {"csv-twice.csv", "source,target,w,w\n", "csv-twice.csv:1: two columns are called 'w'"},
    {"csv-unnamed.csv", "source,target,\n",
     "csv-unnamed.csv:1: column 3 of the header has no name"},
    {"csv-empty-id.csv", "source,target\na,\n",
     "csv-empty-id.csv:2: column 'target': empty node id"},
    {"csv-cell-line.csv", "source,target,w\n\"a\nb\",c,x\n",
     "csv-cell-line.csv:3: column 'w': 'x' is not a number"},
};
INSTANTIATE_TEST_SUITE_P(Csv, ReaderBad, testing::ValuesIn(csvBad));

TEST(ReaderFile, MissingFileNamesTheReason) {
  for (Reader reader : {qrun::readCsv}) {
    GraphDocument doc;
    ReadError error;
    ASSERT_FALSE(reader(scratch() + "/none", ReadOptions(), doc, error));
    EXPECT_EQ(error.toString(), scratch() + "/none: cannot open: No such file or directory");
  }
}

} // namespace
