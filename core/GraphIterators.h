// The iterators that the host graph hands out.
#ifndef QUARN_CORE_GRAPHITERATORS_H
#define QUARN_CORE_GRAPHITERATORS_H

#include <atomic>
#include <climits>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include <quarn/Edge.h>
#include <quarn/Iterator.h>
#include <quarn/Node.h>

#include "Adjacency.h"
#include "IteratorPool.h"

namespace qrn {

/// The far end of the edge that an adjacency iterator handed out last. Loops over a node's
/// edges ask for that end right away (edgeTarget after outgoingEdges, edgeSource after
/// incomingEdges); the hint answers without the random access into the edge table. Edge
/// ends never change, so a hint is never stale. One 64-bit word, so that concurrent readers
/// of a graph see a consistent pair.
class EdgeHint {
public:
  void remember(const AdjacentEdge &a) {
    bits.store(static_cast<std::uint64_t>(a.node) << 32 | a.edge, std::memory_order_relaxed);
  }
  void forget() { bits.store(~std::uint64_t(0), std::memory_order_relaxed); }
  /// True, with n the far end, when e is the edge remembered.
  bool recall(unsigned int e, unsigned int &n) const {
    const std::uint64_t b = bits.load(std::memory_order_relaxed);
    if (static_cast<unsigned int>(b) != e)
      return false;
    n = static_cast<unsigned int>(b >> 32);
    return true;
  }

private:
  std::atomic<std::uint64_t> bits{~std::uint64_t(0)}; // the invalid edge, the invalid node
};

/// The ids 0..count-1, as handles.
template <typename T> class RangeIterator final : public Iterator<T>, public PooledIterator {
public:
  explicit RangeIterator(unsigned int count) : current(0), end(count) {}
  T next() override { return T(current++); }
  bool hasNext() override { return current != end; }

private:
  unsigned int current, end;
};

/// An array of ids, as handles.
template <typename T> class IdIterator final : public Iterator<T>, public PooledIterator {
public:
  IdIterator(const unsigned int *begin, const unsigned int *end) : current(begin), end(end) {}
  T next() override { return T(*current++); }
  bool hasNext() override { return current != end; }

private:
  const unsigned int *current, *end;
};

/// What an adjacency iterator hands out for a: the node at the far end, or the edge, whose
/// far end then goes to the hint.
template <typename T> T adjacentElement(const AdjacentEdge &a, EdgeHint *hint) {
  if constexpr (std::is_same_v<T, edge>) {
    hint->remember(a);
    return edge(a.edge);
  } else {
    (void)hint;
    return node(a.node);
  }
}

/// A run of a node's adjacency: upwards from begin for outgoing edges, downwards from end
/// for incoming ones (see AdjacencyTable). As nodes it gives the far ends, as edges the
/// edge ids, each edge's far end going to the hint.
template <typename T, bool Downwards>
class AdjacentIterator final : public Iterator<T>, public PooledIterator {
public:
  AdjacentIterator(const AdjacentEdge *begin, const AdjacentEdge *end, EdgeHint *hint)
      : current(Downwards ? end : begin), last(Downwards ? begin : end), hint(hint) {}
  T next() override { return adjacentElement<T>(Downwards ? *--current : *current++, hint); }
  bool hasNext() override { return current != last; }

private:
  const AdjacentEdge *current, *last;
  EdgeHint *hint;
};

/// As AdjacentIterator, over the edges marked in a membership set (a subgraph's).
template <typename T, bool Downwards>
class FilteredAdjacentIterator final : public Iterator<T>, public PooledIterator {
public:
  FilteredAdjacentIterator(const AdjacentEdge *begin, const AdjacentEdge *end,
                           const std::vector<bool> *members, EdgeHint *hint)
      : current(Downwards ? end : begin), last(Downwards ? begin : end), members(members),
        hint(hint) {
    skip();
  }
  T next() override {
    const AdjacentEdge &a = Downwards ? *--current : *current++;
    skip();
    return adjacentElement<T>(a, hint);
  }
  bool hasNext() override { return current != last; }

private:
  bool member(const AdjacentEdge &a) const {
    return a.edge < members->size() && (*members)[a.edge];
  }
  void skip() {
    if constexpr (Downwards) {
      while (current != last && !member(current[-1]))
        --current;
    } else {
      while (current != last && !member(*current))
        ++current;
    }
  }
  const AdjacentEdge *current, *last;
  const std::vector<bool> *members;
  EdgeHint *hint;
};

/// A node's outgoing edges in the packed form of the adjacency (AdjacencyTable::pack): the
/// ids [first, last), their targets by edge id in targets. As nodes it gives the targets,
/// as edges the ids. With members (a subgraph's membership set), only the edges marked in it.
template <typename T> class PackedOutIterator final : public Iterator<T>, public PooledIterator {
public:
  PackedOutIterator(unsigned int first, unsigned int last, const unsigned int *targets,
                    const std::vector<bool> *members)
      : current(first), last(last), targets(targets), members(members) {
    skip();
  }
  T next() override {
    const unsigned int e = current++;
    skip();
    if constexpr (std::is_same_v<T, edge>)
      return edge(e);
    else
      return node(targets[e]);
  }
  bool hasNext() override { return current != last; }

private:
  void skip() {
    if (members != nullptr)
      while (current != last && !(current < members->size() && (*members)[current]))
        ++current;
  }
  unsigned int current, last;
  const unsigned int *targets;
  const std::vector<bool> *members;
};

/// A node's incoming edges in the packed form, [begin, end), each with its source, the
/// first added first. As nodes it gives the sources, as edges the ids, the source going to
/// the hint. With members, only the edges marked in it.
template <typename T> class PackedInIterator final : public Iterator<T>, public PooledIterator {
public:
  PackedInIterator(const AdjacentEdge *begin, const AdjacentEdge *end,
                   const std::vector<bool> *members, EdgeHint *hint)
      : current(begin), last(end), members(members), hint(hint) {
    skip();
  }
  T next() override {
    const AdjacentEdge &a = *current++;
    skip();
    return adjacentElement<T>(a, hint);
  }
  bool hasNext() override { return current != last; }

private:
  void skip() {
    if (members != nullptr)
      while (current != last && !(current->edge < members->size() && (*members)[current->edge]))
        ++current;
  }
  const AdjacentEdge *current, *last;
  const std::vector<bool> *members;
  EdgeHint *hint;
};

/// A node's incoming edges in a packed adjacency that keeps them as their sources alone
/// (AdjacencyTable::packedInSourcesOnly). The sources ascend, and a source's parallel edges
/// to the node are next to each other, so each edge's id is found by going on through its
/// source's outgoing edges from where the one before was found: the nodes come straight
/// from the list, the ids (for edges, or to test membership) at the cost of that scan.
template <typename T> class PackedSourceIterator final : public Iterator<T>, public PooledIterator {
public:
  PackedSourceIterator(const unsigned int *begin, const unsigned int *end, unsigned int target,
                       const unsigned int *outStart, const unsigned int *targets,
                       const std::vector<bool> *members, EdgeHint *hint)
      : current(begin), last(end), target(target), outStart(outStart), targets(targets),
        members(members), hint(hint) {
    skip();
  }
  T next() override {
    const unsigned int source = *current++;
    const unsigned int e = found;
    skip();
    if constexpr (std::is_same_v<T, edge>) {
      hint->remember(AdjacentEdge{e, source});
      return edge(e);
    } else {
      return node(source);
    }
  }
  bool hasNext() override { return current != last; }

private:
  static constexpr bool needsIds = std::is_same_v<T, edge>;
  /// The id of the edge from *current, after the one found before from the same source.
  unsigned int locate() {
    const unsigned int source = *current;
    unsigned int e = source == previousSource ? found + 1 : outStart[source];
    while (targets[e] != target)
      ++e;
    previousSource = source;
    return found = e;
  }
  void skip() {
    if (members == nullptr) {
      if (needsIds && current != last)
        locate();
      return;
    }
    for (; current != last; ++current) {
      const unsigned int e = locate();
      if (e < members->size() && (*members)[e])
        return;
    }
  }
  const unsigned int *current, *last;
  unsigned int target;
  const unsigned int *outStart, *targets;
  const std::vector<bool> *members;
  EdgeHint *hint;
  unsigned int previousSource = ~0u, found = 0;
};

/// The keys of a map.
template <typename MAP>
class KeyIterator final : public Iterator<std::string>, public PooledIterator {
public:
  explicit KeyIterator(const MAP &map) : current(map.begin()), end(map.end()) {}
  std::string next() override { return (current++)->first; }
  bool hasNext() override { return current != end; }

private:
  typename MAP::const_iterator current, end;
};

} // namespace qrn

#endif // QUARN_CORE_GRAPHITERATORS_H
