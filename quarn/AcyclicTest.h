// AcyclicTest: directed cycles of a graph.
// Declarations only: the host library implements them.
#ifndef QUARN_ACYCLICTEST_H
#define QUARN_ACYCLICTEST_H

#include <vector>

#include <quarn/Node.h>

namespace qrn {

class Graph;

/// Both tests walk the graph without recursion, so path length is bounded only by memory.
class AcyclicTest {
public:
  /// True when the graph has no directed cycle (a self-loop is one).
  static bool isAcyclic(const Graph *graph);
  /// The nodes of one directed cycle in path order, the first not repeated at the end;
  /// empty when the graph is acyclic.
  static std::vector<node> findCycle(const Graph *graph);
};

} // namespace qrn

#endif // QUARN_ACYCLICTEST_H
