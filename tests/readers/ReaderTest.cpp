// Tests of the input readers: small files in each format against the graph they describe.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <quarn/ForEach.h>

#include "ReaderSupport.h"
#include "Readers.h"
#include "support/Files.h"
#include "support/NamedWeights.h"
#include "support/NumberCases.h"

namespace {

using qrun::Domain;
using qrun::GraphDocument;
using qrun::ReadError;
using qrun::ReadOptions;

// Runs the CSV, TSV, edge-list, GraphML and DOT readers over small files and compares the
// document, or the error, as text. In the table-driven tests the extension of the row's file name
// picks the reader, optionsOf turns the row into options, and dump writes out the whole document,
// so that a difference in order, values or weights fails the row. The later tests build their
// inputs in code to reach sizes, thread counts and piece boundaries that a literal cannot show.
// Those about threads lower the piece size behind csvChunkBytes() and must put it back before they
// end, since the setting outlives the test.
typedef bool (*Reader)(const std::string &, const ReadOptions &, GraphDocument &, ReadError &);

// The test makes this choice, not the readers: a row picks its reader through its name alone. Any
// extension not listed, "csv" among them, falls through to readCsv, so a misspelt one is read as
// CSV rather than reported. A name without a dot counts as its own extension, because npos + 1
// wraps to 0.
Reader readerFor(const std::string &name) {
  const std::string ext = name.substr(name.rfind('.') + 1);
  if (ext == "graphml")
    return qrun::readGraphML;
  if (ext == "dot" || ext == "gv")
    return qrun::readDot;
  if (ext == "tsv")
    return qrun::readTsv;
  if (ext == "txt" || ext == "edges" || ext == "el" || ext == "ncol")
    return qrun::readEdgeList;
  return qrun::readCsv;
}

using qrn::test::scratchFile;

const std::string &scratch() {
  return qrn::test::scratchFolder();
}

/// The document as text: nodes, edges with their ends, each attribute with one value per
/// element ("~" before a value that the element did not have of its own), the weights of
/// the attribute weight as the host reads them (namedWeights), and graph data.
std::string dump(const GraphDocument &doc, const std::string &weight = "dist",
                 double defaultWeight = 0) {
  std::ostringstream out;
  const qrn::Graph &g = *doc.graph;
  out << "nodes:";
  for (const auto &name : doc.nodeNames)
    out << ' ' << name;
  out << "\nedges:";
  qrn::edge e;
  // Edges are written in the graph's own order, which the expected texts take to be the order of
  // the file. forEach assigns to the variable declared above, so e can be used again for the
  // weights below.
  forEach (e, g.allEdges())
    out << ' ' << doc.nodeNames[g.edgeSource(e).id] << '>' << doc.nodeNames[g.edgeTarget(e).id];
  out << '\n';
  // The names are empty when no edge has an id; otherwise there is one per edge, empty for an edge
  // without. Such an edge adds only its blank, so ids on the third and sixth of seven edges print
  // as "edge ids:   x   y ", where the blanks are part of the expected text.
  if (!doc.edgeNames.empty()) {
    out << "edge ids:";
    for (const auto &name : doc.edgeNames)
      out << ' ' << name;
    out << '\n';
  }
  for (const auto &a : doc.attributes) {
    out << a.name << " (" << qrun::domainName(a.domain) << ' ' << a.type;
    // The default is shown as the file wrote it, "1.0" in the yEd fixture, while the elements that
    // take it show the parsed number, "~1".
    if (a.defaultText)
      out << " default " << *a.defaultText;
    out << "):";
    // False for an attribute of all domains as well, so the first loop then walks the edges, whose
    // values are in a.values, and the node values follow after " | nodes:".
    const bool nodes = a.domain == Domain::Node;
    const unsigned int count = nodes ? g.numberOfNodes() : g.numberOfEdges();
    // A graph attribute has no elements to walk, so its line ends at the colon; its value appears
    // among the graph data at the end.
    if (a.domain != Domain::Graph) {
      for (unsigned int i = 0; i < count; ++i) {
        // The mark goes by whether the element has a value of its own, not by the number, because
        // the property answers with the default either way: with a default of 9, "2 ~9" is a value
        // of 2 and an edge that was given none.
        out << ' ' << (a.values.has(i) ? "" : "~");
        // Numeric attributes have a property and are printed from it; the others have a null one
        // and are printed from the stored text in quotes, so that an empty string still shows, as
        // ''.
        if (a.property != nullptr)
          out << (nodes ? a.property->getNodeStringValue(qrn::node(i))
                        : a.property->getEdgeStringValue(qrn::edge(i)));
        else
          out << '\'' << a.values.text(i) << '\'';
      }
    }
    // Such an attribute keeps two sets of values, one per kind of element, as node 0 and edge 0
    // share the same index. The property is one for both and is asked for the node's value here.
    if (a.domain == Domain::All) {
      out << " | nodes:";
      for (unsigned int i = 0; i < g.numberOfNodes(); ++i) {
        out << ' ' << (a.nodeValues.has(i) ? "" : "~");
        if (a.property != nullptr)
          out << a.property->getNodeStringValue(qrn::node(i));
        else
          out << '\'' << a.nodeValues.text(i) << '\'';
      }
    }
    out << '\n';
  }
  // This line checks the weights apart from the attributes. An edge without a value takes
  // defaultWeight: csv-weight-named.csv prints "3 ~0" for the attribute but "3 7" here, as its
  // default is 7. Where no attribute has the name, each edge gets the default, as in
  // csv-no-weight.csv with "dist: 1".
  const qrun::DocumentWeights chosen = qrun::test::namedWeights(doc, weight, defaultWeight);
  const qrn::DoubleProperty *dist = chosen.values;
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
  // Graph data is listed by the key's id, not its name: the networkx fixture declares the name
  // "name" under d0 and prints "graph data d0: pipeline".
  for (const auto &[key, text] : doc.graphData)
    out << "graph data " << key << ": " << text << '\n';
  return out.str();
}

struct Case {
  const char *name;     ///< file name, whose extension chooses the reader
  // Only good rows may leave this null; ReaderBad writes the content to a file without looking for
  // a fixture.
  const char *content;  ///< null: the fixture of that name in tests/data/readers
  const char *expected; ///< the dump, or for a malformed input its error
  // The name goes two ways: to the reader, which refuses text under that name, and to dump, which
  // prints its weights.
  const char *weight = "dist";
  double defaultWeight = 0;
  // CSV: --delimiter, --source, --target.
  char delimiter = 0;
  // An empty name leaves that end to the reader. In named-target-only.csv the header is
  // child,parent and only the target is named, as child; the remaining column parent becomes the
  // source, so the row b,a is the edge a>b.
  const char *source = "";
  const char *target = "";
  bool noHeader = false;
};

// defaultWeight is left out because it is no option of the readers: it matters only when dump asks
// for the weights.
ReadOptions optionsOf(const Case &c) {
  ReadOptions options;
  // Naming the weight changes what is accepted: {'weight': 'heavy'} is refused when the weight is
  // called "weight", while the same kind of value under another name becomes a string attribute.
  options.numericEdgeAttribute = c.weight;
  options.delimiter = c.delimiter;
  options.sourceColumn = c.source;
  options.targetColumn = c.target;
  options.noHeader = c.noHeader;
  return options;
}

std::ostream &operator<<(std::ostream &out, const Case &c) {
  return out << c.name;
}

class ReaderGood : public testing::TestWithParam<Case> {};
class ReaderBad : public testing::TestWithParam<Case> {};

TEST_P(ReaderGood, ReadsTheGraph) {
  const Case &c = GetParam();
  // A null content selects a file kept in the source tree, reached through the path that the build
  // defines as QUARN_SOURCE_DIR; otherwise the text is written to the scratch folder under the
  // row's name, whose extension readerFor then reads.
  const std::string path = c.content != nullptr
                               ? scratchFile(c.name, c.content)
                               : std::string(QUARN_SOURCE_DIR "/tests/data/readers/") + c.name;
  const ReadOptions options = optionsOf(c);
  GraphDocument doc;
  ReadError error;
  ASSERT_TRUE(readerFor(c.name)(path, options, doc, error)) << error.toString();
  EXPECT_EQ(doc.path, path);
  // The row's own weight and default must be passed here too, or the last lines of the dump would
  // tell of "dist" and 0.
  EXPECT_EQ(dump(doc, c.weight, c.defaultWeight), c.expected);
}

TEST_P(ReaderBad, NamesFileLineAndCause) {
  const Case &c = GetParam();
  const std::string path = scratchFile(c.name, c.content);
  GraphDocument doc;
  ReadError error;
  ASSERT_FALSE(readerFor(c.name)(path, optionsOf(c), doc, error));
  std::string text = error.toString();
  // Fatal, since the next line cuts the text at this length and substr throws when the text is
  // shorter. It also checks that the error begins with the full path, which the rows leave out.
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
     "nodes: 1 2 3\nedges: 1>2 2>3\nweight (edge double): 3 ~0\n"
     "dist (edge double): 4 5\ndist: 3 7\n",
     "weight", 7},
    // Headers that name their columns, however briefly; a column named by --dist may be a
    // number, as may one beside a named column.
    {"csv-short-header.csv", "u,v\n1,2\n", "nodes: 1 2\nedges: 1>2\ndist: 0\n"},
    {"csv-from-to-cost.csv", "from,to,cost\n1,2,3\n",
     "nodes: 1 2\nedges: 1>2\ncost (edge double): 3\ndist: 0\n"},
    {"csv-numeric-named.csv", "from,to,2024\n1,2,3\n",
     "nodes: 1 2\nedges: 1>2\n2024 (edge double): 3\ndist: 3\n", "2024"},
    {"csv-numeric-beside-a-name.csv", "from,to,2024,cost\n1,2,3,4\n",
     "nodes: 1 2\nedges: 1>2\n2024 (edge double): 3\ncost (edge double): 4\ndist: 0\n"},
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
    // Line ends: a lone CR (old Mac files) as well as LF and CR LF, after a quote too.
    {"csv-cr-only.csv", "source,target,dist\ra,b,3\r\"b\",c,4\r",
     "nodes: a b c\nedges: a>b b>c\ndist (edge double): 3 4\ndist: 3 4\n"},
    {"csv-cr-no-final.csv", "source,target\rx,y", "nodes: x y\nedges: x>y\ndist: 0\n"},
    {"csv-mixed-line-ends.csv", "source,target\r\na,b\r\rc,d\n\r\ne,f\r",
     "nodes: a b c d e f\nedges: a>b c>d e>f\ndist: 0 0 0\n"},
    {"csv-quoted-cr.csv", "source,target\r\"a\rb\",c\r", "nodes: a\rb c\nedges: a\rb>c\ndist: 0\n"},
};
// The prefix separates the instantiations of one fixture and must differ between them, as with
// CsvOptions or EdgeList below; a failing row shows up as Csv/ReaderGood.ReadsTheGraph/0, counted
// from 0 in the table.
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
     "csv-one-column.csv:1: the header needs at least two columns, source and target, separated "
     "by ',', ';', tab or '|' (--delimiter names another)"},
    {"csv-twice.csv", "source,target,w,w\n", "csv-twice.csv:1: two columns are called 'w'"},
    {"csv-unnamed.csv", "source,target,\n",
     "csv-unnamed.csv:1: column 3 of the header has no name"},
    {"csv-empty-id.csv", "source,target\n,a\n",
     "csv-empty-id.csv:2: column 'source': empty node id"},
    {"csv-cell-line.csv", "source,target,w\n\"a\nb\",c,x\n",
     "csv-cell-line.csv:3: column 'w': 'x' is not a number"},
    // A header-less file: its first edge would be taken for the header.
    {"csv-no-header.csv", "a,b,3\nb,c,4\n",
     "csv-no-header.csv:1: the first row looks like data ('3' is a number): --no-header reads "
     "it as an edge, or a header row source,target,... names the columns"},
    {"csv-no-header-two-values.csv", "a,b,3,nan\n",
     "csv-no-header-two-values.csv:1: the first row looks like data ('3' is a number): "
     "--no-header reads it as an edge, or a header row source,target,... names the columns"},
    {"csv-cr-line.csv", "source,target,w\ra,b,1\r\r\nb,c,x\r",
     "csv-cr-line.csv:4: column 'w': 'x' is not a number"},
};
// The same prefix as above is allowed, because it need only be unique within one fixture.
INSTANTIATE_TEST_SUITE_P(Csv, ReaderBad, testing::ValuesIn(csvBad));

// The separator told from the header or given, the end columns named, rows without a target.
const Case csvOptionsGood[] = {
    {"sniff-semicolon.csv", "source;target;dist\na;b;1.5\nb;c;2\n",
     "nodes: a b c\nedges: a>b b>c\ndist (edge double): 1.5 2\ndist: 1.5 2\n"},
    {"sniff-pipe.csv", "source|target|dist\na|b|1.5\n",
     "nodes: a b\nedges: a>b\ndist (edge double): 1.5\ndist: 1.5\n"},
    {"sniff-most-frequent.csv", "source;target;weight, in kg\na;b;1\n",
     "nodes: a b\nedges: a>b\nweight, in kg (edge double): 1\ndist: 0\n"},
    {"sniff-quoted-commas.csv", "\"a,b\";\"c,d\"\nx;y\n", "nodes: x y\nedges: x>y\ndist: 0\n"},
    {"given-semicolon.csv", "source;target,x\na;b,c\n", "nodes: a b,c\nedges: a>b,c\ndist: 0\n",
     "dist", 0, ';'},
    {"given-over-tsv.tsv", "source,target\na\tb,c\n", "nodes: a\tb c\nedges: a\tb>c\ndist: 0\n",
     "dist", 0, ','},
    {"named-ends.csv", "n,weight,parent,child\n1,3,a,b\n2,4,b,c\n",
     "nodes: a b c\nedges: a>b b>c\nn (edge double): 1 2\nweight (edge double): 3 4\n"
     "dist: 3 4\n",
     "weight", 0, 0, "parent", "child"},
    {"named-target-only.csv", "child,parent\nb,a\n", "nodes: a b\nedges: a>b\ndist: 0\n", "dist", 0,
     0, "", "child"},
    {"named-reversed.csv", "source,target\na,b\n", "nodes: b a\nedges: b>a\ndist: 0\n", "dist", 0,
     0, "target", "source"},
    {"named-numeric-header.csv", "1,2,3\na,b,4\n",
     "nodes: a b\nedges: a>b\n3 (edge double): 4\ndist: 0\n", "dist", 0, 0, "1"},
    {"empty-target.csv", "commit,parent,dist\nc3,c2,1\nc1,,\nc2,c1,2\nlone,,\n",
     "nodes: c3 c2 c1 lone\nedges: c3>c2 c2>c1\ndist (edge double): 1 2\ndist: 1 2\n"},
    {"empty-target-quoted.csv", "source,target\n\"a\",\"\"\r\n", "nodes: a\nedges:\ndist:\n"},
};
// The rows give their settings by position after the expected text: weight, default weight,
// delimiter, source, target. A row that sets a late one must therefore repeat the defaults before
// it, which is why "dist", 0 appears in most of them.
INSTANTIATE_TEST_SUITE_P(CsvOptions, ReaderGood, testing::ValuesIn(csvOptionsGood));

// A separator that was given, or fixed by the TSV reader, is named alone in the message, without
// the list of those that would be tried. short-row-without-target.csv marks the limit of rows
// without a target: "a," would be a node without edges, but "a" has one field too few and is
// refused.
const Case csvOptionsBad[] = {
    {"given-absent.csv", "source,target\na,b\n",
     "given-absent.csv:1: the header needs at least two columns, source and target, separated by "
     "';'",
     "dist", 0, ';'},
    {"tsv-of-commas.tsv", "source,target\n",
     "tsv-of-commas.tsv:1: the header needs at least two columns, source and target, separated "
     "by tab"},
    {"no-such-source.csv", "from,to\na,b\n",
     "no-such-source.csv:1: --source: the header has no column 'source'; it has from, to", "dist",
     0, 0, "source"},
    {"no-such-target.csv", "from;to\na;b\n",
     "no-such-target.csv:1: --target: the header has no column 'target'; it has from, to", "dist",
     0, 0, "", "target"},
    {"same-ends.csv", "from,to\na,b\n",
     "same-ends.csv:1: --source and --target name the same column 'to'", "dist", 0, 0, "to", "to"},
    {"empty-named-source.csv", "x,from,to\n1,,b\n",
     "empty-named-source.csv:2: column 'from': empty node id", "dist", 0, 0, "from", "to"},
    {"value-without-target.csv", "source,target,dist\na,b,1\nc,,2\n",
     "value-without-target.csv:3: column 'dist': a value on a row without a target, which has no "
     "edge"},
    {"short-row-without-target.csv", "source,target\na\n",
     "short-row-without-target.csv:2: 1 fields where the header has 2"},
};
INSTANTIATE_TEST_SUITE_P(CsvOptions, ReaderBad, testing::ValuesIn(csvOptionsBad));

// --- Edge lists without a header, and CSV read without one -------------------------------

const Case edgeListGood[] = {
    {"snap.txt",
     "# Directed graph (each unordered pair of nodes is saved once): Cit-HepPh.txt\n"
     "# Nodes: 3 Edges: 3\n# FromNodeId\tToNodeId\n9907233\t9301253\n9301253\t42\n"
     "9907233\t42\n",
     "nodes: 9907233 9301253 42\nedges: 9907233>9301253 9301253>42 9907233>42\ndist: 0 0 0\n"},
    {"konect.edges", "% asym unweighted\n% 3 3 3\n1 2\n2 3\n",
     "nodes: 1 2 3\nedges: 1>2 2>3\ndist: 0 0\n"},
    // networkx's write_weighted_edgelist and igraph's NCOL: the third field is the weight.
    {"weighted.ncol", "a b 1.5\nb c 2\nc d nan\n",
     "nodes: a b c d\nedges: a>b b>c c>d\nweight (edge double): 1.5 2 nan\ndist: 1.5 2 nan\n",
     "weight"},
    // networkx's write_edgelist: {} for an edge without data.
    {"networkx.edges", "1 2 {'weight': 3.0}\n2 3 {}\n3 4 {'weight': 1e-05, 'cost': 7}\n",
     "nodes: 1 2 3 4\nedges: 1>2 2>3 3>4\nweight (edge double): 3 ~0 1e-05\n"
     "cost (edge double): ~0 ~0 7\ndist: 3 0 1e-05\n",
     "weight"},
    {"networkx-strings.edges",
     "a b {'label': 'it\\'s', \"note\": \"say \\\"hi\\\"\\tx\", 'w': np.float64(2.5), "
     "'e': '\\xe9\\u20ac\\U0001f600\\101',}\n",
     "nodes: a b\nedges: a>b\nlabel (edge string): 'it's'\nnote (edge string): 'say \"hi\"\tx'\n"
     "w (edge double): 2.5\ne (edge string): '\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"
     "A'\ndist: 2.5\n",
     "w"},
    // Runs of blanks, blank lines, CR LF, a lone CR, no final line end, a byte order mark.
    {"blanks.txt", "\xEF\xBB\xBF  a \t b  \r\n\r\n\t c  d\rx y {} \ne\tf",
     "nodes: a b c d x y e f\nedges: a>b c>d x>y e>f\ndist: 0 0 0 0\n"},
    // One id on a line is a node without edges; a weight may come late, or be left out.
    {"lone.el", "a b\nlone\nb c 2\nc d\n",
     "nodes: a b lone c d\nedges: a>b b>c c>d\nweight (edge double): ~0 2 ~0\ndist: 0 2 0\n",
     "weight"},
    {"ids.txt", "a#1 {x}\n%b c\n", "nodes: a#1 {x}\nedges: a#1>{x}\ndist: 0\n"},
    {"comments-only.txt", "# nothing here\n", "nodes:\nedges:\ndist:\n"},
    // --no-header: the first row is an edge.
    {"no-header.csv", "a,b,3\nb,c,4\n",
     "nodes: a b c\nedges: a>b b>c\nweight (edge double): 3 4\ndist: 3 4\n", "weight", 0, 0, "", "",
     true},
    {"no-header-ends.tsv", "1\t2\n2\t3\n", "nodes: 1 2 3\nedges: 1>2 2>3\ndist: 0 0\n", "dist", 0,
     0, "", "", true},
};
INSTANTIATE_TEST_SUITE_P(EdgeList, ReaderGood, testing::ValuesIn(edgeListGood));

const Case edgeListBad[] = {
    {"four.txt", "a b 1\nb c 1 2\n",
     "four.txt:2: 4 fields: a line of an edge list holds a source, a target and an optional "
     "weight or {data}"},
    {"word.txt", "a b\nb c heavy\n",
     "word.txt:2: 'heavy' is not a number (the third field is the edge's weight)"},
    {"csv.txt", "source,target\na,b\n",
     "csv.txt:1: one field 'source,target', which looks like CSV: --input-format csv reads it"},
    {"matrix.txt", "%%MatrixMarket matrix coordinate pattern general\n3 3 2\n1 2\n",
     "matrix.txt:1: a Matrix Market file, not an edge list"},
    {"data-bool.txt", "a b {'weight': 1}\nb c {'done': True}\n",
     "data-bool.txt:2: edge data {'done': True}: the value of 'done' is neither a number nor a "
     "string"},
    {"data-colon.txt", "a b {'w' 1}\n",
     "data-colon.txt:1: edge data {'w' 1}: ':' expected after 'w'"},
    {"data-twice.txt", "a b {'w': 1, 'w': 2}\n",
     "data-twice.txt:1: edge data {'w': 1, 'w': 2}: 'w' given twice"},
    {"data-open.txt", "a b {'w': 'x}\n",
     "data-open.txt:1: edge data {'w': 'x}: a string not closed"},
    {"data-after.txt", "a b {'w': 1} x\n",
     "data-after.txt:1: edge data {'w': 1} x: text after the closing '}'"},
    {"data-surrogate.txt", "a b {'w': '\\ud800'}\n",
     "data-surrogate.txt:1: edge data {'w': '\\ud800'}: an escape that is not a character"},
    {"data-mixed.txt", "a b {'w': 'x'}\nb c {'w': 1}\n",
     "data-mixed.txt:2: 'w' is a number here and a string on an earlier edge"},
    {"data-weight-string.txt", "a b {'weight': 'heavy'}\n",
     "data-weight-string.txt:1: 'weight': 'heavy' is a string, not a number", "weight"},
    {"data-weight-then-column.txt", "a b {'weight': 'x'}\nb c 2\n",
     "data-weight-then-column.txt:2: 'weight' is a number here and a string on an earlier edge"},
    // A CSV header that names a node is the first edge: refused, never eaten.
    {"header-is-data.csv", "1,2\n2,3\n3,4\n",
     "header-is-data.csv:1: the first row looks like data ('2' is also a node id): --no-header "
     "reads it as an edge, or a header row source,target,... names the columns"},
    {"header-is-data.tsv", "a\tb\nb\tc\n",
     "header-is-data.tsv:1: the first row looks like data ('b' is also a node id): --no-header "
     "reads it as an edge, or a header row source,target,... names the columns"},
    {"no-header-wide.csv", "a,b,1,2\n",
     "no-header-wide.csv:1: 4 fields in the first row: --no-header reads source,target and an "
     "optional weight; a header row names more columns",
     "dist", 0, 0, "", "", true},
    {"no-header-rows.csv", "a,b\nb,c,3\n",
     "no-header-rows.csv:2: 3 fields where the first row has 2", "dist", 0, 0, "", "", true},
};
INSTANTIATE_TEST_SUITE_P(EdgeList, ReaderBad, testing::ValuesIn(edgeListBad));

// --- GraphML ----------------------------------------------------------------------------

const Case graphmlFixtures[] = {
    {"graphml-networkx.graphml", nullptr,
     "nodes: fetch build test\nedges: fetch>build fetch>test build>test\nweight (edge double): 3 "
     "~0 1.5\nlabel (node string): 'Fetch sources' 'Build' ~''\nname (graph string):\ndist: 3 0 "
     "1.5\ngraph data d0: pipeline\n",
     "weight"},
    {"graphml-igraph.graphml", nullptr,
     "nodes: n0 n1 n2\nedges: n0>n1 n1>n2\nname (node string): 'a' 'b' 'c'\nweight (edge double): "
     "2.5 ~0\nkind (edge string): 'x' 'y'\ndist: 2.5 0\ngraph id: G\n",
     "weight"},
    {"graphml-yed.graphml", nullptr,
     "nodes: n0 n1\nedges: n0>n1 n1>n0\nedge ids: e0 e1\nDescription (graph string):\nduration "
     "(edge double default 1.0): 2.5 ~1\n (node string): '\n        <y:ShapeNode>\n          "
     "<y:Geometry height=\"30.0\" width=\"30.0\" x=\"0.0\" y=\"0.0\"></y:Geometry>\n          "
     "<y:NodeLabel>A &amp; B</y:NodeLabel>\n        </y:ShapeNode>\n      ' ~''\n (edge string): "
     "'\n        <y:PolyLineEdge>\n          <y:Arrows source=\"none\" "
     "target=\"standard\"></y:Arrows>\n        </y:PolyLineEdge>\n      ' ~''\ndist: 2.5 1\ngraph "
     "id: G\ngraph data d0: \n",
     "duration"},
    {"graphml-gephi.graphml", nullptr,
     "nodes: 0 1\nedges: 0>1\nedge ids: 0\nlabel (node string): 'A' 'B'\nEdge Label (edge string): "
     "'ab'\nweight (edge double): 2\nr (node int): 153 153\nsize (node float): 10 10\ndist: 2\n",
     "weight"},
};
// The fixtures need a prefix different from GraphML, which the rows written in this file use for
// the same ReaderGood.
INSTANTIATE_TEST_SUITE_P(GraphMLFixture, ReaderGood, testing::ValuesIn(graphmlFixtures));

#define GRAPHML_HEAD                                                                               \
  "<?xml version=\"1.0\"?>\n<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\">\n"

const Case graphmlGood[] = {
    {"graphml-mixed-types.graphml",
     GRAPHML_HEAD "<key id=\"d1\" for=\"edge\" attr.name=\"weight\" attr.type=\"long\"/>\n"
                  "<key id=\"d2\" for=\"edge\" attr.name=\"weight\" attr.type=\"double\"/>\n"
                  "<graph edgedefault=\"directed\"><node id=\"a\"/><node id=\"b\"/>\n"
                  "<edge source=\"a\" target=\"b\"><data key=\"d1\">2</data></edge>\n"
                  "<edge source=\"b\" target=\"a\"><data key=\"d2\">0.25</data></edge>\n"
                  "<edge source=\"a\" target=\"a\"/></graph></graphml>\n",
     "nodes: a b\nedges: a>b b>a a>a\nweight (edge double): 2 0.25 ~0\ndist: 2 0.25 5\n", "weight",
     5},
    {"graphml-undeclared-prefix.graphml", // yEd markup whose namespace the file never declares
     GRAPHML_HEAD "<key id=\"g\" for=\"node\" yfiles.type=\"nodegraphics\"/>\n"
                  "<graph><node id=\"a\"><data key=\"g\"><y:ShapeNode y:w=\"2\"/></data></node>"
                  "</graph></graphml>",
     "nodes: a\nedges:\n (node string): '<y:ShapeNode y:w=\"2\"></y:ShapeNode>'\ndist:\n"},
    {"graphml-forward.graphml",
     GRAPHML_HEAD "<graph><edge source=\"y\" target=\"x\"/><node id=\"x\"/><node id=\"y\"/>"
                  "<edge source=\"x\" target=\"y\"/></graph></graphml>",
     "nodes: x y\nedges: y>x x>y\ndist: 0 0\n"},
    // Ids that count the nodes in order, as networkx writes them, and each way of leaving
    // that form part way.
    {"graphml-counted.graphml",
     GRAPHML_HEAD "<graph><node id=\"0\"/><node id=\"1\"/><node id=\"2\"/>"
                  "<edge source=\"2\" target=\"0\"/><edge source=\"0\" target=\"1\"/>"
                  "</graph></graphml>",
     "nodes: 0 1 2\nedges: 2>0 0>1\ndist: 0 0\n"},
    {"graphml-counted-then-named.graphml",
     GRAPHML_HEAD "<graph><node id=\"0\"/><node id=\"1\"/><edge source=\"1\" target=\"0\"/>"
                  "<node id=\"x\"/><edge source=\"x\" target=\"0\"/><edge source=\"1\" "
                  "target=\"x\"/></graph></graphml>",
     "nodes: 0 1 x\nedges: 1>0 x>0 1>x\ndist: 0 0 0\n"},
    {"graphml-counted-edge-first.graphml",
     GRAPHML_HEAD "<graph><node id=\"0\"/><edge source=\"0\" target=\"2\"/><node id=\"1\"/>"
                  "<node id=\"2\"/><edge source=\"1\" target=\"0\"/></graph></graphml>",
     "nodes: 0 1 2\nedges: 0>2 1>0\ndist: 0 0\n"},
    {"graphml-counted-leading-zero.graphml",
     GRAPHML_HEAD "<graph><node id=\"0\"/><node id=\"01\"/><node id=\"1\"/>"
                  "<edge source=\"1\" target=\"01\"/></graph></graphml>",
     "nodes: 0 01 1\nedges: 1>01\ndist: 0\n"},
    {"graphml-counted-from-one.graphml",
     GRAPHML_HEAD "<graph><node id=\"1\"/><node id=\"0\"/><edge source=\"0\" target=\"1\"/>"
                  "</graph></graphml>",
     "nodes: 1 0\nedges: 0>1\ndist: 0\n"},
    {"graphml-special-numbers.graphml",
     GRAPHML_HEAD "<key id=\"w\" for=\"edge\" attr.name=\"dist\" attr.type=\"float\">"
                  "<default>-1</default></key>\n"
                  "<graph edgedefault=\"directed\"><node id=\"a\"/>\n"
                  "<edge source=\"a\" target=\"a\"><data key=\"w\">nan</data></edge>\n"
                  "<edge source=\"a\" target=\"a\"><data key=\"w\">NaN</data></edge>\n"
                  "<edge source=\"a\" target=\"a\"><data key=\"w\"> inf </data></edge>\n"
                  "<edge source=\"a\" target=\"a\"><data key=\"w\">INF</data></edge>\n"
                  "<edge source=\"a\" target=\"a\"><data key=\"w\">-Inf</data></edge>\n"
                  "<edge source=\"a\" target=\"a\"><data key=\"w\"></data></edge>\n"
                  "<edge source=\"a\" target=\"a\"/></graph></graphml>",
     "nodes: a\nedges: a>a a>a a>a a>a a>a a>a a>a\n"
     "dist (edge float default -1): nan nan inf inf -inf ~-1 ~-1\n"
     "dist: nan nan inf inf -inf -1 -1\n"},
    {"graphml-for-all.graphml",
     GRAPHML_HEAD
     "<key id=\"c\" attr.name=\"cost\" attr.type=\"int\"><default>9</default></key>\n"
     "<key id=\"t\" attr.name=\"note\"/>\n"
     "<graph id=\"g\"><data key=\"t\">top</data><node id=\"a\"><data key=\"c\">1</data>"
     "<data key=\"t\">n</data></node><node id=\"b\"/>\n"
     "<edge id=\"e\" source=\"a\" target=\"b\"><data key=\"c\">2</data></edge>"
     "<edge source=\"b\" target=\"a\"><data key=\"t\">m</data></edge></graph></graphml>",
     "nodes: a b\nedges: a>b b>a\nedge ids: e \ncost (all int default 9): 2 ~9 | nodes: 1 ~9\n"
     "note (all string): ~'' 'm' | nodes: 'n' ~''\ndist: 0 0\ngraph id: g\ngraph data t: top\n"},
    {"graphml-some-edge-ids.graphml", // ids on some edges only, the first one without
     GRAPHML_HEAD "<graph><node id=\"a\"/><edge source=\"a\" target=\"a\"/>"
                  "<edge source=\"a\" target=\"a\"/><edge id=\"x\" source=\"a\" target=\"a\"/>"
                  "<edge source=\"a\" target=\"a\"/><edge id=\"\" source=\"a\" target=\"a\"/>"
                  "<edge id=\"y\" source=\"a\" target=\"a\"/><edge source=\"a\" "
                  "target=\"a\"/></graph></graphml>",
     "nodes: a\nedges: a>a a>a a>a a>a a>a a>a a>a\nedge ids:   x   y \ndist: 0 0 0 0 0 0 0\n"},
    {"graphml-dist-not-weight.graphml",
     GRAPHML_HEAD "<key id=\"d0\" for=\"edge\" attr.name=\"dist\" attr.type=\"double\"/>\n"
                  "<key id=\"d1\" for=\"edge\" attr.name=\"weight\" attr.type=\"double\"/>\n"
                  "<graph><node id=\"a\"/><edge source=\"a\" target=\"a\"><data key=\"d0\">1</data>"
                  "<data key=\"d1\">2</data></edge></graph></graphml>",
     "nodes: a\nedges: a>a\ndist (edge double): 1\nweight (edge double): 2\ndist: 2\n", "weight"},
    {"graphml-nested.graphml",
     GRAPHML_HEAD "<key id=\"l\" for=\"node\" attr.name=\"label\"/><key id=\"n\" for=\"graph\"/>\n"
                  "<graph edgedefault=\"directed\"><node id=\"outer\"><graph id=\"inner\" "
                  "edgedefault=\"directed\"><node id=\"in\"><data key=\"l\">i</data></node>"
                  "<data key=\"n\">dropped</data></graph><data key=\"l\">o</data></node>"
                  "<edge source=\"outer\" target=\"in\" directed=\"true\"/></graph></graphml>",
     "nodes: outer in\nedges: outer>in\nlabel (node string): 'o' 'i'\n (graph string):\ndist: 0\n"},
    {"graphml-markup.graphml",
     GRAPHML_HEAD "<key id=\"g\" for=\"node\" yfiles.type=\"nodegraphics\"/>\n"
                  "<graph><node id=\"a\"><data key=\"g\">a&lt;b</data></node>"
                  "<node id=\"b\"><data key=\"g\"><y:L x=\"&quot;\">t&amp;</y:L></data></node>"
                  "<node id=\"c\"><data key=\"g\">c&amp;d</data></node></graph></graphml>",
     "nodes: a b c\nedges:\n (node string): 'a&lt;b' '<y:L x=\"&quot;\">t&amp;</y:L>' 'c&amp;d'\n"
     "dist:\n"},
    // Written back, a line break in an attribute value must stay a reference, or a parser
    // reads it as a space; in content, only a carriage return needs one.
    {"graphml-markup-breaks.graphml",
     GRAPHML_HEAD "<key id=\"g\" for=\"node\" yfiles.type=\"nodegraphics\"/>\n"
                  "<graph><node id=\"a\"><data key=\"g\"><y:L x=\"1&#10;2&#9;3\">\n\tl&#13;</y:L>"
                  "</data></node></graph></graphml>",
     "nodes: a\nedges:\n (node string): '<y:L x=\"1&#10;2&#9;3\">\n\tl&#13;</y:L>'\ndist:\n"},
};
INSTANTIATE_TEST_SUITE_P(GraphML, ReaderGood, testing::ValuesIn(graphmlGood));

const Case graphmlBad[] = {
    {"graphml-dtd-entity.graphml", // entities of a DTD are not expanded
     "<?xml version=\"1.0\"?>\n<!DOCTYPE graphml [<!ENTITY a \"x\">]>\n"
     "<graphml><graph><node id=\"&a;\"/></graph></graphml>",
     "graphml-dtd-entity.graphml:3:30: XML error: Entity 'a' not defined (entities of a DTD are "
     "not expanded)"},
    {"graphml-external-dtd-entity.graphml", // XML lets this pass; the reference would vanish
     "<?xml version=\"1.0\"?>\n<!DOCTYPE graphml SYSTEM \"graphml.dtd\">\n"
     "<graphml><graph><node id=\"a\"/><node id=\"&b;\"/></graph></graphml>",
     "graphml-external-dtd-entity.graphml:3:44: XML error: Entity 'b' not defined (entities of a "
     "DTD are not expanded)"},
    {"graphml-comma.graphml",
     GRAPHML_HEAD "<key id=\"d0\" for=\"edge\" attr.name=\"weight\" attr.type=\"double\"/>\n"
                  "<graph><node id=\"a\"/>\n<edge source=\"a\" target=\"a\">\n"
                  "  <data key=\"d0\">1,5</data></edge></graph></graphml>",
     "graphml-comma.graphml:6: key 'weight' (d0): '1,5' is not a number"},
    {"graphml-bad-default.graphml",
     GRAPHML_HEAD "<key id=\"d0\" for=\"node\" attr.type=\"int\">\n<default>x</default></key>\n"
                  "<graph/></graphml>",
     "graphml-bad-default.graphml:4: key 'd0' (d0): default 'x' is not a number"},
    {"graphml-undirected.graphml", GRAPHML_HEAD "<graph edgedefault=\"undirected\"/></graphml>",
     "graphml-undirected.graphml:3: the graph is undirected (edgedefault=\"undirected\"); only "
     "directed graphs are read"},
    {"graphml-undirected-edge.graphml",
     GRAPHML_HEAD "<graph><node id=\"a\"/>\n<edge source=\"a\" target=\"a\" directed=\"false\"/>"
                  "</graph></graphml>",
     "graphml-undirected-edge.graphml:4: the edge a -> a is undirected (directed=\"false\"); only "
     "directed graphs are read"},
    {"graphml-not-xml.graphml", GRAPHML_HEAD "<graph>\n  <node id=\"a\"></graph></graphml>",
     "graphml-not-xml.graphml:4:24: XML error: Opening and ending tag mismatch: node line 4 and "
     "graph"},
    {"graphml-truncated.graphml", GRAPHML_HEAD "<graph>",
     "graphml-truncated.graphml:3:8: XML error: the file ends inside <graph>"},
    {"graphml-undeclared-key.graphml",
     GRAPHML_HEAD "<graph><node id=\"a\"><data key=\"k\">1</data></node></graph></graphml>",
     "graphml-undeclared-key.graphml:3: <data> for the undeclared key 'k'"},
    {"graphml-undeclared-node.graphml",
     GRAPHML_HEAD "<graph><node id=\"a\"/>\n<edge source=\"a\" target=\"b\"/>\n"
                  "<edge source=\"c\" target=\"b\"/></graph></graphml>",
     "graphml-undeclared-node.graphml:4: an edge refers to the node 'b', which is not declared"},
    {"graphml-twice.graphml",
     GRAPHML_HEAD "<graph><node id=\"a\"/>\n<node id=\"a\"/></graph></graphml>",
     "graphml-twice.graphml:4: node 'a' is declared twice"},
    {"graphml-counted-twice.graphml",
     GRAPHML_HEAD "<graph><node id=\"0\"/><node id=\"1\"/>\n<node id=\"1\"/></graph></graphml>",
     "graphml-counted-twice.graphml:4: node '1' is declared twice"},
    {"graphml-counted-undeclared.graphml",
     GRAPHML_HEAD "<graph><node id=\"0\"/><node id=\"1\"/>\n<edge source=\"1\" "
                  "target=\"0\"/>\n<edge source=\"0\" target=\"2\"/></graph></graphml>",
     "graphml-counted-undeclared.graphml:5: an edge refers to the node '2', which is not declared"},
    {"graphml-root.graphml", "<graph/>",
     "graphml-root.graphml:1: not GraphML: the root element is <graph>"},
    {"graphml-no-graph.graphml", GRAPHML_HEAD "</graphml>",
     "graphml-no-graph.graphml: no <graph> element"},
    {"graphml-string-weight.graphml",
     GRAPHML_HEAD "<key id=\"w\" for=\"edge\" attr.name=\"weight\" attr.type=\"string\"/>"
                  "<graph/></graphml>",
     "graphml-string-weight.graphml:3: key 'weight' (w) is the weight but its attr.type is "
     "string",
     "weight"},
    {"graphml-hyperedge.graphml", GRAPHML_HEAD "<graph><hyperedge/></graph></graphml>",
     "graphml-hyperedge.graphml:3: <hyperedge> is not supported: edges join two nodes"},
    {"graphml-wrong-domain.graphml",
     GRAPHML_HEAD "<key id=\"k\" for=\"edge\"/><graph><node id=\"a\"><data key=\"k\"/></node>"
                  "</graph></graphml>",
     "graphml-wrong-domain.graphml:3: key 'k' (k) is for edges, not nodes"},
    {"graphml-two-graphs.graphml", GRAPHML_HEAD "<graph/>\n<graph/></graphml>",
     "graphml-two-graphs.graphml:4: a second <graph>: a file holds one graph here"},
    {"graphml-late-key.graphml", GRAPHML_HEAD "<graph/>\n<key id=\"k\"/></graphml>",
     "graphml-late-key.graphml:4: <key> after the <graph>: keys are declared before the graph"},
};
INSTANTIATE_TEST_SUITE_P(GraphML, ReaderBad, testing::ValuesIn(graphmlBad));

// --- DOT --------------------------------------------------------------------------------

const Case dotGood[] = {
    {"dot-plain.dot",
     "digraph build {\n  label=\"b\"\n  c [shape=box]\n  a -> b [weight=2, color=red]\n"
     "  b -> c [weight=1.5]\n  a -> c\n}\n",
     "nodes: c a b\nedges: a>b b>c a>c\nlabel (graph string):\nshape (node string): 'box' ~'' ~''\n"
     "weight (edge double): 2 1.5 ~0\ncolor (edge string): 'red' ~'' ~''\ndist: 2 1.5 4\n"
     "graph id: build\ngraph data d0: b\n",
     "weight", 4},
    {"dot-strict.gv", "strict digraph { a -> b [dist=1]; a -> b [dist=3] }",
     "nodes: a b\nedges: a>b\ndist (edge double): 3\ndist: 3\n"},
    {"dot-cluster.dot",
     "digraph { subgraph cluster_x { x -> y [w=inf] } y -> z [w=\"-Inf\"]; z -> x [w=nan] }",
     "nodes: x y z\nedges: x>y y>z z>x\nw (edge double): inf -inf nan\ndist: 0 0 0\n"},
    {"dot-chain.dot", "digraph { a -> b -> c [w=\"1e1\"] }",
     "nodes: a b c\nedges: a>b b>c\nw (edge double): 10 10\ndist: 0 0\n"},
    {"dot-byte-order-mark.dot",
     "\xEF\xBB\xBF"
     "digraph { a -> b [dist=2] }",
     "nodes: a b\nedges: a>b\ndist (edge double): 2\ndist: 2\n"},
    // What the reader drops of comments, so that cgraph does not scan them, keeps their
    // bounds, '#' lines and the lines of what follows.
    {"dot-comments.dot",
     "digraph { a -> b /* x ** y */ b -> c // z\n c -> d # w\n/**/ d -> e /***/ e -> f\n"
     "/*/ -> x */ f -> g /* -> y\n*\n/ -> z */ g -> h\n# 1 \"x.gv\"\nh -> i }",
     "nodes: a b c d e f g h i\nedges: a>b b>c c>d d>e e>f f>g g>h h>i\ndist: 0 0 0 0 0 0 0 0\n"},
};
INSTANTIATE_TEST_SUITE_P(Dot, ReaderGood, testing::ValuesIn(dotGood));

// Syntax errors name the line; an undirected graph, a weight that is text and a file without a
// graph are reported with the file name alone. The text weight is refused only because this row
// calls the weight "weight".
const Case dotBad[] = {
    {"dot-undirected.dot", "graph { a -- b }",
     "dot-undirected.dot: an undirected graph ('graph'); only a 'digraph' is read"},
    {"dot-syntax.dot", "digraph {\n a -> b\n b -> }\n", "dot-syntax.dot:3: syntax error near '}'"},
    {"dot-quote.dot", "digraph {\n a -> \"b\n}\n",
     "dot-quote.dot:2: syntax error scanning a quoted string (missing endquote? longer than "
     "16384?)"},
    {"dot-weight-text.dot", "digraph { a -> b [weight=3]; b -> a [weight=heavy] }",
     "dot-weight-text.dot: the weight 'weight' of the edge b -> a is 'heavy', not a number",
     "weight"},
    {"dot-empty.dot", "", "dot-empty.dot: no graph in the file"},
};
INSTANTIATE_TEST_SUITE_P(Dot, ReaderBad, testing::ValuesIn(dotBad));

/// Tokens up to 16 KB are read, longer ones refused with the line they start on (cgraph
/// would scan each again from its start at every few KB it reads); comments of any length are
/// read, and the lines after them are counted right.
TEST(ReaderDot, TokensAreBoundedCommentsAreNot) {
  // 16384 bytes, counted over the whole token. A quoted string includes its quotes: 16382 letters
  // between them just fit and 16383 do not. A plain id fits at 16384 and is refused at 16385, and
  // the '#' of a line counts too, so 16384 blanks after it are one too many.
  const std::size_t bound = 16 << 10;
  const std::string limit = "longer than 16 KB (the limit of a DOT token)";
  // 20 MB, over a thousand times the bound. As a token it must be refused and as a comment it must
  // be skipped; the comments of two such runs with a line break between also check that the lines
  // after them are counted on.
  const std::string longer(std::size_t(20) << 20, 'x');
  const struct {
    std::string content;
    std::string expected; // the node names, or the error after the file's name
  } cases[] = {
      {"digraph {\n\"" + std::string(bound - 2, 'q') + "\" -> b }", "q b"}, // with its quotes
      {"digraph {\n\n\"" + std::string(bound - 1, 'q') + "\" -> b }",
       ":3: a quoted string " + limit},
      {"digraph {\n\"a\\\"" + longer + "\" -> b }", ":2: a quoted string " + limit},
      {"digraph {\n" + std::string(bound, 'i') + " -> b }", "i b"},
      {"digraph {\n" + std::string(bound + 1, 'i') + " -> b }", ":2: an id " + limit},
      {"digraph {\n-" + std::string(bound + 1, '1') + " -> b }", ":2: an id " + limit}, // a number
      {"digraph {\na -> b [label=<<b>" + longer + "</b>>] }", ":2: an HTML string " + limit},
      {"digraph {\n#" + std::string(bound, ' ') + "\na -> b }",
       ":2: a line starting with '#' " + limit},
      {"digraph {\n/*" + longer + "\n" + longer + "*/ a -> b }", "a b"},
      {"digraph {\n//" + longer + "\n a -> b # " + longer + "\n}", "a b"},
      {"digraph {\n/*\n" + longer + "\n*/ a -> }", ":4: syntax error near '}'"},
  };
  for (const auto &c : cases) {
    const std::string path = scratchFile("tokens.dot", c.content);
    GraphDocument doc;
    ReadError error;
    std::string names;
    // Success and failure end in the same string, so an unexpected refusal shows its message in
    // place of the names. Only the first letter of a name is taken, since a name here can be 16 KB
    // long, and the error loses its path to match the rows.
    if (qrun::readDot(path, ReadOptions(), doc, error))
      for (const auto &name : doc.nodeNames)
        names += (names.empty() ? "" : " ") + std::string(name.substr(0, 1));
    else
      names = error.toString().substr(path.size());
    // The content can exceed 40 MB, so a failure shows only its beginning.
    EXPECT_EQ(names, c.expected) << c.content.substr(0, 40);
    // Removed at once rather than left in the scratch folder, as the larger files take tens of
    // megabytes.
    unlink(path.c_str());
  }
}

/// Edges that name their nodes before the nodes are declared, more of them than the reader
/// looks up at once: ends, node order and the line of an undeclared node stay exact.
TEST(ReaderGraphML, ManyEdgesBeforeTheirNodes) {
  // Four times as many edges as nodes, so that a name occurs again and again before the node it
  // belongs to is declared.
  const int nodes = 50, edges = 200;
  // 37 has no factor in common with 50, so the sources pass through all 50 nodes in a scattered
  // order before they repeat: v0, v37, v24 and so on. 11 does the same for the targets, which
  // start at v1, v12, v23.
  auto source = [](int i) { return "v" + std::to_string(i * 37 % nodes); };
  auto target = [](int i) { return "v" + std::to_string((i * 11 + 1) % nodes); };
  // The edge with this index points at a node that is never declared; -1 matches no edge and gives
  // a good file.
  auto file = [&](int undeclaredAt) {
    std::string text = "<graphml>\n<graph edgedefault=\"directed\">\n";
    for (int i = 0; i < edges; ++i)
      text += "<edge source=\"" + source(i) + "\" target=\"" +
              (i == undeclaredAt ? std::string("ghost") : target(i)) + "\"/>\n";
    // Declared from v49 down to v0, an order that neither the edges nor the numbers in the names
    // suggest, so the test can tell whether nodes are numbered by their declaration or by their
    // first use in an edge.
    for (int n = nodes - 1; n >= 0; --n)
      text += "<node id=\"v" + std::to_string(n) + "\"/>\n";
    return text + "</graph>\n</graphml>\n";
  };
  GraphDocument doc;
  ReadError error;
  ASSERT_TRUE(
      qrun::readGraphML(scratchFile("many-edges.graphml", file(-1)), ReadOptions(), doc, error))
      << error.toString();
  ASSERT_EQ(doc.nodeNames.size(), std::size_t(nodes));
  for (int n = 0; n < nodes; ++n)
    EXPECT_EQ(doc.nodeNames[n], "v" + std::to_string(nodes - 1 - n));
  ASSERT_EQ(doc.graph->numberOfEdges(), unsigned(edges));
  // Edge i must be the one on the i-th edge line, though its ends could only be looked up later.
  // source and target compute the expected names again, so no copy of the input is needed.
  for (int i = 0; i < edges; ++i) {
    EXPECT_EQ(doc.nodeNames[doc.graph->edgeSource(qrn::edge(i)).id], source(i));
    EXPECT_EQ(doc.nodeNames[doc.graph->edgeTarget(qrn::edge(i)).id], target(i));
  }
  GraphDocument bad;
  const std::string path = scratchFile("many-edges-ghost.graphml", file(150));
  ASSERT_FALSE(qrun::readGraphML(path, ReadOptions(), bad, error));
  EXPECT_EQ(error.toString(),
            path + ":153: an edge refers to the node 'ghost', which is not declared");
}

/// More rows than the reader looks up at once, with ids of every length around the ones
/// kept inline in the name table (NUL bytes included): ends, node order and values stay
/// exact, and a bad row after many good ones is reported at its own line.
/// Rows of a CSV body made up from a seed: ids from 0 to nodes - 1 written as make(id)
/// gives them, weights with some cells empty, some rows without a target, line ends as
/// lineEnd.
std::string csvRows(int rows, int nodes, unsigned seed, const char *lineEnd,
                    std::string (*make)(unsigned)) {
  std::string text;
  for (int r = 0; r < rows; ++r) {
    // Unsigned arithmetic wraps at 2^32 by definition, so a seed gives the same rows on every
    // platform and a failure can be repeated.
    seed = seed * 1103515245u + 12345u;
    // The lowest 8 bits are dropped, because in a generator with a modulus that is a power of two
    // they repeat after very few steps; the lowest one merely alternates.
    const unsigned a = (seed >> 8) % static_cast<unsigned>(nodes);
    seed = seed * 1103515245u + 12345u;
    const unsigned b = (seed >> 8) % static_cast<unsigned>(nodes);
    // Tested first, so a row that meets both conditions, such as 190, becomes a node without edges
    // and not an edge without a weight. The other weights are r % 13 and a quarter, a fraction
    // that binary floating point holds exactly: row 15 gets 2.25.
    if (r % 37 == 5)
      text += make(a) + ",," + lineEnd; // a node without edges
    else if (r % 11 == 3)
      text += make(a) + "," + make(b) + "," + lineEnd; // no weight
    else
      text += make(a) + "," + make(b) + "," + std::to_string(r % 13) + ".25" + lineEnd;
  }
  return text;
}

// A plain function, as csvRows takes a function pointer; the lambdas in the tests below capture
// nothing, so that a unary plus can turn them into one.
std::string plainId(unsigned id) {
  return std::to_string(id);
}

/// The same file read whole by the serial reader (as gzip, which is never mapped) and split
/// into many small pieces for 1 to 40 threads gives the same document, or the same error.
/// 40 threads make more pieces than the integer ids have bitmaps (32), which then serve
/// several pieces each.
TEST(ReaderCsv, ThreadsGiveTheSerialResult) {
  // Ids divisible by 5 need their quotes: 10 is written as "n ""10"", x" and read as n "10", x. It
  // holds a separator and doubled quotes, so a piece that starts inside such a field cannot tell
  // by one character what it is in.
  const auto quotedId = [](unsigned id) {
    return id % 5 == 0 ? "\"n \"\"" + std::to_string(id) + "\"\", x\"" : "n" + std::to_string(id);
  };
  const std::string header = "source,target,dist\n";
  // 400 rows over only 60 ids, so the same id turns up in many pieces at once. It must still
  // become one node, numbered by its first place in the file and not by which thread met it first.
  const std::string integers = header + csvRows(400, 60, 1, "\n", plainId);
  struct Case {
    const char *name;
    std::string content;
  };
  // Many rows put the odd line after hundreds of plain ones, so that it falls into a late piece:
  // an id that is no integer after integers only, a quote that stays open, a row with too many
  // fields. An error must then have the same line as in a serial read, for example 302 for
  // bad-number-late, after the header and 300 rows.
  const Case cases[] = {
      {"integers", integers},
      // Ids over many 64-bit words of the bitmaps, 100 and 1000 inside one.
      {"integers-wide", header + csvRows(400, 3000, 22, "\n", plainId)},
      // Short ids and one long: their names end to end rather than each in the long one's
      // width.
      {"integers-one-long", header + csvRows(20000, 10, 27, "\n", plainId) + "3,100000,1\n"},
      {"integers-crlf", "source,target,dist\r\n" + csvRows(400, 60, 2, "\r\n", plainId)},
      {"integers-cr-only", "source,target,dist\r" + csvRows(300, 60, 3, "\r", plainId)},
      {"integers-quoted", header + "\"7\",\"12\",1\n" + csvRows(300, 60, 4, "\n", plainId)},
      {"leading-zeros", header + csvRows(300, 60, 5, "\n", plainId) + "007,7,1\n0,00,2\n"},
      {"name-late", header + csvRows(400, 60, 6, "\n", plainId) + "7,x,1\n"},
      {"name-first", header + "x,7,1\n" + csvRows(400, 60, 7, "\n", plainId)},
      {"signed", header + csvRows(300, 60, 8, "\n", plainId) + "+7,-7,1\n"},
      {"sparse-integers", header + "4000000000,1,1\n" + csvRows(300, 60, 9, "\n", plainId)},
      {"quoting", header + csvRows(400, 60, 10, "\n", +quotedId)},
      {"quoted-line-ends", header + csvRows(200, 60, 11, "\n", plainId) +
                               "\"a\nb\",\"c\r\nd\",1\n" + csvRows(200, 60, 12, "\r\n", plainId)},
      {"blank-lines", header + "\n\n" + csvRows(200, 60, 13, "\n\n", plainId)},
      {"no-final-line-end", header + csvRows(200, 60, 14, "\n", plainId) + "3,4,5"},
      {"value-columns", "w,source,x,target\n" +
                            [] {
                              // The ends are the second and fourth of four columns, and x is empty
                              // in each row, so this also covers a value column without any value.
                              // The first row is "0,0,,0".
                              std::string rows;
                              for (int r = 0; r < 300; ++r)
                                rows += std::to_string(r % 7) + "," + std::to_string(r % 40) +
                                        ",," + std::to_string((r * 7) % 41) + "\n";
                              return rows;
                            }()},
      {"bad-number-late", header + csvRows(300, 60, 15, "\n", plainId) + "1,2,x\n"},
      // Numbers that from_chars alone does not read as the system does, and one it refuses.
      {"number-forms", header + csvRows(300, 60, 23, "\n", plainId) +
                           "1,2,+2.5\n3,4, 3 \n5,6,1e999\n7,8,-1e-999\n9,10,.5\n11,12,-inf\n"},
      // A header that names a node of the file: with integer ids and with names.
      {"header-is-data", "40,7,w\n" + csvRows(300, 60, 25, "\n", plainId)},
      {"header-is-a-name", "x,7,w\n" + csvRows(300, 60, 26, "\n", plainId) + "x,1,1\n"},
      {"hex-number-late", header + csvRows(300, 60, 24, "\n", plainId) + "1,2,0x10\n"},
      {"bad-fields-late", header + csvRows(300, 60, 16, "\n", plainId) + "1,2,3,4\n" +
                              csvRows(50, 60, 17, "\n", plainId)},
      {"open-quote-late", header + csvRows(300, 60, 18, "\n", plainId) + "\"1,2,3\n" +
                              csvRows(50, 60, 19, "\n", plainId)},
      {"empty-source-late", header + csvRows(300, 60, 20, "\n", plainId) + ",2,3\n"},
      {"value-without-target-late", header + csvRows(300, 60, 21, "\n", plainId) + "1,,3\n"},
  };
  const std::size_t chunkBytes = qrun::detail::csvChunkBytes();
  // At 64 bytes a piece holds just a few rows, so a file of a few kilobytes gives many boundaries.
  // The function returns a reference to the setting itself, which is why the old value is saved
  // first and written back after the loop.
  qrun::detail::csvChunkBytes() = 64;
  for (const Case &c : cases) {
    const std::string plain = scratchFile(std::string(c.name) + ".csv", c.content);
    const std::string packed = plain + ".gz";
    gzFile out = gzopen(packed.c_str(), "wb");
    gzwrite(out, c.content.data(), static_cast<unsigned>(c.content.size()));
    // The compressed file is complete only after this call, so it has to precede the serial read.
    gzclose(out);
    ReadOptions options;
    options.threads = 1;
    GraphDocument serial;
    ReadError serialError;
    // This read is the reference for the thread counts below. It is no expectation by itself: if
    // the serial reader gave a wrong result, the comparison would not notice, which is left to the
    // tables above.
    const bool serialOk = qrun::readCsv(packed, options, serial, serialError);
    const std::string expected = serialOk ? dump(serial) : serialError.toString();
    // One thread on the plain file comes first, to tell a difference in how the file is taken in
    // from one that the splitting causes. Counts that are not powers of two make the division of
    // the pieces uneven.
    for (unsigned int threads : {1u, 2u, 3u, 5u, 8u, 16u, 40u}) {
      options.threads = threads;
      GraphDocument doc;
      ReadError error;
      const bool ok = qrun::readCsv(plain, options, doc, error);
      // Not fatal, here and below: a return from inside the loop would skip the line that restores
      // the piece size and leave later tests with 64 bytes.
      EXPECT_EQ(ok, serialOk) << c.name << ", " << threads << " threads";
      std::string got = ok ? dump(doc) : error.toString();
      if (!ok) // the same message and line, about the other file name
        got.replace(0, plain.size(), packed);
      // The dump covers node order, edges, values and the marks for missing ones, so two threads
      // that number nodes in a different order fail here even if the graphs have the same shape.
      EXPECT_EQ(got, expected) << c.name << ", " << threads << " threads";
    }
  }
  qrun::detail::csvChunkBytes() = chunkBytes;
}

/// The rows of csvRows as an edge list, fields separated by blanks (which make a row without
/// a target one id, a row without a weight two), every tenth line after a comment.
std::string edgeListRows(const std::string &csv, const char *blanks) {
  std::string text;
  int lines = 0;
  // Works character by character, which is enough because the ids used with it hold no commas,
  // quotes or line breaks. "5,," becomes 5 and blanks, a lone id, and "5,7," two ids with blanks
  // after them.
  for (const char c : csv) {
    if (c == ',')
      text += blanks;
    else
      text += c;
    // Comments follow the tenth, twentieth and so on line, '%' and '#' by turns starting with '%'.
    // Only LF is counted, so rows that end in a lone CR get no comments, while CR LF counts once.
    if (c == '\n' && ++lines % 10 == 0)
      text += lines % 20 == 0 ? "# a comment, 1 2 3\n" : "  % another\n";
  }
  return text;
}

/// As ThreadsGiveTheSerialResult, for edge lists.
TEST(ReaderEdgeList, ThreadsGiveTheSerialResult) {
  const auto named = [](unsigned id) { return "n" + std::to_string(id); };
  // 400 rows made from seed 1, as in the CSV test, so they again mix full edges, edges without a
  // weight and lone ids.
  const std::string integers = edgeListRows(csvRows(400, 60, 1, "\n", plainId), " ");
  std::string unweighted; // networkx's write_edgelist: {} after each edge
  for (int r = 0; r < 300; ++r)
    unweighted += std::to_string(r % 50) + " " + std::to_string((r * 7 + 3) % 51) + " {}\n";
  std::string weighted; // networkx's write_edgelist of a weighted graph
  // The lines vary in form on purpose: each ninth from row 4 has empty data, and each fifth from
  // row 0 ends in blanks. Row 0 is "0 3 {'weight': 0.5}" with two blanks after it, row 4 is "4 31
  // {}".
  for (int r = 0; r < 300; ++r)
    weighted += std::to_string(r % 50) + " " + std::to_string((r * 7 + 3) % 51) +
                (r % 9 == 4 ? " {}" : " {'weight': " + std::to_string(r % 13) + ".5}") +
                (r % 5 == 0 ? "  \n" : "\n");
  struct Case {
    const char *name;
    std::string content;
  };
  // The networkx rows start with hundreds of lines of one form and then leave it: another key, two
  // keys, a numpy number, a plain weight or a string. A piece that has seen only the usual form
  // must still agree with one that has not, on the attributes, their order and the error.
  const Case cases[] = {
      {"integers", "# FromNodeId\tToNodeId\n" + integers},
      {"tabs-crlf", edgeListRows(csvRows(400, 60, 2, "\r\n", plainId), "\t \t")},
      {"cr-only", edgeListRows(csvRows(300, 60, 3, "\r", plainId), "  ")},
      {"names", edgeListRows(csvRows(400, 60, 4, "\n", +named), " ")},
      {"lone-first", "lone\n" + integers},
      {"networkx-empty-data", unweighted},
      {"networkx-data-late", unweighted + "1 2 {'weight': 3}\n" + unweighted},
      {"networkx-weights", weighted},
      {"networkx-weights-other-key", weighted + "1 2 {'cost': 3}\n"},
      {"networkx-weights-two-keys", weighted + "1 2 {'weight': 3, 'cost': 1}\n"},
      {"networkx-weights-numpy", weighted + "1 2 {'weight': np.float64(3.5)}\n" + weighted},
      {"networkx-weights-plain-weight", weighted + "1 2 5\n"},
      {"networkx-cost-plain-weight", "0 1 {'cost': 2}\n" + weighted + "1 2 5\n"},
      {"networkx-weights-string", weighted + "1 2 {'weight': 'x'}\n"},
      {"networkx-weights-bad", weighted + "1 2 {'weight': 3\n"},
      {"weight-late", unweighted + "1 2 5\n" + unweighted},
      {"no-final-line-end", integers + "3 4 5"},
      {"bad-fields-late", integers + "1 2 3 4\n" + integers},
      {"bad-number-late", integers + "1 2 x\n"},
  };
  const std::size_t chunkBytes = qrun::detail::csvChunkBytes();
  // Edge lists are split by the same setting as CSV, so it is lowered and restored in the same
  // way, and the checks in the loop are again not fatal.
  qrun::detail::csvChunkBytes() = 64;
  for (const Case &c : cases) {
    const std::string plain = scratchFile(std::string(c.name) + ".txt", c.content);
    const std::string packed = plain + ".gz";
    gzFile out = gzopen(packed.c_str(), "wb");
    gzwrite(out, c.content.data(), static_cast<unsigned>(c.content.size()));
    gzclose(out);
    ReadOptions options;
    options.threads = 1;
    GraphDocument serial;
    ReadError serialError;
    const bool serialOk = qrun::readEdgeList(packed, options, serial, serialError);
    // The weights are printed under "weight", the name that a plain third field gets and the key
    // most of these files use.
    const std::string expected = serialOk ? dump(serial, "weight") : serialError.toString();
    for (unsigned int threads : {1u, 2u, 3u, 5u, 8u, 16u}) {
      options.threads = threads;
      GraphDocument doc;
      ReadError error;
      const bool ok = qrun::readEdgeList(plain, options, doc, error);
      EXPECT_EQ(ok, serialOk) << c.name << ", " << threads << " threads";
      // An error begins with the path of the file that was read. The plain path is exchanged for
      // that of the packed copy before the comparison, so that only the line and the message can
      // differ.
      std::string got = ok ? dump(doc, "weight") : error.toString();
      if (!ok)
        got.replace(0, plain.size(), packed);
      EXPECT_EQ(got, expected) << c.name << ", " << threads << " threads";
    }
  }
  qrun::detail::csvChunkBytes() = chunkBytes;
}

/// A separator that numbers are written with ('.', 'e', '-') splits the numbers, as the
/// serial reader splits them, whatever the threads: a value is never read past it.
TEST(ReaderCsv, ASeparatorInNumbersSplitsThem) {
  struct Case {
    char separator;
    std::string content;
  };
  const Case cases[] = {
      {'.', "a.b.w\n1.2.3\n2.3.4\n3.4.5\n4.5.6\n"},   // integers and one-digit values
      {'.', "a.b.w\n1.2.3\n2.3.4\n3.4.2.5\n4.5.6\n"}, // a value 2.5: four fields
      {'e', "aeb\n1e2\n2e3\n3e4\n"},                  // ids 1e2 would be numbers
      {'-', "a-b-w\n1-2-3\n2-3--4\n3-4-5\n"},         // a negative value: four fields
  };
  const std::size_t chunkBytes = qrun::detail::csvChunkBytes();
  // 4 bytes is less than a row such as "1.2.3", so boundaries fall inside rows and numbers, where
  // reading on past a separator would show.
  qrun::detail::csvChunkBytes() = 4;
  int index = 0;
  for (const Case &c : cases) {
    // Numbered, as two cases share a separator and need files of their own.
    const std::string name = "separator-" + std::to_string(index++) + ".csv";
    const std::string plain = scratchFile(name, c.content);
    const std::string packed = plain + ".gz";
    gzFile out = gzopen(packed.c_str(), "wb");
    gzwrite(out, c.content.data(), static_cast<unsigned>(c.content.size()));
    gzclose(out);
    ReadOptions options;
    // Given explicitly, because none of these characters is among those tried on a header.
    options.delimiter = c.separator;
    options.threads = 1;
    GraphDocument serial;
    ReadError serialError;
    const bool serialOk = qrun::readCsv(packed, options, serial, serialError);
    const std::string expected = serialOk ? dump(serial, "w") : serialError.toString();
    for (unsigned int threads : {1u, 3u}) {
      options.threads = threads;
      GraphDocument doc;
      ReadError error;
      const bool ok = qrun::readCsv(plain, options, doc, error);
      std::string got = ok ? dump(doc, "w") : error.toString();
      if (!ok)
        got.replace(0, plain.size(), packed);
      // The separator shows in the content, so the content itself is printed on a failure to
      // identify the case.
      EXPECT_EQ(got, expected) << c.content << threads << " threads";
    }
  }
  qrun::detail::csvChunkBytes() = chunkBytes;
}

TEST(ReaderCsv, ManyRowsAcrossLookupBatches) {
  const int nodes = 60, rows = 300;
  // The name is cut or filled to 1 + n % 16 characters, so lengths from 1 to 16 occur: 5 gives
  // "n5xxxx" and 3 gives "n3" with two NUL bytes. Different numbers can give one name, as 0, 16,
  // 32 and 48 are all cut to "n"; the expected nodes are therefore worked out from names, not
  // numbers.
  auto id = [](int n) {
    std::string name = "n" + std::to_string(n);
    name.resize(static_cast<std::size_t>(1 + n % 16), n % 3 == 0 ? '\0' : 'x');
    return name;
  };
  auto source = [&](int i) { return id(i * 37 % nodes); };
  auto target = [&](int i) { return id((i * 11 + 1) % nodes); };
  // Row badAt gets badCell in place of its weight, and -1 spoils none. Otherwise each seventh row
  // from 0 has an empty cell and the others their own row number, so a value that slips to another
  // row is noticed.
  auto file = [&](int badAt, const std::string &badCell) {
    std::string text = "source,target,w\n";
    for (int i = 0; i < rows; ++i)
      text += source(i) + "," + target(i) + "," +
              (i == badAt   ? badCell
               : i % 7 == 0 ? std::string()
                            : std::to_string(i)) +
              "\n";
    return text;
  };
  GraphDocument doc;
  ReadError error;
  ASSERT_TRUE(qrun::readCsv(scratchFile("many-rows.csv", file(-1, "")), ReadOptions(), doc, error))
      << error.toString();
  // The order a reader must give: by first appearance, the source before the target within a row.
  // The plain search through the list is enough for at most 60 names.
  std::vector<std::string> order;
  for (int i = 0; i < rows; ++i)
    for (const std::string &name : {source(i), target(i)})
      if (std::find(order.begin(), order.end(), name) == order.end())
        order.push_back(name);
  // Compared as whole strings of known length, so NUL bytes inside the names count and are not
  // taken for their end.
  EXPECT_EQ(std::vector<std::string>(doc.nodeNames.begin(), doc.nodeNames.end()), order);
  ASSERT_EQ(doc.graph->numberOfEdges(), unsigned(rows));
  ASSERT_EQ(doc.attributes.size(), std::size_t(1));
  const auto &w = doc.attributes[0];
  for (int i = 0; i < rows; ++i) {
    const qrn::edge e(static_cast<unsigned int>(i));
    EXPECT_EQ(doc.nodeNames[doc.graph->edgeSource(e).id], source(i));
    EXPECT_EQ(doc.nodeNames[doc.graph->edgeTarget(e).id], target(i));
    // Both are checked, since the number alone cannot tell an empty cell from a 0: the property
    // reads 0 for rows 0, 7, 14 and so on, and has() must be false there.
    EXPECT_EQ(w.values.has(e.id), i % 7 != 0) << i;
    EXPECT_EQ(w.property->getEdgeValue(e), i % 7 == 0 ? 0.0 : double(i)) << i;
  }
  for (const auto &[badAt, cell, message] :
       {std::tuple<int, std::string, std::string>{150, "x", ": column 'w': 'x' is not a number"},
        {33, "1,2", ": 4 fields where the header has 3"},
        {299, "-", ": column 'w': '-' is not a number"}}) {
    GraphDocument bad;
    const std::string path = scratchFile("many-rows-bad.csv", file(badAt, cell));
    ASSERT_FALSE(qrun::readCsv(path, ReadOptions(), bad, error));
    EXPECT_EQ(error.toString(), path + ":" + std::to_string(badAt + 2) + message);
  }
}

/// A value column empty for thousands of rows, then filled: the rows with values keep
/// them, and the ones before stay marked as having none.
TEST(ReaderCsv, ValuesAfterALongRunWithout) {
  // The rows form a chain in which row i joins n(i) to n(i + 1), so nearly every row brings a new
  // node as well.
  const int empty = 3000, rows = empty + 70; // the last rows go through one lookup batch
  std::string text = "source,target,w\n";
  for (int i = 0; i < rows; ++i)
    text += "n" + std::to_string(i) + ",n" + std::to_string(i + 1) + "," +
            (i < empty ? std::string() : std::to_string(i)) + "\n";
  GraphDocument doc;
  ReadError error;
  ASSERT_TRUE(qrun::readCsv(scratchFile("late-values.csv", text), ReadOptions(), doc, error))
      << error.toString();
  ASSERT_EQ(doc.attributes.size(), std::size_t(1));
  const auto &w = doc.attributes[0];
  // The size counts only the 70 rows that have a value, so the long empty run must not be stored
  // as values; has() and the property still have to answer for it below.
  ASSERT_EQ(w.values.size(), std::size_t(rows - empty));
  for (int i = 0; i < rows; ++i) {
    const qrn::edge e(static_cast<unsigned int>(i));
    EXPECT_EQ(w.values.has(e.id), i >= empty) << i;
    EXPECT_EQ(w.property->getEdgeValue(e), i < empty ? 0.0 : double(i)) << i;
  }
}

/// The reader the caller chose decides the separator, never the file's name: a ".tsv"
/// of commas read as CSV, a ".csv" of tabs read as TSV.
TEST(ReaderCsv, TheCallerChoosesTheSeparatorNotTheFileName) {
  GraphDocument doc;
  ReadError error;
  // A comma is the separator although the name ends in .tsv, and the blank in "a b" stays part of
  // the id.
  ASSERT_TRUE(qrun::readCsv(scratchFile("commas.tsv", "source,target,w\na b,c,1\n"), ReadOptions(),
                            doc, error))
      << error.toString();
  EXPECT_EQ(dump(doc), "nodes: a b c\nedges: a b>c\nw (edge double): 1\ndist: 0\n");
  EXPECT_EQ(doc.format, "csv");

  GraphDocument tabs;
  // The other way round: only tabs separate here, so the comma in "a,b" belongs to the id. The
  // format tells which reader was called, again whatever the name ends in.
  ASSERT_TRUE(qrun::readTsv(scratchFile("tabs.csv", "source\ttarget\na,b\tc\n"), ReadOptions(),
                            tabs, error))
      << error.toString();
  EXPECT_EQ(dump(tabs), "nodes: a,b c\nedges: a,b>c\ndist: 0\n");
  EXPECT_EQ(tabs.format, "tsv");
}

/// A value cell reads as the system's number syntax has it; an empty cell is no value.
TEST(ReaderCsv, CellsFollowTheNumberSyntax) {
  for (const qrn::test::NumberCase &c : qrn::test::numberCases) {
    // Left out because an empty cell is accepted whatever the number syntax says of an empty text.
    if (*c.text == '\0')
      continue;
    std::string cell;
    // The cell is written in quotes, so that a comma or a line break in a case stays inside it; a
    // quote in the text then has to be doubled.
    for (const char *p = c.text; *p != '\0'; ++p)
      cell += *p == '"' ? std::string("\"\"") : std::string(1, *p);
    GraphDocument doc;
    ReadError error;
    const bool ok =
        qrun::readCsv(scratchFile("number.csv", "source,target,w\na,b,\"" + cell + "\"\n"),
                      ReadOptions(), doc, error);
    // The table's own verdict is the expectation, for accepted and refused texts alike. Fatal,
    // because the lines below use the attribute or the message according to it.
    ASSERT_EQ(ok, c.valid) << c << ": " << error.toString();
    if (ok) {
      // A plain == would not do, since NaN is not equal to itself.
      EXPECT_TRUE(
          qrn::test::sameNumber(doc.attributes[0].property->getEdgeValue(qrn::edge(0)), c.value))
          << c;
    } else {
      EXPECT_NE(error.message.find("is not a number"), std::string::npos) << error.message;
    }
  }
}

/// Rows past the bound of 64 MB, each in its own way of being endless: the error names the
/// line where the row starts, and the reader stops there.
TEST(ReaderCsv, RowsBeyondTheBoundAreRefused) {
  // 66 MB, 2 MB past the bound, so the refusal does not hang on the exact byte at which the reader
  // notices.
  const std::size_t beyond = (std::size_t(64) << 20) + (std::size_t(2) << 20);
  std::string quotedLines = "source,target\na,b\nc,\"";
  while (quotedLines.size() < beyond)
    quotedLines += std::string(1000, 'x') + "\n";
  const std::pair<std::string, std::string> cases[] = {
      {"source,target\n" + std::string(beyond, 'a'), ":2: "},      // one endless id
      {"source,target\na,b\n" + std::string(beyond, ','), ":3: "}, // a row of empty fields
      {quotedLines, ":3: "},                                       // a quoted field of lines
      {std::string(beyond, 'h'), ":1: "},                          // the header
  };
  for (const auto &[content, where] : cases) {
    const std::string path = scratchFile("long-row.csv", content);
    GraphDocument doc;
    ReadError error;
    ASSERT_FALSE(qrun::readCsv(path, ReadOptions(), doc, error)) << where;
    EXPECT_EQ(error.toString(), path + where +
                                    "a row longer than 64 MB (the limit of a row, a field or a "
                                    "node id)");
    // Each file takes about 66 MB, so it is removed before the next one is written.
    unlink(path.c_str());
  }
  // Within the bound, a long id is an id like any other.
  const std::string id(std::size_t(8) << 20, 'n');
  GraphDocument doc;
  ReadError error;
  // The id has 8 MB, an eighth of the bound, and must come back whole.
  ASSERT_TRUE(qrun::readCsv(scratchFile("long-id.csv", "source,target\n" + id + ",b\n"),
                            ReadOptions(), doc, error))
      << error.toString();
  ASSERT_EQ(doc.nodeNames.size(), 2u);
  EXPECT_EQ(doc.nodeNames[0], id);
}

/// An edge list's line is bounded as a CSV row is, and its fields past the third are only
/// counted; a comment may be of any length.
TEST(ReaderEdgeList, LinesAreBoundedCommentsAreNot) {
  const std::size_t beyond = (std::size_t(64) << 20) + (std::size_t(2) << 20);
  // The second line is filled to 8 MB, well within the bound, so it is refused for its number of
  // fields and not for its length.
  std::string manyFields = "a b\n";
  while (manyFields.size() < (std::size_t(8) << 20))
    manyFields += "x ";
  // The count in the message is worked out from the size: 4 bytes are the first line and each
  // field takes 2, which makes (8388608 - 4) / 2 = 4194302 fields.
  const std::pair<std::string, std::string> cases[] = {
      {"a b\n" + std::string(beyond, 'a'),
       ":2: a row longer than 64 MB (the limit of a row, a field or a node id)"},
      {manyFields + "\n", ":2: " + std::to_string((manyFields.size() - 4) / 2) +
                              " fields: a line of an edge list holds a source, a target and an "
                              "optional weight or {data}"},
  };
  for (const auto &[content, expected] : cases) {
    const std::string path = scratchFile("long-line.txt", content);
    GraphDocument doc;
    ReadError error;
    ASSERT_FALSE(qrun::readEdgeList(path, ReadOptions(), doc, error)) << expected;
    EXPECT_EQ(error.toString(), path + expected);
    unlink(path.c_str());
  }
  // This comment is as long as the row refused above, yet the edge after it must be read.
  const std::string path =
      scratchFile("long-comment.txt", "# " + std::string(beyond, 'c') + "\na b\n");
  GraphDocument doc;
  ReadError error;
  ASSERT_TRUE(qrun::readEdgeList(path, ReadOptions(), doc, error)) << error.toString();
  EXPECT_EQ(dump(doc), "nodes: a b\nedges: a>b\ndist: 0\n");
  unlink(path.c_str());
}

/// A header of many columns is checked for a repeated name in one pass; past 2^20 columns it
/// is refused.
TEST(ReaderCsv, WideHeaders) {
  // Gives exactly the number of columns asked for: source and target, then c2 up to c(columns -
  // 2), then last. For 5 columns that is source,target,c2,c3 and last. A last of "c7" or "target"
  // therefore repeats a name once.
  const auto header = [](std::size_t columns, const std::string &last) {
    std::string text = "source,target";
    for (std::size_t i = 2; i + 1 < columns; ++i)
      text += ",c" + std::to_string(i);
    return text + "," + last + "\n";
  };
  const std::size_t wide = 200000;
  // The repeats are far apart, c7 near the start and its double at the end of 200000 columns, and
  // a value column may not take the name of an end column either. The third header has 1048577
  // columns, one more than is allowed.
  const std::pair<std::string, std::string> cases[] = {
      {header(wide, "c7"), ":1: two columns are called 'c7'"},
      {header(wide, "target"), ":1: two columns are called 'target'"},
      {header((std::size_t(1) << 20) + 1, "last"), ":1: more than 1048576 columns in the header"},
  };
  for (const auto &[content, expected] : cases) {
    const std::string path = scratchFile("wide.csv", content);
    GraphDocument doc;
    ReadError error;
    ASSERT_FALSE(qrun::readCsv(path, ReadOptions(), doc, error)) << expected;
    EXPECT_EQ(error.toString(), path + expected);
  }
  // The row is a,b and 199998 commas, so it has a field for each column and all value cells are
  // empty. Fewer commas would be refused as a wrong field count.
  const std::string path =
      scratchFile("wide.csv", header(wide, "last") + "a,b" + std::string(wide - 2, ',') + "\n");
  GraphDocument doc;
  ReadError error;
  ASSERT_TRUE(qrun::readCsv(path, ReadOptions(), doc, error)) << error.toString();
  // Each column but the two ends becomes an attribute, even though none has a value.
  EXPECT_EQ(doc.attributes.size(), wide - 2);
}

TEST(ReaderFile, MissingFileNamesTheReason) {
  // One loop suffices because the readers share the signature of Reader. None of the tests here
  // writes a file called "none", so the open must fail, and the message ends with the system's own
  // text for a missing file.
  for (Reader reader : {qrun::readCsv, qrun::readGraphML, qrun::readDot}) {
    GraphDocument doc;
    ReadError error;
    ASSERT_FALSE(reader(scratch() + "/none", ReadOptions(), doc, error));
    EXPECT_EQ(error.toString(), scratch() + "/none: cannot open: No such file or directory");
  }
}

} // namespace
