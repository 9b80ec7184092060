// Vessom::run() on the host graph against flat arrays and Boost.Graph, on the same DAGs.
//
// Times are the thread's CPU time. Every row reports ns_per_edge and x_limit, its ratio to the
// flat-array DP measured first in the same process, and bytes_per_edge, the heap taken by that
// row's graph and values. Each implementation's values are compared with the flat-array DP's before
// it is timed; a difference fails the run.
//
// Besides the generated graphs, --dag=FILE.csv (repeatable) adds the rows for an edge list
// written by the reference's gen_dag (integer ids, its FILE.nodes.csv read beside it). With
// --reference=PATH, the reference limit built from ../shared/bench-reference, every limit row
// on such a file also runs `PATH --out=none FILE.csv` once per iteration, in turn with its own
// iteration, and every row of the file reports x_reference: its ratio to the median of the
// compute phase (Kahn order plus DP) that the reference prints.
//
//     taskset -c 3 graph_bench --reference=/tmp/ref/limit --dag=/tmp/w/r.csv
//     --benchmark_filter=file/
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/compressed_sparse_row_graph.hpp>
#include <boost/graph/topological_sort.hpp>

#include <quarn/Algorithm.h>
#include <quarn/DataSet.h>
#include <quarn/DoubleProperty.h>
#include <quarn/Graph.h>
#include <quarn/PluginContext.h>
#include <quarn/PluginLister.h>

#include "WalkOrder.h"
#include "Workload.h"

namespace qrn::bench {
namespace {

bool failed = false;

/// The flags of this program, taken out of argv before the benchmark library sees it.
struct Options {
  std::string reference;             // the reference limit's binary, or empty
  std::vector<std::string> dagFiles; // gen_dag edge lists
} options;

/// gen_dag's edge list "source,target,dist" with integer ids, and the ids of its nodes
/// without edges from FILE.nodes.csv beside it; nodes are 0..largest id.
bool readDagFile(const std::string &path, EdgeList &list) {
  std::ifstream in(path);
  std::string line;
  if (!in || !std::getline(in, line))
    return false;
  std::uint32_t largest = 0;
  while (std::getline(in, line)) {
    char *end = nullptr;
    const auto s = static_cast<std::uint32_t>(std::strtoul(line.c_str(), &end, 10));
    const auto t = static_cast<std::uint32_t>(std::strtoul(end + 1, &end, 10));
    list.edges.emplace_back(s, t);
    list.weights.push_back(std::strtod(end + 1, nullptr));
    largest = std::max({largest, s, t});
  }
  std::ifstream isolated(path.substr(0, path.size() - 4) + ".nodes.csv");
  if (std::getline(isolated, line))
    while (std::getline(isolated, line))
      largest = std::max(largest, static_cast<std::uint32_t>(std::stoul(line)));
  list.nodes = list.edges.empty() ? 0 : largest + 1;
  return true;
}

/// The compute phase of one run of the reference limit on path, in seconds; negative when
/// it failed.
double referenceComputeSeconds(const std::string &path) {
  const std::string command = "'" + options.reference + "' --out=none '" + path + "' 2>&1";
  FILE *pipe = popen(command.c_str(), "r");
  if (pipe == nullptr)
    return -1;
  char text[1024];
  double seconds = -1;
  while (std::fgets(text, sizeof text, pipe) != nullptr)
    if (const char *at = std::strstr(text, " compute_s="))
      seconds = std::strtod(at + 11, nullptr);
  return pclose(pipe) == 0 ? seconds : -1;
}

/// Seconds of CPU time of this thread: unlike the wall clock, it does not count the time
/// that the shared machine gives to other processes.
double threadSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void fail(benchmark::State &state, const std::string &why) {
  failed = true;
  std::fprintf(stderr, "FAILED: %s\n", why.c_str());
  state.SkipWithError(why.c_str());
}

// --- The limit: CSR arrays, Kahn order, reverse DP -------------------------------------

struct FlatCsr {
  std::vector<std::uint32_t> offset; // nodes + 1
  std::vector<std::uint32_t> target;
  std::vector<double> weight;

  explicit FlatCsr(const EdgeList &list) : offset(list.nodes + 1, 0) {
    for (const auto &e : list.edges)
      ++offset[e.first + 1];
    for (unsigned int i = 0; i < list.nodes; ++i)
      offset[i + 1] += offset[i];
    target.resize(list.edges.size());
    weight.resize(list.edges.size());
    std::vector<std::uint32_t> fill(offset.begin(), offset.end() - 1);
    for (std::size_t i = 0; i < list.edges.size(); ++i) {
      const std::uint32_t slot = fill[list.edges[i].first]++;
      target[slot] = list.edges[i].second;
      weight[slot] = list.weights[i];
    }
  }
  std::size_t bytes() const {
    return offset.capacity() * 4 + target.capacity() * 4 + weight.capacity() * 8;
  }
};

/// The nodes in Kahn's order: every node after all its predecessors.
std::vector<std::uint32_t> kahnOrder(const FlatCsr &g) {
  const auto n = static_cast<std::uint32_t>(g.offset.size() - 1);
  std::vector<std::uint32_t> pending(n, 0);
  for (std::uint32_t t : g.target)
    ++pending[t];
  std::vector<std::uint32_t> order;
  order.reserve(n);
  for (std::uint32_t v = 0; v < n; ++v)
    if (pending[v] == 0)
      order.push_back(v);
  for (std::size_t head = 0; head < order.size(); ++head) {
    const std::uint32_t v = order[head];
    for (std::uint32_t e = g.offset[v]; e != g.offset[v + 1]; ++e)
      if (--pending[g.target[e]] == 0)
        order.push_back(g.target[e]);
  }
  return order;
}

std::vector<double> limitValues(const FlatCsr &g) {
  const auto n = static_cast<std::uint32_t>(g.offset.size() - 1);
  const std::vector<std::uint32_t> order = kahnOrder(g);
  std::vector<double> value(n, 0.0);
  for (std::size_t i = order.size(); i-- > 0;) {
    const std::uint32_t v = order[i];
    double best = 0.0;
    for (std::uint32_t e = g.offset[v]; e != g.offset[v + 1]; ++e) {
      const double s = g.weight[e] + value[g.target[e]];
      if (s > best)
        best = s;
    }
    value[v] = best;
  }
  return value;
}

// --- The host graph with the plug-in ---------------------------------------------------

bool pluginLoaded() {
  static const bool loaded = [] {
    std::string error;
    if (!PluginLister::loadPluginLibrary(VESSOM_PLUGIN_PATH, error)) {
      std::fprintf(stderr, "FAILED: %s\n", error.c_str());
      return false;
    }
    return true;
  }();
  return loaded;
}

/// How a host could number the elements it loads: in the input's order, edges by source
/// (each node's outgoing edges get consecutive ids, in input order among themselves, so the
/// weights that a node's finalisation reads are next to each other), in addition nodes in
/// Kahn's topological order, or as quarn-run numbers the graph it runs a metric on
/// (walkOrderedCopy: reverse post-order of a depth-first search, edges by source).
enum class IdOrder { Input, EdgesBySource, NodesTopological, Walk };

struct HostGraph {
  std::unique_ptr<Graph> graph;
  DoubleProperty *result;
  DataSet dataSet;
  AlgorithmContext context;
  std::unique_ptr<Algorithm> vessom;
  std::vector<std::uint32_t> idOf; // the graph's node id of each node of the list

  HostGraph(const EdgeList &list, IdOrder order) : graph(newGraph()), idOf(list.nodes) {
    std::iota(idOf.begin(), idOf.end(), 0u);
    if (order == IdOrder::NodesTopological) {
      const std::vector<std::uint32_t> kahn = kahnOrder(FlatCsr(list));
      for (std::uint32_t rank = 0; rank < kahn.size(); ++rank)
        idOf[kahn[rank]] = rank;
    }
    std::vector<std::uint32_t> edgeOrder(list.edges.size());
    std::iota(edgeOrder.begin(), edgeOrder.end(), 0u);
    if (order != IdOrder::Input)
      std::stable_sort(edgeOrder.begin(), edgeOrder.end(), [&](std::uint32_t a, std::uint32_t b) {
        return idOf[list.edges[a].first] < idOf[list.edges[b].first];
      });
    graph->reserve(list.nodes, static_cast<unsigned int>(list.edges.size()));
    for (unsigned int i = 0; i < list.nodes; ++i)
      graph->addNode();
    for (std::uint32_t i : edgeOrder)
      graph->addEdge(node(idOf[list.edges[i].first]), node(idOf[list.edges[i].second]));
    DoubleProperty *dist = graph->getProperty<DoubleProperty>("dist");
    for (std::size_t i = 0; i < edgeOrder.size(); ++i)
      dist->setEdgeValue(edge(static_cast<unsigned int>(i)), list.weights[edgeOrder[i]]);
    if (order == IdOrder::Walk) {
      qrun::WalkOrderedGraph ordered = qrun::walkOrderedCopy(*graph, *dist);
      graph = std::move(ordered.graph);
      idOf = std::move(ordered.idOf);
    }
    result = new DoubleProperty(graph.get(), "result");
    graph->attachLocalProperty("result", result);
    dataSet.set("result", result);
    context = AlgorithmContext(graph.get(), &dataSet, nullptr);
    if (pluginLoaded())
      vessom.reset(static_cast<Algorithm *>(PluginLister::createPlugin("Vessom", &context)));
  }
  std::vector<double> values() const {
    std::vector<double> out(graph->numberOfNodes());
    for (unsigned int i = 0; i < out.size(); ++i)
      out[i] = result->getNodeValue(node(idOf[i]));
    return out;
  }
};

// --- Boost.Graph ------------------------------------------------------------------------

struct Weight {
  double w;
};
using BoostCsr =
    boost::compressed_sparse_row_graph<boost::directedS, boost::no_property, Weight,
                                       boost::no_property, std::uint32_t, std::uint32_t>;
using BoostAdjacency =
    boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property, Weight>;

std::unique_ptr<BoostCsr> makeBoostCsr(const EdgeList &list) {
  std::vector<Weight> w(list.weights.size());
  for (std::size_t i = 0; i < w.size(); ++i)
    w[i].w = list.weights[i];
  return std::make_unique<BoostCsr>(boost::edges_are_unsorted_multi_pass, list.edges.begin(),
                                    list.edges.end(), w.begin(), list.nodes);
}

std::unique_ptr<BoostAdjacency> makeBoostAdjacency(const EdgeList &list) {
  auto g = std::make_unique<BoostAdjacency>(list.nodes);
  for (std::size_t i = 0; i < list.edges.size(); ++i)
    boost::add_edge(list.edges[i].first, list.edges[i].second, Weight{list.weights[i]}, *g);
  return g;
}

/// Topological sort (which lists the sinks first) and the DP in that order.
template <typename G> std::vector<double> boostValues(const G &g) {
  std::vector<typename boost::graph_traits<G>::vertex_descriptor> order;
  order.reserve(boost::num_vertices(g));
  boost::topological_sort(g, std::back_inserter(order));
  std::vector<double> value(boost::num_vertices(g), 0.0);
  for (auto v : order) {
    double best = 0.0;
    for (auto e : boost::make_iterator_range(boost::out_edges(v, g))) {
      const double s = g[e].w + value[boost::target(e, g)];
      if (s > best)
        best = s;
    }
    value[v] = best;
  }
  return value;
}

// --- One workload at a time -------------------------------------------------------------

enum class Impl {
  Limit,
  Vessom,
  VessomEdgesBySource,
  VessomNodesTopological,
  VessomWalkOrder,
  VessomCheck,
  BoostCsr,
  BoostAdjacency
};

/// The current graph in every form, built on first use. Only one implementation's
/// structure is kept besides the edge list, so that the 10^7 cases fit in memory.
struct Workload {
  std::string label; // "dag/1e5", or "file/" and the gen_dag file's name
  std::string file;  // the gen_dag file, or empty for a generated graph
  EdgeList list;
  std::vector<double> expected;
  std::vector<double> limitSamples;     // ns per edge of each timed limit iteration
  std::vector<double> referenceSamples; // ns per edge of the reference's compute phase

  Impl active = Impl::Limit;
  std::size_t activeBase = 0, activeBytes = 0;
  bool activeChecked = false;
  bool built = false;
  std::unique_ptr<FlatCsr> flat;
  std::unique_ptr<HostGraph> host;
  std::unique_ptr<BoostCsr> boostCsr;
  std::unique_ptr<BoostAdjacency> boostAdjacency;

  Workload(std::string label, EdgeList edges, std::string file = {})
      : label(std::move(label)), file(std::move(file)), list(std::move(edges)) {
    FlatCsr reference(list);
    expected = limitValues(reference);
  }
  double edges() const { return static_cast<double>(list.edges.size()); }

  /// Builds impl's structure, freeing the previous one.
  void activate(Impl impl) {
    if (built && active == impl)
      return;
    flat.reset();
    host.reset();
    boostCsr.reset();
    boostAdjacency.reset();
    active = impl;
    activeChecked = false;
    built = true;
    activeBase = heapBytes();
    switch (impl) {
    case Impl::Limit:
      flat = std::make_unique<FlatCsr>(list);
      break;
    case Impl::Vessom:
    case Impl::VessomCheck:
      host = std::make_unique<HostGraph>(list, IdOrder::Input);
      break;
    case Impl::VessomEdgesBySource:
      host = std::make_unique<HostGraph>(list, IdOrder::EdgesBySource);
      break;
    case Impl::VessomNodesTopological:
      host = std::make_unique<HostGraph>(list, IdOrder::NodesTopological);
      break;
    case Impl::VessomWalkOrder:
      host = std::make_unique<HostGraph>(list, IdOrder::Walk);
      break;
    case Impl::BoostCsr:
      boostCsr = makeBoostCsr(list);
      break;
    case Impl::BoostAdjacency:
      boostAdjacency = makeBoostAdjacency(list);
      break;
    }
    activeBytes = heapBytes() - activeBase;
  }

  /// The limit's median, measuring it now if no limit row has run for this workload.
  double limitNsPerEdge() {
    if (limitSamples.empty()) {
      FlatCsr g(list);
      for (int i = 0; i < 3; ++i) {
        const double start = threadSeconds();
        benchmark::DoNotOptimize(limitValues(g));
        limitSamples.push_back((threadSeconds() - start) * 1e9 / edges());
      }
    }
    return median(limitSamples);
  }
  /// Runs the reference once on the file, adding a sample; false if it failed.
  bool sampleReference() {
    const double seconds = referenceComputeSeconds(file);
    if (seconds < 0)
      return false;
    referenceSamples.push_back(seconds * 1e9 / edges());
    return true;
  }
  static double median(std::vector<double> s) {
    std::nth_element(s.begin(), s.begin() + s.size() / 2, s.end());
    return s[s.size() / 2];
  }
};

std::unique_ptr<Workload> current;

/// The workload of label, made by make() unless it is the current one.
template <typename Make> Workload &workload(const std::string &label, Make make) {
  if (!current || current->label != label) {
    current.reset();
    current = make();
  }
  return *current;
}

/// One row: check the values once, then time compute() per iteration. values() gives what
/// compute() produced, read outside the timed part.
template <typename Compute, typename Values>
void timeRows(benchmark::State &state, Workload &w, Impl impl, const std::string &name,
              Compute compute, Values values) {
  if (!w.activeChecked) {
    compute();
    if (!sameValues(w.expected, values(), name)) {
      fail(state, name + " disagrees with the flat-array DP");
      return;
    }
    w.activeChecked = true;
    // Measured after a first run: the host keeps its values in the graph's result property.
    w.activeBytes = heapBytes() - w.activeBase;
  }
  double total = 0;
  for (auto _ : state) {
    const double start = threadSeconds();
    benchmark::DoNotOptimize(compute());
    const double t = threadSeconds() - start;
    state.SetIterationTime(t);
    total += t;
    if (impl == Impl::Limit) {
      w.limitSamples.push_back(t * 1e9 / w.edges());
      // The reference in turn with the limit, so that a drift of the machine shows in both.
      if (!options.reference.empty() && !w.file.empty() && !w.sampleReference()) {
        fail(state, "the reference limit failed on " + w.file);
        return;
      }
    }
  }
  const double nsPerEdge = total * 1e9 / static_cast<double>(state.iterations()) / w.edges();
  state.counters["ns_per_edge"] = nsPerEdge;
  state.counters["x_limit"] = nsPerEdge / w.limitNsPerEdge();
  if (!w.referenceSamples.empty())
    state.counters["x_reference"] = nsPerEdge / Workload::median(w.referenceSamples);
  state.counters["bytes_per_edge"] = static_cast<double>(w.activeBytes) / w.edges();
}

void runRow(benchmark::State &state, Workload &w, Impl impl, const std::string &name) {
  w.activate(impl);
  std::vector<double> out; // the values that the timed computation returns
  const auto returned = [&out] { return out; };
  switch (impl) {
  case Impl::Limit:
    timeRows(
        state, w, impl, name, [&] { return (out = limitValues(*w.flat)).size(); }, returned);
    break;
  case Impl::Vessom:
  case Impl::VessomEdgesBySource:
  case Impl::VessomNodesTopological:
  case Impl::VessomWalkOrder:
  case Impl::VessomCheck: {
    HostGraph &h = *w.host;
    if (!h.vessom) {
      fail(state, "the Vessom plug-in could not be created");
      return;
    }
    std::string message;
    if (!h.vessom->check(message)) {
      fail(state, "Vessom refused the graph: " + message);
      return;
    }
    if (impl == Impl::VessomCheck) {
      // check() alone: the acyclicity test that every run goes through first.
      timeRows(
          state, w, impl, name, [&] { return h.vessom->check(message); },
          [&] {
            h.vessom->run();
            return h.values();
          });
    } else {
      timeRows(
          state, w, impl, name, [&] { return h.vessom->run(); }, [&] { return h.values(); });
    }
    break;
  }
  case Impl::BoostCsr:
    timeRows(
        state, w, impl, name, [&] { return (out = boostValues(*w.boostCsr)).size(); }, returned);
    break;
  case Impl::BoostAdjacency:
    timeRows(
        state, w, impl, name, [&] { return (out = boostValues(*w.boostAdjacency)).size(); },
        returned);
    break;
  }
}

void registerAll() {
  struct Case {
    Shape shape;
    unsigned int nodes;
    const char *label;
    int iterations; // 0: let the library choose
  };
  const Case cases[] = {{Shape::RandomDag, 100000, "dag/1e5", 0},
                        {Shape::RandomDag, 1000000, "dag/1e6", 3},
                        {Shape::RandomDag, 10000000, "dag/1e7", 1},
                        {Shape::Chain, 10000000, "chain/1e7", 1}};
  const std::pair<Impl, const char *> impls[] = {
      {Impl::Limit, "limit_csr_kahn"},
      {Impl::Vessom, "vessom_run"},
      {Impl::VessomEdgesBySource, "vessom_run_edges_by_source"},
      {Impl::VessomNodesTopological, "vessom_run_nodes_topological"},
      {Impl::VessomWalkOrder, "vessom_run_walk_order"},
      {Impl::VessomCheck, "vessom_check"},
      {Impl::BoostCsr, "boost_csr"},
      {Impl::BoostAdjacency, "boost_adjacency_list"}};
  const auto registerRows = [&](const std::string &label, auto make, int iterations) {
    for (const auto &impl : impls) {
      const std::string name = label + "/" + impl.second;
      auto *b = benchmark::RegisterBenchmark(
          name.c_str(), [label, make, impl, name](benchmark::State &state) {
            runRow(state, workload(label, make), impl.first, name);
          });
      b->UseManualTime()->Unit(benchmark::kMillisecond);
      if (iterations != 0)
        b->Iterations(iterations);
    }
  };
  for (const Case &c : cases)
    registerRows(
        c.label, [c] { return std::make_unique<Workload>(c.label, generate(c.shape, c.nodes)); },
        c.iterations);
  for (const std::string &path : options.dagFiles) {
    const std::string label = "file/" + path.substr(path.find_last_of('/') + 1);
    // Three iterations even for the largest: the reference runs once with each limit one.
    registerRows(
        label,
        [label, path] {
          EdgeList list;
          if (!readDagFile(path, list)) {
            failed = true;
            std::fprintf(stderr, "FAILED: cannot read %s\n", path.c_str());
          }
          return std::make_unique<Workload>(label, std::move(list), path);
        },
        3);
  }
}

/// Takes --reference=PATH and --dag=FILE out of argv.
void takeOptions(int &argc, char **argv) {
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--reference=", 0) == 0)
      options.reference = arg.substr(12);
    else if (arg.rfind("--dag=", 0) == 0)
      options.dagFiles.push_back(arg.substr(6));
    else
      argv[kept++] = argv[i];
  }
  argc = kept;
}

} // namespace
} // namespace qrn::bench

int main(int argc, char **argv) {
  qrn::bench::takeOptions(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  qrn::bench::registerAll();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  qrn::bench::current.reset();
  if (qrn::bench::failed) {
    std::fprintf(stderr, "FAILED: at least one implementation gave wrong values\n");
    return 1;
  }
  return 0;
}
