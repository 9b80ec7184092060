// The iterators that the host graph hands out.
#ifndef QUARN_CORE_GRAPHITERATORS_H
#define QUARN_CORE_GRAPHITERATORS_H

#include <string>
#include <vector>

#include <quarn/Edge.h>
#include <quarn/Iterator.h>
#include <quarn/Node.h>

namespace qrn {

struct EdgeEnds {
  unsigned int source, target;
};

/// The ids 0..count-1, as handles.
template <typename T> class RangeIterator final : public Iterator<T> {
public:
  explicit RangeIterator(unsigned int count) : current(0), end(count) {}
  T next() override { return T(current++); }
  bool hasNext() override { return current != end; }

private:
  unsigned int current, end;
};

/// An array of ids, as handles.
template <typename T> class IdIterator final : public Iterator<T> {
public:
  IdIterator(const unsigned int *begin, const unsigned int *end) : current(begin), end(end) {}
  T next() override { return T(*current++); }
  bool hasNext() override { return current != end; }

private:
  const unsigned int *current, *end;
};

/// An array of edge ids, as the node at one end of each edge.
class EndIterator final : public Iterator<node> {
public:
  enum Side { Source, Target };
  EndIterator(const unsigned int *begin, const unsigned int *end, const EdgeEnds *ends, Side side)
      : current(begin), end(end), ends(ends), side(side) {}
  node next() override {
    const EdgeEnds &e = ends[*current++];
    return node(side == Source ? e.source : e.target);
  }
  bool hasNext() override { return current != end; }

private:
  const unsigned int *current, *end;
  const EdgeEnds *ends;
  Side side;
};

/// An array of ids, keeping those marked in a membership set.
template <typename T> class FilteredIdIterator final : public Iterator<T> {
public:
  FilteredIdIterator(const unsigned int *begin, const unsigned int *end,
                     const std::vector<bool> *members)
      : current(begin), end(end), members(members) {
    skip();
  }
  T next() override {
    T t(*current++);
    skip();
    return t;
  }
  bool hasNext() override { return current != end; }

private:
  void skip() {
    while (current != end && !(*current < members->size() && (*members)[*current]))
      ++current;
  }
  const unsigned int *current, *end;
  const std::vector<bool> *members;
};

/// As EndIterator, over the edges marked in a membership set.
class FilteredEndIterator final : public Iterator<node> {
public:
  FilteredEndIterator(const unsigned int *begin, const unsigned int *end,
                      const std::vector<bool> *members, const EdgeEnds *ends,
                      EndIterator::Side side)
      : edges(begin, end, members), ends(ends), side(side) {}
  node next() override {
    const EdgeEnds &e = ends[edges.next().id];
    return node(side == EndIterator::Source ? e.source : e.target);
  }
  bool hasNext() override { return edges.hasNext(); }

private:
  FilteredIdIterator<edge> edges;
  const EdgeEnds *ends;
  EndIterator::Side side;
};

/// The keys of a map.
template <typename MAP> class KeyIterator final : public Iterator<std::string> {
public:
  explicit KeyIterator(const MAP &map) : current(map.begin()), end(map.end()) {}
  std::string next() override { return (current++)->first; }
  bool hasNext() override { return current != end; }

private:
  typename MAP::const_iterator current, end;
};

} // namespace qrn

#endif // QUARN_CORE_GRAPHITERATORS_H
