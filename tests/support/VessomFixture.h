// Test support: the built Vessom plug-in, loaded through the host's registry.
#ifndef QUARN_TESTS_VESSOMFIXTURE_H
#define QUARN_TESTS_VESSOMFIXTURE_H

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <quarn/Algorithm.h>
#include <quarn/DataSet.h>
#include <quarn/DoubleProperty.h>
#include <quarn/Graph.h>
#include <quarn/PluginContext.h>
#include <quarn/PluginLister.h>

namespace qrn::test {

/// Loads the plug-in library once per test binary (a second load is a no-op).
inline void loadVessom() {
  std::string error;
  ASSERT_TRUE(PluginLister::loadPluginLibrary(VESSOM_PLUGIN_PATH, error)) << error;
}

/// A Vessom object bound to graph, writing into result, as a host creates it.
struct VessomRun {
  DataSet dataSet;
  AlgorithmContext context;
  std::unique_ptr<Algorithm> algorithm;

  VessomRun(Graph *graph, DoubleProperty *result) : context(graph, &dataSet, nullptr) {
    dataSet.set("result", result);
    algorithm.reset(static_cast<Algorithm *>(PluginLister::createPlugin("Vessom", &context)));
  }
};

} // namespace qrn::test

#endif // QUARN_TESTS_VESSOMFIXTURE_H
