// Attributes that few elements carry, in every format that has them: the values read, and
// read again from the GraphML written back (which carries every attribute), are the file's.
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include <quarn/ForEach.h>

#include "Writers.h"
#include "support/NamedWeights.h"
#include "support/ReaderFiles.h"

namespace {

using qrun::Attribute;
using qrun::Domain;
using qrun::GraphDocument;
using qrun::ReadError;
using qrun::ReadOptions;

/// Per attribute (not the graph's): "name domain [default d]:" then each carrier as
/// "id=value", nodes then edges; a number as the property gives it, a text quoted. Then
/// the value a node or edge without one reads, so that defaults are seen.
std::string carriers(const GraphDocument &doc) {
  std::ostringstream out;
  for (const Attribute &a : doc.attributes) {
    if (a.domain == Domain::Graph || a.name == "value")
      continue; // "value": the result the writer adds
    out << a.name << ' ' << qrun::domainName(a.domain);
    if (a.defaultText)
      out << " default " << *a.defaultText;
    out << ':';
    const auto list = [&](const qrun::ElementValues &values, bool nodes) {
      values.visit([&](std::size_t id, std::string_view text) {
        out << ' ' << id << '=';
        const auto i = static_cast<unsigned int>(id);
        if (a.property == nullptr)
          out << '\'' << text << '\'';
        else
          out << (nodes ? a.property->getNodeStringValue(qrn::node(i))
                        : a.property->getEdgeStringValue(qrn::edge(i)));
      });
    };
    if (a.domain != Domain::Edge)
      list(a.ofNodes(), true);
    if (a.domain == Domain::All)
      out << " |";
    if (a.domain != Domain::Node)
      list(a.values, false);
    // The last element carries nothing in every case: what one without a value reads.
    if (a.property != nullptr)
      out << " else "
          << (a.domain == Domain::Edge
                  ? a.property->getEdgeStringValue(qrn::edge(doc.graph->numberOfEdges() - 1))
                  : a.property->getNodeStringValue(qrn::node(doc.graph->numberOfNodes() - 1)));
    out << "; ";
  }
  return out.str();
}

/// The document written as GraphML and read back.
bool writtenBack(const GraphDocument &doc, const std::string &name, GraphDocument &again,
                 ReadError &error) {
  const qrun::DocumentWeights chosen = qrun::test::namedWeights(doc, "weight");
  qrn::DoubleProperty values(doc.graph.get(), "value");
  const qrun::Results results{doc, *chosen.values, values, "value", {}, qrn::node()};
  qrun::Sink out(-1);
  qrun::writeGraphML(results, out);
  return qrun::readGraphML(qrun::test::scratchFile(name + ".back.graphml", out.text), ReadOptions(),
                           again, error);
}

struct Case {
  const char *name;
  qrun::test::Reader read;
  const char *content;
  const char *expected; ///< carriers()
};

std::ostream &operator<<(std::ostream &out, const Case &c) {
  return out << c.name;
}

class SparseAttributes : public testing::TestWithParam<Case> {};

TEST_P(SparseAttributes, ReadAndWrittenBackUnchanged) {
  const Case &c = GetParam();
  GraphDocument doc;
  ReadError error;
  ASSERT_TRUE(c.read(qrun::test::scratchFile(c.name, c.content), ReadOptions(), doc, error))
      << error.toString();
  EXPECT_EQ(carriers(doc), c.expected);
  GraphDocument again;
  ASSERT_TRUE(writtenBack(doc, c.name, again, error)) << error.toString();
  EXPECT_EQ(carriers(again), c.expected);
}

// Four nodes a b c d in a chain; each attribute on one element or two, d on none.
const Case cases[] = {
    {"keys.graphml", qrun::readGraphML,
     "<graphml>\n"
     "<key id=\"n\" for=\"node\" attr.name=\"n\" attr.type=\"double\"/>\n"
     "<key id=\"t\" for=\"node\" attr.name=\"t\" attr.type=\"string\"/>\n"
     "<key id=\"k\" for=\"node\" attr.name=\"k\" attr.type=\"int\"><default>7</default></key>\n"
     "<key id=\"s\" for=\"edge\" attr.name=\"s\" attr.type=\"string\">"
     "<default>none</default></key>\n"
     "<key id=\"w\" for=\"edge\" attr.name=\"weight\" attr.type=\"double\"/>\n"
     "<key id=\"x\" for=\"all\" attr.name=\"x\" attr.type=\"long\"/>\n"
     "<key id=\"y\" for=\"all\" attr.name=\"y\" attr.type=\"string\"/>\n"
     "<graph edgedefault=\"directed\">"
     "<node id=\"a\"><data key=\"n\">1.5</data><data key=\"y\">ya</data></node>"
     "<node id=\"b\"><data key=\"t\">tb</data><data key=\"k\">-2</data></node>"
     "<node id=\"c\"><data key=\"x\">3</data><data key=\"t\"></data></node><node id=\"d\"/>"
     "<edge source=\"a\" target=\"b\"><data key=\"s\">sab</data><data key=\"x\">4</data></edge>"
     "<edge source=\"b\" target=\"c\"><data key=\"y\">ybc</data>"
     "<data key=\"w\">2.25</data></edge><edge source=\"c\" target=\"d\"/>"
     "</graph></graphml>\n",
     "n node: 0=1.5 else 0; t node: 1='tb' 2=''; k node default 7: 1=-2 else 7; "
     "s edge default none: 0='sab'; weight edge: 1=2.25 else 0; x all: 2=3 | 0=4 else 0; "
     "y all: 0='ya' | 1='ybc'; "},
    {"sparse.gml", qrun::readGml,
     "graph [ directed 1\n"
     "node [ id 0 label \"a\" n 1.5 ] node [ id 1 label \"b\" t \"tb\" ]\n"
     "node [ id 2 label \"c\" t 3 ] node [ id 3 label \"d\" ]\n"
     "edge [ source 0 target 1 weight 2 ] edge [ source 1 target 2 s \"sbc\" ]\n"
     "edge [ source 2 target 3 ] ]\n",
     "label node: 0='a' 1='b' 2='c' 3='d'; n node: 0=1.5 else 0; t node: 1='tb' 2='3'; "
     "weight edge: 0=2 else 0; s edge: 1='sbc'; "},
    {"sparse.gexf", qrun::readGexf,
     "<gexf version=\"1.3\"><graph defaultedgetype=\"directed\">\n"
     "<attributes class=\"node\"><attribute id=\"0\" title=\"n\" type=\"double\"/>"
     "<attribute id=\"1\" title=\"t\" type=\"string\"><default>dt</default></attribute>"
     "</attributes>\n"
     "<attributes class=\"edge\"><attribute id=\"0\" title=\"c\" type=\"integer\">"
     "<default>5</default></attribute></attributes>\n"
     "<nodes><node id=\"a\"><attvalues><attvalue for=\"0\" value=\"-1\"/></attvalues></node>"
     "<node id=\"b\"/><node id=\"c\"><attvalues><attvalue for=\"1\" value=\"tc\"/>"
     "</attvalues></node><node id=\"d\"/></nodes>\n"
     "<edges><edge source=\"a\" target=\"b\" weight=\"3\"/><edge source=\"b\" target=\"c\">"
     "<attvalues><attvalue for=\"0\" value=\"8\"/></attvalues></edge>"
     "<edge source=\"c\" target=\"d\"/></edges></graph></gexf>\n",
     "n node: 0=-1 else 0; t node default dt: 2='tc'; c edge default 5: 1=8 else 5; "
     "weight edge: 0=3 else 0; "},
    {"sparse.dot", qrun::readDot,
     "digraph { a [n=\"x\"]; b [m=2]; c; d; a -> b [weight=2]; b -> c [s=\"q r\"];"
     " c -> d }\n",
     "n node: 0='x'; m node: 1='2'; weight edge: 0=2 else 0; s edge: 1='q r'; "},
};
INSTANTIATE_TEST_SUITE_P(Formats, SparseAttributes, testing::ValuesIn(cases));

} // namespace
