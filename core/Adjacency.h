// The root graph's adjacency: per node one block holding its outgoing and incoming edges.
#ifndef QUARN_CORE_ADJACENCY_H
#define QUARN_CORE_ADJACENCY_H

#include <algorithm>
#include <cstddef>
#include <vector>

#include <quarn/Graph.h>

#include "HugePages.h"

namespace qrn {

/// One edge as seen from one of its ends: the edge's id and the node at its other end, so
/// that walking neighbours never looks the edge up.
struct AdjacentEdge {
  unsigned int edge, node;
};

/// Blocks of 2^k AdjacentEdges, carved from large slabs; a block freed by growth is kept
/// for the next node that grows to that size. Saves the heap's per-block header and keeps
/// the blocks of nodes built one after the other next to each other. Past the first few,
/// slabs are huge pages: the traversals reach the blocks in no particular order.
class BlockPool {
public:
  BlockPool() = default;
  BlockPool(const BlockPool &) = delete;
  BlockPool &operator=(const BlockPool &) = delete;
  ~BlockPool();

  /// Blocks of at least this class are plain heap blocks, not carved from a slab; the
  /// others live as long as the pool.
  static constexpr unsigned int ownHeapClass = 12;

  /// A block of 2^sizeClass entries, sizeClass >= 1.
  AdjacentEdge *allocate(unsigned int sizeClass);
  void release(AdjacentEdge *block, unsigned int sizeClass) noexcept;
  /// Frees every slab: the blocks carved from them are gone, the large ones are the
  /// caller's to release first.
  void releaseAll() noexcept;

private:
  static constexpr std::size_t slabEntries = std::size_t(1) << 16;
  static constexpr std::size_t hugeSlabEntries = std::size_t(1) << 18; // 2 MiB
  /// Small graphs keep to ordinary pages: a huge page costs its whole size at first touch.
  static constexpr std::size_t smallSlabs = 4;

  struct FreeBlock {
    FreeBlock *next;
  };
  std::vector<AdjacentEdge *> slabs;
  AdjacentEdge *slabFree = nullptr; // the unused tail of the newest slab
  std::size_t slabLeft = 0;
  FreeBlock *freeLists[ownHeapClass] = {};
};

/// Node n's outgoing edges in the order they were added, at the front of its block, and
/// its incoming edges at the back, the first added last, so that both grow in place until
/// the block is full. The block holds the next power of two >= out + in entries (at least 2).
///
/// A graph whose edges came in all at once grouped by source (as a copy numbered for a walk
/// is built) is kept packed instead: node n's outgoing edges are the ids [outStart[n],
/// outStart[n+1]), their targets in targets[] (the table then holds the edge ends: each
/// source is implied by the order, the graph keeps no ends of its own), and its incoming edges,
/// each with its source, are inEdges[inStart[n] .. inStart[n+1]), the first added first. That is 8
/// bytes per edge and 8 per node where the blocks take 16 bytes per edge before rounding, and
/// 16 per node. (The sources are kept beside the ids: a walk that reads the predecessors
/// would otherwise look each up in the edge ends, anywhere in them.) The first edge added
/// one by one, or in a batch that breaks the grouping, unpacks it.
class AdjacencyTable {
public:
  AdjacencyTable() = default;
  AdjacencyTable(const AdjacencyTable &) = delete;
  AdjacencyTable &operator=(const AdjacencyTable &) = delete;
  ~AdjacencyTable();

  unsigned int size() const {
    return static_cast<unsigned int>(isPacked ? outStart.size() - 1 : nodes.size() + unmade);
  }
  void reserve(unsigned int count) {
    if (isPacked) {
      outStart.reserve(std::size_t(count) + 1);
      inStart.reserve(std::size_t(count) + 1);
    }
  }
  /// A node without edges. Its entry is made when the table is next read (makeNodes): a
  /// graph whose adjacency is never read (a file's, once it has been copied for the walk)
  /// never pays for the entries, and one that is packed gets none.
  void addNode() {
    if (isPacked) {
      outStart.push_back(outStart.back());
      if (!inStart.empty())
        inStart.push_back(inStart.back());
    } else {
      ++unmade;
    }
  }
  /// The entries of the nodes added since the table was last read. Before any query.
  void makeNodes() {
    if (unmade == 0)
      return;
    nodes.resize(nodes.size() + unmade, Node{nullptr, 0, 0});
    unmade = 0;
  }
  /// Before any edge is in the table: true when ends[0, count) are grouped by source,
  /// ascending, and fit the packed form, which the table then takes, on up to threads
  /// threads; else false, and nothing changes.
  bool pack(const EdgeEnds *ends, std::size_t count, unsigned int threads = 1);
  /// Back to blocks, holding the edges ends[0, count) that the packed form held.
  void unpack(const EdgeEnds *ends, std::size_t count);
  /// The packed form of nodes nodes and edges edges, before any edge is in the table: the
  /// caller writes each node's first edge (packedOutStarts, nodes + 1 entries, the last
  /// edges) and the targets (packedTargetsToWrite), then makeIncoming builds the rest.
  /// With sourcesOnly the incoming edges are kept as their sources alone, 4 bytes an edge
  /// less: an incoming edge's id is then found among its source's outgoing edges
  /// (packedInEdge).
  void adoptOutEdges(unsigned int nodes, std::size_t edges, bool sourcesOnly = false);
  unsigned int *packedOutStarts() { return outStart.data(); }
  const unsigned int *packedOutStarts() const { return outStart.data(); }
  unsigned int *packedTargetsToWrite() { return targets.data(); }
  /// Packed: whether the incoming edges are to be built (makeIncoming) before a query.
  bool incomingMissing() const { return isPacked && inStart.empty(); }
  /// Packed: builds the incoming edges from the outgoing ones, on up to threads threads.
  void makeIncoming(unsigned int threads = 1);
  /// Packed: frees the incoming edges; makeIncoming builds them again.
  void forgetIncoming();
  /// No edges, the nodes kept (their entries made at the next read).
  void clear();
  bool packed() const { return isPacked; }
  /// Packed: the ids of n's outgoing edges, [packedOutFirst(n), packedOutFirst(n + 1)).
  unsigned int packedOutFirst(unsigned int n) const { return outStart[n]; }
  /// Packed: the edges' ends, as the table holds them.
  std::size_t packedEdges() const { return targets.size(); }
  const unsigned int *packedTargets() const { return targets.data(); }
  unsigned int packedSource(unsigned int e) const {
    // The last node whose edges start at or before e: nodes without edges share its start.
    return static_cast<unsigned int>(std::upper_bound(outStart.begin(), outStart.end(), e) -
                                     outStart.begin() - 1);
  }
  /// Packed: every edge leads from a lower to a higher node id.
  bool packedAscends() const;
  /// Packed: the ids of n's incoming edges, [packedInBegin(n), packedInEnd(n)), first added
  /// first. Not with packedInSourcesOnly().
  const AdjacentEdge *packedInBegin(unsigned int n) const { return inEdges.data() + inStart[n]; }
  const AdjacentEdge *packedInEnd(unsigned int n) const { return inEdges.data() + inStart[n + 1]; }
  /// Packed with the incoming edges kept as their sources: n's, first added first (so in
  /// ascending order, the edges being grouped by source), [packedInSourcesBegin(n),
  /// packedInSourcesEnd(n)).
  bool packedInSourcesOnly() const { return sourcesOnly; }
  const unsigned int *packedInSourcesBegin(unsigned int n) const {
    return inSources.data() + inStart[n];
  }
  const unsigned int *packedInSourcesEnd(unsigned int n) const {
    return inSources.data() + inStart[n + 1];
  }

  /// Blocks only (not packed()).
  void addEdge(unsigned int e, unsigned int source, unsigned int target) {
    makeNodes();
    Node &s = grownFor(source);
    s.block[s.out++] = AdjacentEdge{e, target};
    Node &t = grownFor(target);
    ++t.in;
    t.block[capacity(t) - t.in] = AdjacentEdge{e, source};
  }

  /// addEdge(first + i, ends[i].source, ends[i].target) for each i < count, with the same
  /// result, but every node's block grows at most once, straight to its final size: the
  /// degrees are counted first. For loading a whole graph, where growing edge by edge
  /// copies each block several times and leaves the outgrown ones unused in the pool.
  ///
  /// With threads > 1 the counting and the filling are split by node between that many
  /// threads, each reading every edge and writing only its own nodes' entries, so that the
  /// result is the same, entry for entry.
  void addEdges(unsigned int first, const EdgeEnds *ends, std::size_t count,
                unsigned int threads = 1);

  unsigned int outDegree(unsigned int n) const {
    return isPacked ? outStart[n + 1] - outStart[n] : nodes[n].out;
  }
  unsigned int inDegree(unsigned int n) const {
    return isPacked ? inStart[n + 1] - inStart[n] : nodes[n].in;
  }
  /// Blocks only (not packed()): [outBegin, outEnd): the outgoing edges, first added first.
  const AdjacentEdge *outBegin(unsigned int n) const { return nodes[n].block; }
  const AdjacentEdge *outEnd(unsigned int n) const { return nodes[n].block + nodes[n].out; }
  /// [inLow, inHigh): the incoming edges, first added at inHigh - 1; walk it downwards.
  const AdjacentEdge *inLow(unsigned int n) const {
    const Node &x = nodes[n];
    return x.block + (capacity(x) - x.in);
  }
  const AdjacentEdge *inHigh(unsigned int n) const {
    const Node &x = nodes[n];
    return x.block + capacity(x);
  }

private:
  struct Node {
    AdjacentEdge *block;
    unsigned int out, in;
  };
  /// The k of the smallest block 2^k >= count, k >= 1.
  static unsigned int sizeClass(unsigned int count) {
    return count <= 2 ? 1 : 32 - static_cast<unsigned int>(__builtin_clz(count - 1));
  }
  static unsigned int capacity(const Node &x) {
    const unsigned int count = x.out + x.in;
    return count == 0 ? 0 : 1u << sizeClass(count);
  }
  /// The node's entry, with room for one more edge.
  Node &grownFor(unsigned int n) {
    Node &x = nodes[n];
    if (x.block == nullptr || x.out + x.in == capacity(x))
      grow(x);
    return x;
  }
  void grow(Node &x);
  /// Moves x's edges into block, of 2^newClass entries, in their places for that size, and
  /// releases x's old block.
  void moveTo(Node &x, AdjacentEdge *block, unsigned int newClass) noexcept;

  std::vector<Node, HugePageAllocator<Node>> nodes; // empty when packed
  unsigned int unmade = 0; // nodes past the end of nodes, without an entry yet
  BlockPool pool;
  bool isPacked = false;
  bool sourcesOnly = false; // packed, with inSources in place of inEdges
  // The packed form (see above); empty when not packed.
  std::vector<unsigned int, HugePageAllocator<unsigned int>> outStart, inStart, targets, inSources;
  std::vector<AdjacentEdge, HugePageAllocator<AdjacentEdge>> inEdges;
};

} // namespace qrn

#endif // QUARN_CORE_ADJACENCY_H
