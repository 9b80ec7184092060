// The groups of nodes on cycles (Tarjan's walk), a shortest cycle in each, and their report.
#include "CycleGroups.h"

#include <algorithm>

#include <quarn/ForEach.h>

namespace qrun {

namespace {

constexpr unsigned int unset = ~0u;

/// The successors of every node as flat arrays, so that the walk keeps one position per
/// node instead of one live iterator per node on its path.
struct Successors {
  std::vector<std::size_t> start; // by node id, one past the end for the last
  std::vector<unsigned int> target;

  explicit Successors(const qrn::Graph &graph) {
    const unsigned int bound = graph.getRoot()->numberOfNodes();
    start.assign(std::size_t(bound) + 1, 0);
    qrn::node n;
    forEach (n, graph.allNodes())
      start[n.id + 1] = graph.outDegree(n);
    for (std::size_t i = 0; i < bound; ++i)
      start[i + 1] += start[i];
    target.resize(start[bound]);
    forEach (n, graph.allNodes()) {
      std::size_t at = start[n.id];
      qrn::node t;
      forEach (t, graph.successors(n))
        target[at++] = t.id;
    }
  }
};

// How many names of a long cycle are shown on its line: the first ones and the last.
constexpr std::size_t cycleHead = 10, cycleTail = 2;
// How many group sizes the first line lists.
constexpr std::size_t sizesShown = 20;

} // namespace

CycleGroups findCycleGroups(const qrn::Graph &graph) {
  const Successors successors(graph);
  const unsigned int bound = graph.getRoot()->numberOfNodes();
  // Tarjan's walk; a node visited but not yet in a component is on the component stack.
  std::vector<unsigned int> index(bound, unset), low(bound), raw(bound, unset);
  std::vector<std::size_t> next(bound);
  std::vector<unsigned int> path, open; // the walk's call stack, the component stack
  unsigned int counter = 0, rawCount = 0;
  auto enter = [&](unsigned int v) {
    index[v] = low[v] = counter++;
    next[v] = successors.start[v];
    path.push_back(v);
    open.push_back(v);
  };
  qrn::node root;
  forEach (root, graph.allNodes()) {
    if (index[root.id] != unset)
      continue;
    enter(root.id);
    while (!path.empty()) {
      const unsigned int v = path.back();
      if (next[v] < successors.start[v + 1]) {
        const unsigned int w = successors.target[next[v]++];
        if (index[w] == unset)
          enter(w);
        else if (raw[w] == unset)
          low[v] = std::min(low[v], index[w]);
        continue;
      }
      path.pop_back();
      if (!path.empty())
        low[path.back()] = std::min(low[path.back()], low[v]);
      if (low[v] == index[v]) {
        unsigned int w;
        do {
          w = open.back();
          open.pop_back();
          raw[w] = rawCount;
        } while (w != v);
        ++rawCount;
      }
    }
  }
  std::vector<unsigned int>().swap(low);
  std::vector<std::size_t>().swap(next);

  // Number the components by their first node, so that the numbering follows the graph's
  // node order rather than the walk.
  CycleGroups result;
  result.componentOf.assign(bound, CycleGroups::none);
  std::vector<unsigned int> renumbered(rawCount, unset);
  std::vector<unsigned int> size;
  qrn::node n;
  forEach (n, graph.allNodes()) {
    unsigned int &c = renumbered[raw[n.id]];
    if (c == unset) {
      c = result.componentCount++;
      size.push_back(0);
    }
    result.componentOf[n.id] = c;
    ++size[c];
  }
  std::vector<bool> onCycle(result.componentCount);
  for (unsigned int c = 0; c < result.componentCount; ++c)
    onCycle[c] = size[c] > 1;
  forEach (n, graph.allNodes())
    for (std::size_t i = successors.start[n.id]; i < successors.start[n.id + 1]; ++i)
      if (successors.target[i] == n.id)
        onCycle[result.componentOf[n.id]] = true;

  std::vector<unsigned int> groupOf(result.componentCount, unset);
  std::vector<unsigned int> order; // components with a cycle, by first member
  for (unsigned int c = 0; c < result.componentCount; ++c)
    if (onCycle[c])
      order.push_back(c);
  std::stable_sort(order.begin(), order.end(),
                   [&](unsigned int a, unsigned int b) { return size[a] > size[b]; });
  result.groups.resize(order.size());
  for (std::size_t g = 0; g < order.size(); ++g) {
    groupOf[order[g]] = unsigned(g);
    result.groups[g].reserve(size[order[g]]);
  }
  forEach (n, graph.allNodes()) {
    const unsigned int g = groupOf[result.componentOf[n.id]];
    if (g != unset)
      result.groups[g].push_back(n);
  }
  return result;
}

std::vector<std::vector<qrn::node>> sampleCycles(const qrn::Graph &graph, const CycleGroups &cycles,
                                                 std::size_t limit) {
  std::vector<std::vector<qrn::node>> result;
  // Breadth-first from the group's first member inside its component; the first edge back
  // to it closes a shortest cycle. parent is shared by the searches and reset after each.
  std::vector<unsigned int> parent(cycles.componentOf.size(), unset);
  std::vector<unsigned int> queue;
  for (std::size_t g = 0; g < cycles.groups.size() && g < limit; ++g) {
    const qrn::node first = cycles.groups[g].front();
    const unsigned int component = cycles.componentOf[first.id];
    queue.assign(1, first.id);
    parent[first.id] = first.id;
    unsigned int closing = unset;
    for (std::size_t head = 0; head < queue.size() && closing == unset; ++head) {
      const qrn::node v(queue[head]);
      qrn::node w;
      forEach (w, graph.successors(v)) {
        if (w == first) {
          closing = v.id;
          break;
        }
        if (cycles.componentOf[w.id] == component && parent[w.id] == unset) {
          parent[w.id] = v.id;
          queue.push_back(w.id);
        }
      }
    }
    std::vector<qrn::node> cycle;
    for (unsigned int v = closing; v != first.id; v = parent[v])
      cycle.emplace_back(v);
    cycle.push_back(first);
    std::reverse(cycle.begin(), cycle.end());
    result.push_back(std::move(cycle));
    for (const unsigned int v : queue)
      parent[v] = unset;
  }
  return result;
}

std::string cycleGroupsReport(const qrn::Graph &graph, const CycleGroups &cycles,
                              const NodeName &name, std::size_t cyclesShown) {
  const std::size_t count = cycles.groups.size();
  if (count == 0)
    return "";
  std::string text = "cycles: " + std::to_string(count) +
                     (count == 1 ? " group of nodes lies on cycles (size "
                                 : " groups of nodes lie on cycles (sizes ");
  for (std::size_t g = 0; g < count && g < sizesShown; ++g)
    text += (g == 0 ? "" : ", ") + std::to_string(cycles.groups[g].size());
  if (count > sizesShown)
    text += ", and " + std::to_string(count - sizesShown) + " more";
  text += ")\n";
  for (const std::vector<qrn::node> &cycle : sampleCycles(graph, cycles, cyclesShown)) {
    text += "cycle: ";
    for (std::size_t i = 0; i < cycle.size(); ++i) {
      if (cycle.size() > cycleHead + cycleTail + 1 && i == cycleHead) {
        text += "... (" + std::to_string(cycle.size() - cycleHead - cycleTail) + " more nodes) -> ";
        i = cycle.size() - cycleTail - 1;
        continue;
      }
      text += name(cycle[i]) + " -> ";
    }
    text += name(cycle.front()) + '\n';
  }
  if (count > cyclesShown)
    text += "(cycles of the other " + std::to_string(count - cyclesShown) + " groups not shown)\n";
  return text;
}

} // namespace qrun
