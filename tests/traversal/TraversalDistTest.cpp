// Where Vessom's weights come from: the typed property lookup and the "dist" that is missing,
// inherited, of another type or unreadable.
#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TraversalSupport.h"

namespace {

using qrn::DoubleProperty;
using qrn::Graph;
using qrn::node;
using qrn::PropertyInterface;
using qrn::test::CountingProperty;
using qrn::test::ReorderedGraph;
using qrn::test::TextProperty;
using qrn::test::VessomRun;

// --- The lookup ------------------------------------------------------------------------------

enum class Placed {
  None,
  OwnDouble,
  // A CountingProperty, which derives from DoubleProperty: the lookup must accept a derived class
  // and not just the exact type.
  OwnDerived,
  InheritedDouble,
  // A TextProperty, which is no DoubleProperty, under the name looked up.
  OwnOther,
  InheritedOther,
  // Nothing is attached at all; the wrapper graph is told to hide the name instead.
  Unreadable
};
// What a lookup may return: the property already placed, null with nothing changed, or a new
// property attached to the graph asked.
enum class Gives { Existing, Null, NewLocal };

// One placement of "weight" and the outcome expected from each of the two lookups.
struct LookupRow {
  const char *name;
  Placed placed;
  Gives getProperty, getLocalProperty;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LookupRow. Failures then show the row's name.
void PrintTo(const LookupRow &row, std::ostream *os) {
  *os << row.name;
}

// A property of another type within a lookup's reach gives null, never a replacement. The two
// lookups differ where the property is inherited: getProperty sees the ancestor's and returns it
// or null, while getLocalProperty goes by the subgraph alone and makes a new one.
const LookupRow kLookups[] = {
    {"None", Placed::None, Gives::NewLocal, Gives::NewLocal},
    {"OwnDouble", Placed::OwnDouble, Gives::Existing, Gives::Existing},
    {"OwnDerivedFromDouble", Placed::OwnDerived, Gives::Existing, Gives::Existing},
    // The local lookup does not look at ancestors: it shadows theirs with a new one.
    {"InheritedDouble", Placed::InheritedDouble, Gives::Existing, Gives::NewLocal},
    {"OwnOtherType", Placed::OwnOther, Gives::Null, Gives::Null},
    {"InheritedOtherType", Placed::InheritedOther, Gives::Null, Gives::NewLocal},
    {"SeenButNotGiven", Placed::Unreadable, Gives::Null, Gives::Null},
};

class TraversalLookup : public testing::TestWithParam<LookupRow> {
protected:
  /// A root with a subgraph, the property placed as the row says; the subgraph is asked.
  void SetUp() override {
    root.reset(qrn::newGraph("root"));
    sub = root->addSubGraph("sub");
    sub->addNode(root->addNode());
    switch (GetParam().placed) {
    case Placed::None:
      break;
    case Placed::OwnDouble:
      place(sub, new DoubleProperty(sub, "weight"));
      break;
    case Placed::OwnDerived:
      place(sub, new CountingProperty(sub));
      break;
    case Placed::InheritedDouble:
      place(root.get(), new DoubleProperty(root.get(), "weight"));
      break;
    case Placed::OwnOther:
      place(sub, new TextProperty(sub, "weight"));
      break;
    case Placed::InheritedOther:
      place(root.get(), new TextProperty(root.get(), "weight"));
      break;
    case Placed::Unreadable:
      break;
    }
    // The lookups go through this wrapper, whereas place attaches straight to sub or root.
    // attachCalls therefore counts just what a lookup itself attaches.
    wrapper.reset(new ReorderedGraph(sub, ReorderedGraph::Same));
    if (GetParam().placed == Placed::Unreadable)
      wrapper->hideProperty("weight");
  }

  // Attaches prop under "weight" and remembers it for the comparisons. placed stays null in the
  // rows that place nothing.
  void place(Graph *graph, PropertyInterface *prop) {
    graph->attachLocalProperty("weight", prop);
    placed = prop;
  }

  // Checks the pointer a lookup returned and also its side effects: how often the wrapper was
  // asked to attach, and what sub and root hold afterwards.
  void expectGives(Gives gives, DoubleProperty *got) {
    switch (gives) {
    case Gives::Existing:
      EXPECT_EQ(got, placed);
      EXPECT_EQ(wrapper->attachCalls, 0u);
      break;
    case Gives::Null:
      EXPECT_EQ(got, nullptr);
      EXPECT_EQ(wrapper->attachCalls, 0u);
      // For the hidden name both sides are null, since nothing was placed; for another type it
      // shows that the text property is still there.
      EXPECT_EQ(sub->findProperty("weight"), placed) << "left alone";
      break;
    case Gives::NewLocal:
      ASSERT_NE(got, nullptr);
      EXPECT_NE(got, placed);
      EXPECT_EQ(wrapper->attachCalls, 1u);
      EXPECT_EQ(sub->findProperty("weight"), got) << "attached to the graph asked";
      EXPECT_EQ(got->getName(), "weight");
      // The new property belongs to the wrapper, the graph the lookup was called on, although it
      // is sub that holds it.
      EXPECT_EQ(got->getGraph(), wrapper.get());
      EXPECT_EQ(got->getEdgeDefaultValue(), 0.0);
      EXPECT_EQ(root->findProperty("weight"), GetParam().placed == Placed::None ? nullptr : placed)
          << "the root is not touched";
      break;
    }
  }

  // Members are destroyed in reverse order, so the wrapper goes before the root whose subgraph it
  // wraps. Keep root declared first.
  std::unique_ptr<Graph> root;
  Graph *sub = nullptr;
  std::unique_ptr<ReorderedGraph> wrapper;
  PropertyInterface *placed = nullptr;
};

TEST_P(TraversalLookup, GetProperty) {
  expectGives(GetParam().getProperty, wrapper->getProperty<DoubleProperty>("weight"));
}

// Runs on a fixture of its own, so a property that the other lookup attached cannot be found here.
TEST_P(TraversalLookup, GetLocalProperty) {
  expectGives(GetParam().getLocalProperty, wrapper->getLocalProperty<DoubleProperty>("weight"));
}

INSTANTIATE_TEST_SUITE_P(Placements, TraversalLookup, testing::ValuesIn(kLookups),
                         [](const testing::TestParamInfo<LookupRow> &info) {
                           return std::string(info.param.name);
                         });

// --- "dist" as run sees it ---------------------------------------------------------------------

/// A chain a -> b -> c in a root, and a middle and an inner subgraph that both hold it.
struct Chain {
  // These three initialisers run in the order of declaration, and each graph is made from the one
  // before it, so they must not be reordered.
  std::unique_ptr<Graph> root{qrn::newGraph("root")};
  Graph *middle = root->addSubGraph("middle");
  Graph *inner = middle->addSubGraph("inner");
  std::vector<node> nodes;
  std::vector<qrn::edge> edges;

  Chain() {
    for (int i = 0; i < 3; ++i)
      nodes.push_back(root->addNode());
    edges.push_back(root->addEdge(nodes[0], nodes[1]));
    edges.push_back(root->addEdge(nodes[1], nodes[2]));
    // Adding the edges to the inner subgraph is enough: their end nodes come along, and the middle
    // graph, as its parent, receives them as well.
    for (qrn::edge e : edges)
      inner->addEdge(e);
  }
  // Gives owner a "dist" of its own with the weights of a -> b and b -> c. Calling it for two
  // graphs of the hierarchy leaves two separate properties.
  DoubleProperty *weigh(Graph *owner, double ab, double bc) {
    DoubleProperty *dist = new DoubleProperty(owner, "dist");
    owner->attachLocalProperty("dist", dist);
    dist->setEdgeValue(edges[0], ab);
    dist->setEdgeValue(edges[1], bc);
    return dist;
  }
  // The results of a, b and c in that order, whichever graph the plug-in ran on.
  std::vector<double> values(const DoubleProperty &result) const {
    std::vector<double> v;
    for (node n : nodes)
      v.push_back(result.getNodeValue(n));
    return v;
  }
};

class TraversalDist : public testing::Test {
protected:
  // If the library cannot be loaded, the fatal failure in here makes GoogleTest skip the test's
  // body, so no test goes on without the plug-in.
  void SetUp() override { qrn::test::loadVessom(); }
};

TEST_F(TraversalDist, MissingIsAttachedToTheGraphRunAndStays) {
  // The inner graph is the telling case: the new "dist" must land there and not on the root.
  for (const char *where : {"root", "inner"}) {
    SCOPED_TRACE(where);
    Chain chain;
    Graph *graph = std::string(where) == "root" ? chain.root.get() : chain.inner;
    DoubleProperty result(chain.root.get());
    DoubleProperty *dist = nullptr;
    {
      // The inner block ends this object's life before the property is used again, which shows
      // that "dist" does not depend on it.
      VessomRun run(graph, &result);
      std::string message;
      ASSERT_TRUE(run.algorithm->check(message)) << "a missing \"dist\" is no reason to refuse";
      ASSERT_TRUE(run.algorithm->run());
      ASSERT_TRUE(graph->hasLocalProperty("dist"));
      dist = dynamic_cast<DoubleProperty *>(graph->findProperty("dist"));
      ASSERT_NE(dist, nullptr);
      EXPECT_EQ(chain.root->hasLocalProperty("dist"), graph == chain.root.get());
      // The test does not fix the default weight w but derives the values from it: c is 0, b is
      // max(0, w) and a is max(0, w + b). A w of 1 would give 2, 1, 0 and a w of -1 would give 0,
      // 0, 0.
      const double w = dist->getEdgeDefaultValue();
      EXPECT_EQ(chain.values(result),
                (std::vector<double>{std::max(0.0, w + std::max(0.0, w)), std::max(0.0, w), 0}));
    }
    // The plug-in object is gone; the property stays with the graph, and the next run
    // reads the weights given to it meanwhile.
    dist->setEdgeValue(chain.edges[0], 2);
    // With weights 2 and 3, b becomes 3 and a becomes 2 + 3 = 5. The same pointer found after the
    // run shows that the property was reused, not replaced.
    dist->setEdgeValue(chain.edges[1], 3);
    VessomRun again(graph, &result);
    ASSERT_TRUE(again.algorithm->run());
    EXPECT_EQ(graph->findProperty("dist"), dist);
    EXPECT_EQ(chain.values(result), (std::vector<double>{5, 3, 0}));
  }
}

// With no nodes there is no value to compute, yet run must not return before it has attached
// "dist".
TEST_F(TraversalDist, EmptyGraphStillGetsOne) {
  std::unique_ptr<Graph> root(qrn::newGraph());
  DoubleProperty result(root.get());
  VessomRun run(root.get(), &result);
  ASSERT_TRUE(run.algorithm->run());
  EXPECT_NE(dynamic_cast<DoubleProperty *>(root->findProperty("dist")), nullptr);
}

TEST_F(TraversalDist, InheritedIsUsedAndNothingAttached) {
  struct {
    const char *owner;
    std::vector<double> values;
  } const cases[] = {{"root", {5, 3, 0}}, {"middle", {50, 30, 0}}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.owner);
    Chain chain;
    // The root is weighed in both cases. With 2 and 3 the values are 5, 3, 0; when the middle
    // graph adds 20 and 30, they must be 50, 30, 0, so a mix-up of the two properties shows in the
    // numbers.
    DoubleProperty *rootDist = chain.weigh(chain.root.get(), 2, 3);
    // A nearer ancestor's "dist" hides the root's.
    if (std::string(c.owner) == "middle")
      chain.weigh(chain.middle, 20, 30);
    DoubleProperty result(chain.root.get());
    VessomRun run(chain.inner, &result);
    std::string message;
    ASSERT_TRUE(run.algorithm->check(message)) << message;
    ASSERT_TRUE(run.algorithm->run());
    EXPECT_EQ(chain.values(result), c.values);
    // A getLocalProperty in place of getProperty would fail here, as it would shadow the
    // ancestor's weights with a new property.
    EXPECT_FALSE(chain.inner->hasLocalProperty("dist"));
    EXPECT_EQ(chain.root->findProperty("dist"), rootDist);
  }
}

// The plug-in runs on the inner graph throughout; the loop moves the text property, so it is
// inherited in two rounds and the graph's own in the third.
TEST_F(TraversalDist, OtherTypeIsRefusedAndRunStaysSafe) {
  for (const char *owner : {"root", "middle", "inner"}) {
    SCOPED_TRACE(owner);
    Chain chain;
    Graph *graph = std::string(owner) == "root"     ? chain.root.get()
                   : std::string(owner) == "middle" ? chain.middle
                                                    : chain.inner;
    TextProperty *text = new TextProperty(graph, "dist");
    graph->attachLocalProperty("dist", text);
    CountingProperty result(chain.root.get());
    // 99 is a value the run could not produce here, so the zeros expected later prove that run
    // cleared the result.
    for (node n : chain.nodes)
      result.setNodeValue(n, 99);
    // Drops the calls made by the loop above, so that callsOf counts the run alone.
    result.forgetCalls();

    VessomRun run(chain.inner, &result);
    std::string message;
    EXPECT_FALSE(run.algorithm->check(message));
    EXPECT_NE(message.find("\"dist\""), std::string::npos) << message;
    // A host that runs it anyway: nothing is read through "dist", nothing replaces it.
    EXPECT_TRUE(run.algorithm->run());
    // The values are 0 although no node was set one by one, as the counts below show: the result
    // is cleared, but no node's value is written from weights.
    EXPECT_EQ(chain.values(result), (std::vector<double>{0, 0, 0}));
    for (node n : chain.nodes)
      EXPECT_EQ(result.callsOf(n), 0u);
    EXPECT_EQ(chain.inner->findProperty("dist"), text);
    EXPECT_EQ(chain.inner->hasLocalProperty("dist"), graph == chain.inner);
  }
}

TEST_F(TraversalDist, SeenButNotGivenIsRefusedAndRunStaysSafe) {
  Chain chain;
  // The wrapper keeps the order of the root unchanged and serves here to hide "dist" and to count
  // attachments.
  ReorderedGraph graph(chain.root.get(), ReorderedGraph::Same);
  graph.hideProperty("dist");
  CountingProperty result(chain.root.get());
  for (node n : chain.nodes)
    result.setNodeValue(n, 99);
  result.forgetCalls();

  VessomRun run(&graph, &result);
  std::string message;
  EXPECT_FALSE(run.algorithm->check(message));
  EXPECT_NE(message.find("\"dist\""), std::string::npos) << message;
  EXPECT_TRUE(run.algorithm->run());
  EXPECT_EQ(chain.values(result), (std::vector<double>{0, 0, 0}));
  for (node n : chain.nodes)
    EXPECT_EQ(result.callsOf(n), 0u);
  // The lookup must not answer a hidden name by attaching a new property. The count covers the
  // wrapper, the check after it the root beneath.
  EXPECT_EQ(graph.attachCalls, 0u);
  EXPECT_FALSE(chain.root->hasLocalProperty("dist"));
}

} // namespace
