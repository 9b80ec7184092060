// The contexts that a host hands to a plug-in factory.
// Compiled into every plug-in: inline code only.
#ifndef QUARN_PLUGINCONTEXT_H
#define QUARN_PLUGINCONTEXT_H

namespace qrn {

class DataSet;
class Graph;
class PluginProgress;

/// Base of every context; plug-in code never reads one, it hands it to the host's
/// constructors.
class PluginContext {
public:
  virtual ~PluginContext() {}
};

/// What an algorithm runs on. The objects pointed to belong to the host.
class AlgorithmContext : public PluginContext {
public:
  Graph *graph;
  DataSet *dataSet;
  PluginProgress *pluginProgress;
  AlgorithmContext(Graph *graph = nullptr, DataSet *dataSet = nullptr,
                   PluginProgress *progress = nullptr)
      : graph(graph), dataSet(dataSet), pluginProgress(progress) {}
  ~AlgorithmContext() override {}
};

} // namespace qrn

#endif // QUARN_PLUGINCONTEXT_H
