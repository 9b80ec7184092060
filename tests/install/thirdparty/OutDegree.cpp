// OutDegree: a metric plug-in giving each node its number of outgoing edges.
#include <string>

#include <quarn/DoubleProperty.h>
#include <quarn/ForEach.h>
#include <quarn/Graph.h>
#include <quarn/PluginLister.h>
#include <quarn/PropertyAlgorithm.h>

// Stores, for each node of the graph, how many edges leave it, writing into the result property
// that the base class takes from the context. Loading the library constructs the static factory,
// whose constructor registers it; a host can then ask for the plug-in by name, get an OutDegree on
// the heap and call run.
class OutDegree : public qrn::DoubleAlgorithm {
public:
  OutDegree(const qrn::PluginContext *context) : qrn::DoubleAlgorithm(context) {}

  std::string name() const override { return "OutDegree"; }
  std::string group() const override { return "Degrees"; }
  std::string author() const override { return "A third party"; }
  std::string date() const override { return "02/05/2024"; }
  std::string info() const override { return "Counts outgoing edges"; }
  std::string release() const override { return "0.3"; }
  std::string quarnRelease() const override { return "4.1"; }

  bool run() override {
    qrn::node n;
    forEach (n, graph->allNodes()) {
      result->setNodeValue(n, graph->outDegree(n));
    }
    return true;
  }
};

class OutDegreeFactory : public qrn::FactoryInterface {
public:
  OutDegreeFactory() { qrn::PluginLister::registerPlugin(this); }
  qrn::Plugin *createPluginObject(qrn::PluginContext *context) override {
    return new OutDegree(context);
  }
};

// Without this static object nothing would call registerPlugin when the library is loaded.
OutDegreeFactory OutDegreeFactoryInitializer;
