// The system's number syntax, through qrn::parseNumber and DoubleProperty's string values.
#include <memory>

#include <gtest/gtest.h>

#include <quarn/DoubleProperty.h>
#include <quarn/Graph.h>

#include "support/NumberCases.h"

namespace qrn::test {
namespace {

// Runs each entry of numberCases through parseNumber and through DoubleProperty's string setters
// for nodes and edges, so that both must accept and refuse the same texts. Targets start at 42,
// which a refused text has to leave in place.
class NumberSyntax : public testing::TestWithParam<NumberCase> {};

TEST_P(NumberSyntax, ParseNumberReadsTheWholeText) {
  const NumberCase &c = GetParam();
  double value = 42;
  ASSERT_EQ(parseNumber(c.text, value), c.valid);
  EXPECT_TRUE(sameNumber(value, c.valid ? c.value : 42)) << value;
}

TEST_P(NumberSyntax, DoublePropertyTakesTheSameTexts) {
  const NumberCase &c = GetParam();
  std::unique_ptr<Graph> graph(newGraph());
  const node n = graph->addNode();
  // A loop on the single node is enough to get an edge whose value can be set.
  const edge e = graph->addEdge(n, n);
  DoubleProperty property(graph.get());
  property.setNodeValue(n, 42);
  property.setEdgeValue(e, 42);
  EXPECT_EQ(property.setNodeStringValue(n, c.text), c.valid);
  EXPECT_EQ(property.setEdgeStringValue(e, c.text), c.valid);
  EXPECT_TRUE(sameNumber(property.getNodeValue(n), c.valid ? c.value : 42));
  EXPECT_TRUE(sameNumber(property.getEdgeValue(e), c.valid ? c.value : 42));
}

// Both tests above run once per entry of numberCases.
INSTANTIATE_TEST_SUITE_P(Texts, NumberSyntax, testing::ValuesIn(numberCases));

} // namespace
} // namespace qrn::test
