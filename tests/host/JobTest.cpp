// The job library on documents that no reader built, as a Python caller builds them: the
// weight policy and a whole run of Vessom.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <quarn/DoubleProperty.h>
#include <quarn/Graph.h>

#include "Job.h"
#include "Weights.h"
#include "support/VessomFixture.h"

namespace {

/// a -> b -> c, and a -> c; each node named after its letter.
qrun::GraphDocument chain() {
  qrun::GraphDocument doc;
  doc.graph.reset(qrn::newGraph());
  doc.path = "built";
  qrn::Graph &g = *doc.graph;
  const qrn::node a = g.addNode(), b = g.addNode(), c = g.addNode();
  g.addEdge(a, b);
  g.addEdge(b, c);
  g.addEdge(a, c);
  doc.nodeNames.push_back("a");
  doc.nodeNames.push_back("b");
  doc.nodeNames.push_back("c");
  return doc;
}

TEST(HostWeights, AGraphWithoutDistWeighsEveryEdgeTheDefault) {
  qrun::GraphDocument doc = chain();
  qrn::DoubleProperty *dist = qrun::graphWeights(*doc.graph, 2);
  ASSERT_NE(dist, nullptr);
  EXPECT_EQ(doc.graph->findProperty("dist"), dist);
  for (unsigned int e = 0; e < 3; ++e)
    EXPECT_EQ(dist->getEdgeValue(qrn::edge(e)), 2);
  // A second call finds the same property and keeps its values.
  dist->setEdgeValue(qrn::edge(0), 5);
  EXPECT_EQ(qrun::graphWeights(*doc.graph, 7), dist);
  EXPECT_EQ(dist->getEdgeValue(qrn::edge(0)), 5);
}

TEST(HostWeights, AnAttributeAskedForThatIsNotThereIsAnError) {
  qrun::GraphDocument doc = chain();
  qrun::WeightOptions weights;
  weights.attribute = "cost";
  std::string error;
  std::vector<std::string> notes;
  EXPECT_EQ(qrun::documentWeights(doc, weights, error, notes), nullptr);
  EXPECT_EQ(error, "built has no numeric edge attribute 'cost'");
  EXPECT_EQ(doc.graph->findProperty("dist"), nullptr);
}

/// chain() as a reader leaves it: the given numeric edge attributes, each edge's value its
/// id + 1 except edge 1's, which is missing, and "dist" attached weighing every edge 0.
qrun::GraphDocument readChain(const std::vector<std::string> &edgeAttributes,
                              const std::string &format) {
  qrun::GraphDocument doc = chain();
  doc.format = format;
  for (const std::string &name : edgeAttributes) {
    qrun::Attribute attribute;
    attribute.name = name;
    attribute.property = new qrn::DoubleProperty(doc.graph.get(), name);
    doc.graph->attachLocalProperty(name, attribute.property);
    attribute.present = {true, false, true};
    attribute.property->setEdgeValue(qrn::edge(0), 1);
    attribute.property->setEdgeValue(qrn::edge(2), 3);
    doc.attributes.push_back(attribute);
  }
  qrun::graphWeights(*doc.graph, 0);
  return doc;
}

struct WeightChoice {
  const char *name;
  std::vector<std::string> attributes;
  std::string format;
  qrun::WeightOptions options;
  bool ok;
  std::vector<double> weights; // of edges 0, 1, 2 afterwards
  std::string said;            // the note, or the error
};

qrun::WeightOptions onNodes() {
  qrun::WeightOptions options;
  options.onNodes = true;
  return options;
}

qrun::WeightOptions defaultGiven(double weight) {
  qrun::WeightOptions options;
  options.defaultWeight = weight;
  options.defaultGiven = true;
  return options;
}

TEST(HostWeights, TheChoiceWhenNothingNamesTheWeights) {
  const WeightChoice cases[] = {
      {"WeightIsTaken",
       {"cost", "weight"},
       "csv",
       {},
       true,
       {1, 0, 3},
       "built has no edge attribute 'dist', so its edge attribute 'weight' is the weight; --dist "
       "NAME takes another"},
      {"NoNumericAttributeCountsEdges",
       {},
       "csv",
       {},
       true,
       {1, 1, 1},
       "built has no numeric edge attribute, so every edge weighs 1 and a value counts edges; "
       "--default-dist X weighs every edge X"},
      {"OnNodesEdgesAreNoLags", {}, "csv", onNodes(), true, {0, 0, 0}, ""},
      {"OtherNamesAreAnError",
       {"cost"},
       "csv",
       {},
       false,
       {0, 0, 0},
       "built has no edge attribute 'dist' or 'weight' but the numeric edge attribute cost: give "
       "--dist NAME to weigh the edges by one, or --default-dist X to weigh every edge X"},
      {"DotDrawingAttributesAreLeftAside",
       {"weight", "penwidth"},
       "dot",
       {},
       true,
       {1, 1, 1},
       "built has no numeric edge attribute (weight, penwidth only draw the graph; --dist NAME "
       "takes one all the same), so every edge weighs 1 and a value counts edges; --default-dist "
       "X weighs every edge X"},
      {"DefaultDistSilencesIt", {"cost"}, "csv", defaultGiven(0), true, {0, 0, 0}, ""},
  };
  for (const WeightChoice &c : cases) {
    SCOPED_TRACE(c.name);
    qrun::GraphDocument doc = readChain(c.attributes, c.format);
    std::string error;
    std::vector<std::string> notes;
    EXPECT_EQ(qrun::chooseWeights(doc, c.options, error, notes), c.ok);
    EXPECT_EQ(c.ok ? (notes.empty() ? "" : notes.front()) : error, c.said);
    EXPECT_LE(notes.size(), std::size_t(1));
    const auto *dist = dynamic_cast<qrn::DoubleProperty *>(doc.graph->findProperty("dist"));
    ASSERT_NE(dist, nullptr);
    for (unsigned int e = 0; e < 3; ++e)
      EXPECT_EQ(dist->getEdgeValue(qrn::edge(e)), c.weights[e]) << "edge " << e;
  }
}

// The rule as hosts that summarise their edges themselves (networkx, igraph) ask it.
TEST(HostWeights, TheRuleOnASummaryOfTheEdges) {
  qrun::WeightOptions named;
  named.attribute = "cost";
  qrun::WeightOptions none;
  none.none = true;
  using Kind = qrun::WeightDecision::Kind;
  const struct {
    const char *name;
    qrun::WeightOptions options;
    bool hasDist, hasWeight;
    std::vector<std::string> others;
    Kind kind;
  } cases[] = {
      {"DistIsTaken", {}, true, true, {"cost"}, Kind::Named},
      {"ANamedAttributeIsTaken", named, false, true, {"cost"}, Kind::Named},
      {"NoDistReadsNone", none, false, true, {"cost"}, Kind::Named},
      {"WeightIsTaken", {}, false, true, {"cost"}, Kind::Weight},
      {"ADefaultSilencesTheChoice", defaultGiven(2), false, true, {"cost"}, Kind::Uniform},
      {"NothingNumericCountsEdges", {}, false, false, {}, Kind::Uniform},
      {"OtherNamesRefuse", {}, false, false, {"cost", "count"}, Kind::Refused},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    bool asked = false;
    const qrun::WeightDecision decision =
        qrun::decideWeights(c.options, c.hasDist, c.hasWeight, [&] {
          asked = true;
          return c.others;
        });
    EXPECT_EQ(decision.kind, c.kind);
    EXPECT_EQ(decision.others, c.kind == Kind::Refused ? c.others : std::vector<std::string>());
    // The other attributes cost a second pass over a Python graph: asked only when needed.
    EXPECT_EQ(asked,
              c.kind == Kind::Refused || (c.kind == Kind::Uniform && !c.options.defaultGiven));
  }
}

TEST(HostJob, RunsVessomOnABuiltGraph) {
  qrn::test::loadVessom();
  qrun::GraphDocument doc = chain();
  qrn::DoubleProperty *dist = qrun::graphWeights(*doc.graph, 0);
  dist->setEdgeValue(qrn::edge(0), 1);
  dist->setEdgeValue(qrn::edge(1), 2);
  dist->setEdgeValue(qrn::edge(2), 2.5);
  qrun::Job job(doc, {"Vessom", {}, "", std::nullopt, {}});
  ASSERT_EQ(job.run(), qrun::JobStatus::Done) << job.message();
  const qrun::Results results = job.results();
  EXPECT_EQ(results.resultName, "Vessom");
  EXPECT_EQ(&results.weights, dist);
  EXPECT_EQ(results.values.getNodeValue(qrn::node(0)), 3);
  EXPECT_EQ(results.values.getNodeValue(qrn::node(1)), 2);
  EXPECT_EQ(results.values.getNodeValue(qrn::node(2)), 0);
  EXPECT_EQ(results.pathStart, qrn::node(0));
  ASSERT_EQ(results.heaviestPath.size(), std::size_t(2));
  EXPECT_EQ(results.heaviestPath[0], qrn::edge(0));
  EXPECT_EQ(results.heaviestPath[1], qrn::edge(1));
  // The result is not attached: an input property of that name stays what it was.
  EXPECT_EQ(doc.graph->findProperty("Vessom"), nullptr);
}

TEST(HostJob, ACycleIsRefusedWithThePluginsMessageAndTheCycle) {
  qrn::test::loadVessom();
  qrun::GraphDocument doc = chain();
  doc.graph->addEdge(qrn::node(2), qrn::node(0));
  qrun::Job job(doc, {"Vessom", {}, "", std::nullopt, {}});
  ASSERT_EQ(job.run(), qrun::JobStatus::Refused);
  EXPECT_TRUE(job.pluginMessage());
  EXPECT_NE(job.message().find("\ncycle: "), std::string::npos) << job.message();
}

TEST(HostJob, AStartNodeThatIsNotThereFails) {
  qrn::test::loadVessom();
  qrun::GraphDocument doc = chain();
  qrun::Job job(doc, {"Vessom", {}, "", std::string("z"), {}});
  ASSERT_EQ(job.run(), qrun::JobStatus::Failed);
  EXPECT_EQ(job.message(), "built has no node 'z'");
}

} // namespace
