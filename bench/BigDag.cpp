// big_dag: a random DAG as a "source,target,dist" CSV, streamed in O(N) memory.
//
// big_dag [--threads T] N D SEED FILE writes about D*N edges over the nodes 0..N-1. Each edge
// joins two distinct ranks of a random permutation of the nodes, from the lower rank to the
// higher, its ends uniform, so the graph is acyclic while the ids are in no topological order.
// The weights are uniform in [0, 10); about one in a thousand is NaN (written "nan") and about
// one row in a thousand repeats the ends of an earlier row of its block with another weight (a
// parallel edge). Nodes no edge names do not appear.
//
// The rows are cut into blocks of a fixed size, each drawn from a generator seeded by (SEED,
// block index) and formatted on its own thread, and the blocks are written in order: the file
// depends on N, D and SEED only, never on T. Memory is the permutation (4 bytes a node) and
// 2*T block buffers. The file is written as FILE.partial and renamed when complete; any
// failure removes it, names the cause and exits 2.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The block size is part of the output (it fixes which generator draws which row): changing it
// changes every file.
constexpr std::uint64_t kBlockRows = std::uint64_t{1} << 16;
// "4294967295,4294967295," and a shortest round-trip double of at most 24 characters.
constexpr std::size_t kMaxRowBytes = 10 + 1 + 10 + 1 + 24 + 1;
constexpr std::uint64_t kMaxNodes = std::uint64_t{1} << 32;
// One row in a thousand: a NaN weight; one in a thousand: a parallel copy.
constexpr std::uint64_t kPerMille = 1000;

const char *const kUsage =
    "Usage: big_dag [--threads T] N D SEED FILE\n"
    "Writes a random DAG as the CSV FILE (header source,target,dist): N nodes with ids\n"
    "0..N-1 (N <= 2^32), round(D*N) rows, each from a lower to a higher rank of a random\n"
    "permutation of the nodes, weights uniform in [0, 10), about 0.1% of them nan and about\n"
    "0.1% of the rows parallel copies of an earlier edge. The same N, D and SEED give the\n"
    "same bytes for any T (default: the number of cores). FILE is written as FILE.partial\n"
    "and renamed when complete.\n"
    "Exit status: 0 success, 2 bad arguments or the file could not be written.\n";

struct SplitMix64 {
  std::uint64_t state;
  std::uint64_t next() {
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // Uniform in [0, n) by a multiply-shift: exact arithmetic, so the same on every platform
  // (std::uniform_int_distribution is not); its bias is below n / 2^64.
  std::uint64_t below(std::uint64_t n) {
    return static_cast<std::uint64_t>((static_cast<unsigned __int128>(next()) * n) >> 64);
  }
  // Uniform in [0, 1) with 53 random bits.
  double unit() { return static_cast<double>(next() >> 11) * 0x1p-53; }
};

// A generator for each stream: the permutation is stream 0, block b is stream b + 1.
SplitMix64 stream(std::uint64_t seed, std::uint64_t index) {
  SplitMix64 mix{seed};
  SplitMix64 out{mix.next() ^ (index * 0xd1b54a32d192ed03ULL)};
  out.next();
  return out;
}

[[noreturn]] void usage_error(const std::string &message) {
  std::fprintf(stderr, "big_dag: %s\n%s", message.c_str(), kUsage);
  std::exit(2);
}

bool parse_u64(const char *text, std::uint64_t &value) {
  const char *end = text + std::strlen(text);
  auto [ptr, ec] = std::from_chars(text, end, value);
  return ec == std::errc() && ptr == end && ptr != text;
}

struct Block {
  std::vector<char> bytes;
  std::size_t size = 0;
  bool ready = false;
};

class Writer {
public:
  Writer(std::uint64_t nodes, std::uint64_t rows, std::uint64_t seed, unsigned threads)
      : nodes_(nodes), rows_(rows), seed_(seed), threads_(threads),
        blocks_((rows + kBlockRows - 1) / kBlockRows), slots_(2 * std::size_t{threads}) {}

  // Draws the permutation; returns false when its memory cannot be had.
  bool shuffle() {
    try {
      rank_.resize(nodes_);
    } catch (const std::bad_alloc &) {
      return false;
    }
    for (std::uint64_t i = 0; i < nodes_; ++i)
      rank_[i] = static_cast<std::uint32_t>(i);
    SplitMix64 rng = stream(seed_, 0);
    for (std::uint64_t i = nodes_; i > 1; --i)
      std::swap(rank_[i - 1], rank_[rng.below(i)]);
    return true;
  }

  // Writes every block to fd in order; on failure returns errno of the failed write.
  int run(int fd) {
    for (Block &slot : slots_)
      slot.bytes.resize(kBlockRows * kMaxRowBytes);
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads_; ++t)
      workers.emplace_back([this] { work(); });
    int error = 0;
    for (std::uint64_t b = 0; b < blocks_ && error == 0; ++b) {
      Block &slot = slots_[b % slots_.size()];
      {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [&] { return slot.ready; });
      }
      error = write_all(fd, slot.bytes.data(), slot.size);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        slot.ready = false;
        written_ = b + 1;
        if (error != 0)
          stop_ = true;
      }
      free_.notify_all();
    }
    for (std::thread &worker : workers)
      worker.join();
    return error;
  }

  static int write_all(int fd, const char *data, std::size_t size) {
    while (size > 0) {
      ssize_t n = ::write(fd, data, size);
      if (n < 0) {
        if (errno == EINTR)
          continue;
        return errno;
      }
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return 0;
  }

private:
  void work() {
    for (;;) {
      std::uint64_t b = next_.fetch_add(1);
      if (b >= blocks_)
        return;
      Block &slot = slots_[b % slots_.size()];
      {
        // The slot is free once the block that used it before has been written.
        std::unique_lock<std::mutex> lock(mutex_);
        free_.wait(lock, [&] { return stop_ || b < written_ + slots_.size(); });
        if (stop_)
          return;
      }
      slot.size = format(b, slot.bytes.data());
      {
        std::lock_guard<std::mutex> lock(mutex_);
        slot.ready = true;
      }
      ready_.notify_all();
    }
  }

  std::size_t format(std::uint64_t b, char *out) const {
    SplitMix64 rng = stream(seed_, b + 1);
    std::uint64_t first = b * kBlockRows;
    std::uint64_t count = std::min(kBlockRows, rows_ - first);
    // The ends of the block's rows so far, for its parallel copies.
    std::vector<std::uint32_t> ends(2 * count);
    char *p = out;
    for (std::uint64_t i = 0; i < count; ++i) {
      std::uint32_t source, target;
      if (i > 0 && rng.below(kPerMille) == 0) {
        std::uint64_t earlier = rng.below(i);
        source = ends[2 * earlier];
        target = ends[2 * earlier + 1];
      } else {
        std::uint64_t lo = rng.below(nodes_);
        std::uint64_t hi = rng.below(nodes_ - 1);
        if (hi >= lo)
          ++hi;
        else
          std::swap(lo, hi);
        source = rank_[lo];
        target = rank_[hi];
      }
      ends[2 * i] = source;
      ends[2 * i + 1] = target;
      double dist =
          rng.below(kPerMille) == 0 ? std::numeric_limits<double>::quiet_NaN() : 10.0 * rng.unit();
      p = std::to_chars(p, p + 10, source).ptr;
      *p++ = ',';
      p = std::to_chars(p, p + 10, target).ptr;
      *p++ = ',';
      p = std::to_chars(p, p + 24, dist).ptr; // a NaN as "nan"
      *p++ = '\n';
    }
    return static_cast<std::size_t>(p - out);
  }

  const std::uint64_t nodes_, rows_, seed_;
  const unsigned threads_;
  const std::uint64_t blocks_;
  // rank_[r] is the node at rank r.
  std::vector<std::uint32_t> rank_;
  std::vector<Block> slots_;
  std::atomic<std::uint64_t> next_{0};
  std::mutex mutex_;
  std::condition_variable ready_, free_;
  std::uint64_t written_ = 0;
  bool stop_ = false;
};

} // namespace

int main(int argc, char **argv) {
  std::vector<const char *> args;
  unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--threads" || arg.rfind("--threads=", 0) == 0) {
      const char *value = nullptr;
      if (arg == "--threads") {
        if (i + 1 == argc)
          usage_error("--threads needs a value");
        value = argv[++i];
      } else {
        value = argv[i] + std::strlen("--threads=");
      }
      std::uint64_t t = 0;
      if (!parse_u64(value, t) || t == 0 || t > 1024)
        usage_error(std::string("--threads: not a count from 1 to 1024: '") + value + "'");
      threads = static_cast<unsigned>(t);
    } else if (arg.size() > 1 && arg[0] == '-') {
      usage_error("unknown option '" + arg + "'");
    } else {
      args.push_back(argv[i]);
    }
  }
  if (args.size() != 4)
    usage_error("expected N D SEED FILE, got " + std::to_string(args.size()) + " arguments");

  std::uint64_t nodes = 0, seed = 0;
  if (!parse_u64(args[0], nodes) || nodes < 2 || nodes > kMaxNodes)
    usage_error(std::string("N: not a node count from 2 to 2^32: '") + args[0] + "'");
  double degree = 0;
  {
    const char *end = args[1] + std::strlen(args[1]);
    auto [ptr, ec] = std::from_chars(args[1], end, degree);
    if (ec != std::errc() || ptr != end || !(degree >= 0) || !(degree <= 1e6))
      usage_error(std::string("D: not an edge count per node from 0 to 10^6: '") + args[1] + "'");
  }
  if (!parse_u64(args[2], seed))
    usage_error(std::string("SEED: not an unsigned 64-bit integer: '") + args[2] + "'");
  const std::string file = args[3];
  const std::string partial = file + ".partial";
  const auto rows = static_cast<std::uint64_t>(std::llround(degree * static_cast<double>(nodes)));

  auto fail = [&](const std::string &what, int error) {
    ::unlink(partial.c_str());
    std::fprintf(stderr, "big_dag: %s: %s: %s\n", file.c_str(), what.c_str(), std::strerror(error));
    return 2;
  };

  Writer writer(nodes, rows, seed, threads);
  if (!writer.shuffle()) {
    std::fprintf(stderr, "big_dag: out of memory for the permutation of %llu nodes\n",
                 static_cast<unsigned long long>(nodes));
    return 2;
  }
  int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    int error = errno;
    std::fprintf(stderr, "big_dag: %s: cannot create: %s\n", partial.c_str(), std::strerror(error));
    return 2;
  }
  static const char kHeader[] = "source,target,dist\n";
  int error = Writer::write_all(fd, kHeader, sizeof kHeader - 1);
  if (error == 0)
    error = writer.run(fd);
  if (error != 0) {
    ::close(fd);
    return fail("write failed", error);
  }
  // The data must be on disk before the name says the file is complete.
  if (::fsync(fd) != 0) {
    error = errno;
    ::close(fd);
    return fail("sync failed", error);
  }
  if (::close(fd) != 0)
    return fail("close failed", errno);
  if (::rename(partial.c_str(), file.c_str()) != 0)
    return fail("cannot rename " + partial + " to it", errno);
  return 0;
}
