// Growth of the adjacency blocks and the pool they come from.
#include "Adjacency.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <thread>

namespace qrn {

BlockPool::~BlockPool() {
  releaseAll();
}

void BlockPool::releaseAll() noexcept {
  for (std::size_t i = 0; i < slabs.size(); ++i) {
    if (i < smallSlabs)
      ::operator delete(slabs[i]);
    else
      releaseHuge(slabs[i], hugeSlabEntries * sizeof(AdjacentEdge));
  }
  slabs = std::vector<AdjacentEdge *>();
  slabFree = nullptr;
  slabLeft = 0;
  std::fill(std::begin(freeLists), std::end(freeLists), nullptr);
}

AdjacentEdge *BlockPool::allocate(unsigned int sizeClass) {
  const std::size_t entries = std::size_t(1) << sizeClass;
  if (sizeClass >= ownHeapClass)
    return static_cast<AdjacentEdge *>(::operator new(entries * sizeof(AdjacentEdge)));
  if (FreeBlock *block = freeLists[sizeClass]) {
    freeLists[sizeClass] = block->next;
    return reinterpret_cast<AdjacentEdge *>(block);
  }
  if (slabLeft < entries) {
    // The rest of the old slab is too small for this block: hand it out to the free lists
    // piece by piece, largest pieces first, so that nothing is lost.
    for (unsigned int k = sizeClass; k-- > 1;) {
      const std::size_t piece = std::size_t(1) << k;
      while (slabLeft >= piece) {
        release(slabFree, k);
        slabFree += piece;
        slabLeft -= piece;
      }
    }
    slabs.reserve(slabs.size() + 1);
    const bool huge = slabs.size() >= smallSlabs;
    const std::size_t newEntries = huge ? hugeSlabEntries : slabEntries;
    slabFree =
        static_cast<AdjacentEdge *>(huge ? allocateHuge(newEntries * sizeof(AdjacentEdge))
                                         : ::operator new(newEntries * sizeof(AdjacentEdge)));
    slabs.push_back(slabFree);
    slabLeft = newEntries;
  }
  AdjacentEdge *block = slabFree;
  slabFree += entries;
  slabLeft -= entries;
  return block;
}

void BlockPool::release(AdjacentEdge *block, unsigned int sizeClass) noexcept {
  if (sizeClass >= ownHeapClass) {
    ::operator delete(block);
    return;
  }
  FreeBlock *freed = reinterpret_cast<FreeBlock *>(block);
  freed->next = freeLists[sizeClass];
  freeLists[sizeClass] = freed;
}

namespace {

std::atomic<PartsRunner> hostRunner{nullptr};

/// Runs work(begin, end), which must not throw, on parts of the node ids [0, nodes): on the
/// host's threads when it gave its runner (setPartsRunner), else one thread each but the
/// first, which runs on the caller's. Parts that get no thread of their own (none can be
/// started, or no memory for them) run on the caller's too, so it never fails half-way.
template <typename Work>
void onNodeRanges(unsigned int parts, std::size_t nodes, const Work &work) noexcept {
  const auto part = [&](unsigned int k) { work(nodes * k / parts, nodes * (k + 1) / parts); };
  if (const PartsRunner runner = hostRunner.load(std::memory_order_acquire)) {
    using Part = decltype(part);
    try {
      runner(
          parts,
          [](const void *p, std::size_t k) {
            (*static_cast<const Part *>(p))(static_cast<unsigned int>(k));
          },
          &part);
      return;
    } catch (...) {
      // No memory to queue the parts, before any ran: the threads below, else this one.
    }
  }
  std::vector<std::thread> threads;
  unsigned int started = 1;
  try {
    threads.reserve(parts);
    for (; started < parts; ++started)
      threads.emplace_back(part, started);
  } catch (...) {
  }
  part(0);
  for (unsigned int k = started; k < parts; ++k)
    part(k);
  for (std::thread &t : threads)
    t.join();
}

} // namespace

void setPartsRunner(PartsRunner runner) {
  hostRunner.store(runner, std::memory_order_release);
}

void AdjacencyTable::addEdges(unsigned int first, const EdgeEnds *ends, std::size_t count,
                              unsigned int threads) {
  makeNodes();
  // Each thread reads every edge: below this many nodes per thread that costs more than the
  // scattered writes it spreads.
  constexpr std::size_t minimumNodesPerThread = std::size_t(1) << 16;
  const auto parts = static_cast<unsigned int>(std::max<std::size_t>(
      1, std::min<std::size_t>(threads, nodes.size() / minimumNodesPerThread)));
  // The new out- and in-edges of each node; later the next slot each one goes to.
  std::vector<unsigned int, HugePageAllocator<unsigned int>> nextOut(nodes.size(), 0),
      nextIn(nodes.size(), 0);
  onNodeRanges(parts, nodes.size(), [&](std::size_t low, std::size_t high) {
    for (std::size_t i = 0; i < count; ++i) {
      const EdgeEnds &pair = ends[i];
      if (pair.source >= low && pair.source < high)
        ++nextOut[pair.source];
      if (pair.target >= low && pair.target < high)
        ++nextIn[pair.target];
    }
  });
  const auto finalCount = [&](std::size_t n) {
    return nodes[n].out + nodes[n].in + nextOut[n] + nextIn[n];
  };
  const auto grows = [&](std::size_t n) {
    const Node &x = nodes[n];
    const unsigned int before = x.out + x.in, after = finalCount(n);
    return after != before && (x.block == nullptr || sizeClass(after) != sizeClass(before));
  };
  // Every new block first, so that running out of memory leaves the table as it was.
  std::vector<AdjacentEdge *> blocks;
  try {
    for (std::size_t n = 0; n < nodes.size(); ++n)
      if (grows(n))
        blocks.push_back(pool.allocate(sizeClass(finalCount(n))));
  } catch (...) {
    std::size_t k = 0;
    for (std::size_t n = 0; n < nodes.size() && k < blocks.size(); ++n)
      if (grows(n))
        pool.release(blocks[k++], sizeClass(finalCount(n)));
    throw;
  }
  std::size_t k = 0;
  for (std::size_t n = 0; n < nodes.size(); ++n) {
    if (nextOut[n] == 0 && nextIn[n] == 0)
      continue;
    Node &x = nodes[n];
    if (grows(n)) {
      moveTo(x, blocks[k++], sizeClass(finalCount(n)));
    }
    // The counts take their final values now, so capacity() is the final block's.
    const unsigned int outBefore = x.out, inBefore = x.in;
    x.out += nextOut[n];
    x.in += nextIn[n];
    nextOut[n] = outBefore;
    nextIn[n] = inBefore;
  }
  onNodeRanges(parts, nodes.size(), [&](std::size_t low, std::size_t high) {
    for (std::size_t i = 0; i < count; ++i) {
      const unsigned int e = first + static_cast<unsigned int>(i);
      const EdgeEnds &pair = ends[i];
      if (pair.source >= low && pair.source < high) {
        Node &s = nodes[pair.source];
        s.block[nextOut[pair.source]++] = AdjacentEdge{e, pair.target};
      }
      if (pair.target >= low && pair.target < high) {
        Node &t = nodes[pair.target];
        t.block[capacity(t) - ++nextIn[pair.target]] = AdjacentEdge{e, pair.source};
      }
    }
  });
}

bool AdjacencyTable::pack(const EdgeEnds *ends, std::size_t count, unsigned int threads) {
  if (isPacked)
    return false;
  const std::size_t size = this->size();
  for (std::size_t i = 1; i < count; ++i)
    if (ends[i].source < ends[i - 1].source)
      return false;
  for (std::size_t i = 0; i < count; ++i)
    if (ends[i].source >= size || ends[i].target >= size)
      return false;
  std::vector<unsigned int, HugePageAllocator<unsigned int>> out(size + 1, 0), to(count);
  for (std::size_t i = 0; i < count; ++i)
    to[i] = ends[i].target;
  // The sources ascend: each node's outgoing edges start where the edges of lower sources end.
  std::size_t e = 0;
  for (std::size_t n = 0; n < size; ++n) {
    out[n] = static_cast<unsigned int>(e);
    while (e < count && ends[e].source == n)
      ++e;
  }
  out[size] = static_cast<unsigned int>(count);
  outStart = std::move(out);
  targets = std::move(to);
  nodes = decltype(nodes)();
  unmade = 0;
  isPacked = true;
  makeIncoming(threads);
  return true;
}

void AdjacencyTable::adoptOutEdges(unsigned int count, std::size_t edges, bool sourcesOnly) {
  this->sourcesOnly = sourcesOnly;
  nodes = decltype(nodes)();
  unmade = 0;
  outStart.assign(std::size_t(count) + 1, 0);
  targets.assign(edges, 0);
  inStart = decltype(inStart)();
  inEdges = decltype(inEdges)();
  isPacked = true;
}

void AdjacencyTable::makeIncoming(unsigned int threads) {
  if (!incomingMissing())
    return;
  const std::size_t size = this->size(), count = targets.size();
  constexpr std::size_t minimumNodesPerThread = std::size_t(1) << 16;
  const auto parts = static_cast<unsigned int>(
      std::max<std::size_t>(1, std::min<std::size_t>(threads, size / minimumNodesPerThread)));
  std::vector<unsigned int, HugePageAllocator<unsigned int>> in(size + 1, 0), sources;
  std::vector<AdjacentEdge, HugePageAllocator<AdjacentEdge>> incoming;
  if (sourcesOnly)
    sources.resize(count);
  else
    incoming.resize(count);
  // Each thread counts and places the edges of its own range of sources, a range of edge
  // ids, with atomic counts per target; each target's list is then sorted, so that it holds
  // its edges in the order of their ids (of their sources, which ascend with them), whatever
  // the threads.
  onNodeRanges(parts, size, [&](std::size_t low, std::size_t high) {
    for (unsigned int e = outStart[low], last = outStart[high]; e != last; ++e)
      __atomic_fetch_add(&in[targets[e] + 1], 1u, __ATOMIC_RELAXED);
  });
  for (std::size_t n = 0; n < size; ++n)
    in[n + 1] += in[n];
  {
    std::vector<unsigned int, HugePageAllocator<unsigned int>> next(in.begin(), in.end() - 1);
    onNodeRanges(parts, size, [&](std::size_t low, std::size_t high) {
      for (std::size_t source = low; source < high; ++source)
        for (unsigned int e = outStart[source]; e != outStart[source + 1]; ++e) {
          const unsigned int at = __atomic_fetch_add(&next[targets[e]], 1u, __ATOMIC_RELAXED);
          if (sourcesOnly)
            sources[at] = static_cast<unsigned int>(source);
          else
            incoming[at] = AdjacentEdge{e, static_cast<unsigned int>(source)};
        }
    });
  }
  onNodeRanges(parts, size, [&](std::size_t low, std::size_t high) {
    for (std::size_t t = low; t < high; ++t) {
      if (in[t + 1] - in[t] < 2)
        continue;
      if (sourcesOnly)
        std::sort(sources.begin() + in[t], sources.begin() + in[t + 1]);
      else
        std::sort(incoming.begin() + in[t], incoming.begin() + in[t + 1],
                  [](const AdjacentEdge &a, const AdjacentEdge &b) { return a.edge < b.edge; });
    }
  });
  inStart = std::move(in);
  inEdges = std::move(incoming);
  inSources = std::move(sources);
}

void AdjacencyTable::forgetIncoming() {
  if (!isPacked)
    return;
  inStart = decltype(inStart)();
  inEdges = decltype(inEdges)();
  inSources = decltype(inSources)();
}

void AdjacencyTable::clear() {
  const unsigned int count = size();
  for (const Node &x : nodes)
    if (x.block != nullptr && sizeClass(x.out + x.in) >= BlockPool::ownHeapClass)
      pool.release(x.block, sizeClass(x.out + x.in));
  nodes = decltype(nodes)();
  pool.releaseAll();
  outStart = decltype(outStart)();
  inStart = decltype(inStart)();
  inEdges = decltype(inEdges)();
  targets = decltype(targets)();
  inSources = decltype(inSources)();
  isPacked = false;
  sourcesOnly = false;
  unmade = count;
}

void AdjacencyTable::unpack(const EdgeEnds *ends, std::size_t count) {
  if (!isPacked)
    return;
  decltype(nodes) blocks(size(), Node{nullptr, 0, 0});
  nodes.swap(blocks);
  isPacked = false;
  try {
    addEdges(0, ends, count);
  } catch (...) {
    nodes.swap(blocks); // still packed, as it was
    isPacked = true;
    throw;
  }
  outStart = decltype(outStart)();
  inStart = decltype(inStart)();
  inEdges = decltype(inEdges)();
  targets = decltype(targets)();
  inSources = decltype(inSources)();
  sourcesOnly = false;
}

bool AdjacencyTable::packedAscends() const {
  for (std::size_t n = 0; n + 1 < outStart.size(); ++n)
    for (unsigned int e = outStart[n]; e != outStart[n + 1]; ++e)
      if (targets[e] <= n)
        return false;
  return true;
}

AdjacencyTable::~AdjacencyTable() {
  // Blocks carved from slabs go with the pool; only the large ones have their own memory.
  for (const Node &x : nodes)
    if (x.block != nullptr && sizeClass(x.out + x.in) >= BlockPool::ownHeapClass)
      pool.release(x.block, sizeClass(x.out + x.in));
}

void AdjacencyTable::grow(Node &x) {
  const unsigned int newClass = sizeClass(x.out + x.in + 1);
  moveTo(x, pool.allocate(newClass), newClass);
}

void AdjacencyTable::moveTo(Node &x, AdjacentEdge *block, unsigned int newClass) noexcept {
  if (x.block != nullptr) {
    const unsigned int oldCapacity = capacity(x);
    const unsigned int newCapacity = 1u << newClass;
    std::copy(x.block, x.block + x.out, block);
    std::copy(x.block + (oldCapacity - x.in), x.block + oldCapacity, block + (newCapacity - x.in));
    pool.release(x.block, sizeClass(x.out + x.in));
  }
  x.block = block;
}

} // namespace qrn
