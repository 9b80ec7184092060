// Convert: reading networkx adjacencies on several threads while the caller holds the GIL, and
// igraph edge lists from igraph's C core, without a Python object per edge.
#ifndef QUARN_PYTHON_CONVERT_H
#define QUARN_PYTHON_CONVERT_H

#include <Python.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Threads.h"

namespace qrun::python {

/// The values under keys[0] and keys[1] (interned text; null: not wanted) in an attribute
/// dict whose keys are all text, each name matched by address, else by content; null where
/// there is none. False when the dict is no plain dict, is large or has a key of another
/// type, whose comparison could run Python code. Only reads: runs no Python code, takes no
/// reference and needs no thread state.
bool textKeyedValues(PyObject *attributes, PyObject *const keys[2], PyObject *found[2]);

/// A weight value (null: none) as a number, missing for none or None; false for anything
/// but a float or an int that fits a long, which only the interpreter can turn into one.
/// seen tells whether there was a value. Needs no thread state.
inline bool plainNumber(PyObject *value, double missing, double &number, bool &seen) {
  if (value == nullptr || value == Py_None) {
    number = missing;
    return true;
  }
  seen = true;
  if (PyFloat_CheckExact(value)) {
    number = PyFloat_AS_DOUBLE(value);
    return true;
  }
  if (!PyLong_CheckExact(value))
    return false;
  int overflow = 0;
  const long integer = PyLong_AsLongAndOverflow(value, &overflow);
  number = static_cast<double>(integer);
  return overflow == 0;
}

/// The edges of nodes begin .. end-1 of a networkx adjacency, read on several threads: node
/// v's neighbours are the plain dict inner[v], its edges numbered first[v] .. first[v + 1] -
/// 1 in the dict's order, and written at that number less first[begin]: targets[e] is the id
/// findNode gives edge e's target; weights[e] its value of keys[0], else of keys[1] (null:
/// not read), else missing; seen[k] tells whether some edge has a value of keys[k], and
/// substituted whether some edge's weight is that of keys[1]. One column of weights, not one
/// per key: keys[1] matters only where no edge has keys[0], so both are needed apart only
/// where a slice has both, which the caller then reads again without keys[1]. False, with
/// the outputs half written, as soon as some edge needs the interpreter: a target findNode
/// does not know, an attribute dict textKeyedValues cannot read or a value plainNumber
/// cannot.
///
/// The caller holds the GIL until the threads are done and runs no Python code meanwhile,
/// so nothing changes the dicts under them; the threads only read, through functions that
/// need no thread state. In an interpreter without a GIL nothing is read here.
template <typename FindNode>
bool readAdjacency(const std::vector<PyObject *> &inner, const std::vector<std::uint32_t> &first,
                   std::size_t begin, std::size_t end, const FindNode &findNode,
                   PyObject *const keys[2], double missing, unsigned int *targets, double *weights,
                   bool seen[2], bool &substituted, unsigned int threads) {
#ifdef Py_GIL_DISABLED
  return false;
#else
  const std::size_t base = first[begin], edges = first[end] - base;
  // Below this many edges per thread, starting a thread costs more than it saves.
  constexpr std::size_t minimumPart = 1 << 13;
  const std::size_t parts =
      std::max<std::size_t>(1, std::min<std::size_t>(threads, edges / minimumPart));
  const bool anyKey = keys[0] != nullptr || keys[1] != nullptr;
  std::atomic<bool> failed{false};
  // Whether some edge of the part has keys[0], keys[1], and a weight of keys[1].
  std::vector<std::array<char, 3>> partSeen(parts, {0, 0, 0});
  onThreads(parts, [&](std::size_t part) {
    // The nodes whose edges begin in this part's share of the edges.
    const auto nodeAt = [&](std::size_t p) {
      const std::size_t edge = base + edges / parts * p + std::min(p, edges % parts);
      return static_cast<std::size_t>(
          std::lower_bound(first.begin() + static_cast<std::ptrdiff_t>(begin),
                           first.begin() + static_cast<std::ptrdiff_t>(end), edge) -
          first.begin());
    };
    const std::size_t from = nodeAt(part), to = part + 1 == parts ? end : nodeAt(part + 1);
    bool anySeen[2] = {false, false}, anySubstituted = false;
    // Attribute dicts, their hash tables, the values and the node index lie all over the
    // heap, each reached through the one before: a group of edges is read a step at a time,
    // each step fetching what the next needs for the whole group, so that the waits overlap.
    constexpr std::size_t group = 64;
    struct Item {
      PyObject *target, *attributes, *values[2];
    } items[group];
    std::size_t count = 0, edge = first[from] - base;
    const auto readGroup = [&]() {
      for (std::size_t i = 0; i < count; ++i) {
        __builtin_prefetch(items[i].attributes);
        findNode.prefetch(items[i].target);
      }
      if (anyKey) {
        for (std::size_t i = 0; i < count; ++i)
          if (PyDict_CheckExact(items[i].attributes))
            __builtin_prefetch(reinterpret_cast<PyDictObject *>(items[i].attributes)->ma_keys);
        for (std::size_t i = 0; i < count; ++i) {
          if (!textKeyedValues(items[i].attributes, keys, items[i].values))
            return false;
          for (PyObject *value : items[i].values)
            if (value != nullptr)
              __builtin_prefetch(value);
        }
      }
      for (std::size_t i = 0; i < count; ++i, ++edge) {
        if (!findNode(items[i].target, targets[edge]))
          return false;
        if (!anyKey)
          continue;
        double value[2] = {missing, missing};
        bool has[2] = {false, false};
        for (int k = 0; k < 2; ++k)
          if (keys[k] != nullptr && !plainNumber(items[i].values[k], missing, value[k], has[k]))
            return false;
        const bool second = !has[0] && has[1];
        weights[edge] = value[second ? 1 : 0];
        anySubstituted = anySubstituted || second;
        anySeen[0] = anySeen[0] || has[0];
        anySeen[1] = anySeen[1] || has[1];
      }
      count = 0;
      return !failed.load(std::memory_order_relaxed);
    };
    for (std::size_t v = from; v < to; ++v) {
      Py_ssize_t position = 0;
      PyObject *target, *attributes;
      while (PyDict_Next(inner[v], &position, &target, &attributes)) {
        items[count++] = Item{target, attributes, {nullptr, nullptr}};
        if (count == group && !readGroup()) {
          failed = true;
          return;
        }
      }
    }
    if (!readGroup())
      failed = true;
    partSeen[part] = {anySeen[0], anySeen[1], anySubstituted};
  });
  for (const std::array<char, 3> &part : partSeen) {
    seen[0] = seen[0] || part[0] != 0;
    seen[1] = seen[1] || part[1] != 0;
    substituted = substituted || part[2] != 0;
  }
  return !failed;
#endif
}

/// Node numbers in the order a CSV file's reader meets the ends (row by row, source first),
/// for integer ends whose values span at most a few times their count: codes[2 * row + end]
/// and the distinct values in that order. False, with nothing written, for a wider span,
/// which a hash table handles better.
bool firstSeenNumbers(const std::int64_t *sources, const std::int64_t *targets, std::size_t rows,
                      std::int64_t *codes, std::vector<std::int64_t> &uniques);

/// The edge list of an igraph Graph as igraph's C core holds it: edge e runs from vertex
/// sources[e] to targets[e]. get_edgelist() makes a tuple and two ints per edge, which cost
/// more than the run; the core's arrays are read in place instead, where the core is the
/// igraph release whose headers this module was built with (their layout) and agrees with
/// what the graph's own methods tell.
class IgraphEdges {
public:
  /// The igraph release whose layout the module reads, null when it reads none.
  static const char *release();

  /// The arrays of graph (an igraph Graph, which the caller keeps alive), or none: usable()
  /// is false, with no Python error left. Needs the GIL; runs the graph's Python methods.
  explicit IgraphEdges(PyObject *graph);
  bool usable() const { return core != nullptr; }
  /// The arrays again after Python code ran, which may have changed the graph and moved
  /// them: false when it has other counts of vertices or edges than before.
  bool refresh();

  std::size_t vertexCount = 0, edgeCount = 0;
  /// Vertex ids, each below vertexCount; valid while the GIL is held and until Python code
  /// runs.
  const std::int64_t *sources = nullptr, *targets = nullptr;

private:
  const void *core = nullptr; ///< the core's igraph_t
};

} // namespace qrun::python

#endif // QUARN_PYTHON_CONVERT_H
