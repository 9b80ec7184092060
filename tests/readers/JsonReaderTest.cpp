// Tests of the node-link JSON reader: files as networkx and D3 write them, then malformed
// inputs.
#include <string>

#include <gtest/gtest.h>

#include "support/ReaderFiles.h"

namespace {

using qrun::test::readCase;
using qrun::test::scratchFile;
using qrun::test::scratchFolder;
using qrun::test::summary;

using Case = qrun::test::ReaderCase;

// Runs qrun::readJson over tables of small inputs and compares the outcome as text. A row goes
// through readCase into the shared scratch folder; a good one must give a document whose summary
// and notes equal the row's text, a bad one must fail with a ReadError that prints as the row
// says. Two inputs that do not suit a table, one with a NUL byte and one nested a million levels
// deep, are built in tests of their own at the level of a plain file and a direct call to the
// reader.
class JsonGood : public testing::TestWithParam<Case> {};
// A fixture of its own, since GoogleTest runs every TEST_P of a fixture with every value
// instantiated for it: sharing JsonGood would send the malformed rows into the test that expects
// success.
class JsonBad : public testing::TestWithParam<Case> {};

TEST_P(JsonGood, ReadsTheGraph) {
  const Case &c = GetParam();
  qrun::GraphDocument doc;
  qrun::ReadError error;
  // A failed read ends the test here, before the checks that use doc; the streamed error tells
  // which input was refused and why.
  ASSERT_TRUE(readCase(qrun::readJson, scratchFolder(), c, doc, error)) << error.toString();
  EXPECT_EQ(doc.format, "json");
  std::string notes;
  // A note begins with the file's path, which differs from run to run, so it is cut after its last
  // '/': ".../d3.json: no ..." becomes "d3.json: no ...". For a note without a slash, npos + 1
  // wraps to 0 and the whole note stays. A note in these tables must therefore hold no slash after
  // the path.
  for (const std::string &note : doc.notes)
    notes += "; note " + note.substr(note.rfind('/') + 1);
  // The attribute called c.weight supplies the number after '=' in the edge list, as dist does in
  // "a>b=2 b>c=1". Notes are part of the comparison, so a row that expects none fails when the
  // reader adds one.
  EXPECT_EQ(summary(doc, c.weight) + notes, c.expected);
}

TEST_P(JsonBad, NamesLineColumnAndCause) {
  const Case &c = GetParam();
  qrun::GraphDocument doc;
  qrun::ReadError error;
  ASSERT_FALSE(readCase(qrun::readJson, scratchFolder(), c, doc, error));
  // The rows hold only the file name and what follows it; the folder is put in front here, which
  // also checks that the error names the full path.
  EXPECT_EQ(error.toString(), scratchFolder() + "/" + c.expected);
}

TEST(Json, ReadsWhatFollowsANulByte) {
  // The parser ends at a NUL byte as at the end of the input; what follows is not dropped.
  qrun::GraphDocument doc;
  qrun::ReadError error;
  // The length is given because a plain C string would end at the NUL: 13 characters of object, a
  // line break, the NUL and a brace make 16. Without it the file would be a valid document of 14
  // bytes. The NUL is the first byte after the line break, hence position 2:1.
  const std::string path = scratchFile("nul.json", std::string("{\"nodes\": []}\n\0{", 16));
  ASSERT_FALSE(qrun::readJson(path, qrun::ReadOptions(), doc, error));
  EXPECT_EQ(error.toString(), path + ":2:1: a NUL byte after the document");
}

TEST(Json, KeepsADeeplyNestedValueWithoutExhaustingTheStack) {
  constexpr int depth = 1 << 20; // deeper than a recursive parser's stack allows
  // 1048576 opening and as many closing brackets, about 2 MB, without blanks: nested values are
  // kept as compact JSON text, so the input can be compared with the result byte for byte.
  const std::string nested = std::string(depth, '[') + std::string(depth, ']');
  qrun::GraphDocument doc;
  qrun::ReadError error;
  const std::string path =
      scratchFile("deep.json", "{\"nodes\": [{\"id\": 0, \"x\": " + nested + "}]}");
  ASSERT_TRUE(qrun::readJson(path, qrun::ReadOptions(), doc, error)) << error.toString();
  // The node's id is no attribute, so only "x" counts. Fatal, because the next line indexes the
  // list.
  ASSERT_EQ(doc.attributes.size(), 1u);
  EXPECT_EQ(doc.attributes[0].values.text(0), nested);
}

// In the expected text a '-' stands for an element without the attribute. Nodes keep the order of
// the "nodes" array, even in the D3 row, where the links come first and name Myriel before
// Napoleon. "key" gives the edge ids only in the multigraph row; in the links row, with
// "multigraph" false, the same member is an ordinary number attribute.
const Case good[] = {
    // networkx 3's node_link_data(G) of a MultiDiGraph: "edges", integer ids, a key per
    // edge that is the edge's id, not an attribute; NaN as Python's json module writes it.
    {"networkx-edges.json",
     "{\"directed\": true, \"multigraph\": true, \"graph\": {\"name\": \"build\"}, \"nodes\": "
     "[{\"name\": \"fetch\", \"id\": 1}, {\"id\": 2}, {\"id\": 3}], \"edges\": [{\"weight\": "
     "1.5, \"source\": 1, \"target\": 2, \"key\": 0}, {\"weight\": NaN, \"source\": 1, "
     "\"target\": 2, \"key\": 1}, {\"weight\": -Infinity, \"source\": 2, \"target\": 3, "
     "\"key\": 0}]}",
     "nodes 1 2 3; edges 1>2=1.5 1>2=nan 2>3=-inf; ids 0 1 0; name node string: 'fetch' - -; "
     "weight edge double: 1.5 nan -inf; graph name: build"},
    // node_link_data(G, edges="links") of a DiGraph (older networkx's only form): string ids,
    // values numeric where every one is a number, else text; nested values as JSON text.
    {"networkx-links.json",
     "{\"directed\": true, \"multigraph\": false, \"graph\": {}, \"nodes\": [{\"size\": 3, "
     "\"id\": \"a\"}, {\"size\": \"big\", \"tags\": [1, \"x\", {\"k\": null}], \"id\": "
     "\"b\"}, {\"ok\": true, \"id\": \"c\"}],\n\"links\": [{\"dist\": 2e0, \"source\": "
     "\"a\", \"target\": \"b\"}, {\"dist\": 1, \"key\": 7, \"source\": \"b\", \"target\": "
     "\"c\"}]}",
     "nodes a b c; edges a>b=2 b>c=1; size node string: '3' 'big' -; tags node string: - "
     "'[1,\"x\",{\"k\":null}]' -; ok node string: - - 'true'; dist edge double: 2 1; key edge "
     "double: - 7",
     "dist"},
    // D3's form: no "directed" (read as directed, with a note), links before nodes,
    // members in any order, a byte order mark.
    {"d3.json",
     "\xEF\xBB\xBF{\"links\": [{\"source\": \"Myriel\", \"target\": \"Napoleon\", \"value\": "
     "1}],\n \"nodes\": [{\"id\": \"Napoleon\", \"group\": 1}, {\"group\": 1, \"id\": "
     "\"Myriel\"}]}",
     "nodes Napoleon Myriel; edges Myriel>Napoleon=1; value edge double: 1; group node "
     "double: 1 1; note d3.json: no \"directed\" (D3 writes none): read as directed, each link "
     "from its source to its target",
     "value"},
    {"empty-graph.json", "{\"directed\": true, \"nodes\": []}", "nodes; edges"},
};
INSTANTIATE_TEST_SUITE_P(Json, JsonGood, testing::ValuesIn(good));

// Line and column count from 1 and point at the offending value: in the first row the brace, the
// quoted name, the colon and the blank fill columns 1 to 13, so false stands at 1:14. For a
// repeated member it is the second value, at 1:35 in twice.json. A weight that is text is reported
// by its line alone, and a missing "nodes" has no position, as there is nothing to point at.
const Case bad[] = {
    {"undirected.json",
     "{\"directed\": false, \"multigraph\": false, \"graph\": {},\n\"nodes\": [], \"links\": "
     "[]}",
     "undirected.json:1:14: the graph is undirected (\"directed\": false); only directed "
     "graphs are read"},
    {"undeclared.json",
     "{\"directed\": true, \"nodes\": [{\"id\": 0}],\n\"links\": [{\"source\": 0, \"target\": "
     "9}]}",
     "undeclared.json:2:35: an edge refers to the node '9', which is not declared"},
    {"not-json.json", "{\"directed\": true,\n \"nodes\": [{\"id\": 0},]}",
     "not-json.json:2:22: not JSON: Invalid value."},
    {"not-closed.json", "{\"directed\": true,\n \"nodes\": [{\"id\": 0}",
     "not-closed.json:2:21: not JSON: Missing a comma or ']' after an array element."},
    {"trailing.json", "{\"nodes\": []} {}",
     "trailing.json:1:15: not JSON: The document root must not be followed by other values."},
    {"not-utf8.json", "{\"nodes\": [{\"id\": \"\xFF\"}]}",
     "not-utf8.json:1:20: not JSON: Invalid encoding in string."},
    {"no-nodes.json", "{\"directed\": true, \"links\": []}",
     "no-nodes.json: no \"nodes\": node-link JSON lists its nodes under \"nodes\""},
    {"array.json", "[1, 2]",
     "array.json:1:1: node-link JSON is an object with \"nodes\", not an array"},
    {"directed-1.json", "{\"directed\": 1, \"nodes\": []}",
     "directed-1.json:1:14: \"directed\" is true or false, not 1"},
    {"nodes-object.json", "{\"nodes\": {}}",
     "nodes-object.json:1:11: \"nodes\" is an array, not an object"},
    {"links-and-edges.json", "{\"nodes\": [], \"links\": [], \"edges\": []}",
     "links-and-edges.json:1:37: both \"links\" and \"edges\": the links are one of them"},
    {"node-without-id.json", "{\"nodes\": [{\"id\": 0},\n {\"name\": \"a\"}]}",
     "node-without-id.json:2:2: a node without an \"id\""},
    {"node-twice.json", "{\"nodes\": [{\"id\": 0},\n {\"id\": 0}]}",
     "node-twice.json:2:9: node '0' is declared twice"},
    {"bad-id.json", "{\"nodes\": [{\"id\": [0]}]}",
     "bad-id.json:1:19: a node's \"id\" is a string or a number, not [0]"},
    {"link-without-source.json", "{\"nodes\": [{\"id\": 0}], \"links\": [{\"target\": 0}]}",
     "link-without-source.json:1:34: a link without a \"source\""},
    {"twice.json", "{\"nodes\": [{\"id\": 0, \"x\": 1, \"x\": 2}]}",
     "twice.json:1:35: \"x\" is given twice for one node"},
    {"string-weight.json",
     "{\"directed\": true, \"nodes\": [{\"id\": 0}, {\"id\": 1}],\n\"links\": [{\"source\": 0, "
     "\"target\": 1, \"weight\": 1},\n{\"source\": 1, \"target\": 0, \"weight\": \"heavy\"}]}",
     "string-weight.json:3: the weight 'weight' of the edge 1 -> 0 is heavy, not a number"},
};
INSTANTIATE_TEST_SUITE_P(Json, JsonBad, testing::ValuesIn(bad));

} // namespace
