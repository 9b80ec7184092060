// Vessom: for every node of a directed acyclic graph, the heaviest path starting there.
#ifndef VESSOM_VESSOM_H
#define VESSOM_VESSOM_H

#include <string>

// The framework's category constants are built in the order of these includes, so that
// order is kept: Algorithm, Property, the typed ones, Import, Export.
// clang-format off
#include <quarn/Algorithm.h>
#include <quarn/TemplateAlgorithm.h>
#include <quarn/PropertyAlgorithm.h>
#include <quarn/ImportModule.h>
#include <quarn/ExportModule.h>
// clang-format on
#include <quarn/PluginLister.h>

/// A metric: the value of a node is the largest total weight of a directed path starting
/// at it, the weights being the double edge property "dist" and the path without edges
/// counting 0. Graphs with a directed cycle are refused.
class Vessom : public qrn::DoubleAlgorithm {
public:
  Vessom(const qrn::PluginContext *context) : qrn::DoubleAlgorithm(context) {}
  ~Vessom() override {}

  std::string name() const override { return "Vessom"; }
  std::string group() const override { return "Hierarchy"; }
  std::string author() const override { return "Vessom developers"; }
  std::string date() const override { return "01/03/2012"; }
  std::string info() const override { return "Alpha"; }
  std::string release() const override { return "1.0"; }
  std::string quarnRelease() const override { return "4.1"; }

  void reset() {}
  /// Refuses a graph with a directed cycle, and a "dist" that is not a double property.
  bool check(std::string &erreurMsg) override;
  /// Fills result; always true. On a graph that check refuses, run still ends: with a directed
  /// cycle, the nodes from which no cycle can be reached get their values and the others
  /// keep 0; with a "dist" that is not a readable double property, every value is 0.
  bool run() override;
};

/// Makes Vessom objects; its one instance registers itself when the library is loaded.
class VessomFactory : public qrn::FactoryInterface {
public:
  VessomFactory() { qrn::PluginLister::registerPlugin(this); }
  ~VessomFactory() {}
  qrn::Plugin *createPluginObject(qrn::PluginContext *context) override {
    return new Vessom(context);
  }
};

extern VessomFactory VessomFactoryInitializer;

#endif // VESSOM_VESSOM_H
