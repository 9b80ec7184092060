// Tests of DOT files as Graphviz shows them: node names from labels, their escapes, the
// labels that are no names, charset, drawing attributes and cmake's legend.
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "NodeNames.h"
#include "Readers.h"
#include "Text.h"
#include "Weights.h"
#include "support/Files.h"

namespace {

using qrn::test::scratchFile;
using qrun::GraphDocument;
using qrun::ReadError;
using qrun::ReadOptions;

// A failed read is recorded but does not stop the test, since ASSERT_TRUE needs a function that
// returns void. The caller goes on with whatever the document holds, so later failures may only
// follow from this one.
GraphDocument readFile(const std::string &path) {
  GraphDocument doc;
  ReadError error;
  EXPECT_TRUE(qrun::readDot(path, ReadOptions(), doc, error)) << error.toString();
  return doc;
}

/// The names nodes are shown by, joined by " | ".
std::string shown(const GraphDocument &doc) {
  std::string text;
  for (std::size_t i = 0; i < doc.nodeNames.size(); ++i)
    text += (i == 0 ? "" : " | ") + std::string(doc.shownName(i));
  return text;
}

// An empty attribute leaves the choice to chooseNodeNames. The note is the exact message expected,
// empty when nothing should be said.
struct NamesCase {
  const char *name;
  const char *content;
  std::optional<std::string> attribute; ///< --node-name
  const char *names;                    ///< shown, joined by " | "
  const char *note;
};

// GoogleTest prints a case through this; without it the struct would appear as raw bytes. It has
// to be in the namespace of NamesCase to be found.
std::ostream &operator<<(std::ostream &out, const NamesCase &c) {
  return out << c.name;
}

class DotNames : public testing::TestWithParam<NamesCase> {};

TEST_P(DotNames, EachNodeIsShownAsGraphvizDrawsIt) {
  const NamesCase &c = GetParam();
  GraphDocument doc = readFile(scratchFile(c.name, c.content));
  std::string note, error;
  // The choice is stored in doc, so it has to come before shown() reads the names, and doc cannot
  // be const.
  ASSERT_TRUE(qrun::chooseNodeNames(doc, c.attribute, note, error)) << error;
  EXPECT_EQ(shown(doc), c.names);
  EXPECT_EQ(note, c.note);
}

// Nodes appear in the order the file first mentions them. In escapes.dot \N gives the node's id
// and \G the graph's, so b reads "b in build"; line breaks become spaces and a closing one is
// dropped. In empty.dot the label of c is only a break and a space, which counts as no name. In
// record.dot n takes the default shape=record and m is an Mrecord, so their labels describe
// fields; k overrides the shape and keeps its label.
const NamesCase namesCases[] = {
    // ninja prints no node line, so no label, for an extra output that nothing uses.
    {"ninja.dot",
     "digraph ninja {\n\"0x1\" [label=\"all\"]\n\"0x2\" -> \"0x1\"\n\"0x3\" [label=\"app\"]\n"
     "\"0x3\" -> \"0x1\"\n}\n",
     std::nullopt, "all | 0x2 | app",
     "nodes are shown by their attribute 'label', and the one without a label that is a name "
     "by its id"},
    {"escapes.dot",
     "digraph build {\n a [label=\"two\\nlines\\l\"]\n b [label=\"\\N in \\G\"]\n"
     " c [label=\"back\\\\slash \\\"q\\\"\"]\n d [label=\"x\\ry\"]\n e [label=\"raw\nbreak\"]\n"
     " f [label=\"\\E\"]\n}\n",
     std::nullopt, "two lines | b in build | back\\slash \"q\" | x y | raw break | E",
     "nodes are shown by their attribute 'label'"},
    {"empty.dot", "digraph { a [label=\"A\"]; b [label=\"\"]; c [label=\"\\n \"]; a -> b -> c }",
     std::nullopt, "A | b | c",
     "nodes are shown by their attribute 'label', and the 2 without a label that is a name by "
     "their ids"},
    {"record.dot",
     "digraph structs {\n node [shape=record]\n n [label=\"{<n> a1 | 805 |<p> }\"]\n"
     " m [label=\"{x|y}\", shape=Mrecord]\n k [label=\"K\", shape=box]\n n:p -> m -> k\n}\n",
     std::nullopt, "n | m | K",
     "nodes are shown by their attribute 'label', and the 2 without a label that is a name by "
     "their ids"},
    {"html.dot", "digraph { a [label=<<b>A</b>>]; b [label=<B>]; c [label=\"C\"]; a -> b -> c }",
     std::nullopt, "a | b | C",
     "nodes are shown by their attribute 'label', and the 2 without a label that is a name by "
     "their ids"},
    {"asked.dot", "digraph { a [label=\"x\\ny\"]; b; a -> b }", std::string("label"), "x y | b",
     ""},
};
// Tests are numbered by position, as in Dot/DotNames.EachNodeIsShownAsGraphvizDrawsIt/0 for
// ninja.dot, so a case put in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Dot, DotNames, testing::ValuesIn(namesCases));

struct CharsetCase {
  const char *name;
  const char *content;
  const char *names; ///< shown, joined by " | "
  const char *edgeLabel;
};

std::ostream &operator<<(std::ostream &out, const CharsetCase &c) {
  return out << c.name;
}

class DotCharset : public testing::TestWithParam<CharsetCase> {};

TEST_P(DotCharset, Latin1IsReadAsUtf8) {
  const CharsetCase &c = GetParam();
  GraphDocument doc = readFile(scratchFile(c.name, c.content));
  std::string note, error;
  ASSERT_TRUE(qrun::chooseNodeNames(doc, std::nullopt, note, error)) << error;
  EXPECT_EQ(shown(doc), c.names);
  EXPECT_TRUE(qrun::isUtf8(doc.graphId)) << doc.graphId;
  // The ids are checked apart from the shown names, since a label can hide an id, as with b in
  // latin1.dot.
  for (std::string_view id : doc.nodeNames)
    EXPECT_TRUE(qrun::isUtf8(id)) << id;
  // Without this flag the test would pass when no edge label was read at all. The domain matters
  // because latin1.dot has a node attribute named label too.
  bool found = false;
  for (const qrun::Attribute &a : doc.attributes)
    if (a.name == "label" && a.domain == qrun::Domain::Edge) {
      found = true;
      ASSERT_EQ(a.values.size(), 1u);
      EXPECT_EQ(a.values.text(0), c.edgeLabel);
    }
  EXPECT_TRUE(found);
}

// A Latin-1 byte from 0x80 up becomes two bytes in UTF-8: 0xe9 gives 0xc3 0xa9, and 0xbd gives
// 0xc2 0xbd. The f of the graph id is written \x66 because a plain f would be read as one more
// digit of \xe2. That id stands before the charset statement and still has to come out converted,
// also where \G puts it into a label.
const CharsetCase charsetCases[] = {
    {"latin1.dot",
     "digraph \"gr\xe2\x66\" {\n charset=latin1\n \"caf\xe9\" -> b [label=\"\xe0 \xbd\"]\n"
     " b [label=\"na\xefve \\G\"]\n}\n",
     "caf\xc3\xa9 | na\xc3\xafve gr\xc3\xa2\x66", "\xc3\xa0 \xc2\xbd"},
    {"iso-8859-1.dot",
     "digraph {\n graph [charset=\"ISO-8859-1\"]\n \"\xc9t\xe9\" -> x [label=\"\xff\"]\n}\n",
     "\xc3\x89t\xc3\xa9 | x", "\xc3\xbf"},
};
INSTANTIATE_TEST_SUITE_P(Dot, DotCharset, testing::ValuesIn(charsetCases));

struct DrawingCase {
  const char *name;
  const char *content;
  std::vector<std::string> drawing; ///< the numeric edge attributes left aside
};

std::ostream &operator<<(std::ostream &out, const DrawingCase &c) {
  return out << c.name;
}

class DotDrawing : public testing::TestWithParam<DrawingCase> {};

TEST_P(DotDrawing, GraphvizAttributesAreNoWeights) {
  const DrawingCase &c = GetParam();
  const GraphDocument doc = readFile(scratchFile(c.name, c.content));
  const qrun::DocumentWeights weights = qrun::chooseWeights(doc, qrun::WeightOptions());
  EXPECT_EQ(weights.problem, qrun::DocumentWeights::Problem::None) << weights.error;
  EXPECT_EQ(weights.decision.kind, qrun::WeightDecision::Kind::Uniform);
  // Order and repeats count: id.dot has id on two edges and expects it once.
  EXPECT_EQ(weights.drawing, c.drawing);
}

const DrawingCase drawingCases[] = {
    // Older Graphviz drew with these; some of its sample graphs still carry them.
    {"same-arrows.dot",
     "digraph { a -> b [samearrowhead=1, samearrowtail=2] }",
     {"samearrowhead", "samearrowtail"}},
    {"id.dot", "digraph { a -> b [id=1]; b -> c [id=2] }", {"id"}},
    {"table.dot",
     "digraph { a -> b [labelfloat=1, lheight=0.5, z=3, weight=2, penwidth=1] }",
     {"labelfloat", "lheight", "z", "weight", "penwidth"}},
};
INSTANTIATE_TEST_SUITE_P(Dot, DotDrawing, testing::ValuesIn(drawingCases));

// Graphviz has no attribute named cost, so it is not set aside as penwidth is; with no option
// naming it, the choice is refused rather than made silently.
TEST(DotDrawing, AnAttributeOfTheFilesOwnIsStillAWeightToChoose) {
  const GraphDocument doc =
      readFile(scratchFile("cost.dot", "digraph { a -> b [cost=3, penwidth=2] }"));
  const qrun::DocumentWeights weights = qrun::chooseWeights(doc, qrun::WeightOptions());
  EXPECT_EQ(weights.problem, qrun::DocumentWeights::Problem::Refused);
}

TEST(DotLegend, CmakesLegendIsLeftOutWithANote) {
  // What `cmake --graphviz` writes for a library, a test program and GoogleTest.
  const std::string path = QUARN_SOURCE_DIR "/tests/data/readers/dot-cmake-graphviz.dot";
  GraphDocument doc = readFile(path);
  std::string note, error;
  ASSERT_TRUE(qrun::chooseNodeNames(doc, std::nullopt, note, error)) << error;
  EXPECT_EQ(shown(doc), "tally | tally_test | GTest::gtest_main | GTest::gtest | Threads::Threads");
  EXPECT_EQ(doc.graph->numberOfEdges(), 6u);
  EXPECT_EQ(doc.notes, std::vector<std::string>{path + ": the legend (subgraph clusterLegend, 8 "
                                                       "nodes apart from the rest) is left out: "
                                                       "it explains the drawing"});
}

// The edge k -> a joins the cluster to the rest, so k is kept as a node and no note is written.
TEST(DotLegend, AClusterLegendLinkedToTheGraphIsPartOfIt) {
  GraphDocument doc = readFile(scratchFile(
      "linked-legend.dot", "digraph { subgraph clusterLegend { k [label=\"Key\"] } k -> a }"));
  EXPECT_EQ(doc.graph->numberOfNodes(), 2u);
  EXPECT_TRUE(doc.notes.empty());
}

} // namespace
