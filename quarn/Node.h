// Node handle of the host graph.
// Compiled into every plug-in: inline code only.
#ifndef QUARN_NODE_H
#define QUARN_NODE_H

#include <climits>
#include <functional>

namespace qrn {

/// A value handle holding the node's index; UINT_MAX marks an invalid handle.
struct node {
  unsigned int id;
  node() : id(UINT_MAX) {}
  explicit node(unsigned int j) : id(j) {}
  bool isValid() const { return id != UINT_MAX; }
  bool operator==(const node n) const { return id == n.id; }
  bool operator!=(const node n) const { return id != n.id; }
  bool operator<(const node n) const { return id < n.id; }
};

} // namespace qrn

namespace std {
template <> struct hash<qrn::node> {
  size_t operator()(const qrn::node n) const { return n.id; }
};
} // namespace std

#endif // QUARN_NODE_H
