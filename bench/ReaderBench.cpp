// The CSV reader alone: wall time and the process's CPU-seconds of reading an edge list.
//
// The files are random DAGs of n nodes and 4n edges in random order, written once into the
// temporary folder: integer ids (the arrays over the id range) and ids with a letter prefix
// (the name tables), read on one thread and on every core. QUARN_READ_BENCH_FILE=PATH adds
// that file as well (a 10^7-node file, say). The counters: cpu_s, the CPU-seconds of one read
// on all threads together, and cpu_per_wall, how many cores it kept busy.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include "Readers.h"
#include "Threads.h"

namespace {

double processCpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

/// A random DAG's edge list: node i's id is a random permutation's, edges go from the
/// lower place to the higher, the rows shuffled, a weight on each.
std::string writeDag(std::size_t nodes, bool prefixed) {
  std::string path =
      (std::filesystem::temp_directory_path() /
       ("quarn_reader_bench_" + std::to_string(nodes) + (prefixed ? "_v" : "_int") + ".csv"))
          .string();
  if (std::filesystem::exists(path))
    return path;
  std::mt19937_64 random(nodes);
  std::vector<std::uint32_t> id(nodes);
  std::iota(id.begin(), id.end(), 0u);
  std::shuffle(id.begin(), id.end(), random);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> edges(4 * nodes);
  std::uniform_int_distribution<std::uint32_t> pick(0, static_cast<std::uint32_t>(nodes - 1));
  for (auto &e : edges) {
    std::uint32_t a = pick(random), b = pick(random);
    while (a == b)
      b = pick(random);
    e = a < b ? std::make_pair(a, b) : std::make_pair(b, a);
  }
  std::uniform_real_distribution<double> weight(0, 10);
  const std::string temporary = path + ".part";
  std::FILE *out = std::fopen(temporary.c_str(), "w");
  if (out == nullptr)
    return std::string();
  std::fputs("source,target,dist\n", out);
  const char *prefix = prefixed ? "v" : "";
  for (const auto &e : edges)
    std::fprintf(out, "%s%u,%s%u,%.17g\n", prefix, id[e.first], prefix, id[e.second],
                 weight(random));
  if (std::fclose(out) != 0)
    return std::string();
  std::filesystem::rename(temporary, path);
  return path;
}

void readFile(benchmark::State &state, const std::string &path, unsigned int threads) {
  if (path.empty()) {
    state.SkipWithError("no input file");
    return;
  }
  qrun::ReadOptions options;
  options.threads = threads;
  double cpu = 0, wallTotal = 0;
  std::size_t edges = 0;
  for (auto _ : state) {
    qrun::GraphDocument doc;
    qrun::ReadError error;
    const double cpuBefore = processCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    if (!qrun::readCsv(path, options, doc, error)) {
      state.SkipWithError(error.message.c_str());
      return;
    }
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    cpu += processCpuSeconds() - cpuBefore;
    wallTotal += wall.count();
    state.SetIterationTime(wall.count());
    edges = doc.graph->numberOfEdges();
    state.PauseTiming(); // the document's teardown is not the reader's
    doc = qrun::GraphDocument();
    state.ResumeTiming();
  }
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["cpu_s"] = cpu / iterations;
  state.counters["cpu_per_wall"] = cpu / wallTotal;
  state.counters["edges"] = static_cast<double>(edges);
}

void registerFile(const std::string &name, const std::string &path) {
  for (const unsigned int threads : {1u, qrun::availableCores()})
    benchmark::RegisterBenchmark(
        (name + "/threads:" + std::to_string(threads)).c_str(),
        [path, threads](benchmark::State &state) { readFile(state, path, threads); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->MinTime(1.0);
}

} // namespace

int main(int argc, char **argv) {
  for (const std::size_t nodes : {std::size_t(100000), std::size_t(1000000)})
    for (const bool prefixed : {false, true})
      registerFile(std::string("BM_ReadCsv/") + (prefixed ? "prefixed" : "integers") +
                       "/nodes:" + std::to_string(nodes),
                   writeDag(nodes, prefixed));
  if (const char *file = std::getenv("QUARN_READ_BENCH_FILE"))
    registerFile("BM_ReadCsv/file", file);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
