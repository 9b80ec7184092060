// What check does to its message, and what a second run on the same object does.
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TraversalSupport.h"

namespace {

using qrn::DoubleProperty;
using qrn::Graph;
using qrn::node;
using qrn::test::CountingProperty;
using qrn::test::TextProperty;
using qrn::test::VessomRun;

class TraversalContract : public testing::Test {
protected:
  void SetUp() override { qrn::test::loadVessom(); }
};

/// Contents a message may hold before check: a refusal must not keep any part of them.
const std::vector<std::string> &priorMessages() {
  static const std::vector<std::string> messages = {
      "",
      "x",
      "The Graph must be acyclic, and this tail must go",
      std::string("embedded\0zero", 13),
      std::string(300, 'm'), // longer than any refusal
  };
  return messages;
}

TEST_F(TraversalContract, RefusalReplacesTheWholeMessage) {
  // Two nodes a -> b, then what makes the graph unfit, and the refusal expected (null: the
  // plug-in's own message, which must name the property).
  struct Unfit {
    const char *name;
    void (*spoil)(Graph *, node, node);
    const char *refusal;
  } const unfits[] = {
      {"cycle", [](Graph *g, node a, node b) { g->addEdge(b, a); }, "The Graph must be acyclic"},
      {"self-loop", [](Graph *g, node a, node) { g->addEdge(a, a); }, "The Graph must be acyclic"},
      {"dist of another type",
       [](Graph *g, node, node) { g->attachLocalProperty("dist", new TextProperty(g, "dist")); },
       nullptr},
  };
  for (const Unfit &unfit : unfits) {
    SCOPED_TRACE(unfit.name);
    std::unique_ptr<Graph> graph(qrn::newGraph());
    const node a = graph->addNode(), b = graph->addNode();
    graph->addEdge(a, b);
    unfit.spoil(graph.get(), a, b);
    DoubleProperty result(graph.get());
    VessomRun run(graph.get(), &result);
    std::string first;
    for (const std::string &prior : priorMessages()) {
      std::string message = prior;
      EXPECT_FALSE(run.algorithm->check(message));
      if (first.empty())
        first = message;
      EXPECT_EQ(message, first) << "the message must not depend on what the string held";
    }
    if (unfit.refusal != nullptr) {
      EXPECT_EQ(first, unfit.refusal);
    } else {
      EXPECT_NE(first.find("\"dist\""), std::string::npos) << first;
    }
  }
}

TEST_F(TraversalContract, AcceptanceLeavesTheMessageAlone) {
  std::unique_ptr<Graph> graph(qrn::newGraph());
  const node a = graph->addNode(), b = graph->addNode();
  graph->addEdge(a, b);
  graph->addEdge(a, b);
  DoubleProperty result(graph.get());
  VessomRun run(graph.get(), &result);
  for (const std::string &prior : priorMessages()) {
    std::string message = prior;
    EXPECT_TRUE(run.algorithm->check(message));
    EXPECT_EQ(message, prior);
  }
  // Negative weights are no reason to refuse either.
  DoubleProperty *dist = graph->getProperty<DoubleProperty>("dist");
  dist->setAllEdgeValue(-1);
  std::string message = "kept";
  EXPECT_TRUE(run.algorithm->check(message));
  EXPECT_EQ(message, "kept");
}

TEST_F(TraversalContract, SecondRunStartsAfresh) {
  // a -> b -> c, and the values of a second run after the weights dropped.
  std::unique_ptr<Graph> graph(qrn::newGraph());
  const node a = graph->addNode(), b = graph->addNode(), c = graph->addNode();
  const qrn::edge ab = graph->addEdge(a, b), bc = graph->addEdge(b, c);
  DoubleProperty *dist = graph->getProperty<DoubleProperty>("dist");
  dist->setEdgeValue(ab, 2);
  dist->setEdgeValue(bc, 3);
  CountingProperty result(graph.get());
  VessomRun run(graph.get(), &result);
  ASSERT_TRUE(run.algorithm->run());
  EXPECT_EQ(result.getNodeValue(a), 5);

  // Someone writes into the result between the runs; c's stale value must not reach b.
  dist->setEdgeValue(ab, -2);
  dist->setEdgeValue(bc, -3);
  result.setNodeValue(c, 40);
  result.forgetCalls();
  ASSERT_TRUE(run.algorithm->run());
  EXPECT_EQ(result.getNodeValue(a), 0);
  EXPECT_EQ(result.getNodeValue(b), 0);
  EXPECT_EQ(result.getNodeValue(c), 0);
  EXPECT_EQ(result.callsOf(a), 1u);
  EXPECT_EQ(result.callsOf(b), 1u);
  EXPECT_EQ(result.callsOf(c), 0u);
}

TEST_F(TraversalContract, HostExceptionPassesThroughRun) {
  // a -> b twice, b -> c, no "dist". Failing the k-th iterator query, for every k, reaches
  // each phase of run; whatever phase, the iterators in use are deleted and the "dist"
  // attached before stays.
  for (unsigned int k = 0;; ++k) {
    SCOPED_TRACE(testing::Message() << "failing query " << k);
    std::unique_ptr<Graph> root(qrn::newGraph());
    const node a = root->addNode(), b = root->addNode(), c = root->addNode();
    root->addEdge(a, b);
    root->addEdge(a, b);
    root->addEdge(b, c);
    DoubleProperty result(root.get());
    qrn::test::ReorderedGraph graph(root.get(), qrn::test::ReorderedGraph::Same);
    graph.failAfter(k);
    VessomRun run(&graph, &result);
    bool threw = false;
    try {
      run.algorithm->run();
    } catch (const std::bad_alloc &) {
      threw = true;
    }
    EXPECT_EQ(graph.liveIterators(), 0);
    EXPECT_NE(dynamic_cast<DoubleProperty *>(root->findProperty("dist")), nullptr);
    if (!threw)
      break;
  }
}

} // namespace
