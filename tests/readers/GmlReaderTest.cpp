// Tests of the GML reader: files written by networkx and igraph, then malformed inputs.
#include <string>

#include <gtest/gtest.h>

#include "support/ReaderFiles.h"

namespace {

using qrun::test::readCase;
using qrun::test::scratchFolder;
using qrun::test::summary;

using Case = qrun::test::ReaderCase;

// Two tables of cases drive the GML reader through one shared path: readCase runs the reader on a
// case and fills a fresh document and error. For the first table the document is boiled down to a
// one-line summary of nodes, edges and attributes and compared as text; for the second the read
// must fail and the whole error text is compared. A new behaviour of the reader is thus covered by
// adding a row, without a new test body.
class GmlGood : public testing::TestWithParam<Case> {};
// A class of its own is needed because a TEST_P runs for every parameter of its fixture: on one
// shared class, the malformed inputs would also go through the test that expects success.
class GmlBad : public testing::TestWithParam<Case> {};

TEST_P(GmlGood, ReadsTheGraph) {
  const Case &c = GetParam();
  qrun::GraphDocument doc;
  qrun::ReadError error;
  // ASSERT rather than EXPECT, since after a failed read the document has nothing worth comparing;
  // the error text is printed instead.
  ASSERT_TRUE(readCase(qrun::readGml, QUARN_SOURCE_DIR "/tests/data/gml", c, doc, error))
      << error.toString();
  EXPECT_EQ(doc.format, "gml");
  // In the summary, 0>1=1.5 is an edge from 0 to 1 of weight 1.5. An edge without the weight
  // attribute shows as 0 among the edges but as - in the attribute's own column, so the multigraph
  // case gives both "0>1=0" and "weight edge double: 2 -". The weight's name comes from the case;
  // nested-lists sets it to w.
  EXPECT_EQ(summary(doc, c.weight), c.expected);
}

TEST_P(GmlBad, NamesLineColumnAndCause) {
  const Case &c = GetParam();
  qrun::GraphDocument doc;
  qrun::ReadError error;
  ASSERT_FALSE(readCase(qrun::readGml, scratchFolder(), c, doc, error));
  // The expected text starts with the bare file name, then line and column, so the folder the case
  // is read from has to be put in front.
  EXPECT_EQ(error.toString(), scratchFolder() + "/" + c.expected);
}

// Nodes are listed in the order of their declaration and edges as source>target, whatever the
// order in the file: edges-first gives "nodes 7 5" and 5>7 though its target is written first.
// Entities are decoded once, so &#x41;&#66; becomes AB and &amp;amp; becomes &amp;, while an
// unknown entity and a lone & stay as written. Nested lists such as graphics leave no attribute.
// In edge-ids the ids are joined by single spaces, so the two edges without one leave the blanks
// around e.
const Case good[] = {
    // Node names are the GML ids; labels and other text stay text, numbers are properties.
    {"networkx.gml", nullptr,
     "nodes 0 1 2 3; edges 0>1=1.5 0>2=inf 1>2=2; label node string: 'fetch' 'compile' 'link' "
     "'docs'; size node double: 3 - - -; owner node string: - 'Zo\xC3\xAB' - -; weight edge "
     "double: 1.5 inf 2; kind edge string: 'download' - 'say \"hi\" & <go>'"},
    {"igraph.gml", nullptr,
     "nodes 0 1 2; edges 0>1=1 1>2=2.5 0>2=3; name node string: 'x' 'y' 'z'; weight edge "
     "double: 1 2.5 3; label edge string: 'p' 'q' 'r'"},
    {"nested-lists.gml",
     "graph [ directed 1 node [ id 1 graphics [ x 1.0 fill \"#ff0000\" ] label \"a\" ]\n"
     "node [ id 2 ] edge [ source 1 target 2 LabelGraphics [ text \"x\" ] w 4 ] ]",
     "nodes 1 2; edges 1>2=4; label node string: 'a' -; w edge double: 4", "w"},
    {"comments-and-entities.gml",
     "# written by hand\nCreator \"me\"\ngraph [\n  # a comment\n  directed 1\n  name \"g\"\n"
     "  node [ id \"a\" label \"&lt;&#x41;&#66;&gt; &amp;amp; &unknown; & x\" ]\n"
     "  node [ id \"b\" ]\n  edge [ source \"a\" target \"b\" ]\n]\n",
     "nodes a b; edges a>b=0; label node string: '<AB> &amp; &unknown; & x' -; graph name: g"},
    {"byte-order-mark.gml",
     "\xEF\xBB\xBFgraph [ directed 1 node [ id 1 ] node [ id 2 ]\n"
     "edge [ source 1 target 2 ] ]",
     "nodes 1 2; edges 1>2=0"},
    {"edges-first.gml",
     "graph [ directed 1 edge [ target 7 source 5 ] node [ id 7 ] node [ id 5 ] ]",
     "nodes 7 5; edges 5>7=0"},
    {"special-numbers.gml",
     "graph [ directed 1 node [ id 0 ] edge [ source 0 target 0 weight -INF ]\n"
     "edge [ source 0 target 0 weight NAN ] edge [ source 0 target 0 weight 1e3 ] ]",
     "nodes 0; edges 0>0=-inf 0>0=nan 0>0=1000; weight edge double: -inf nan 1000"},
    // A value that is a string somewhere makes the attribute text, numbers and all.
    {"mixed-attribute.gml",
     "graph [ directed 1 node [ id 0 v 0.1 ] node [ id 1 v \"x\" ] node [ id 2 v 2 ] ]",
     "nodes 0 1 2; edges; v node string: '0.1' 'x' '2'"},
    {"multigraph.gml",
     "graph [ directed 1 multigraph 1 node [ id 0 ] node [ id 1 ]\n"
     "edge [ source 0 target 1 key 0 weight 2 ] edge [ source 0 target 1 key 1 ] ]",
     "nodes 0 1; edges 0>1=2 0>1=0; key edge double: 0 1; weight edge double: 2 -; graph "
     "multigraph: 1"},
    {"edge-ids.gml",
     "graph [ directed 1 node [ id 0 ] edge [ source 0 target 0 ] edge [ id \"e\" source 0 "
     "target 0 ] edge [ source 0 target 0 ] ]",
     "nodes 0; edges 0>0=0 0>0=0 0>0=0; ids  e "},
};
// With no name generator, tests are numbered by their place in the table, as in
// Gml/GmlGood.ReadsTheGraph/0; a case inserted in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Gml, GmlGood, testing::ValuesIn(good));

// Lines and columns count from 1, and the position is that of the token to blame. An unknown or
// repeated value is located at the value, so in list-value the second x stands in column 36 but
// the error names 38, where its 2 is. A missing id or target is located at the word node or edge
// that opens the element. A graph that is not directed is reported at its closing bracket, the
// point where no further 'directed' can follow: column 20 in directed-0.
const Case bad[] = {
    {"undirected.gml", "graph [\n  node [ id 0 ]\n]\n",
     "undirected.gml:3:1: the graph is undirected (no 'directed 1'; GML's default is "
     "undirected); only directed graphs are read"},
    {"directed-0.gml", "graph [ directed 0 ]",
     "directed-0.gml:1:20: the graph is undirected (no 'directed 1'; GML's default is "
     "undirected); only directed graphs are read"},
    {"directed-2.gml", "graph [ directed 2 ]",
     "directed-2.gml:1:18: 'directed' is 0 or 1, not '2'"},
    {"empty.gml", "", "empty.gml:1:1: no 'graph [ ... ]' in the file"},
    {"second-graph.gml", "graph [ directed 1 ]\ngraph [ directed 1 ]",
     "second-graph.gml:2:1: a second graph: a file holds one graph here"},
    {"open-graph.gml", "graph [ directed 1\n node [ id 0 ]\n",
     "open-graph.gml:1:1: the graph opened here is not closed"},
    {"open-node.gml", "graph [ directed 1\n node [ id 0\n",
     "open-node.gml:2:2: the node opened here is not closed"},
    {"open-list.gml", "graph [ directed 1\n node [ id 0 graphics [ x 1\n",
     "open-list.gml:2:23: the list opened here is not closed"},
    {"open-string.gml", "graph [ directed 1\n node [ id 0 label \"abc ] ]\n",
     "open-string.gml:2:20: string not closed at the end of the file"},
    {"bad-value.gml", "graph [ directed 1 node [ id 0 size big ] ]",
     "bad-value.gml:1:37: 'big' is not a value of 'size' (a number, a \"string\" or a [ list ])"},
    {"bad-number.gml", "graph [ directed 1 node [ id 0 size 1.5.2 ] ]",
     "bad-number.gml:1:37: '1.5.2' is neither a key, a number, a \"string\" nor a [ list ]"},
    {"no-value.gml", "graph [ directed 1 node [ id ] ]",
     "no-value.gml:1:27: the key 'id' has no value"},
    {"value-for-key.gml", "graph [ directed 1 5 ]",
     "value-for-key.gml:1:20: a key was expected here"},
    {"bad-entity.gml", "graph [ directed 1 node [ id 0 label \"a&#0;\" ] ]",
     "bad-entity.gml:1:40: '&#0;' is not a character"},
    {"surrogate.gml", "graph [ directed 1 node [ id 0 label \"&#xD800;\" ] ]",
     "surrogate.gml:1:39: '&#xD800;' is not a character"},
    {"undeclared.gml", "graph [ directed 1 node [ id 0 ]\nedge [ source 0 target 9 ] ]",
     "undeclared.gml:2:24: an edge refers to the node '9', which is not declared"},
    // Of several ends never declared, the first in the file, by line and then by column;
    // an end declared after its edge is no error.
    {"undeclared-first.gml",
     "graph [ directed 1\nedge [ source 5 target 3 ]\nedge [ source 3 target 4 ]\nnode [ id 3 ] ]",
     "undeclared-first.gml:2:15: an edge refers to the node '5', which is not declared"},
    {"undeclared-same-line.gml", "graph [ directed 1 node [ id 0 ]\nedge [ source 8 target 9 ] ]",
     "undeclared-same-line.gml:2:15: an edge refers to the node '8', which is not declared"},
    {"node-twice.gml", "graph [ directed 1 node [ id 0 ] node [ id 0 ] ]",
     "node-twice.gml:1:44: node '0' is declared twice"},
    {"node-without-id.gml", "graph [ directed 1 node [ label \"a\" ] ]",
     "node-without-id.gml:1:20: a node without an id"},
    {"edge-without-target.gml", "graph [ directed 1 node [ id 0 ] edge [ source 0 ] ]",
     "edge-without-target.gml:1:34: an edge without a target"},
    // networkx writes a list-valued attribute as the key repeated.
    {"list-value.gml", "graph [ directed 1 node [ id 0 x 1 x 2 ] ]",
     "list-value.gml:1:38: 'x' is given twice for the node '0'; a list of values is not read"},
    // The element is named once known: the id after the values, the ends of an edge.
    {"list-before-id.gml", "graph [ directed 1 node [ x \"a\" x \"b\" id 7 ] ]",
     "list-before-id.gml:1:35: 'x' is given twice for the node '7'; a list of values is not "
     "read"},
    {"list-then-text.gml", "graph [ directed 1 node [ id 0 x 1 x \"b\" ] ]",
     "list-then-text.gml:1:38: 'x' is given twice for the node '0'; a list of values is not "
     "read"},
    {"edge-list-value.gml",
     "graph [ directed 1 node [ id 0 ] node [ id 1 ]\nedge [ w 1 source 0 target 1 w 2 ] ]",
     "edge-list-value.gml:2:32: 'w' is given twice for the edge 0 -> 1; a list of values is "
     "not read"},
    {"string-weight.gml",
     "graph [ directed 1 node [ id 0 ] node [ id 1 ]\nedge [ source 0 target 1 weight 1 ]\n"
     "edge [ source 1 target 0 weight \"heavy\" ] ]",
     "string-weight.gml:3:33: the weight 'weight' of the edge 1 -> 0 is a string, not a number"},
};
// The prefix can be the same as for the good cases, because the suite's name follows it and keeps
// the full test names apart.
INSTANTIATE_TEST_SUITE_P(Gml, GmlBad, testing::ValuesIn(bad));

} // namespace
