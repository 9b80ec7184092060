// Tests of the GEXF reader: files written by networkx and in Gephi's form, then malformed
// inputs.
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "support/ReaderFiles.h"

namespace {

using qrun::test::readCase;
using qrun::test::scratchFile;
using qrun::test::scratchFolder;
using qrun::test::summary;

using Case = qrun::test::ReaderCase;

// There are two suites over one case type because a suite runs its test on all the cases
// instantiated for it, and files that must be read cannot share a test with files that must be
// refused.
class GexfGood : public testing::TestWithParam<Case> {};
class GexfBad : public testing::TestWithParam<Case> {};

TEST_P(GexfGood, ReadsTheGraph) {
  const Case &c = GetParam();
  qrun::GraphDocument doc;
  qrun::ReadError error;
  // A case with null content names a file kept in this folder; the others carry their own text. A
  // failed read ends the test here, before summary() looks at the document.
  ASSERT_TRUE(readCase(qrun::readGexf, QUARN_SOURCE_DIR "/tests/data/gexf", c, doc, error))
      << error.toString();
  EXPECT_EQ(doc.format, "gexf");
  // The summary puts nodes, edges and attribute values in one line, with "-" where an element has
  // no value, so an extra or misplaced value fails the comparison just as a missing one does.
  EXPECT_EQ(summary(doc, c.weight), c.expected);
}

TEST_P(GexfBad, NamesLineAndCause) {
  const Case &c = GetParam();
  qrun::GraphDocument doc;
  qrun::ReadError error;
  ASSERT_FALSE(readCase(qrun::readGexf, scratchFolder(), c, doc, error));
  // The message starts with the full path, so a case holds only what follows the folder: file
  // name, line where there is one, and cause. The match is exact, so new wording in the reader has
  // to be repeated in the cases.
  EXPECT_EQ(error.toString(), scratchFolder() + "/" + c.expected);
}

#define GEXF_HEAD "<?xml version=\"1.0\"?>\n<gexf xmlns=\"http://gexf.net/1.3\" version=\"1.3\">\n"

// The last member, the weight, may be left out and is then null. With cost as the weight, n1>n2
// gets the default 1 while its own cost still shows as "-". An edge in a file that gives no
// weights shows 0, as in typed-edges.gexf. In hierarchy.gexf the value 2 of inner is read before
// the value 1 of outer, yet the summary has "1 2", the order of the nodes: after the inner node
// closes, values must go to the outer one again.
const Case good[] = {
    {"networkx.gexf", nullptr,
     "nodes fetch compile link docs; edges fetch>compile=1.5 fetch>link=inf compile>link=2; ids "
     "0 1 2; kind edge string: 'download' - 'say \"hi\" & <go>'; size node long: 3 - - -; owner "
     "node string: - 'Zo\xC3\xAB' - -; label node string: 'fetch' 'compile' 'link' 'docs'; "
     "weight edge double: 1.5 inf 2"},
    {"gephi-1.3.gexf", nullptr,
     "nodes n0 n1 n2; edges n0>n1=2 n1>n2=0.5; ids 0 1; Modularity Class node integer: 0 1 -; "
     "cost edge double: 4.5 -; note edge string: 'a & b' -; label node string: 'Fetch' 'Build' "
     "'Test'; weight edge double: 2 0.5; label edge string: 'first' -"},
    // The weight option picks a declared attribute; its default fills the edges without one.
    {"gephi-1.3.gexf", nullptr,
     "nodes n0 n1 n2; edges n0>n1=4.5 n1>n2=1; ids 0 1; Modularity Class node integer: 0 1 -; "
     "cost edge double: 4.5 -; note edge string: 'a & b' -; label node string: 'Fetch' 'Build' "
     "'Test'; weight edge double: 2 0.5; label edge string: 'first' -",
     "cost"},
    // Without defaultedgetype every edge needs its own type="directed".
    {"typed-edges.gexf",
     GEXF_HEAD "<graph><nodes><node id=\"a\"/><node id=\"b\"/></nodes>\n"
               "<edges><edge source=\"a\" target=\"b\" type=\"directed\"/></edges></graph></gexf>",
     "nodes a b; edges a>b=0"},
    // A node's inner nodes join the one graph; its own values follow them.
    {"hierarchy.gexf",
     GEXF_HEAD "<graph defaultedgetype=\"directed\"><attributes class=\"node\">\n"
               "<attribute id=\"0\" title=\"n\" type=\"float\"/></attributes><nodes>\n"
               "<node id=\"outer\"><nodes><node id=\"inner\"><attvalues><attvalue for=\"0\" "
               "value=\"2\"/></attvalues></node></nodes>\n"
               "<attvalues><attvalue for=\"0\" value=\"1\"/></attvalues></node></nodes>\n"
               "<edges><edge source=\"outer\" target=\"inner\"/></edges></graph></gexf>",
     "nodes outer inner; edges outer>inner=0; n node float: 1 2"},
};
// The two gephi-1.3.gexf cases share a file name and are told apart by position:
// Gexf/GexfGood.ReadsTheGraph/1 and /2.
INSTANTIATE_TEST_SUITE_P(Gexf, GexfGood, testing::ValuesIn(good));

const Case bad[] = {
    {"undirected.gexf", GEXF_HEAD "<graph defaultedgetype=\"undirected\"/></gexf>",
     "undirected.gexf:3: the graph is undirected (defaultedgetype=\"undirected\"); only directed "
     "graphs are read"},
    {"default-undirected.gexf",
     GEXF_HEAD "<graph><nodes><node id=\"a\"/></nodes>\n"
               "<edges><edge source=\"a\" target=\"a\"/></edges></graph></gexf>",
     "default-undirected.gexf:4: the edge a -> a is undirected (no defaultedgetype: GEXF's "
     "default is undirected); only directed graphs are read"},
    {"mutual-edge.gexf",
     GEXF_HEAD "<graph defaultedgetype=\"directed\"><nodes><node id=\"a\"/></nodes>\n"
               "<edges><edge source=\"a\" target=\"a\" type=\"mutual\"/></edges></graph></gexf>",
     "mutual-edge.gexf:4: the edge a -> a is mutual (type=\"mutual\"); only directed graphs "
     "are read"},
    {"dynamic.gexf", GEXF_HEAD "<graph mode=\"dynamic\" defaultedgetype=\"directed\"/></gexf>",
     "dynamic.gexf:3: the graph is dynamic (mode=\"dynamic\"); only static graphs are read"},
    {"dynamic-attributes.gexf",
     GEXF_HEAD "<graph defaultedgetype=\"directed\">\n<attributes class=\"node\" "
               "mode=\"dynamic\"/></graph></gexf>",
     "dynamic-attributes.gexf:4: <attributes mode=\"dynamic\">: dynamic graphs are not read, "
     "only static ones"},
    {"timed-value.gexf",
     GEXF_HEAD "<graph defaultedgetype=\"directed\"><attributes class=\"node\"><attribute "
               "id=\"0\" title=\"x\" type=\"double\"/></attributes>\n<nodes><node "
               "id=\"a\"><attvalues>\n<attvalue for=\"0\" value=\"1\" start=\"2001\"/>"
               "</attvalues></node></nodes></graph></gexf>",
     "timed-value.gexf:5: <attvalue> has a time ('start'): dynamic graphs are not read, only "
     "static ones"},
    {"spells.gexf",
     GEXF_HEAD "<graph defaultedgetype=\"directed\"><nodes><node id=\"a\">\n<spells><spell "
               "/></spells></node></nodes></graph></gexf>",
     "spells.gexf:4: <spells>: dynamic graphs are not read, only static ones"},
    {"not-gexf.gexf", "<graphml/>", "not-gexf.gexf:1: not GEXF: the root element is <graphml>"},
    {"no-graph.gexf", GEXF_HEAD "</gexf>", "no-graph.gexf: no <graph> element"},
    {"undeclared-node.gexf",
     GEXF_HEAD "<graph defaultedgetype=\"directed\"><nodes><node id=\"a\"/></nodes><edges>\n"
               "<edge source=\"a\" target=\"b\"/></edges></graph></gexf>",
     "undeclared-node.gexf:4: an edge refers to the node 'b', which is not declared"},
    {"node-twice.gexf",
     GEXF_HEAD "<graph defaultedgetype=\"directed\"><nodes><node id=\"a\"/>\n<node "
               "id=\"a\"/></nodes></graph></gexf>",
     "node-twice.gexf:4: node 'a' is declared twice"},
    {"undeclared-attribute.gexf",
     GEXF_HEAD "<graph defaultedgetype=\"directed\"><nodes><node id=\"a\"><attvalues>\n"
               "<attvalue for=\"7\" value=\"1\"/></attvalues></node></nodes></graph></gexf>",
     "undeclared-attribute.gexf:4: <attvalue> for the undeclared node attribute '7'"},
    {"bad-number.gexf",
     GEXF_HEAD "<graph defaultedgetype=\"directed\"><attributes class=\"edge\"><attribute "
               "id=\"0\" title=\"w\" type=\"double\"/></attributes><nodes><node id=\"a\"/>"
               "</nodes><edges><edge source=\"a\" target=\"a\"><attvalues>\n<attvalue for=\"0\" "
               "value=\"heavy\"/></attvalues></edge></edges></graph></gexf>",
     "bad-number.gexf:4: the attribute 'w': 'heavy' is not a number"},
    {"bad-weight.gexf",
     GEXF_HEAD "<graph defaultedgetype=\"directed\"><nodes><node id=\"a\"/></nodes><edges>\n"
               "<edge source=\"a\" target=\"a\" weight=\"x\"/></edges></graph></gexf>",
     "bad-weight.gexf:4: the attribute 'weight': 'x' is not a number"},
    {"text-weight.gexf",
     GEXF_HEAD "<graph defaultedgetype=\"directed\"><attributes class=\"edge\">\n<attribute "
               "id=\"0\" title=\"w\" type=\"string\"/></attributes></graph></gexf>",
     "text-weight.gexf:4: the attribute 'w' is the weight but its type is string", "w"},
    // One value per attribute and element: a second one is refused, as GML does, rather
    // than replacing the first.
    {"number-twice.gexf",
     GEXF_HEAD "<graph defaultedgetype=\"directed\"><attributes class=\"node\"><attribute "
               "id=\"0\" title=\"x\" type=\"double\"/></attributes><nodes><node id=\"a\"/>"
               "<node id=\"b\"><attvalues><attvalue for=\"0\" value=\"1\"/>\n<attvalue "
               "for=\"0\" value=\"2\"/></attvalues></node></nodes></graph></gexf>",
     "number-twice.gexf:4: the attribute 'x' has two values for the node 'b'"},
    {"text-twice.gexf",
     GEXF_HEAD "<graph defaultedgetype=\"directed\"><attributes class=\"node\"><attribute "
               "id=\"0\" title=\"x\" type=\"string\"/></attributes><nodes><node id=\"a\">"
               "<attvalues><attvalue for=\"0\" value=\"\"/>\n<attvalue for=\"0\" value=\"q\"/>"
               "</attvalues></node></nodes></graph></gexf>",
     "text-twice.gexf:4: the attribute 'x' has two values for the node 'a'"},
    {"label-twice.gexf",
     GEXF_HEAD "<graph defaultedgetype=\"directed\"><attributes class=\"node\"><attribute "
               "id=\"l\" title=\"label\" type=\"string\"/></attributes><nodes><node id=\"a\" "
               "label=\"A\"><attvalues>\n<attvalue for=\"l\" value=\"B\"/></attvalues></node>"
               "</nodes></graph></gexf>",
     "label-twice.gexf:4: the attribute 'label' has two values for the node 'a'"},
    {"weight-twice.gexf",
     GEXF_HEAD "<graph defaultedgetype=\"directed\"><attributes class=\"edge\"><attribute "
               "id=\"w\" title=\"weight\" type=\"double\"/></attributes><nodes><node "
               "id=\"a\"/><node id=\"b\"/></nodes><edges><edge source=\"a\" target=\"b\"/>"
               "<edge source=\"b\" target=\"a\" weight=\"1\"><attvalues>\n<attvalue for=\"w\" "
               "value=\"2\"/></attvalues></edge></edges></graph></gexf>",
     "weight-twice.gexf:4: the attribute 'weight' has two values for the edge b -> a"},
    {"entity.gexf",
     "<?xml version=\"1.0\"?>\n<!DOCTYPE gexf [<!ENTITY big \"x\">]>\n<gexf><graph "
     "defaultedgetype=\"directed\"><nodes><node id=\"&big;\"/></nodes></graph></gexf>",
     "entity.gexf:3:63: XML error: Entity 'big' not defined (entities of a DTD are not "
     "expanded)"},
    {"cut.gexf", GEXF_HEAD "<graph defaultedgetype=\"directed\"><nodes><node id=\"a\">",
     "cut.gexf:3:55: XML error: the file ends inside <node>"},
};
INSTANTIATE_TEST_SUITE_P(Gexf, GexfBad, testing::ValuesIn(bad));

// Once a value stops the parser, it frees its input, where the other values of the element
// lie: the edge's label, after its weight, is not looked at.
TEST(Gexf, StopsAtABadWeightWithoutReadingOn) {
  // The kept file is altered in memory and written elsewhere, so the data that GexfGood reads
  // stays as it is.
  std::ifstream in(QUARN_SOURCE_DIR "/tests/data/gexf/gephi-1.3.gexf");
  // The extra parentheses keep this from being parsed as a function declaration. Stream buffer
  // iterators keep white space, so the lines of the copy match those of the file.
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The 12 is the length of weight="2.0" with its quotes. If the file no longer holds that text,
  // find gives npos and replace throws std::out_of_range, so the test fails instead of running on
  // good input.
  content.replace(content.find("weight=\"2.0\""), 12, "weight=\"2.x\"");
  const std::string path = scratchFile("gephi-bad-weight.gexf", content);
  qrun::GraphDocument doc;
  qrun::ReadError error;
  // With default options the weight comes from the edge's own weight attribute, the one spoiled
  // above.
  ASSERT_FALSE(qrun::readGexf(path, qrun::ReadOptions(), doc, error));
  EXPECT_EQ(error.toString(), path + ":36: the attribute 'weight': '2.x' is not a number");
}

} // namespace
