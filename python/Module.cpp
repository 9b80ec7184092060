// _quarn: the compiled part of the Python package quarn, which hosts the framework's metric
// plug-ins on networkx and igraph graphs, graph files and NumPy arrays. The run itself and
// the model around it (node weights, reversing, condensing, the heaviest path, the
// schedule) are the job library's; this module converts the inputs and the results.
#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include <pybind11/functional.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <quarn/DoubleProperty.h>
#include <quarn/Graph.h>
#include <quarn/PluginLister.h>

#include "Convert.h"
#include "GraphBuilder.h"
#include "GraphFile.h"
#include "Job.h"
#include "ModelRun.h"
#include "NodeNames.h"
#include "Plugins.h"
#include "Threads.h"
#include "Writers.h"

namespace py = pybind11;
using qrun::GraphBuilder;
using qrun::MetricOutcome;
using qrun::ModelResult;

namespace {

/// Node and edge ids are unsigned ints with UINT_MAX as the invalid mark.
constexpr unsigned long long maxElements = UINT_MAX - 1ULL;

std::unique_ptr<qrn::DoubleProperty> weightProperty(qrn::Graph &graph, double missing) {
  auto weights = std::make_unique<qrn::DoubleProperty>(&graph, qrun::WeightProperty);
  weights->setAllEdgeValue(missing);
  return weights;
}

/// A path, or a message that holds one, as Python text: bytes that are not UTF-8 come
/// through as os.fsdecode gives them (surrogateescape), so that the path is the caller's.
py::str fsText(const std::string &bytes) {
  PyObject *text =
      PyUnicode_DecodeFSDefaultAndSize(bytes.data(), static_cast<Py_ssize_t>(bytes.size()));
  if (text == nullptr)
    throw py::error_already_set();
  return py::reinterpret_steal<py::str>(text);
}

/// A ValueError whose message may hold a path.
[[noreturn]] void raiseValueError(const std::string &message) {
  PyErr_SetObject(PyExc_ValueError, fsText(message).ptr());
  throw py::error_already_set();
}

[[noreturn]] void raise(const char *errorClass, const py::tuple &arguments) {
  const py::object type = py::module_::import("quarn").attr(errorClass);
  PyErr_SetObject(type.ptr(), type(*arguments).ptr());
  throw py::error_already_set();
}

/// The most workers a list schedule takes, as quarn-run's --workers.
constexpr unsigned int maxWorkers = 1000000;

/// What the caller wants besides the plain values: the options of the model around the
/// plug-in, and which result.
struct ModelRequest {
  enum class Result { Values, Path, Schedule };
  Result result = Result::Values;
  /// The node weights, by node id; made by the converter on its graph.
  std::unique_ptr<qrn::DoubleProperty> nodeWeights;
  /// The edge weights, when they are not the ones attached to the graph.
  const qrn::DoubleProperty *weights = nullptr;
  bool reverse = false, condense = false;
  /// With the schedule: the list schedule on this many workers too; 0: none.
  unsigned int workers = 0;
  /// Where the heaviest path starts, by node id; none: at the node with the largest value.
  std::optional<unsigned int> start;
  /// A task table's link types by edge id; null for other inputs.
  const std::vector<qrun::LinkType> *linkTypes = nullptr;
};

/// The request of a run of algorithm, whose name is checked first: the framework's names
/// are C strings, so a NUL would cut it short where it is looked up and shown.
ModelRequest modelRequest(const std::string &algorithm, const std::string &result, bool reverse,
                          bool condense, unsigned int workers) {
  if (algorithm.find('\0') != std::string::npos)
    throw py::value_error("the algorithm name " + py::repr(py::str(algorithm)).cast<std::string>() +
                          " holds a NUL character, which no plug-in name has");
  ModelRequest request;
  request.result = result == "path"       ? ModelRequest::Result::Path
                   : result == "schedule" ? ModelRequest::Result::Schedule
                                          : ModelRequest::Result::Values;
  request.reverse = reverse;
  request.condense = condense;
  if (workers > maxWorkers)
    throw py::value_error("workers is a whole number from 1 to " + std::to_string(maxWorkers) +
                          ", not " + std::to_string(workers));
  if (workers != 0 && request.result != ModelRequest::Result::Schedule)
    throw py::value_error("workers goes with the schedule");
  request.workers = workers;
  return request;
}

/// The text of a CycleError: the plug-in's message, the cycle (a long one cut short in its
/// middle, as quarn-run shows it) and the way through.
std::string cycleMessage(const std::string &message, const py::list &cycle, std::size_t groups) {
  constexpr std::size_t head = 10, tail = 2;
  const std::size_t n = cycle.size();
  std::string text = message + "\ncycle: ";
  for (std::size_t i = 0; i < n; ++i) {
    if (n > head + tail + 1 && i == head) {
      text += "... (" + std::to_string(n - head - tail) + " more nodes) -> ";
      i = n - tail - 1;
      continue;
    }
    text += py::repr(cycle[i]).cast<std::string>() + " -> ";
  }
  text += py::repr(cycle[0]).cast<std::string>();
  if (groups > 1)
    text += " (one of " + std::to_string(groups) + " groups of nodes on cycles, in .groups)";
  return text + "\ncondense=True merges each group of nodes on cycles into one node and gives "
                "its members the group's value";
}

/// The result of a finished run, or the Python error that says why there is none.
/// keyOf(id) is the caller's key of node id, for the cycles of a refusal.
template <typename KeyOf> void raiseUnlessDone(const ModelResult &result, KeyOf &&keyOf) {
  const MetricOutcome &outcome = result.outcome;
  switch (outcome.status) {
  case MetricOutcome::Status::Done:
    return;
  case MetricOutcome::Status::UnknownPlugin:
  case MetricOutcome::Status::NotMetric:
    throw py::value_error(outcome.message);
  case MetricOutcome::Status::Refused: {
    if (result.cycle.empty())
      raise("RefusedError", py::make_tuple(outcome.message));
    py::list cycle;
    for (const qrn::node n : result.cycle)
      cycle.append(keyOf(n.id));
    py::list groups;
    for (const std::vector<qrn::node> &group : result.cycleGroups.groups) {
      py::list members;
      for (const qrn::node n : group)
        members.append(keyOf(n.id));
      groups.append(members);
    }
    raise("CycleError", py::make_tuple(fsText(cycleMessage(outcome.message, cycle, groups.size())),
                                       cycle, groups));
  }
  case MetricOutcome::Status::Failed:
    throw std::runtime_error(outcome.message);
  case MetricOutcome::Status::Unfit: {
    const qrun::ScheduleProblem &problem = result.scheduleProblem;
    const auto repr = [](const py::object &o) { return py::repr(o).cast<std::string>(); };
    const std::string value = repr(py::float_(problem.value));
    if (problem.kind == qrun::ScheduleProblem::Kind::Duration)
      throw py::value_error("node " + repr(keyOf(problem.node.id)) + " has the duration " + value +
                            ", and a duration is a finite number of 0 or more");
    if (problem.kind == qrun::ScheduleProblem::Kind::Direction)
      throw py::value_error("a task table's links say which way they go: it is scheduled as it "
                            "stands, without reverse=True");
    if (problem.kind == qrun::ScheduleProblem::Kind::Link)
      throw py::value_error("the link " + repr(keyOf(problem.source.id)) + " -> " +
                            repr(keyOf(problem.target.id)) + " is " +
                            qrun::linkTypeName(problem.link) +
                            ", and list scheduling on workers and condense=True take "
                            "finish-to-start links only");
    throw py::value_error("the edge " + repr(keyOf(problem.source.id)) + " -> " +
                          repr(keyOf(problem.target.id)) + " has the lag " + value +
                          ", and a lag is a finite number");
  }
  }
}

/// warnings.warn(text, RuntimeWarning) as from the line that called the package: the
/// frames of the package's own Python code are passed over.
void warnCaller(const std::string &text) {
  const py::module_ os = py::module_::import("os");
  const py::object folder =
      os.attr("path").attr("dirname")(py::module_::import("quarn").attr("__file__"));
  const py::str prefix = py::str(folder) + py::str(os.attr("sep"));
  int level = 1;
  py::object frame = py::module_::import("sys").attr("_getframe")(0);
  while (!frame.is_none() &&
         frame.attr("f_code").attr("co_filename").attr("startswith")(prefix).cast<bool>()) {
    frame = frame.attr("f_back");
    ++level;
  }
  py::module_::import("warnings")
      .attr("warn")(text, py::handle(PyExc_RuntimeWarning), py::arg("stacklevel") = level);
}

/// What quarn-run notes of a finished run, as warnings: the weights that are NaN.
void warnOfNaN(const ModelResult &result) {
  const auto note = [](std::size_t count, const char *noun) {
    const bool one = count == 1;
    warnCaller(std::to_string(count) + " " + noun + (one ? " weighs" : "s weigh") +
               " NaN and take" + (one ? "s" : "") + " no part in any path");
  };
  if (result.nanEdges != 0)
    note(result.nanEdges, "edge");
  if (result.nanNodes != 0)
    note(result.nanNodes, "node");
}

/// Where the time of the calling thread's last run went: converting the input into a host
/// graph, the plug-in's check() and run() (the last run's, for a schedule), the rest of the
/// model, and making the Python result.
struct RunTimes {
  double convert = 0, check = 0, run = 0, model = 0, result = 0;
};
thread_local RunTimes lastRun;

/// Times the phases of one run into lastRun.
class PhaseClock {
public:
  PhaseClock() { lastRun = RunTimes(); }
  /// The input is converted; the plug-in runs next.
  void converted() { lastRun.convert = lap(); }
  void ran(const MetricOutcome &outcome) {
    lastRun.check = outcome.checkSeconds;
    lastRun.run = outcome.runSeconds;
    lastRun.model = std::max(0.0, lap() - outcome.checkSeconds - outcome.runSeconds);
  }
  ~PhaseClock() { lastRun.result = lap(); }

private:
  double lap() {
    const auto now = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(now - start).count();
    start = now;
    return seconds;
  }
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

// --- Ctrl-C -----------------------------------------------------------------------------

/// The error a signal handler raised (KeyboardInterrupt for Ctrl-C) while the GIL was
/// released, carried out of the job library to where the GIL is held again.
struct Interrupted {
  PyObject *type = nullptr, *value = nullptr, *traceback = nullptr; // owned
  [[noreturn]] void raise() const {
    PyErr_Restore(type, value, traceback);
    throw py::error_already_set();
  }
};

/// Runs the signal handlers that are due, as the interpreter does between bytecodes, so
/// that Ctrl-C ends a long conversion; a handler that raises ends the run. Needs the GIL.
void checkSignals() {
  if (PyErr_CheckSignals() != 0)
    throw py::error_already_set();
}

/// How many elements a loop that holds the GIL handles between two checkSignals.
constexpr Py_ssize_t signalInterval = 1 << 16;

/// checkSignals for a thread that released the GIL: the handler's error is thrown as
/// Interrupted, which Interrupted::raise gives back to Python.
void checkSignalsReleased() {
  py::gil_scoped_acquire held;
  if (PyErr_CheckSignals() == 0)
    return;
  Interrupted interrupted;
  PyErr_Fetch(&interrupted.type, &interrupted.value, &interrupted.traceback);
  throw interrupted;
}

/// Takes lock, waiting in slices and running the due signal handlers between them, so that
/// Ctrl-C ends a wait behind another thread's run. The GIL is released.
void lockPolling(std::mutex &lock) {
  auto pause = std::chrono::microseconds(50);
  while (!lock.try_lock()) {
    std::this_thread::sleep_for(pause);
    pause = std::min<std::chrono::microseconds>(2 * pause, std::chrono::milliseconds(20));
    checkSignalsReleased();
  }
}

/// The id of the interpreter's main thread, the one whose signal handlers run.
unsigned long mainThread = 0;

/// The module's runs on their way to the plug-in. The host takes its plug-in lock with a
/// plain wait, deep in the run; the main thread alone gets Ctrl-C, so it first waits, in
/// slices that run the signal handlers, until no other of the module's runs is under way
/// in the host, and none starts while it waits or runs: its plain wait is then a short one.
/// Other threads pass freely among themselves, so that the work around one's plug-in run
/// overlaps another's.
class HostTurns {
public:
  /// The calling thread's turn, until the object goes. The GIL is released.
  class Turn {
  public:
    explicit Turn(HostTurns &turns)
        : turns(turns), main(PyThread_get_thread_ident() == mainThread) {
      turns.enter(main);
    }
    ~Turn() { turns.leave(main); }
    Turn(const Turn &) = delete;
    Turn &operator=(const Turn &) = delete;
    bool onMainThread() const { return main; }

  private:
    HostTurns &turns;
    const bool main;
  };

private:
  void enter(bool main) {
    std::unique_lock<std::mutex> lock(mutex);
    if (!main) {
      changed.wait(lock, [this] { return !mainTurn; });
      ++running;
      return;
    }
    mainTurn = true;
    while (running != 0) {
      changed.wait_for(lock, std::chrono::milliseconds(20));
      if (running == 0)
        break;
      lock.unlock();
      try {
        checkSignalsReleased();
      } catch (...) {
        lock.lock();
        mainTurn = false;
        changed.notify_all();
        throw;
      }
      lock.lock();
    }
    ++running;
  }
  void leave(bool main) {
    const std::lock_guard<std::mutex> lock(mutex);
    --running;
    if (main)
      mainTurn = false;
    changed.notify_all();
  }

  std::mutex mutex;
  std::condition_variable changed;
  unsigned int running = 0; ///< the module's runs under way in the host
  bool mainTurn = false;    ///< the main thread waits or runs
};

HostTurns &hostTurns() {
  static auto *turns = new HostTurns; // never destroyed: threads may outlive statics
  return *turns;
}

/// The run, with the GIL released while the job library works; Ctrl-C on the main thread
/// ends it between the host's phases.
ModelResult runModel(const std::string &algorithm, qrn::Graph &graph, const ModelRequest &request) {
  qrun::ModelRunOptions options;
  options.weights = request.weights;
  options.nodeWeights = request.nodeWeights.get();
  options.reverse = request.reverse;
  options.condense = request.condense;
  options.path = request.result == ModelRequest::Result::Path;
  if (request.start)
    options.pathFrom = qrn::node(*request.start);
  options.schedule = request.result == ModelRequest::Result::Schedule;
  options.linkTypes = request.linkTypes;
  options.workers = request.workers;
  // Every graph run on here is the call's own, whose edges nothing reads after the run.
  options.giveBackEdges = false;
  try {
    py::gil_scoped_release released;
    const HostTurns::Turn turn(hostTurns());
    if (turn.onMainThread())
      options.onPhase = [](const std::string &) { checkSignalsReleased(); };
    return qrun::runModel(algorithm, graph, options);
  } catch (const Interrupted &interrupted) {
    interrupted.raise();
  }
}

ModelResult runReleased(const std::string &algorithm, qrn::Graph &graph,
                        const ModelRequest &request, PhaseClock &clock) {
  checkSignals();
  clock.converted();
  ModelResult result = runModel(algorithm, graph, request);
  clock.ran(result.outcome);
  checkSignals();
  return result;
}

/// The heaviest path as (nodes, weights, total); a condensed group is the frozenset of its
/// members' keys.
template <typename KeyOf> py::tuple pathResult(const ModelResult &result, KeyOf &&keyOf) {
  py::list nodes, weights;
  for (const std::vector<qrn::node> &step : result.pathSteps) {
    if (step.size() == 1) {
      nodes.append(keyOf(step.front().id));
      continue;
    }
    py::list members;
    for (const qrn::node n : step)
      members.append(keyOf(n.id));
    nodes.append(py::reinterpret_steal<py::object>(PyFrozenSet_New(members.ptr())));
  }
  for (const double w : result.pathWeights)
    weights.append(w);
  return py::make_tuple(nodes, weights, result.pathTotal);
}

/// The schedule as (keys, columns, total duration, makespan), the columns by node in node
/// order: duration, earliest start and finish, latest start and finish, slack, critical; with
/// workers then start, finish and worker, and the makespan, else None. A node of a condensed
/// group has its group's times.
template <typename KeyOf>
py::tuple scheduleResult(const ModelResult &result, std::size_t nodeCount, KeyOf &&keyOf) {
  const qrun::Schedule &s = result.schedule;
  const int count = s.workers != 0 ? 10 : 7;
  py::list keys(nodeCount);
  std::vector<py::list> columns;
  columns.reserve(count);
  for (int c = 0; c < count; ++c)
    columns.emplace_back(nodeCount);
  for (std::size_t id = 0; id < nodeCount; ++id) {
    PyList_SET_ITEM(keys.ptr(), id, keyOf(static_cast<unsigned int>(id)).release().ptr());
    const unsigned int step = result.stepOf[id];
    const double times[6] = {s.duration[step],    s.earliestStart[step], s.earliestFinish[step],
                             s.latestStart[step], s.latestFinish[step],  s.slack[step]};
    for (int c = 0; c < 6; ++c)
      PyList_SET_ITEM(columns[c].ptr(), id, PyFloat_FromDouble(times[c]));
    PyList_SET_ITEM(columns[6].ptr(), id, py::bool_(s.critical[step]).release().ptr());
    if (s.workers == 0)
      continue;
    PyList_SET_ITEM(columns[7].ptr(), id, PyFloat_FromDouble(s.workerStart[step]));
    PyList_SET_ITEM(columns[8].ptr(), id, PyFloat_FromDouble(s.workerFinish[step]));
    PyList_SET_ITEM(columns[9].ptr(), id, py::int_(s.worker[step]).release().ptr());
  }
  py::tuple table(count);
  for (int c = 0; c < count; ++c)
    table[c] = columns[c];
  const py::object makespan = s.workers != 0 ? py::object(py::float_(s.makespan)) : py::none();
  return py::make_tuple(keys, table, s.totalDuration, makespan);
}

/// The result the caller asked for, when it is not the values; none for the values, which
/// each input kind makes in its own shape.
template <typename KeyOf>
std::optional<py::object> modelResult(const ModelResult &result, const ModelRequest &request,
                                      std::size_t nodeCount, KeyOf &&keyOf) {
  raiseUnlessDone(result, keyOf);
  warnOfNaN(result);
  if (request.result == ModelRequest::Result::Path)
    return pathResult(result, keyOf);
  if (request.result == ModelRequest::Result::Schedule)
    return scheduleResult(result, nodeCount, keyOf);
  return std::nullopt;
}

// --- Python values ----------------------------------------------------------------------

/// An empty dict with room for count items, so that it does not grow while they are added:
/// a result keyed by every node, whose resizing would move each item several times.
py::dict presizedDict(Py_ssize_t count) {
#if PY_VERSION_HEX < 0x030D0000
  PyObject *dict = _PyDict_NewPresized(count);
  if (dict == nullptr)
    throw py::error_already_set();
  return py::reinterpret_steal<py::dict>(dict);
#else
  static_cast<void>(count); // the interpreter's own sizing
  return py::dict();
#endif
}

/// The item of dict under key (borrowed), null when there is none.
PyObject *itemOf(PyObject *dict, PyObject *key) {
  PyObject *value = PyDict_GetItemWithError(dict, key);
  if (value == nullptr && PyErr_Occurred())
    throw py::error_already_set();
  return value;
}

/// A mapping as a dict: the object itself when it is one, else a dict made from it
/// (networkx's graph views hand out read-only mappings).
py::object asDict(PyObject *mapping) {
  if (PyDict_Check(mapping))
    return py::reinterpret_borrow<py::object>(mapping);
  py::dict copy;
  if (PyDict_Merge(copy.ptr(), mapping, 1) < 0)
    throw py::error_already_set();
  return std::move(copy);
}

/// value as a double; false, with no Python error left, when it is not a number. Whatever
/// float() takes but text is a number: int, bool, NumPy scalars, Decimal, Fraction.
bool numberOf(PyObject *value, double &number) {
  if (PyFloat_CheckExact(value)) {
    number = PyFloat_AS_DOUBLE(value);
    return true;
  }
  if (PyUnicode_Check(value) || PyBytes_Check(value))
    return false;
  number = PyFloat_AsDouble(value);
  if (number == -1.0 && PyErr_Occurred()) {
    if (!PyErr_ExceptionMatches(PyExc_TypeError))
      throw py::error_already_set();
    PyErr_Clear();
    return false;
  }
  return true;
}

[[noreturn]] void notANumber(const std::string &edge, py::handle attribute, py::handle value) {
  throw py::type_error("edge " + edge + " has " + py::repr(attribute).cast<std::string>() + " = " +
                       py::repr(value).cast<std::string>() + " (" + Py_TYPE(value.ptr())->tp_name +
                       "), which is not a number");
}

[[noreturn]] void noSuchAttribute(py::handle attribute) {
  throw py::value_error("no edge of the graph has the attribute " +
                        py::repr(attribute).cast<std::string>());
}

// --- networkx ---------------------------------------------------------------------------

/// One weight attribute looked up on every edge: its values go into a property of their own.
struct WeightColumn {
  WeightColumn(py::object key, std::unique_ptr<qrn::DoubleProperty> values)
      : key(std::move(key)), values(std::move(values)) {}
  py::object key;
  std::unique_ptr<qrn::DoubleProperty> values;
  bool seen = false;
  /// The first edge whose value is not a number: an error only if this column is used.
  std::optional<std::string> badEdge;
  py::object badValue;
};

/// Node ids by node object, ids in the order of the adjacency. networkx keys a node's
/// neighbours by the very objects that key the nodes whenever the graph was built from one
/// set of objects, so most lookups are settled by the object's address, without reading the
/// object; the integers 0..n-1 in order are their own ids; any other key is looked up as
/// Python compares keys, in a dict made on first need.
class NodeIndex {
public:
  /// Lists the nodes of the adjacency (a dict) into nodes and counts their edges.
  NodeIndex(PyObject *adjacency, bool multigraph, py::list &nodes, std::size_t &edgeCount)
      : adjacency(adjacency) {
    count = PyDict_Size(adjacency);
    nodes = py::list(count);
    neighbours.reserve(static_cast<std::size_t>(count));
    Py_ssize_t position = 0, id = 0;
    PyObject *node, *mapping;
    while (PyDict_Next(adjacency, &position, &node, &mapping)) {
      consecutive = consecutive && PyLong_CheckExact(node) && PyLong_AsSsize_t(node) == id;
      Py_INCREF(node);
      PyList_SET_ITEM(nodes.ptr(), id++, node);
      neighbours.push_back(mapping);
    }
    // The mappings lie all over the heap: each is fetched a few nodes ahead of its use.
    constexpr std::size_t ahead = 8;
    plainDicts = !multigraph;
    if (plainDicts)
      first.reserve(neighbours.size() + 1);
    first.push_back(0);
    for (std::size_t v = 0; v < neighbours.size(); ++v) {
      if (v + ahead < neighbours.size())
        __builtin_prefetch(neighbours[v + ahead]);
      const std::size_t edges = edgesOf(neighbours[v], multigraph);
      edgeCount += edges;
      plainDicts = plainDicts && PyDict_CheckExact(neighbours[v]);
      if (plainDicts)
        first.push_back(static_cast<std::uint32_t>(edgeCount));
    }
    plainDicts = plainDicts && edgeCount == first.back();
    if (consecutive)
      return;
    // Filled up to four fifths: the probes of a lookup stay mostly on one cache line, and
    // the table, a transient of the conversion, a small part of its peak.
    std::size_t capacity = 16;
    while (capacity < static_cast<std::size_t>(count) + static_cast<std::size_t>(count) / 4)
      capacity *= 2;
    table.assign(capacity, Slot{});
    mask = capacity - 1;
    for (id = 0; id < count; ++id) {
      PyObject *key = PyList_GET_ITEM(nodes.ptr(), id);
      if (id + static_cast<Py_ssize_t>(ahead) < count)
        __builtin_prefetch(&table[slotOf(PyList_GET_ITEM(nodes.ptr(), id + ahead))]);
      std::size_t i = slotOf(key);
      while (table[i].key != nullptr && table[i].key != key)
        i = (i + 1) & mask;
      table[i] = Slot{key, static_cast<unsigned int>(id)};
    }
  }

  void prefetch(PyObject *key) const {
    if (consecutive)
      __builtin_prefetch(key);
    else
      __builtin_prefetch(&table[slotOf(key)]);
  }

  enum class Lookup { Found, Absent, Unknown };

  /// The id of the node key, when its address or its value as one of the consecutive
  /// integers tells it; Unknown when only Python's comparison of keys can. Runs no Python
  /// code.
  Lookup findQuickly(PyObject *key, unsigned int &id) const {
    if (consecutive && PyLong_CheckExact(key)) {
      const Py_ssize_t value = PyLong_AsSsize_t(key);
      if (value == -1 && PyErr_Occurred())
        PyErr_Clear();
      id = static_cast<unsigned int>(value);
      return value >= 0 && value < count ? Lookup::Found : Lookup::Absent;
    }
    if (!consecutive)
      for (std::size_t i = slotOf(key); table[i].key != nullptr; i = (i + 1) & mask)
        if (table[i].key == key) {
          id = table[i].id;
          return Lookup::Found;
        }
    return Lookup::Unknown;
  }

  /// findQuickly for a thread without the interpreter's thread state: true when it tells
  /// the id, false when the interpreter is needed (or the key is no node).
  bool findWithoutThreadState(PyObject *key, unsigned int &id) const {
    if (consecutive) {
      if (!PyLong_CheckExact(key))
        return false;
      int overflow = 0;
      const long value = PyLong_AsLongAndOverflow(key, &overflow);
      id = static_cast<unsigned int>(value);
      return overflow == 0 && value >= 0 && value < count;
    }
    for (std::size_t i = slotOf(key); table[i].key != nullptr; i = (i + 1) & mask)
      if (table[i].key == key) {
        id = table[i].id;
        return true;
      }
    return false;
  }

  /// Each node's neighbours as the adjacency holds them (borrowed), and when every one is a
  /// plain dict of a DiGraph (plainDicts), where its edges begin: node v's are numbered
  /// first[v] .. first[v + 1] - 1 in the adjacency's order.
  std::vector<PyObject *> neighbours;
  std::vector<std::uint32_t> first;
  bool plainDicts = false;

  /// The id of the node key; false when key is no node of the adjacency.
  bool find(PyObject *key, unsigned int &id) {
    const Lookup quick = findQuickly(key, id);
    if (quick != Lookup::Unknown)
      return quick == Lookup::Found;
    if (!byValue) {
      byValue = py::dict();
      Py_ssize_t position = 0, n = 0;
      PyObject *node, *neighbours;
      while (PyDict_Next(adjacency, &position, &node, &neighbours)) {
        const py::int_ number(n++);
        if (PyDict_SetItem(byValue.ptr(), node, number.ptr()) < 0)
          throw py::error_already_set();
      }
    }
    PyObject *found = itemOf(byValue.ptr(), key);
    if (found == nullptr)
      return false;
    id = static_cast<unsigned int>(PyLong_AsUnsignedLong(found));
    return true;
  }

private:
  struct Slot {
    PyObject *key = nullptr;
    unsigned int id = 0;
  };
  static std::size_t edgesOf(PyObject *neighbours, bool multigraph) {
    if (!multigraph || !PyDict_Check(neighbours)) {
      const Py_ssize_t size = PyObject_Length(neighbours);
      if (size < 0)
        throw py::error_already_set();
      if (!multigraph)
        return static_cast<std::size_t>(size);
    }
    std::size_t edges = 0;
    Py_ssize_t position = 0;
    PyObject *target, *parallel;
    if (PyDict_Check(neighbours))
      while (PyDict_Next(neighbours, &position, &target, &parallel))
        edges += static_cast<std::size_t>(std::max<Py_ssize_t>(PyObject_Length(parallel), 0));
    PyErr_Clear(); // a mapping without a length counts 0 here and fails where it is read
    return edges;
  }
  std::size_t slotOf(PyObject *key) const {
    const auto address = reinterpret_cast<std::uintptr_t>(key) >> 4; // objects are aligned
    return static_cast<std::size_t>(address * 0x9E3779B97F4A7C15ULL >> 20) & mask;
  }

  PyObject *adjacency;
  Py_ssize_t count = 0;
  bool consecutive = true;
  std::vector<Slot> table;
  std::size_t mask = 0;
  py::object byValue;
};

/// The networkx adjacency (G._succ) of a directed graph as a host graph. Node ids follow the
/// adjacency's order, nodes[id] the graph's own node object. Edges weigh their attribute
/// weight; None means "dist", else "weight", else the same for every edge; False reads no
/// attribute, every edge weighing the same (quarn-run's --no-dist).
class NetworkxConverter {
public:
  NetworkxConverter(py::handle adjacency, bool multigraph, py::handle weight,
                    std::optional<double> defaultWeight, bool nodeWeighted)
      : outer(asDict(adjacency.ptr())), multigraph(multigraph),
        options(qrun::python::weightOptions(std::nullopt, defaultWeight, nodeWeighted,
                                            weight.ptr() == Py_False)),
        chooseWeight(weight.is_none()),
        dist(chooseWeight ? interned(qrun::WeightProperty) : keyOf(weight), nullptr),
        fallback(interned("weight"), nullptr), explicitWeight(weight) {}

  std::unique_ptr<qrn::Graph> convert(py::list &nodes) {
    std::size_t edgeCount = 0;
    NodeIndex index(outer.ptr(), multigraph, nodes, edgeCount);
    if (static_cast<unsigned long long>(PyList_GET_SIZE(nodes.ptr())) > maxElements ||
        edgeCount > maxElements)
      throw py::value_error("the graph has more nodes or edges than the host holds");
    GraphBuilder builder(static_cast<unsigned int>(PyList_GET_SIZE(nodes.ptr())), edgeCount);
    dist.values = weightProperty(builder.root(), options.defaultWeight);
    if (chooseWeight)
      fallback.values = weightProperty(builder.root(), options.defaultWeight);

    const std::size_t read = readInParallel(index, builder, edgeCount);
    if (read < static_cast<std::size_t>(PyList_GET_SIZE(nodes.ptr())))
      readInTurn(index, builder, nodes, read);

    WeightColumn *used = &dist;
    if (options.none) {
      dist.values->setAllEdgeValue(qrun::uniformWeight(options));
    } else if (!chooseWeight) {
      if (!dist.seen && edges != 0)
        noSuchAttribute(explicitWeight);
    } else {
      const qrun::WeightDecision decision = qrun::decideWeights(
          options, dist.seen, fallback.seen, [&] { return otherNumericAttributes(); });
      if (decision.kind == qrun::WeightDecision::Kind::Refused)
        throw py::value_error(qrun::python::weightRefusal(decision.others));
      if (decision.kind == qrun::WeightDecision::Kind::Uniform)
        dist.values->setAllEdgeValue(qrun::uniformWeight(options));
      else if (decision.kind == qrun::WeightDecision::Kind::Weight)
        used = &fallback;
    }
    if (used->badEdge)
      notANumber(*used->badEdge, used->key, used->badValue);
    return builder.finish(std::move(used->values));
  }

private:
  /// The edges of the nodes from begin on, one after the other, each as Python would read it.
  void readInTurn(NodeIndex &index, GraphBuilder &builder, const py::list &nodes,
                  std::size_t begin) {
    Py_ssize_t position = 0;
    PyObject *source, *neighbours;
    for (unsigned int from = 0; PyDict_Next(outer.ptr(), &position, &source, &neighbours); ++from) {
      if (from < begin)
        continue;
      if (!PyDict_Check(neighbours))
        pin(); // the copy runs the mapping's Python code
      const py::object inner = asDict(neighbours);
      const bool innerCopied = inner.ptr() != neighbours;
      Py_ssize_t innerPosition = 0;
      PyObject *target, *data;
      while (PyDict_Next(inner.ptr(), &innerPosition, &target, &data)) {
        if (!multigraph) {
          hold(from, target, data, nullptr, innerCopied, index, builder, nodes);
          continue;
        }
        if (!PyDict_Check(data))
          pin();
        const py::object parallel = asDict(data);
        const bool copied = innerCopied || parallel.ptr() != data;
        Py_ssize_t keyPosition = 0;
        PyObject *key, *attributes;
        while (PyDict_Next(parallel.ptr(), &keyPosition, &key, &attributes))
          hold(from, target, attributes, key, copied, index, builder, nodes);
      }
    }
    flush(index, builder, nodes);
  }

  /// The edges of a DiGraph of plain dicts read on several threads, where that pays, a
  /// slice of the nodes at a time; returns the first node not read. Reading stops before a
  /// slice where some edge needs Python (a key known only by Python's comparison, a weight
  /// that is not a float or an int, a mapping of another type); readInTurn reads the rest,
  /// with the same result and errors.
  std::size_t readInParallel(const NodeIndex &index, GraphBuilder &builder, std::size_t edgeCount) {
    const unsigned int threads = qrun::availableCores();
    if (multigraph || threads < 2 || edgeCount < minimumParallelEdges ||
        (!options.none && !PyUnicode_CheckExact(dist.key.ptr())))
      return 0;
    if (!index.plainDicts || index.first.back() != edgeCount)
      return 0;
    const std::vector<PyObject *> &inner = index.neighbours;
    const std::vector<std::uint32_t> &first = index.first;
    const std::size_t nodeCount = inner.size();
    struct Find {
      const NodeIndex &index;
      bool operator()(PyObject *key, unsigned int &id) const {
        return index.findWithoutThreadState(key, id);
      }
      void prefetch(PyObject *key) const { index.prefetch(key); }
    } find{index};
    // A slice's edges wait in buffers of a bounded size, whatever the graph's, and of a
    // small share of a smaller graph's, whose conversion peak they would add to.
    const std::size_t slice = std::min<std::size_t>(
        edgeCount, std::clamp(edgeCount / 8, minimumParallelEdges, sliceEdges));
    // The builder takes one slice's edges, on a thread of its own, while the next is read.
    struct Slice {
      std::size_t begin = 0, end = 0;
      std::vector<unsigned int> targets;
      std::vector<double> values;
      WeightColumn *column = nullptr;
    } slices[2];
    const auto add = [&](const Slice &part) {
      const std::size_t base = first[part.begin];
      for (std::size_t from = part.begin, e = base; from < part.end; ++from)
        for (; e < first[from + 1]; ++e) {
          const unsigned int id =
              builder.addEdge(static_cast<unsigned int>(from), part.targets[e - base]);
          if (part.column != nullptr)
            part.column->values->setEdgeValue(qrn::edge(id), part.values[e - base]);
        }
    };
    // Declared after what the thread uses, so that it is joined before they go.
    struct Adding {
      std::thread thread;
      std::exception_ptr failure;
      void wait() {
        if (thread.joinable())
          thread.join();
        if (failure)
          std::rethrow_exception(std::exchange(failure, nullptr));
      }
      ~Adding() {
        if (thread.joinable())
          thread.join();
      }
    } adding;
    const unsigned int readers = std::max(1u, threads - 1);
    std::size_t begin = 0;
    for (int current = 0; begin < nodeCount; current ^= 1) {
      Slice &part = slices[current];
      std::size_t end = begin + 1;
      while (end < nodeCount && first[end + 1] - first[begin] <= slice)
        ++end;
      // As readInTurn: "weight" is looked at only until some edge has "dist".
      PyObject *keys[2] = {options.none ? nullptr : dist.key.ptr(),
                           options.none || !chooseWeight || dist.seen ? nullptr
                                                                      : fallback.key.ptr()};
      const std::size_t edgesOfSlice = first[end] - first[begin];
      // At least a slice: a node may have more edges than a slice holds.
      if (part.targets.size() < edgesOfSlice)
        part.targets.resize(std::max(slice, edgesOfSlice));
      if (keys[0] != nullptr && part.values.size() < edgesOfSlice)
        part.values.resize(std::max(slice, edgesOfSlice));
      bool seen[2] = {false, false}, substituted = false;
      bool read = qrun::python::readAdjacency(inner, first, begin, end, find, keys,
                                              options.defaultWeight, part.targets.data(),
                                              part.values.data(), seen, substituted, readers);
      if (read && seen[0] && substituted) {
        // Edges with "dist" beside edges with "weight" alone: theirs weigh the default.
        keys[1] = nullptr;
        bool again[2] = {false, false};
        read = qrun::python::readAdjacency(inner, first, begin, end, find, keys,
                                           options.defaultWeight, part.targets.data(),
                                           part.values.data(), again, substituted, readers);
      }
      adding.wait();
      if (!read)
        return begin;
      // The slice's weights are "dist"'s where some edge has it, else "weight"'s.
      part.begin = begin;
      part.end = end;
      part.column = seen[0] ? &dist : seen[1] ? &fallback : nullptr;
      try {
        adding.thread = std::thread([&add, &part, &adding] {
          try {
            add(part);
          } catch (...) {
            adding.failure = std::current_exception();
          }
        });
      } catch (const std::system_error &) {
        add(part); // no thread to be had: the builder takes the slice now
      }
      dist.seen = dist.seen || seen[0];
      fallback.seen = fallback.seen || seen[1];
      edges += edgesOfSlice;
      begin = end;
      // Ctrl-C between slices: its handler is Python code, which may change the graph that
      // inner and first describe, so the rest is read one edge at a time if it returns.
      if (begin < nodeCount && PyOS_InterruptOccurred() != 0) {
        adding.wait();
        PyErr_SetInterrupt(); // the signal, taken off above, for its handler
        checkSignals();
        return begin;
      }
    }
    adding.wait();
    return nodeCount;
  }

  /// How many edges the threads read before the builder takes them.
  static constexpr std::size_t sliceEdges = 1 << 20;
  /// Below this many edges the threads cost more than they save.
  static constexpr std::size_t minimumParallelEdges = 1 << 16;

  /// The edge attributes other than "dist" and "weight" whose every value is a number, as
  /// Python shows their names; a second pass over the edges, made only when the rule needs
  /// it.
  std::vector<std::string> otherNumericAttributes() const {
    py::dict numeric; // attribute -> whether every value so far is a number
    auto note = [&](PyObject *attributes) {
      const py::object data = asDict(attributes);
      Py_ssize_t position = 0;
      PyObject *key, *value;
      while (PyDict_Next(data.ptr(), &position, &key, &value)) {
        double number;
        const bool isNumber = value == Py_None || numberOf(value, number);
        PyObject *before = itemOf(numeric.ptr(), key);
        if (before == nullptr || (before == Py_True && !isNumber))
          numeric[py::handle(key)] = py::bool_(isNumber);
      }
    };
    Py_ssize_t position = 0;
    PyObject *source, *neighbours;
    while (PyDict_Next(outer.ptr(), &position, &source, &neighbours)) {
      const py::object inner = asDict(neighbours);
      Py_ssize_t innerPosition = 0;
      PyObject *target, *data;
      while (PyDict_Next(inner.ptr(), &innerPosition, &target, &data)) {
        if (!multigraph) {
          note(data);
          continue;
        }
        const py::object parallel = asDict(data);
        Py_ssize_t keyPosition = 0;
        PyObject *key, *attributes;
        while (PyDict_Next(parallel.ptr(), &keyPosition, &key, &attributes))
          note(attributes);
      }
    }
    std::vector<std::string> names;
    for (const auto &[key, isNumber] : numeric)
      if (isNumber.ptr() == Py_True)
        names.push_back(py::repr(key).cast<std::string>());
    return names;
  }

  /// An edge waiting in the batch. Its objects are borrowed from the graph's dicts while no
  /// Python code runs; pin() takes references of the batch's own before anything that may
  /// run some, so that they live whatever it does.
  struct PendingEdge {
    unsigned int from;
    PyObject *target, *attributes, *key;
    /// Whether the batch holds references to target, attributes and key.
    bool referenced;
    /// Whether it holds references to values.
    bool valuesReferenced;
    /// The values of dist and fallback in attributes, looked up ahead of their use.
    PyObject *values[2];
  };

  static py::object interned(const char *text) {
    return py::reinterpret_steal<py::object>(PyUnicode_InternFromString(text));
  }
  /// The weight attribute as a dict key; text is interned, so that it matches the keys of
  /// the attribute dicts by address.
  static py::object keyOf(py::handle weight) {
    PyObject *key = weight.inc_ref().ptr();
    if (PyUnicode_CheckExact(key))
      PyUnicode_InternInPlace(&key);
    return py::reinterpret_steal<py::object>(key);
  }

  /// Queues an edge whose objects are borrowed from the graph's dicts, or from copies of
  /// them (copied), which die before the batch is read.
  void hold(unsigned int from, PyObject *target, PyObject *attributes, PyObject *key, bool copied,
            NodeIndex &index, GraphBuilder &builder, const py::list &nodes) {
    if (copied)
      reference(target, attributes, key);
    pending[pendingCount++] =
        PendingEdge{from, target, attributes, key, copied, false, {nullptr, nullptr}};
    if (pendingCount == batch)
      flush(index, builder, nodes);
  }

  /// References to every object of the batch, before a step that may run Python code (a
  /// key's __eq__, a number's __float__, a mapping's methods, an error's repr).
  void pin() {
    for (std::size_t i = 0; i < pendingCount; ++i) {
      PendingEdge &edge = pending[i];
      if (!edge.referenced) {
        reference(edge.target, edge.attributes, edge.key);
        edge.referenced = true;
      }
      if (!edge.valuesReferenced) {
        Py_XINCREF(edge.values[0]);
        Py_XINCREF(edge.values[1]);
        edge.valuesReferenced = true;
      }
    }
  }

  /// Attribute dicts, their hash tables, weights and the node index lie all over the heap,
  /// and each is reached through the one before: the batch is read as a pipeline, each
  /// edge's memory fetched a few edges ahead of its use, so that the waits overlap. No
  /// reference is taken on the way (a reference count is a write to memory that would
  /// have to be waited for), unless a step may run Python code.
  void flush(NodeIndex &index, GraphBuilder &builder, const py::list &nodes) {
    // Whatever happens, the batch's references go.
    struct Release {
      PendingEdge *edges;
      std::size_t &count;
      ~Release() {
        for (std::size_t i = 0; i < count; ++i) {
          if (edges[i].referenced) {
            Py_DECREF(edges[i].target);
            Py_DECREF(edges[i].attributes);
            Py_XDECREF(edges[i].key);
          }
          if (edges[i].valuesReferenced) {
            Py_XDECREF(edges[i].values[0]);
            Py_XDECREF(edges[i].values[1]);
          }
        }
        count = 0;
      }
    } release{pending, pendingCount};
    constexpr std::size_t fetchObjects = 12, fetchKeys = 8, lookUp = 4;
    for (std::size_t i = 0; i < pendingCount + lookUp; ++i) {
      if (i + fetchObjects - lookUp < pendingCount) {
        const PendingEdge &ahead = pending[i + fetchObjects - lookUp];
        __builtin_prefetch(ahead.attributes);
        index.prefetch(ahead.target);
      }
      if (i + fetchKeys - lookUp < pendingCount)
        prefetchKeys(pending[i + fetchKeys - lookUp].attributes);
      if (i < pendingCount)
        lookUpWeights(pending[i]);
      if (i >= lookUp)
        add(pending[i - lookUp], index, builder, nodes);
    }
    checkSignals(); // a signal handler is Python code too: after the batch, which it may free
  }

  static void reference(PyObject *target, PyObject *attributes, PyObject *key) {
    Py_INCREF(target);
    Py_INCREF(attributes);
    Py_XINCREF(key);
  }

  /// The hash table of an attribute dict, which the lookup reads next.
  static void prefetchKeys(PyObject *attributes) {
    if (!PyDict_CheckExact(attributes))
      return;
    const char *keys =
        reinterpret_cast<const char *>(reinterpret_cast<PyDictObject *>(attributes)->ma_keys);
    __builtin_prefetch(keys);
    __builtin_prefetch(keys + 64);
  }

  void lookUpWeights(PendingEdge &edge) {
    if (options.none || !PyDict_Check(edge.attributes))
      return; // add() reads a mapping of another type through a dict copy
    const bool wanted[2] = {true, fallback.values && !dist.seen};
    PyObject *found[2];
    PyObject *const names[2] = {dist.key.ptr(), fallback.key.ptr()};
    if (PyUnicode_CheckExact(names[0]) &&
        qrun::python::textKeyedValues(edge.attributes, names, found)) {
      for (int c = 0; c < 2; ++c)
        if (wanted[c] && found[c] != nullptr) {
          __builtin_prefetch(found[c]);
          // Pinned before it was looked up: the batch holds its values too.
          if (edge.valuesReferenced)
            Py_INCREF(found[c]);
          edge.values[c] = found[c];
        }
      return;
    }
    // A lookup that may compare keys through Python.
    pin();
    for (int c = 0; c < 2; ++c) {
      if (!wanted[c])
        continue;
      PyObject *value = itemOf(edge.attributes, (c == 0 ? dist : fallback).key.ptr());
      Py_XINCREF(value);
      edge.values[c] = value;
    }
  }

  /// The edge's weight value as a number, false when it is not one; Python code may run
  /// only for values that are neither float nor int.
  bool numberOfPinned(PyObject *value, double &number) {
    if (PyFloat_CheckExact(value)) {
      number = PyFloat_AS_DOUBLE(value);
      return true;
    }
    if (!PyLong_CheckExact(value))
      pin();
    return numberOf(value, number);
  }

  void add(const PendingEdge &edge, NodeIndex &index, GraphBuilder &builder,
           const py::list &nodes) {
    unsigned int to;
    NodeIndex::Lookup quick = index.findQuickly(edge.target, to);
    if (quick == NodeIndex::Lookup::Unknown) {
      pin();
      quick = index.find(edge.target, to) ? NodeIndex::Lookup::Found : NodeIndex::Lookup::Absent;
    }
    if (quick == NodeIndex::Lookup::Absent) {
      pin();
      throw py::value_error("the adjacency of " + py::repr(nodes[edge.from]).cast<std::string>() +
                            " names " + py::repr(edge.target).cast<std::string>() +
                            ", which is not a node of the graph");
    }
    ++edges;
    const unsigned int e = builder.addEdge(edge.from, to);
    if (options.none)
      return;
    const bool looked = PyDict_Check(edge.attributes);
    if (!looked)
      pin();
    const py::object data = looked ? py::object() : asDict(edge.attributes);
    // Once some edge has "dist", "weight" can no longer be the one chosen.
    for (int c = 0; c < 2; ++c) {
      WeightColumn &column = c == 0 ? dist : fallback;
      if (!column.values || (c == 1 && dist.seen))
        continue;
      PyObject *value = looked ? edge.values[c] : itemOf(data.ptr(), column.key.ptr());
      if (value == nullptr || value == Py_None)
        continue;
      column.seen = true;
      double number;
      if (numberOfPinned(value, number)) {
        column.values->setEdgeValue(qrn::edge(e), number);
      } else if (c == 0 && !chooseWeight) {
        pin();
        notANumber(edgeText(edge, nodes), column.key, value);
      } else if (!column.badEdge) {
        pin();
        column.badEdge = edgeText(edge, nodes);
        column.badValue = py::reinterpret_borrow<py::object>(value);
      }
    }
  }

  std::string edgeText(const PendingEdge &edge, const py::list &nodes) const {
    const py::object source = nodes[edge.from];
    return py::repr(multigraph
                        ? py::make_tuple(source, py::handle(edge.target), py::handle(edge.key))
                        : py::make_tuple(source, py::handle(edge.target)))
        .cast<std::string>();
  }

  static constexpr std::size_t batch = 256;
  const py::object outer;
  const bool multigraph;
  const qrun::WeightOptions options;
  const bool chooseWeight;
  WeightColumn dist, fallback;
  py::handle explicitWeight;
  PendingEdge pending[batch];
  std::size_t pendingCount = 0;
  unsigned long long edges = 0;
};

// --- node weights -----------------------------------------------------------------------

/// The node weights of graph from values, one per node id (a sequence or a NumPy array;
/// None: no node weights), a missing value (None) weighing missing. attribute names them
/// in errors, keyOf(id) the node.
template <typename KeyOf>
std::unique_ptr<qrn::DoubleProperty> nodeWeightsFrom(qrn::Graph &graph, py::handle values,
                                                     double missing, const std::string &attribute,
                                                     KeyOf &&keyOf) {
  if (values.is_none())
    return nullptr;
  const std::size_t count = graph.numberOfNodes();
  auto weights = std::make_unique<qrn::DoubleProperty>(&graph);
  // Lists come from networkx and igraph, which need not come with NumPy; asking whether a
  // list is an array would import it.
  if (!PyList_Check(values.ptr()) && py::isinstance<py::array>(values)) {
    const auto array = py::array_t<double, py::array::forcecast>::ensure(values);
    if (!array)
      throw py::type_error("node_weights must be numbers");
    if (array.ndim() != 1)
      throw py::value_error("node_weights must be one-dimensional, one number per node, not of " +
                            std::to_string(array.ndim()) + " dimensions");
    if (static_cast<std::size_t>(array.shape(0)) != count)
      throw py::value_error("node_weights must be one number per node: " + std::to_string(count) +
                            " (n, or the largest node id plus one), not " +
                            std::to_string(array.shape(0)));
    const auto view = array.unchecked<1>();
    for (std::size_t id = 0; id < count; ++id)
      weights->setNodeValue(qrn::node(static_cast<unsigned int>(id)),
                            view(static_cast<py::ssize_t>(id)));
    return weights;
  }
  const py::object list =
      py::reinterpret_steal<py::object>(PySequence_Fast(values.ptr(), "node weights"));
  if (!list)
    throw py::error_already_set();
  if (static_cast<std::size_t>(PySequence_Fast_GET_SIZE(list.ptr())) != count)
    throw py::value_error("there are " + std::to_string(PySequence_Fast_GET_SIZE(list.ptr())) +
                          " node weights for " + std::to_string(count) + " nodes");
  bool any = count == 0;
  for (std::size_t id = 0; id < count; ++id) {
    PyObject *value = PySequence_Fast_GET_ITEM(list.ptr(), static_cast<Py_ssize_t>(id));
    double number = missing;
    if (value != Py_None) {
      any = true;
      if (!numberOf(value, number)) {
        const py::object key = keyOf(static_cast<unsigned int>(id));
        throw py::type_error("node " + py::repr(key).cast<std::string>() + " has " +
                             py::repr(py::str(attribute)).cast<std::string>() + " = " +
                             py::repr(value).cast<std::string>() + " (" + Py_TYPE(value)->tp_name +
                             "), which is not a number");
      }
    }
    weights->setNodeValue(qrn::node(static_cast<unsigned int>(id)), number);
  }
  if (!any)
    throw py::value_error("no node of the graph has the attribute " +
                          py::repr(py::str(attribute)).cast<std::string>());
  return weights;
}

/// The id of a node given by its number (igraph, arrays), checked against the graph.
std::optional<unsigned int> startId(std::optional<long long> start, unsigned long long nodes) {
  if (!start)
    return std::nullopt;
  if (*start < 0 || static_cast<unsigned long long>(*start) >= nodes)
    throw py::value_error("start " + std::to_string(*start) + " is no node of a graph of " +
                          std::to_string(nodes) + " nodes");
  return static_cast<unsigned int>(*start);
}

/// The key of node id: keys[id] when the caller gave keys (a list, one per node), else the
/// node number itself.
py::object numberedKey(py::handle keys, unsigned int id) {
  if (keys.is_none())
    return py::int_(id);
  return py::reinterpret_borrow<py::object>(PyList_GET_ITEM(keys.ptr(), id));
}

/// keys, when not None, as a list of one key per node.
void checkKeys(py::handle keys, unsigned long long nodes) {
  if (!keys.is_none() && (!PyList_Check(keys.ptr()) ||
                          static_cast<unsigned long long>(PyList_GET_SIZE(keys.ptr())) != nodes))
    throw py::value_error("keys must be a list of one key per node");
}

// --- runs -------------------------------------------------------------------------------

py::object runNetworkx(const std::string &algorithm, py::handle adjacency, bool multigraph,
                       py::handle weight, std::optional<double> defaultWeight,
                       py::handle nodeWeights, const std::string &nodeWeight,
                       double defaultNodeWeight, bool reverse, bool condense,
                       std::optional<long long> start, const std::string &wanted,
                       unsigned int workers) {
  PhaseClock clock;
  ModelRequest request = modelRequest(algorithm, wanted, reverse, condense, workers);
  const bool nodeWeighted =
      !nodeWeights.is_none() || request.result == ModelRequest::Result::Schedule;
  py::list nodes;
  std::unique_ptr<qrn::Graph> graph =
      NetworkxConverter(adjacency, multigraph, weight, defaultWeight, nodeWeighted).convert(nodes);
  auto keyOf = [&](unsigned int id) { return py::object(nodes[id]); };
  request.nodeWeights = nodeWeightsFrom(*graph, nodeWeights, defaultNodeWeight, nodeWeight, keyOf);
  request.start = startId(start, graph->numberOfNodes());
  const ModelResult result = runReleased(algorithm, *graph, request, clock);
  const Py_ssize_t count = PyList_GET_SIZE(nodes.ptr());
  if (auto other = modelResult(result, request, static_cast<std::size_t>(count), keyOf))
    return *other;
  py::dict values = presizedDict(count);
  for (Py_ssize_t id = 0; id < count; ++id) {
    if (id % signalInterval == 0)
      checkSignals();
    if (id + 8 < count) // the key's hash is read from the node object
      __builtin_prefetch(PyList_GET_ITEM(nodes.ptr(), id + 8));
    const py::float_ value(result.values[static_cast<std::size_t>(id)]);
    if (PyDict_SetItem(values.ptr(), PyList_GET_ITEM(nodes.ptr(), id), value.ptr()) < 0)
      throw py::error_already_set();
  }
  return std::move(values);
}

// --- igraph: an edge list and a weight list ---------------------------------------------

py::object runEdgeList(const std::string &algorithm, unsigned long long vertexCount,
                       py::handle edgeList, py::handle weights, const std::string &attribute,
                       double missing, py::handle nodeWeights, const std::string &nodeWeight,
                       double defaultNodeWeight, bool reverse, bool condense,
                       std::optional<long long> start, const std::string &wanted, py::handle keys,
                       unsigned int workers) {
  PhaseClock clock;
  ModelRequest request = modelRequest(algorithm, wanted, reverse, condense, workers);
  if (vertexCount > maxElements)
    throw py::value_error("the graph has more vertices than the host holds");
  checkKeys(keys, vertexCount);
  // An igraph Graph's own arrays where this module can read them, else its pairs.
  std::optional<qrun::python::IgraphEdges> core;
  py::object pairs;
  if (!PyList_Check(edgeList.ptr()) && !PyTuple_Check(edgeList.ptr())) {
    core.emplace(edgeList.ptr());
    if (!core->usable() || core->vertexCount != vertexCount) {
      core.reset();
      pairs = edgeList.attr("get_edgelist")();
    }
  }
  if (!core) {
    pairs = py::reinterpret_steal<py::object>(
        PySequence_Fast((pairs ? pairs : py::reinterpret_borrow<py::object>(edgeList)).ptr(),
                        "edges must be a list"));
    if (!pairs)
      throw py::error_already_set();
  }
  const std::size_t edgeCount =
      core ? core->edgeCount : static_cast<std::size_t>(PySequence_Fast_GET_SIZE(pairs.ptr()));
  if (edgeCount > maxElements)
    throw py::value_error("the graph has more edges than the host holds");
  GraphBuilder builder(static_cast<unsigned int>(vertexCount), edgeCount);
  auto dist = weightProperty(builder.root(), missing);
  py::object values;
  if (!weights.is_none()) {
    values =
        py::reinterpret_steal<py::object>(PySequence_Fast(weights.ptr(), "weights must be a list"));
    if (!values)
      throw py::error_already_set();
    if (static_cast<std::size_t>(PySequence_Fast_GET_SIZE(values.ptr())) != edgeCount)
      throw py::value_error("there are not as many weights as edges");
  }
  // Adds edge e with its weight; true when reading the weight may have run Python code
  // (a number type's __float__).
  const auto addEdge = [&](std::size_t e, unsigned int source, unsigned int target) {
    builder.addEdge(source, target);
    if (!values)
      return false;
    PyObject *value = PySequence_Fast_GET_ITEM(values.ptr(), static_cast<Py_ssize_t>(e));
    double number;
    if (value == Py_None)
      return false;
    if (!numberOf(value, number))
      notANumber(std::to_string(e) + " (" + std::to_string(source) + " -> " +
                     std::to_string(target) + ")",
                 py::str(attribute), value);
    dist->setEdgeValue(qrn::edge(static_cast<unsigned int>(e)), number);
    return !PyFloat_CheckExact(value) && !PyLong_CheckExact(value);
  };
  // Python code (a signal handler, a __float__) may change the graph and move its arrays.
  const auto refresh = [&] {
    if (!core->refresh())
      throw py::value_error("the graph changed while it was read");
  };
  for (std::size_t e = 0; e < edgeCount; ++e) {
    if (e % signalInterval == 0) {
      checkSignals();
      if (core)
        refresh();
    }
    if (core) {
      if (addEdge(e, static_cast<unsigned int>(core->sources[e]),
                  static_cast<unsigned int>(core->targets[e])))
        refresh();
      continue;
    }
    PyObject *pair = PySequence_Fast_GET_ITEM(pairs.ptr(), static_cast<Py_ssize_t>(e));
    unsigned long long ends[2];
    for (int end = 0; end < 2; ++end) {
      const py::object vertex = py::reinterpret_steal<py::object>(PySequence_GetItem(pair, end));
      if (!vertex)
        throw py::error_already_set();
      ends[end] = PyLong_AsUnsignedLongLong(vertex.ptr());
      if (PyErr_Occurred())
        throw py::error_already_set();
      if (ends[end] >= vertexCount)
        throw py::value_error("edge " + std::to_string(e) + " names vertex " +
                              std::to_string(ends[end]) + " of a graph of " +
                              std::to_string(vertexCount) + " vertices");
    }
    addEdge(e, static_cast<unsigned int>(ends[0]), static_cast<unsigned int>(ends[1]));
  }
  std::unique_ptr<qrn::Graph> graph = builder.finish(std::move(dist));
  auto keyOf = [&keys](unsigned int id) { return numberedKey(keys, id); };
  request.nodeWeights = nodeWeightsFrom(*graph, nodeWeights, defaultNodeWeight, nodeWeight, keyOf);
  request.start = startId(start, vertexCount);
  const ModelResult result = runReleased(algorithm, *graph, request, clock);
  if (auto other = modelResult(result, request, vertexCount, keyOf))
    return *other;
  if (!keys.is_none()) {
    py::dict values = presizedDict(static_cast<Py_ssize_t>(vertexCount));
    for (unsigned int id = 0; id < vertexCount; ++id) {
      const py::float_ value(result.values[id]);
      if (PyDict_SetItem(values.ptr(), PyList_GET_ITEM(keys.ptr(), id), value.ptr()) < 0)
        throw py::error_already_set();
    }
    return std::move(values);
  }
  py::list list(vertexCount);
  for (unsigned int id = 0; id < vertexCount; ++id)
    PyList_SET_ITEM(list.ptr(), id, PyFloat_FromDouble(result.values[id]));
  return std::move(list);
}

// --- files ------------------------------------------------------------------------------

/// Node ids of a file as Python text; bytes that are not UTF-8 come through as Python's
/// file names do (surrogateescape), so that no id is lost or merged with another.
py::object nodeKey(std::string_view name) {
  PyObject *text =
      PyUnicode_DecodeUTF8(name.data(), static_cast<Py_ssize_t>(name.size()), "surrogateescape");
  if (text == nullptr)
    throw py::error_already_set();
  return py::reinterpret_steal<py::object>(text);
}

std::mutex &dotReaderLock() {
  static std::mutex *lock = new std::mutex; // Graphviz's parser keeps global state
  return *lock;
}

[[noreturn]] void raiseFileProblem(const qrun::python::FileProblem &problem) {
  if (problem.kind == qrun::python::FileProblem::Kind::Argument)
    raiseValueError(problem.error.toString());
  raise("ReadError", py::make_tuple(fsText(problem.error.message), fsText(problem.error.file),
                                    problem.error.line, problem.error.column));
}

py::object runFile(const std::string &algorithm, const std::string &path, const std::string &format,
                   const std::optional<std::string> &weight, bool noWeight,
                   std::optional<double> defaultWeight, std::optional<std::string> nodeWeight,
                   double defaultNodeWeight, bool reverse, bool condense,
                   std::optional<std::string> start, const std::string &wanted,
                   const std::string &nodesPath, const std::string &nodeId, unsigned int workers) {
  PhaseClock clock;
  ModelRequest request = modelRequest(algorithm, wanted, reverse, condense, workers);
  const qrun::WeightOptions weights = qrun::python::weightOptions(
      weight, defaultWeight,
      nodeWeight.has_value() || request.result == ModelRequest::Result::Schedule, noWeight);
  qrun::GraphDocument doc;
  qrun::DocumentWeights chosen;
  qrun::python::FileProblem problem;
  bool read;
  {
    py::gil_scoped_release released;
    std::lock_guard<std::mutex> guard(dotReaderLock());
    read = qrun::python::readGraphFile(path, format, {nodesPath, nodeId}, weights, doc, chosen,
                                       problem);
    request.weights = chosen.values;
    // A task table is a plan, with its durations and its link types.
    if (read && doc.tasks) {
      if (!nodeWeight)
        nodeWeight = doc.tasks->durationAttribute;
      request.linkTypes = &doc.tasks->linkTypes;
    }
    if (read && nodeWeight) {
      request.nodeWeights =
          qrun::python::fileNodeWeights(doc, *nodeWeight, defaultNodeWeight, problem);
      read = request.nodeWeights != nullptr;
    }
    if (read) {
      // The nodes are keyed by the names quarn-run shows them by, when no two share one.
      std::string note, unused;
      qrun::chooseNodeNames(doc, std::nullopt, note, unused);
    }
  }
  if (!read)
    raiseFileProblem(problem);
  if (doc.tasks && request.result != ModelRequest::Result::Schedule)
    raiseValueError(path + " is a task table, a plan: quarn.schedule() schedules it");
  const bool byName = !doc.shownNames.empty() && !doc.shownNamesRepeat;
  if (start) {
    // As quarn-run's --path=NODE: an id, else a name.
    for (unsigned int id = 0; id < doc.nodeNames.size() && !request.start; ++id)
      if (doc.nodeNames[id] == *start)
        request.start = id;
    for (unsigned int id = 0; byName && id < doc.shownNames.size() && !request.start; ++id)
      if (doc.shownNames[id] == *start)
        request.start = id;
    if (!request.start)
      raiseValueError(path + " has no node " + py::repr(nodeKey(*start)).cast<std::string>());
  }
  const ModelResult result = runReleased(algorithm, *doc.graph, request, clock);
  auto keyOf = [&](unsigned int id) {
    return nodeKey(byName ? doc.shownNames[id] : doc.nodeNames[id]);
  };
  if (auto other = modelResult(result, request, doc.nodeNames.size(), keyOf))
    return *other;
  py::dict values;
  for (unsigned int id = 0; id < doc.nodeNames.size(); ++id) {
    if (id % signalInterval == 0)
      checkSignals();
    values[keyOf(id)] = result.values[id];
  }
  return std::move(values);
}

/// quarn-run's -o report.html of a graph file, as bytes of UTF-8: the run as quarn-run makes
/// it (a Job), its names chosen as quarn-run shows them.
py::bytes reportFile(const std::string &algorithm, const std::string &path,
                     const std::string &format, const std::optional<std::string> &weight,
                     bool noWeight, std::optional<double> defaultWeight,
                     const std::optional<std::string> &nodeWeight, double defaultNodeWeight,
                     bool reverse, bool condense, bool schedule, const std::string &nodesPath,
                     const std::string &nodeId, unsigned int svgMaxNodes) {
  const qrun::WeightOptions weights = qrun::python::weightOptions(
      weight, defaultWeight, nodeWeight.has_value() || schedule, noWeight);
  qrun::GraphDocument doc;
  qrun::DocumentWeights chosen;
  qrun::python::FileProblem problem;
  bool read;
  {
    py::gil_scoped_release released;
    std::lock_guard<std::mutex> guard(dotReaderLock());
    read = qrun::python::readGraphFile(path, format, {nodesPath, nodeId}, weights, doc, chosen,
                                       problem);
    if (read) {
      std::string note, unused;
      qrun::chooseNodeNames(doc, std::nullopt, note, unused);
    }
  }
  if (!read)
    raiseFileProblem(problem);
  qrun::ModelOptions model;
  model.nodeWeight = nodeWeight;
  model.defaultNodeWeight = defaultNodeWeight;
  model.reverse = reverse;
  model.condense = condense;
  model.schedule = schedule;
  qrun::Job job(doc, {algorithm, weights, "", std::nullopt, {}, 0, qrun::ReadingDigits}, model);
  checkSignals();
  const qrun::JobStatus status = job.run();
  checkSignals();
  if (status == qrun::JobStatus::Refused)
    raise("RefusedError", py::make_tuple(fsText(job.message())));
  if (status != qrun::JobStatus::Done)
    raiseValueError(job.message());
  qrun::Results results = job.results();
  results.svgMaxNodes = svgMaxNodes;
  std::string error;
  qrun::Sink page(-1);
  if (!qrun::checkWritable(results, qrun::OutputFormat::Html, error) ||
      !qrun::writeResults(results, qrun::OutputFormat::Html, page, error))
    raiseValueError(error);
  return py::bytes(page.text);
}

// --- NumPy arrays -----------------------------------------------------------------------

/// The element types that the arrays may have.
enum class Element { I8, I16, I32, I64, U8, U16, U32, U64, F32, F64 };

/// The element type of a one-dimensional array of integers (or, with numbers, floats too);
/// a type error for others. Needs the GIL, which the views of visitAs do not.
Element elementOf(const py::array &a, const char *what, bool numbers) {
  if (a.ndim() != 1)
    throw py::value_error(std::string(what) + " must be one-dimensional");
  if (a.size() == 0)
    return Element::I64; // nothing is read; np.asarray([]) is float64
  const char kind = a.dtype().kind();
  const auto size = a.itemsize();
  if (kind == 'i' || kind == 'u') {
    const bool isSigned = kind == 'i';
    switch (size) {
    case 1:
      return isSigned ? Element::I8 : Element::U8;
    case 2:
      return isSigned ? Element::I16 : Element::U16;
    case 4:
      return isSigned ? Element::I32 : Element::U32;
    case 8:
      return isSigned ? Element::I64 : Element::U64;
    }
  }
  if (numbers && kind == 'f' && (size == 4 || size == 8))
    return size == 4 ? Element::F32 : Element::F64;
  throw py::type_error(std::string(what) + " must be an array of " +
                       (numbers ? "float64, float32 or integers" : "integers") + ", not of " +
                       py::str(a.dtype()).cast<std::string>());
}

/// Calls visit with a typed view of the array, whose element type elementOf told.
template <typename Visit> void visitAs(const py::array &a, Element type, Visit &&visit) {
  switch (type) {
  case Element::I8:
    return visit(a.unchecked<std::int8_t, 1>());
  case Element::I16:
    return visit(a.unchecked<std::int16_t, 1>());
  case Element::I32:
    return visit(a.unchecked<std::int32_t, 1>());
  case Element::I64:
    return visit(a.unchecked<std::int64_t, 1>());
  case Element::U8:
    return visit(a.unchecked<std::uint8_t, 1>());
  case Element::U16:
    return visit(a.unchecked<std::uint16_t, 1>());
  case Element::U32:
    return visit(a.unchecked<std::uint32_t, 1>());
  case Element::U64:
    return visit(a.unchecked<std::uint64_t, 1>());
  case Element::F32:
    return visit(a.unchecked<float, 1>());
  case Element::F64:
    return visit(a.unchecked<double, 1>());
  }
}

/// The largest id of the array plus one. An id below 0 or not below count is an error that
/// names it, found before any id is used, so that none wraps or is cut to 32 bits. bound
/// says where count comes from, for the message.
template <typename Ids>
unsigned long long idSpan(const Ids &ids, const char *what, unsigned long long count,
                          const std::string &bound) {
  const std::string range =
      count == 0 ? "there are no node ids" : "node ids run from 0 to " + std::to_string(count - 1);
  unsigned long long span = 0;
  for (py::ssize_t i = 0; i < ids.shape(0); ++i) {
    const auto id = ids(i);
    if constexpr (std::is_signed_v<std::decay_t<decltype(id)>>)
      if (id < 0)
        throw py::value_error(std::string(what) + "[" + std::to_string(i) +
                              "] is negative: " + std::to_string(static_cast<long long>(id)) +
                              "; " + range + " (" + bound + ")");
    // NOLINTNEXTLINE(bugprone-signed-char-misuse): a negative id was refused just above.
    const auto value = static_cast<unsigned long long>(id);
    if (value >= count)
      throw py::value_error(std::string(what) + "[" + std::to_string(i) + "] names node " +
                            std::to_string(value) + ", but " + bound + ": " + range);
    span = std::max(span, value + 1);
  }
  return span;
}

py::object runArrays(const std::string &algorithm, const py::array &sources,
                     const py::array &targets, std::optional<py::array> weights,
                     std::optional<long long> nodeCount, py::handle nodeWeights, bool reverse,
                     bool condense, std::optional<long long> start, const std::string &wanted,
                     py::handle keys, unsigned int workers) {
  PhaseClock clock;
  ModelRequest request = modelRequest(algorithm, wanted, reverse, condense, workers);
  if (sources.ndim() != 1 || targets.ndim() != 1 || sources.shape(0) != targets.shape(0))
    throw py::value_error("sources and targets must be one-dimensional and of one length");
  const auto edgeCount = static_cast<unsigned long long>(sources.shape(0));
  if (edgeCount > maxElements)
    throw py::value_error("there are more edges than the host holds");
  if (weights && (weights->ndim() != 1 || weights->shape(0) != sources.shape(0)))
    throw py::value_error("weights must be one-dimensional and as long as sources");
  if (nodeCount && (*nodeCount < 0 || static_cast<unsigned long long>(*nodeCount) > maxElements))
    throw py::value_error("n must be at least 0 and at most " + std::to_string(maxElements));
  const Element sourceType = elementOf(sources, "sources", false);
  const Element targetType = elementOf(targets, "targets", false);
  const Element weightType = weights ? elementOf(*weights, "weights", true) : Element::F64;
  const bool nodeWeighted =
      !nodeWeights.is_none() || request.result == ModelRequest::Result::Schedule;
  // Without n, node weights count the nodes too: those beyond the largest id are isolated.
  unsigned long long weightCount = 0;
  if (!nodeCount && py::isinstance<py::array>(nodeWeights)) {
    const auto array = py::reinterpret_borrow<py::array>(nodeWeights);
    if (array.ndim() == 1)
      weightCount = std::min<unsigned long long>(array.shape(0), maxElements);
  }
  // Without weights the rule weighs every edge alike: there are no attributes to choose.
  const double uniform =
      qrun::uniformWeight(qrun::python::weightOptions(std::nullopt, std::nullopt, nodeWeighted));

  std::unique_ptr<qrn::Graph> graph;
  unsigned long long nodes = 0;
  {
    py::gil_scoped_release released;
    // Without n, ids are bounded by what the host holds.
    const unsigned long long count =
        nodeCount ? static_cast<unsigned long long>(*nodeCount) : maxElements;
    const std::string bound =
        nodeCount ? "n is " + std::to_string(*nodeCount)
                  : "the host holds " + std::to_string(maxElements) + " nodes at most";
    unsigned long long span = 0;
    visitAs(sources, sourceType,
            [&](const auto &ids) { span = idSpan(ids, "sources", count, bound); });
    visitAs(targets, targetType,
            [&](const auto &ids) { span = std::max(span, idSpan(ids, "targets", count, bound)); });
    nodes = nodeCount ? count : std::max(span, weightCount);
    GraphBuilder builder(static_cast<unsigned int>(nodes), edgeCount);
    visitAs(sources, sourceType, [&](const auto &from) {
      visitAs(targets, targetType, [&](const auto &to) {
        for (py::ssize_t e = 0; e < from.shape(0); ++e)
          builder.addEdge(static_cast<unsigned int>(from(e)), static_cast<unsigned int>(to(e)));
      });
    });
    auto dist = weightProperty(builder.root(), 0.0);
    if (weights)
      visitAs(*weights, weightType, [&](const auto &w) {
        for (py::ssize_t e = 0; e < w.shape(0); ++e)
          dist->setEdgeValue(qrn::edge(static_cast<unsigned int>(e)), static_cast<double>(w(e)));
      });
    else
      dist->setAllEdgeValue(uniform);
    graph = builder.finish(std::move(dist));
  }
  checkKeys(keys, nodes);
  auto keyOf = [&keys](unsigned int id) { return numberedKey(keys, id); };
  request.nodeWeights = nodeWeightsFrom(*graph, nodeWeights, 0.0, "node_weights", keyOf);
  request.start = startId(start, nodes);
  const ModelResult result = runReleased(algorithm, *graph, request, clock);
  if (auto other = modelResult(result, request, nodes, keyOf))
    return *other;
  py::array_t<double> values(static_cast<py::ssize_t>(nodes));
  std::copy(result.values.begin(), result.values.end(), values.mutable_data());
  return std::move(values);
}

/// The ends of a DataFrame's integer columns numbered in the order a CSV file's reader meets
/// them: (codes, an array of rows x 2, and the distinct values in that order), or None where
/// pandas' factorize does better.
py::object
firstSeen(const py::array_t<std::int64_t, py::array::c_style | py::array::forcecast> &sources,
          const py::array_t<std::int64_t, py::array::c_style | py::array::forcecast> &targets) {
  if (sources.ndim() != 1 || targets.ndim() != 1 || sources.shape(0) != targets.shape(0))
    throw py::value_error("sources and targets must be one-dimensional and of one length");
  const auto rows = static_cast<std::size_t>(sources.shape(0));
  if (rows > maxElements)
    return py::none();
  py::array_t<std::int64_t> codeArray({static_cast<py::ssize_t>(rows), py::ssize_t(2)});
  std::vector<std::int64_t> uniques;
  bool done;
  {
    std::int64_t *codes = codeArray.mutable_data();
    py::gil_scoped_release released;
    done = qrun::python::firstSeenNumbers(sources.data(), targets.data(), rows, codes, uniques);
  }
  if (!done)
    return py::none();
  py::array_t<std::int64_t> uniqueArray(static_cast<py::ssize_t>(uniques.size()));
  std::copy(uniques.begin(), uniques.end(), uniqueArray.mutable_data());
  return py::make_tuple(codeArray, uniqueArray);
}

// --- plug-ins ---------------------------------------------------------------------------

/// Paths come as the bytes os.fsencode gives, and go to the system unchanged.
py::list loadPlugins(const std::vector<std::string> &paths) {
  std::vector<std::string> problems;
  try {
    py::gil_scoped_release released;
    lockPolling(qrun::pluginLock());
    std::lock_guard<std::mutex> guard(qrun::pluginLock(), std::adopt_lock);
    qrun::loadPlugins(paths, problems);
  } catch (const Interrupted &interrupted) {
    interrupted.raise();
  }
  py::list list;
  for (const std::string &problem : problems)
    list.append(fsText(problem));
  return list;
}

py::list pluginList() {
  std::vector<qrn::PluginInfo> plugins;
  try {
    py::gil_scoped_release released;
    lockPolling(qrun::pluginLock());
    std::lock_guard<std::mutex> guard(qrun::pluginLock(), std::adopt_lock);
    plugins = qrn::PluginLister::availablePlugins();
  } catch (const Interrupted &interrupted) {
    interrupted.raise();
  }
  py::list list;
  for (const qrn::PluginInfo &info : plugins)
    list.append(
        py::make_tuple(info.name, info.group, info.category, info.release, fsText(info.library)));
  return list;
}

/// The weight rule for a caller that holds the attribute names itself (igraph): returns
/// (attribute or None, weight of an edge without a value).
py::tuple chooseWeightFor(bool hasDist, bool hasWeight, const py::function &otherNumeric,
                          std::optional<double> defaultWeight, bool nodeWeighted, bool none) {
  const qrun::WeightOptions options =
      qrun::python::weightOptions(std::nullopt, defaultWeight, nodeWeighted, none);
  if (none)
    return py::make_tuple(py::none(), qrun::uniformWeight(options));
  const qrun::WeightDecision decision = qrun::decideWeights(
      options, hasDist, hasWeight, [&] { return otherNumeric().cast<std::vector<std::string>>(); });
  switch (decision.kind) {
  case qrun::WeightDecision::Kind::Named:
    return py::make_tuple(qrun::WeightProperty, options.defaultWeight);
  case qrun::WeightDecision::Kind::Weight:
    return py::make_tuple("weight", options.defaultWeight);
  case qrun::WeightDecision::Kind::Uniform:
    return py::make_tuple(py::none(), qrun::uniformWeight(options));
  case qrun::WeightDecision::Kind::Refused:
    break;
  }
  throw py::value_error(qrun::python::weightRefusal(decision.others));
}

} // namespace

PYBIND11_MODULE(_quarn, module) {
  qrn::setPartsRunner(&qrun::detail::runOnPool); // the host library's work on the one pool
  mainThread =
      py::module_::import("threading").attr("main_thread")().attr("ident").cast<unsigned long>();
  module.doc() = "The compiled part of quarn; use the functions of the package quarn instead.";
  module.def(
      "default_plugin_folder", [] { return fsText(qrun::libraryPluginFolder()); },
      "The plug-in folder of the tree the host library was built or installed in.");
  module.def("load_plugins", &loadPlugins, py::arg("paths"),
             "Loads every plug-in library of each folder (or the file itself) and returns the "
             "problems met, one message each.");
  module.def("plugin_list", &pluginList,
             "The registered plug-ins as (name, group, category, release, library) tuples, "
             "sorted by name.");
  module.def("choose_weight", &chooseWeightFor, py::arg("has_dist"), py::arg("has_weight"),
             py::arg("other_numeric"), py::arg("default"), py::arg("node_weighted"),
             py::arg("none"),
             "quarn-run's weight rule: (attribute or None, weight of an edge without a value); "
             "ValueError when edges have numeric attributes but neither 'dist' nor 'weight'. "
             "none: no attribute is read (--no-dist).");
  const char *igraphRelease = qrun::python::IgraphEdges::release();
  module.attr("igraph_layout") =
      igraphRelease != nullptr ? py::object(py::str(igraphRelease)) : py::object(py::none());
  module.def(
      "last_run_seconds",
      []() {
        return py::dict(py::arg("convert") = lastRun.convert, py::arg("check") = lastRun.check,
                        py::arg("run") = lastRun.run, py::arg("model") = lastRun.model,
                        py::arg("result") = lastRun.result);
      },
      "Where the time of this thread's last run went, in seconds: converting the input "
      "(reading a file), the plug-in's check() and run(), the model around it (copies, "
      "node weights, condensing, the path), making the result.");
  const char *results = " wanted is 'values', 'path' (nodes, weights, total) or 'schedule' "
                        "(keys, columns, total duration, makespan); with 'schedule', workers "
                        "(1 or more) adds the list schedule on that many workers.";
  module.def("run_networkx", &runNetworkx, py::arg("algorithm"), py::arg("adjacency"),
             py::arg("multigraph"), py::arg("weight"), py::arg("default"), py::arg("node_weights"),
             py::arg("node_weight"), py::arg("default_node_weight"), py::arg("reverse"),
             py::arg("condense"), py::arg("start"), py::arg("wanted"), py::arg("workers") = 0u,
             (std::string("Runs a metric plug-in on a networkx adjacency (G._succ); the values "
                          "are {node: value}.") +
              results)
                 .c_str());
  module.def("run_edge_list", &runEdgeList, py::arg("algorithm"), py::arg("vertex_count"),
             py::arg("edges"), py::arg("weights"), py::arg("attribute"), py::arg("missing"),
             py::arg("node_weights"), py::arg("node_weight"), py::arg("default_node_weight"),
             py::arg("reverse"), py::arg("condense"), py::arg("start"), py::arg("wanted"),
             py::arg("keys"), py::arg("workers") = 0u,
             (std::string("Runs a metric plug-in on an edge list of (source, target) vertex "
                          "indices, or the igraph Graph whose edge list it is, and a weight per "
                          "edge (None: every edge weighs missing); the "
                          "values are a list by vertex, or {key: value} with keys, a list of "
                          "one key per vertex.") +
              results)
                 .c_str());
  module.def("run_file", &runFile, py::arg("algorithm"), py::arg("path"), py::arg("format"),
             py::arg("weight"), py::arg("no_weight"), py::arg("default"), py::arg("node_weight"),
             py::arg("default_node_weight"), py::arg("reverse"), py::arg("condense"),
             py::arg("start"), py::arg("wanted"), py::arg("nodes"), py::arg("node_id"),
             py::arg("workers") = 0u,
             (std::string("Runs a metric plug-in on a graph file, with the node table nodes "
                          "(a path; empty: none) joined by its column node_id (empty: the "
                          "first); the values are {node id: value}.") +
              results)
                 .c_str());
  module.def("report_file", &reportFile, py::arg("algorithm"), py::arg("path"), py::arg("format"),
             py::arg("weight"), py::arg("no_weight"), py::arg("default"), py::arg("node_weight"),
             py::arg("default_node_weight"), py::arg("reverse"), py::arg("condense"),
             py::arg("schedule"), py::arg("nodes"), py::arg("node_id"), py::arg("svg_max_nodes"),
             "quarn-run's HTML report of a run on a graph file, as bytes of UTF-8.");
  module.def("run_arrays", &runArrays, py::arg("algorithm"), py::arg("sources"), py::arg("targets"),
             py::arg("weights"), py::arg("n"), py::arg("node_weights"), py::arg("reverse"),
             py::arg("condense"), py::arg("start"), py::arg("wanted"), py::arg("keys"),
             py::arg("workers") = 0u,
             (std::string("Runs a metric plug-in on edges given as NumPy arrays; the values are "
                          "an array of n doubles. keys (a list of one key per node) names the "
                          "nodes in a refusal, the path and the schedule.") +
              results)
                 .c_str());
  module.def("first_seen", &firstSeen, py::arg("sources"), py::arg("targets"),
             "Integer edge ends numbered in the order a CSV file's reader meets them: (codes, "
             "uniques), or None where the values span too wide a range.");
}
