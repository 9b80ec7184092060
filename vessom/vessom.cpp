// Vessom's check and run, and the factory instance that registers the plug-in.
#include "vessom.h"

#include <cstdint>
#include <vector>

#include <quarn/AcyclicTest.h>
#include <quarn/DoubleProperty.h>
#include <quarn/ForEach.h>
#include <quarn/Graph.h>
#include <quarn/MutableContainer.h>

using namespace qrn;

namespace {

/// Gives n its final value once every successor has its own (counter 0), and settles n for
/// its predecessors. onSettled(ni) is told of each predecessor whose counter drops to 0.
template <typename OnSettled>
void finalise(const Graph *graph, const DoubleProperty *dist, DoubleProperty *result,
              MutableContainer<int> &degree, node n, OnSettled onSettled) {
  node ni;
  forEach (ni, graph->predecessors(n)) {
    const int pending = degree.get(ni.id) - 1;
    degree.set(ni.id, pending);
    onSettled(ni, pending);
  }
  degree.set(n.id, -1);

  double nodeValue = 0.0;
  edge ei;
  forEach (ei, graph->outgoingEdges(n)) {
    const double value = dist->getEdgeValue(ei) + result->getNodeValue(graph->edgeTarget(ei));
    if (value > nodeValue) // a NaN sum takes no part
      nodeValue = value;
  }
  result->setNodeValue(n, nodeValue);
}

} // namespace

bool Vessom::check(std::string &erreurMsg) {
  if (!AcyclicTest::isAcyclic(graph)) {
    erreurMsg = "The Graph must be acyclic";
    return false;
  }
  // run() reads every weight through "dist": a property of that name that is not a double
  // property would leave it nothing to read.
  if (graph->hasProperty("dist")) {
    PropertyInterface *prop = graph->findProperty("dist");
    if (prop == nullptr) {
      erreurMsg = "The edge property \"dist\" is visible in the graph but cannot be read";
      return false;
    }
    if (dynamic_cast<DoubleProperty *>(prop) == nullptr) {
      erreurMsg = "The edge property \"dist\" must be a double property, not a " +
                  prop->getTypename() + " property";
      return false;
    }
  }
  return true;
}

bool Vessom::run() {
  DoubleProperty *dist = graph->getProperty<DoubleProperty>("dist");
  MutableContainer<int> degree;
  degree.setAll(0);
  std::vector<node> fifo;
  result->setAllNodeValue(0.0);
  if (dist == nullptr) // "dist" is of another type: check() refuses such a graph
    return true;

  // Counting pass. In an acyclic graph the walk below pushes at most one entry per edge;
  // more pushes prove a cycle, on which the walk would otherwise never end.
  std::uint64_t pushesLeft = 0;
  unsigned int nodeCount = 0, finalised = 0;
  node n;
  forEach (n, graph->allNodes()) {
    ++nodeCount;
    if (graph->inDegree(n) == 0)
      fifo.push_back(n);
    const unsigned int outDegree = graph->outDegree(n);
    pushesLeft += outDegree;
    if (outDegree != 0) {
      degree.set(n.id, degree.get(n.id) + static_cast<int>(outDegree));
    } else {
      node ni;
      forEach (ni, graph->predecessors(n)) {
        degree.set(ni.id, degree.get(ni.id) - 1);
      }
      degree.set(n.id, -1);
      ++finalised;
    }
  }

  // Depth-first walk: a node stays on the stack below its unsettled successors and is
  // finalised when it is on top again with all of them settled.
  const auto ignore = [](node, int) {};
  bool cyclic = false;
  while (!fifo.empty() && !cyclic) {
    n = fifo.back();
    if (degree.get(n.id) > 0) {
      node ni;
      forEach (ni, graph->successors(n)) {
        if (degree.get(ni.id) != -1) {
          if (pushesLeft == 0) {
            cyclic = true;
            break;
          }
          --pushesLeft;
          fifo.push_back(ni);
        }
      }
      continue;
    }
    fifo.pop_back();
    if (degree.get(n.id) == -1)
      continue;
    finalise(graph, dist, result, degree, n, ignore);
    ++finalised;
  }

  if (cyclic || finalised != nodeCount) {
    // A cycle: settle every node from which no cycle can be reached, in reverse
    // topological order; the nodes that reach a cycle keep 0.
    fifo.clear();
    forEach (n, graph->allNodes()) {
      if (degree.get(n.id) == 0)
        fifo.push_back(n);
    }
    const auto pushReady = [&fifo](node ni, int pending) {
      if (pending == 0)
        fifo.push_back(ni);
    };
    while (!fifo.empty()) {
      n = fifo.back();
      fifo.pop_back();
      finalise(graph, dist, result, degree, n, pushReady);
    }
  }
  return true;
}

VessomFactory VessomFactoryInitializer;
