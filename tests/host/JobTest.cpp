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
  // The path is what messages call the document, hence the texts below that begin with "built".
  doc.path = "built";
  qrn::Graph &g = *doc.graph;
  // The nodes are created left to right and get ids 0, 1 and 2; the edges below likewise get 0 for
  // a -> b, 1 for b -> c and 2 for a -> c. The tests address nodes and edges by these ids.
  const qrn::node a = g.addNode(), b = g.addNode(), c = g.addNode();
  g.addEdge(a, b);
  g.addEdge(b, c);
  g.addEdge(a, c);
  // Names are stored by node id, so they have to be pushed in the order in which the nodes were
  // added.
  doc.nodeNames.push_back("a");
  doc.nodeNames.push_back("b");
  doc.nodeNames.push_back("c");
  return doc;
}

TEST(HostWeights, AttachedWeightsAreWhatAPluginReadsAsDist) {
  qrun::GraphDocument doc = chain();
  // A fresh graph has no weights, and asking for them gives null and does not create them.
  EXPECT_EQ(qrun::attachedWeights(*doc.graph), nullptr);
  // This form takes a number and gives that weight to every edge.
  qrn::DoubleProperty *dist = qrun::attachWeights(*doc.graph, 2);
  ASSERT_NE(dist, nullptr);
  EXPECT_EQ(doc.graph->findProperty("dist"), dist);
  EXPECT_EQ(qrun::attachedWeights(*doc.graph), dist);
  for (unsigned int e = 0; e < 3; ++e)
    EXPECT_EQ(dist->getEdgeValue(qrn::edge(e)), 2);
  // Attaching again replaces them.
  auto other = std::make_unique<qrn::DoubleProperty>(doc.graph.get());
  // This form takes over a ready property. After the move other is empty, so the check has to use
  // the returned pointer.
  qrn::DoubleProperty *replaced = qrun::attachWeights(*doc.graph, std::move(other));
  EXPECT_EQ(qrun::attachedWeights(*doc.graph), replaced);
}

// A named attribute that is missing ends in an error and does not fall back to uniform weights; no
// "dist" is left on the graph either.
TEST(HostWeights, AnAttributeAskedForThatIsNotThereIsAnError) {
  qrun::GraphDocument doc = chain();
  qrun::WeightOptions weights;
  weights.attribute = "cost";
  const qrun::DocumentWeights chosen = qrun::chooseWeights(doc, weights);
  EXPECT_EQ(chosen.problem, qrun::DocumentWeights::Problem::NotFound);
  EXPECT_EQ(chosen.error, "built has no numeric edge attribute 'cost'");
  EXPECT_EQ(chosen.values, nullptr);
  EXPECT_EQ(doc.graph->findProperty("dist"), nullptr);
}

/// chain() as a reader leaves it: the given numeric edge attributes under their own names,
/// each edge's value its id + 1 except edge 1's, which is missing.
qrun::GraphDocument readChain(const std::vector<std::string> &edgeAttributes,
                              const std::string &format) {
  // Takes the bare chain and adds what a reader would: the format, and for each name a property on
  // the graph with a record of which edges have a value.
  qrun::GraphDocument doc = chain();
  doc.format = format;
  for (const std::string &name : edgeAttributes) {
    qrun::Attribute attribute;
    attribute.name = name;
    attribute.property = new qrn::DoubleProperty(doc.graph.get(), name);
    // Attached under its own name, an attribute called "dist" is what findProperty("dist")
    // returns, which is the situation the job tests below depend on.
    doc.graph->attachLocalProperty(name, attribute.property);
    // Edges 0 and 2 are marked as having a value. Edge 1 stays unmarked and its property value
    // stays 0, which is how a missing value is told from a 0 that was read.
    attribute.values.mark(0);
    attribute.values.mark(2);
    attribute.property->setEdgeValue(qrn::edge(0), 1);
    attribute.property->setEdgeValue(qrn::edge(2), 3);
    doc.attributes.push_back(attribute);
  }
  return doc;
}

// One row of the table: the attributes and format of a document, the options, and the weights or
// the message that must come out.
struct WeightChoice {
  const char *name;
  std::vector<std::string> attributes;
  std::string format;
  qrun::WeightOptions options;
  // True when weights are chosen; false when the choice is refused, in which case said is the
  // error and weights is not looked at.
  bool ok;
  std::vector<double> weights; // of edges 0, 1, 2, when ok
  std::string said;            // the note, or the error
};

qrun::WeightOptions onNodes() {
  qrun::WeightOptions options;
  options.onNodes = true;
  return options;
}

qrun::WeightOptions named(const std::string &attribute) {
  qrun::WeightOptions options;
  options.attribute = attribute;
  return options;
}

// Sets the flag along with the number, because a default of 0 is a valid request and must differ
// from no default at all; the last case of the table below relies on that.
qrun::WeightOptions defaultGiven(double weight) {
  qrun::WeightOptions options;
  options.defaultWeight = weight;
  options.defaultGiven = true;
  return options;
}

TEST(HostWeights, TheChoiceWhenNothingNamesTheWeights) {
  // Edge 1 has no value in the attributes, so a chosen attribute gives {1, 0, 3}, or {1, 4, 3}
  // with a default of 4. When no attribute is chosen the edges share one weight: 1, the default
  // given, or 0 when the weights are on the nodes.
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
       {},
       "built has no edge attribute 'dist' or 'weight' but the numeric edge attribute cost: give "
       "--dist NAME to weigh the edges by one, or --default-dist X to weigh every edge X"},
      // A file of a million columns is refused in a line, not a million names.
      {"ManyOtherNamesAreCounted",
       {"c1", "c2", "c3", "c4", "c5", "c6", "c7"},
       "csv",
       {},
       false,
       {},
       "built has no edge attribute 'dist' or 'weight' but the numeric edge attributes c1, c2, "
       "c3, c4, c5 and 2 more: give --dist NAME to weigh the edges by one, or --default-dist X to "
       "weigh every edge X"},
      {"DistIsTakenWithTheDefaultForAMissingValue",
       {"cost", "dist"},
       "csv",
       defaultGiven(4),
       true,
       {1, 4, 3},
       ""},
      {"ANamedAttributeIsTakenBeforeTheFilesDist",
       {"dist", "cost"},
       "csv",
       named("cost"),
       true,
       {1, 0, 3},
       ""},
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
    // Adds the case's name to each failure inside the loop, which would otherwise show the same
    // line for every row.
    SCOPED_TRACE(c.name);
    // Each case gets a document of its own, so nothing that one choice leaves behind can affect
    // the next.
    qrun::GraphDocument doc = readChain(c.attributes, c.format);
    const qrun::DocumentWeights chosen = qrun::chooseWeights(doc, c.options);
    const std::vector<std::string> &notes = chosen.notes;
    EXPECT_EQ(chosen.ok(), c.ok);
    // A case that expects no note has an empty said, and front() must not be called on an empty
    // list, hence the inner condition.
    EXPECT_EQ(c.ok ? (notes.empty() ? "" : notes.front()) : chosen.error, c.said);
    // The line above compares just the first note, so a second one would go unnoticed without
    // this.
    EXPECT_LE(notes.size(), std::size_t(1));
    if (!c.ok)
      continue;
    // A null pointer here would crash the loop below, so the test ends first.
    ASSERT_NE(chosen.values, nullptr);
    for (unsigned int e = 0; e < 3; ++e)
      EXPECT_EQ(chosen.values->getEdgeValue(qrn::edge(e)), c.weights[e]) << "edge " << e;
    // The document stays as the reader left it: its attributes' own values.
    for (const qrun::Attribute &attribute : doc.attributes)
      EXPECT_EQ(attribute.property->getEdgeValue(qrn::edge(1)), 0) << attribute.name;
  }
}

// The rule as hosts that summarise their edges themselves (networkx, igraph) ask it.
TEST(HostWeights, TheRuleOnASummaryOfTheEdges) {
  // This local hides the helper named() for the rest of the test.
  qrun::WeightOptions named;
  named.attribute = "cost";
  qrun::WeightOptions none;
  // Asks to read no "dist". The expected kind is still Named, so this option settles the choice
  // before "weight" or the other names are considered.
  none.none = true;
  using Kind = qrun::WeightDecision::Kind;
  // The rule sees just two flags and a list of other names, no graph, so each row states a
  // situation directly. The rows also fix the precedence: "dist" wins over "weight", and a given
  // default wins over "weight" as well.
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
    // The names are handed back for a refusal, where the message has to list them, and stay empty
    // for the other kinds, even where the callback was called.
    EXPECT_EQ(decision.others, c.kind == Kind::Refused ? c.others : std::vector<std::string>());
    // The other attributes cost a second pass over a Python graph: asked only when needed.
    EXPECT_EQ(asked,
              c.kind == Kind::Refused || (c.kind == Kind::Uniform && !c.options.defaultGiven));
  }
}

TEST(HostJob, RunsVessomOnABuiltGraph) {
  qrn::test::loadVessom();
  // readChain leaves edge 1 without a value, so the test fills it in and marks all three edges
  // before the job reads them.
  qrun::GraphDocument doc = readChain({"dist"}, "csv");
  qrn::DoubleProperty *dist = doc.attributes[0].property;
  doc.attributes[0].values.markAll(3);
  dist->setEdgeValue(qrn::edge(0), 1);
  dist->setEdgeValue(qrn::edge(1), 2);
  // At 2.5 the direct edge a -> c is just lighter than a -> b -> c with 1 + 2 = 3, so the heaviest
  // path must go through b and have two edges.
  dist->setEdgeValue(qrn::edge(2), 2.5);
  // The options name the plug-in first, then the weight options; the fourth is the start node,
  // left out here so that the job finds the start itself.
  qrun::Job job(doc, {"Vessom", {}, "", std::nullopt, {}});
  ASSERT_EQ(job.run(), qrun::JobStatus::Done) << job.message();
  const qrun::Results results = job.results();
  EXPECT_EQ(results.resultName, "Vessom");
  // Compares addresses: with a value on every edge the job uses the document's own property, not a
  // copy.
  EXPECT_EQ(&results.weights, dist);
  // c has no outgoing edge and gets 0, b gets 2 from b -> c, and a gets 1 + 2 = 3.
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

// The file's own "dist" is not the weight asked for: the plug-in still reads the chosen
// weights, and the document keeps its attribute.
TEST(HostJob, ThePluginReadsTheChosenWeightsNotTheFilesDist) {
  qrn::test::loadVessom();
  qrun::GraphDocument doc = readChain({"dist", "cost"}, "csv");
  // Makes the two attributes disagree: by "dist" node a would be worth 1 + 100 = 101, by "cost" it
  // is worth 3, so the value checked below shows which one the plug-in read.
  doc.attributes[0].property->setEdgeValue(qrn::edge(1), 100);
  doc.attributes[0].values.markAll(3);
  qrun::WeightOptions weights;
  weights.attribute = "cost";
  qrun::Job job(doc, {"Vessom", weights, "", std::nullopt, {}});
  ASSERT_EQ(job.run(), qrun::JobStatus::Done) << job.message();
  const qrun::Results results = job.results();
  // Index 1 is "cost", the order being that of the names given to readChain.
  EXPECT_EQ(&results.weights, doc.attributes[1].property);
  // a -> c weighs 3, a -> b -> c 1 + 0 (cost has no value for b -> c).
  EXPECT_EQ(results.values.getNodeValue(qrn::node(0)), 3);
  EXPECT_EQ(results.values.getNodeValue(qrn::node(1)), 0);
  // After the run the name "dist" leads to the file's property again, and its values are
  // unchanged.
  EXPECT_EQ(doc.graph->findProperty("dist"), doc.attributes[0].property);
  EXPECT_EQ(doc.attributes[0].property->getEdgeValue(qrn::edge(1)), 100);
}

// Every edge weighing 1 is the job's own property, attached where the plug-in reads it.
TEST(HostJob, UniformWeightsGoToTheDocumentsGraph) {
  qrn::test::loadVessom();
  qrun::GraphDocument doc = chain();
  qrun::Job job(doc, {"Vessom", {}, "", std::nullopt, {}});
  // Preparing the weights is a step that a caller can take before run(), to see the notes or the
  // weights first.
  ASSERT_TRUE(job.prepareWeights()) << job.message();
  // The single note says that every edge weighs 1, as the chain has no numeric attribute.
  ASSERT_EQ(job.notes().size(), std::size_t(1));
  const qrn::DoubleProperty *dist = qrun::attachedWeights(*doc.graph);
  ASSERT_NE(dist, nullptr);
  EXPECT_EQ(dist->getEdgeValue(qrn::edge(2)), 1);
  // run() carries on with the weights prepared above: there is no second note, and the results
  // refer to the same property that was found on the graph.
  ASSERT_EQ(job.run(), qrun::JobStatus::Done) << job.message();
  EXPECT_EQ(job.notes().size(), std::size_t(1)); // the weights are prepared once
  EXPECT_EQ(&job.results().weights, dist);
  // With weights of 1 a value counts edges: a -> b -> c gives 2 and beats a -> c with 1.
  EXPECT_EQ(job.results().values.getNodeValue(qrn::node(0)), 2);
}

TEST(HostJob, ACycleIsRefusedWithThePluginsMessageAndTheCycle) {
  qrn::test::loadVessom();
  qrun::GraphDocument doc = chain();
  // The edge c -> a closes two cycles, a -> b -> c -> a and a -> c -> a, so the check below looks
  // for a cycle line without fixing which cycle it shows.
  doc.graph->addEdge(qrn::node(2), qrn::node(0));
  qrun::Job job(doc, {"Vessom", {}, "", std::nullopt, {}});
  // Refused is the plug-in turning the graph down, kept apart from Failed, which the next test
  // gets for a bad request.
  ASSERT_EQ(job.run(), qrun::JobStatus::Refused);
  EXPECT_TRUE(job.pluginMessage());
  // The leading line break shows that the cycle comes on a line of its own after the plug-in's
  // message and does not replace it.
  EXPECT_NE(job.message().find("\ncycle: "), std::string::npos) << job.message();
}

TEST(HostJob, AStartNodeThatIsNotThereFails) {
  qrn::test::loadVessom();
  qrun::GraphDocument doc = chain();
  // The start node is given by name, and "z" is not among a, b and c.
  qrun::Job job(doc, {"Vessom", {}, "", std::string("z"), {}});
  ASSERT_EQ(job.run(), qrun::JobStatus::Failed);
  EXPECT_EQ(job.message(), "built has no node 'z'");
}

} // namespace
