// Tests of node tables joined to a document: values by id, nodes without edges, the table's
// column types, and the tables refused.
#include <zlib.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "NodeNames.h"
#include "Readers.h"
#include "Text.h"
#include "support/Files.h"

namespace {

using qrn::test::scratchFile;
using qrn::test::scratchFolder;
using qrun::Attribute;
using qrun::Domain;
using qrun::GraphDocument;
using qrun::ReadError;
using qrun::ReadOptions;

// Joins small node tables to a graph of three nodes and checks where each value lands, and that a
// refused table changes nothing. A test first fills a document with a reader, mostly through
// readEdges from the text below (nodes a, b, c in that order, edges a>b and b>c), then hands it to
// qrun::joinNodeTable with a table written to the scratch folder. That order is needed, as the
// join matches ids against the nodes the document already has. values() renders one node attribute
// as text, so that a row can state the whole outcome.
const char *const Edges = "source,target,weight\na,b,1\nb,c,2\n";

GraphDocument readEdges(const std::string &content = Edges) {
  GraphDocument doc;
  ReadError error;
  // EXPECT rather than ASSERT: a fatal assertion returns without a value, which a function
  // returning a document cannot do. A failed read is recorded and the caller goes on with what doc
  // holds.
  EXPECT_TRUE(qrun::readCsv(scratchFile("edges.csv", content), ReadOptions(), doc, error))
      << error.toString();
  return doc;
}

// The domain is compared as well as the name, since a node and an edge attribute may share one, as
// "weight" does in the last test. The pointer leads into doc.attributes and holds only while that
// list is unchanged; null means no such attribute.
const Attribute *nodeAttribute(const GraphDocument &doc, const std::string &name) {
  for (const Attribute &a : doc.attributes)
    if (a.domain == Domain::Node && a.name == name)
      return &a;
  return nullptr;
}

/// The node ids in node order and, per node, the attribute's value ("-" for none), as
/// "a=2 b=- c=3".
std::string values(const GraphDocument &doc, const std::string &name) {
  const Attribute *a = nodeAttribute(doc, name);
  if (a == nullptr)
    return "no attribute";
  std::string text;
  // Node ids run from 0 without gaps, so one index serves the names, the values and the graph's
  // nodes.
  for (unsigned int i = 0; i < doc.graph->numberOfNodes(); ++i) {
    text += (i == 0 ? "" : " ") + std::string(doc.nodeNames[i]) + "=";
    // Asked before the property, which returns a number for a node without a value too, so an
    // empty cell would look like a real one. Numeric columns are then read from the property,
    // others from the stored text.
    if (!a->values.has(i))
      text += "-";
    else if (a->property != nullptr)
      text += qrun::formatNumber(a->property->getNodeValue(qrn::node(i)));
    else
      text += a->values.text(i);
  }
  return text;
}

std::string gzipped(const std::string &name, const std::string &content) {
  std::string path = scratchFolder() + "/" + name;
  gzFile out = gzopen(path.c_str(), "wb");
  EXPECT_NE(out, nullptr);
  // gzwrite takes an unsigned length and returns the bytes taken as an int, 0 on error, hence the
  // two casts and the comparison.
  EXPECT_EQ(gzwrite(out, content.data(), static_cast<unsigned>(content.size())),
            static_cast<int>(content.size()));
  // Closing writes out what zlib still buffers; the file is complete only after this, so it must
  // come before the join opens it.
  gzclose(out);
  return path;
}

struct JoinCase {
  const char *name;
  std::string table; ///< its content
  // Empty leaves the choice to the join, which takes the first column in these rows.
  const char *idColumn;
  // "-" marks a table without value columns, for which there is no attribute to look up.
  const char *column;
  const char *values; ///< of column, as values() gives them
  bool numeric;
  bool gzip = false;
};

// GoogleTest prints a failing parameter through this operator, which it finds because it sits in
// the namespace of the type; otherwise it would dump the bytes of the struct.
std::ostream &operator<<(std::ostream &out, const JoinCase &c) {
  return out << c.name;
}

// In the first row the table lists c, d, a, e: d and e are unknown and become nodes 3 and 4 in
// that order, while b is not listed and keeps no value, giving "a=2.5 b=- c=3 d=1 e=5".
const JoinCase JoinCases[] = {
    // Ids that no edge names are nodes after the file's, in the table's order.
    {"ValuesAndNodesWithoutEdges", "id,size\nc,3\nd,1\na,2.5\ne,5\n", "", "size",
     "a=2.5 b=- c=3 d=1 e=5", true},
    {"Tsv", "id\tsize\na\t2\nb\t4\n", "", "size", "a=2 b=4 c=-", true},
    {"Gzip", "id,size\nb,7\n", "", "size", "a=- b=7 c=-", true, true},
    {"IdsInAnotherColumn", "size,key\n2,b\n3,z\n", "key", "size", "a=- b=2 c=- z=3", true},
    {"EmptyCellsHaveNoValue", "id,size,kind\na,,x\nb,4,\n", "", "size", "a=- b=4 c=-", true},
    {"ANonNumberMakesText", "id,kind\na,1\nb,tool\n", "", "kind", "a=1 b=tool c=-", false},
    {"QuotedFields", "\"id\",\"note\"\n\"c\",\"one, two\"\n", "", "note", "a=- b=- c=one, two",
     false},
    {"OnlyIds", "id\nq\na\n", "", "-", "", false},
    // A header naming a node is a header where its other names are no numbers.
    {"AHeaderNamingANode", "a,size\nb,2\n", "", "size", "a=- b=2 c=-", true},
};

class NodeTableJoin : public testing::TestWithParam<JoinCase> {};

TEST_P(NodeTableJoin, ValuesGoToTheirNodes) {
  const JoinCase &c = GetParam();
  GraphDocument doc = readEdges();
  const std::string path =
      c.gzip ? gzipped("nodes.csv.gz", c.table) : scratchFile("nodes.csv", c.table);
  ReadError error;
  ASSERT_TRUE(qrun::joinNodeTable(path, c.idColumn, doc, error)) << error.toString();
  // Names are looked up by node id, so nodes added by the join must grow both lists alike.
  EXPECT_EQ(doc.graph->numberOfNodes(), doc.nodeNames.size());
  EXPECT_EQ(doc.graph->numberOfEdges(), 2u);
  // Of the ids q and a only q is new, so it becomes node 3 and the names grow from three to four.
  if (std::string(c.column) == "-") {
    EXPECT_EQ(doc.nodeNames.size(), 4u);
    EXPECT_EQ(doc.nodeNames[3], "q");
    return;
  }
  EXPECT_EQ(values(doc, c.column), c.values);
  const Attribute *a = nodeAttribute(doc, c.column);
  ASSERT_NE(a, nullptr);
  // Only a column whose filled cells are all numbers gets a property: in ANonNumberMakesText the
  // cell "tool" makes the "1" above it text too.
  EXPECT_EQ(a->property != nullptr, c.numeric);
  EXPECT_EQ(a->type, c.numeric ? "double" : "string");
  // The edge attribute is where it was.
  EXPECT_EQ(doc.attributes[0].name, "weight");
  // Joined attributes go behind those of the file, so indexes into the list taken before the join
  // stay right.
  EXPECT_EQ(doc.attributes[0].domain, Domain::Edge);
}

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(NodeTable, NodeTableJoin, testing::ValuesIn(JoinCases),
                         [](const auto &info) { return std::string(info.param.name); });

struct RefusedCase {
  const char *name;
  const char *table;
  const char *idColumn;
  const char *error; ///< ReadError::toString(), the table's folder left out
};

std::ostream &operator<<(std::ostream &out, const RefusedCase &c) {
  return out << c.name;
}

const RefusedCase RefusedCases[] = {
    {"RepeatedId", "id,size\na,1\nb,2\n\na,3\n", "",
     "nodes.csv:5: node 'a' is listed again; first at nodes.csv:2"},
    {"RepeatedNewId", "id,size\nz,1\nz,2\n", "",
     "nodes.csv:3: node 'z' is listed again; first at nodes.csv:2"},
    {"UnknownIdColumn", "id,size\na,1\n", "key",
     "nodes.csv:1: the node table has no column 'key' of node ids; it has id, size"},
    {"FieldCount", "id,size\na,1,2\n", "", "nodes.csv:2: 3 fields where the header has 2"},
    {"EmptyId", "id,size\n,1\n", "", "nodes.csv:2: column 'id': empty node id"},
    {"TwoColumnsOfOneName", "id,size,size\n", "", "nodes.csv:1: two columns are called 'size'"},
    {"NoHeader", "", "", "nodes.csv: no header row"},
    {"DataForAHeader", "a,2\nb,3\n", "",
     "nodes.csv:1: the first row looks like data ('a' is a node of edges.csv): a header row "
     "naming the columns is needed"},
    {"UnclosedQuote", "id,size\n\"a,1\n", "",
     "nodes.csv:2: quoted field not closed at the end of the file"},
};

class NodeTableRefused : public testing::TestWithParam<RefusedCase> {};

TEST_P(NodeTableRefused, SaysWhereAndLeavesTheDocumentAsItWas) {
  const RefusedCase &c = GetParam();
  GraphDocument doc = readEdges();
  const std::string path = scratchFile("nodes.csv", c.table);
  ReadError error;
  ASSERT_FALSE(qrun::joinNodeTable(path, c.idColumn, doc, error));
  std::string text = error.toString();
  // A message about a repeated id names the table twice, so the folder is removed wherever it
  // occurs. The search starts over after each removal and ends because the text gets shorter every
  // time.
  for (std::size_t at = text.find(scratchFolder() + "/"); at != std::string::npos;
       at = text.find(scratchFolder() + "/"))
    text.erase(at, scratchFolder().size() + 1);
  EXPECT_EQ(text, c.error);
  // The counts are those of readEdges. RepeatedNewId needs this check most: its first row is good
  // and brings the new id z, which must not remain as a node once the second row is refused.
  EXPECT_EQ(doc.graph->numberOfNodes(), 3u);
  EXPECT_EQ(doc.nodeNames.size(), 3u);
  EXPECT_EQ(doc.attributes.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(NodeTable, NodeTableRefused, testing::ValuesIn(RefusedCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(NodeTable, AColumnTheFileHasOnItsNodesIsRefused) {
  GraphDocument doc;
  ReadError error;
  // Only a has a size here and the table gives one only to b, yet the column is refused: the clash
  // is one of names, not of values on the same node.
  ASSERT_TRUE(qrun::readDot(scratchFile("g.dot", "digraph { a [size=2]; a -> b }"), ReadOptions(),
                            doc, error));
  const std::string path = scratchFile("nodes.csv", "id,size\nb,3\n");
  ASSERT_FALSE(qrun::joinNodeTable(path, "", doc, error));
  EXPECT_EQ(error.line, 1u);
  EXPECT_EQ(error.message,
            "column 'size': " + doc.path + " has a node attribute of that name already");
}

TEST(NodeTable, ANameColumnNamesTheNodes) {
  GraphDocument doc = readEdges();
  ReadError error;
  ASSERT_TRUE(qrun::joinNodeTable(
      scratchFile("nodes.csv", "id,name\nc,Gamma\na,Alpha\nb,Beta\nd,Delta\n"), "", doc, error))
      << error.toString();
  std::string note, problem;
  // With nullopt no attribute is asked for, and the name column that has just been joined is found
  // by itself; the note tells of that choice. The table lists c first, but shown names follow node
  // order, so index 0 is Alpha.
  ASSERT_TRUE(qrun::chooseNodeNames(doc, std::nullopt, note, problem)) << problem;
  ASSERT_EQ(doc.shownNames.size(), 4u);
  EXPECT_EQ(doc.shownName(0), "Alpha");
  EXPECT_EQ(doc.shownName(3), "Delta");
  EXPECT_EQ(note, "nodes are shown by their attribute 'name'");
}

TEST(NodeTable, AnEdgeAttributeOfTheSameNameStaysApart) {
  GraphDocument doc = readEdges();
  ReadError error;
  ASSERT_TRUE(qrun::joinNodeTable(scratchFile("nodes.csv", "id,weight\na,9\n"), "", doc, error))
      << error.toString();
  EXPECT_EQ(values(doc, "weight"), "a=9 b=- c=-");
  // Edge 1 is b>c with its weight 2 from the file, untouched by the node column. The key ids must
  // differ, as the name alone no longer tells the two attributes apart.
  EXPECT_EQ(doc.attributes[0].property->getEdgeValue(qrn::edge(1)), 2);
  EXPECT_NE(doc.attributes[0].keyId, doc.attributes[1].keyId);
}

} // namespace
