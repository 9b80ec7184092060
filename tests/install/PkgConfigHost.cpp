// A host built with only `pkg-config quarn`: loads an installed plug-in and runs it.
#include <cstdio>
#include <memory>
#include <string>

#include <quarn/Algorithm.h>
#include <quarn/DataSet.h>
#include <quarn/DoubleProperty.h>
#include <quarn/Graph.h>
#include <quarn/PluginContext.h>
#include <quarn/PluginLister.h>

// argv[1]: the plug-in library. Runs its "Vessom" on a -> b -> c with weights 2 and 3 and
// prints the three node values.
int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s PLUGIN-LIBRARY\n", argv[0]);
    return 2;
  }
  std::string error;
  if (!qrn::PluginLister::loadPluginLibrary(argv[1], error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }

  std::unique_ptr<qrn::Graph> graph(qrn::newGraph());
  const qrn::node a = graph->addNode(), b = graph->addNode(), c = graph->addNode();
  qrn::DoubleProperty *dist = graph->getProperty<qrn::DoubleProperty>("dist");
  dist->setEdgeValue(graph->addEdge(a, b), 2.0);
  dist->setEdgeValue(graph->addEdge(b, c), 3.0);

  qrn::DoubleProperty result(graph.get());
  qrn::DataSet dataSet;
  dataSet.set("result", &result);
  qrn::AlgorithmContext context(graph.get(), &dataSet);
  std::unique_ptr<qrn::Algorithm> algorithm(
      static_cast<qrn::Algorithm *>(qrn::PluginLister::createPlugin("Vessom", &context)));
  if (!algorithm) {
    std::fprintf(stderr, "no plug-in named Vessom in %s\n", argv[1]);
    return 1;
  }
  std::string message;
  if (!algorithm->check(message) || !algorithm->run()) {
    std::fprintf(stderr, "Vessom failed: %s\n", message.c_str());
    return 1;
  }
  std::printf("%g %g %g\n", result.getNodeValue(a), result.getNodeValue(b), result.getNodeValue(c));
  return 0;
}
