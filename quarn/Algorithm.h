// Algorithm: base of the plug-ins that compute on a graph.
// Compiled into every plug-in (the inline defaults); the host library implements the constructor.
#ifndef QUARN_ALGORITHM_H
#define QUARN_ALGORITHM_H

#include <string>

#include <QObject>
#include <QString>

#include <quarn/Plugin.h>
#include <quarn/PluginContext.h>

// Every library that includes these headers builds its own category constants when it is
// loaded, and its category() operations must read those. The operations are inline, so
// each library also holds a copy of them; hiding the copies keeps the dynamic linker from
// binding a plug-in's table to the host's copy, which reads the host's constants. Every
// inline default that a plug-in's table can point at is hidden alike, so that it runs in
// the plug-in library, whichever library the host links (QUARN_LIBRARY_LOCAL, Plugin.h).

namespace qrn {

static const std::string ALGORITHM_CATEGORY = QObject::trUtf8("Algorithm", 0).toStdString();

class DataSet;
class Graph;
class PluginProgress;

/// The host creates the object, calls check() and, only when it accepts the graph, run().
/// None of the pointers below is owned by the object.
class Algorithm : public Plugin {
public:
  /// Takes graph, data set and progress from an AlgorithmContext; all null for another
  /// context or none.
  Algorithm(const PluginContext *context);
  QUARN_LIBRARY_LOCAL ~Algorithm() override {}

  QUARN_LIBRARY_LOCAL std::string icon() const override {
    return ":/quarn/gui/icons/32/plugin_algorithm.png";
  }
  QUARN_LIBRARY_LOCAL std::string category() const override { return ALGORITHM_CATEGORY; }
  /// Computes; true on success.
  virtual bool run() = 0;
  /// Whether run() can work on the graph; a refusal replaces erreurMsg with its reason,
  /// an acceptance leaves it alone. The default accepts every graph.
  QUARN_LIBRARY_LOCAL virtual bool check(std::string &erreurMsg) {
    (void)erreurMsg;
    return true;
  }

  Graph *graph;
  PluginProgress *pluginProgress;
  DataSet *dataSet;
};

} // namespace qrn

#endif // QUARN_ALGORITHM_H
