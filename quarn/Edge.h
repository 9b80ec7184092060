// Edge handle of the host graph.
// Compiled into every plug-in: inline code only.
#ifndef QUARN_EDGE_H
#define QUARN_EDGE_H

#include <climits>
#include <functional>

namespace qrn {

/// A value handle holding the edge's index; UINT_MAX marks an invalid handle.
struct edge {
  unsigned int id;
  edge() : id(UINT_MAX) {}
  explicit edge(unsigned int j) : id(j) {}
  bool isValid() const { return id != UINT_MAX; }
  bool operator==(const edge e) const { return id == e.id; }
  bool operator!=(const edge e) const { return id != e.id; }
  bool operator<(const edge e) const { return id < e.id; }
};

} // namespace qrn

namespace std {
template <> struct hash<qrn::edge> {
  size_t operator()(const qrn::edge e) const { return e.id; }
};
} // namespace std

#endif // QUARN_EDGE_H
