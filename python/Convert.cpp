// Convert: reading networkx adjacencies on several threads while the caller holds the GIL, and
// igraph edge lists from igraph's C core, without a Python object per edge.
#include "Convert.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#ifdef QUARN_IGRAPH_HEADERS
// Only the layout of igraph's graph, its arrays and its release: nothing of igraph is
// linked, so the module needs no igraph unless the caller hands it an igraph Graph.
#include <igraph_datatype.h>
#include <igraph_version.h>
#endif

namespace qrun::python {

bool textKeyedValues(PyObject *attributes, PyObject *const keys[2], PyObject *found[2]) {
  // networkx's attribute dicts hold a few names; a large one is read the general way.
  if (!PyDict_CheckExact(attributes) || PyDict_GET_SIZE(attributes) > 8)
    return false;
  found[0] = found[1] = nullptr;
  Py_ssize_t position = 0;
  PyObject *key, *value;
  while (PyDict_Next(attributes, &position, &key, &value)) {
    if (key == keys[0] || key == keys[1]) {
      found[key == keys[0] ? 0 : 1] = value;
      continue;
    }
    if (!PyUnicode_CheckExact(key))
      return false;
    // Text made at run time is not interned: the same name may be another object.
    for (int k = 0; k < 2; ++k)
      if (keys[k] != nullptr && PyUnicode_GET_LENGTH(key) == PyUnicode_GET_LENGTH(keys[k]) &&
          PyUnicode_Compare(key, keys[k]) == 0)
        found[k] = value;
  }
  return true;
}

bool firstSeenNumbers(const std::int64_t *sources, const std::int64_t *targets, std::size_t rows,
                      std::int64_t *codes, std::vector<std::int64_t> &uniques) {
  if (rows == 0)
    return false;
  std::int64_t low = sources[0], high = sources[0];
  for (const std::int64_t *ends : {sources, targets})
    for (std::size_t r = 0; r < rows; ++r) {
      low = std::min(low, ends[r]);
      high = std::max(high, ends[r]);
    }
  // The span as unsigned, which holds any difference of two int64.
  const std::uint64_t span = static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low);
  if (span >= 4 * static_cast<std::uint64_t>(rows) + 1024)
    return false;
  constexpr std::uint32_t unseen = UINT32_MAX; // 2 * rows codes at most, below it
  std::vector<std::uint32_t> code(span + 1, unseen);
  uniques.clear();
  for (std::size_t r = 0; r < rows; ++r)
    for (int end = 0; end < 2; ++end) {
      const std::int64_t value = (end == 0 ? sources : targets)[r];
      std::uint32_t &slot =
          code[static_cast<std::uint64_t>(value) - static_cast<std::uint64_t>(low)];
      if (slot == unseen) {
        slot = static_cast<std::uint32_t>(uniques.size());
        uniques.push_back(value);
      }
      codes[2 * r + static_cast<std::size_t>(end)] = slot;
    }
  return true;
}

#ifdef QUARN_IGRAPH_HEADERS
namespace {

/// The attribute name of object, or null with no Python error left.
PyObject *attributeOf(PyObject *object, const char *name) {
  PyObject *value = PyObject_GetAttrString(object, name);
  if (value == nullptr)
    PyErr_Clear();
  return value;
}

/// graph.method() as a C integer, or -1 with no Python error left.
long long callForInteger(PyObject *graph, const char *method) {
  PyObject *value = PyObject_CallMethod(graph, method, nullptr);
  long long number = -1;
  if (value != nullptr) {
    number = PyLong_Check(value) || PyBool_Check(value) ? PyLong_AsLongLong(value) : -1;
    Py_DECREF(value);
  }
  PyErr_Clear();
  return number;
}

/// Whether the C core of the igraph package in use is of the release (major and minor) of
/// the headers, whose graph has the layout they describe.
bool coreOfTheHeaders() {
  PyObject *module = PyImport_ImportModule("igraph._igraph");
  if (module == nullptr) {
    PyErr_Clear();
    return false;
  }
  PyObject *version = attributeOf(module, "__igraph_version__");
  Py_DECREF(module);
  if (version == nullptr)
    return false;
  const char *text = PyUnicode_Check(version) ? PyUnicode_AsUTF8(version) : nullptr;
  int major = -1, minor = -1;
  const bool parsed = text != nullptr && std::sscanf(text, "%d.%d", &major, &minor) == 2;
  Py_DECREF(version);
  PyErr_Clear();
  return parsed && major == IGRAPH_VERSION_MAJOR && minor == IGRAPH_VERSION_MINOR;
}

const igraph_t *igraphOf(const void *core) {
  return static_cast<const igraph_t *>(core);
}

std::size_t sizeOf(const igraph_vector_int_t &vector) {
  return static_cast<std::size_t>(vector.end - vector.stor_begin);
}

} // namespace
#endif

const char *IgraphEdges::release() {
#ifdef QUARN_IGRAPH_HEADERS
  return IGRAPH_VERSION;
#else
  return nullptr;
#endif
}

IgraphEdges::IgraphEdges(PyObject *graph) {
#ifdef QUARN_IGRAPH_HEADERS
  static_assert(sizeof(igraph_integer_t) == sizeof(std::int64_t), "igraph's ids are 64-bit");
  if (!coreOfTheHeaders())
    return;
  const long long vertices = callForInteger(graph, "vcount"),
                  edges = callForInteger(graph, "ecount");
  if (vertices < 0 || edges < 0 || callForInteger(graph, "is_directed") != 1)
    return;
  PyObject *capsule = PyObject_CallMethod(graph, "__graph_as_capsule", nullptr);
  if (capsule == nullptr || !PyCapsule_CheckExact(capsule)) {
    Py_XDECREF(capsule);
    PyErr_Clear();
    return;
  }
  // The core's graph lives inside the Python object, as long as it does.
  const void *pointer = PyCapsule_GetPointer(capsule, PyCapsule_GetName(capsule));
  Py_DECREF(capsule);
  PyErr_Clear();
  if (pointer == nullptr)
    return;
  const igraph_t *g = igraphOf(pointer);
  if (g->n != vertices || !g->directed || sizeOf(g->from) != static_cast<std::size_t>(edges) ||
      sizeOf(g->to) != static_cast<std::size_t>(edges))
    return;
  vertexCount = static_cast<std::size_t>(vertices);
  edgeCount = static_cast<std::size_t>(edges);
  sources = g->from.stor_begin;
  targets = g->to.stor_begin;
  // A last check of the layout, on every id: a core that agrees on the counts but lays its
  // graph out otherwise would show ids outside the graph here.
  std::uint64_t outside = 0;
  for (std::size_t e = 0; e < edgeCount; ++e)
    outside |= static_cast<std::uint64_t>(sources[e]) >= vertexCount ||
               static_cast<std::uint64_t>(targets[e]) >= vertexCount;
  if (outside == 0)
    core = pointer;
#else
  (void)graph;
#endif
}

bool IgraphEdges::refresh() {
#ifdef QUARN_IGRAPH_HEADERS
  const igraph_t *g = igraphOf(core);
  if (g->n < 0 || static_cast<std::size_t>(g->n) != vertexCount || sizeOf(g->from) != edgeCount ||
      sizeOf(g->to) != edgeCount)
    return false;
  sources = g->from.stor_begin;
  targets = g->to.stor_begin;
  return true;
#else
  return false;
#endif
}

} // namespace qrun::python
