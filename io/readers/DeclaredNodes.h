// DeclaredNodes: node ids to slots and the edge build, for GraphML, GML and GEXF.
#ifndef QUARN_RUN_DECLAREDNODES_H
#define QUARN_RUN_DECLAREDNODES_H

#include <climits>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "GraphDocument.h"
#include "NameTable.h"

namespace qrun {
namespace detail {

/// Where an edge first names a node not declared so far: the line, and the column where
/// the reader knows it (0 otherwise).
struct Mention {
  unsigned long line = 0;
  unsigned long column = 0;
};

/// The ids of a file and its edges while it is read. An id gets a slot where it is first
/// named, by its node's declaration or by an edge (edges may come before the nodes they
/// join), so slots number the ids in order of first mention; a declaration gives the slot
/// its node. The edges are kept between slots, and added once the file is read and every
/// slot has its node. The members are open to the readers that take shortcuts past the
/// table (GraphML's counted ids, its batched lookups).
struct DeclaredNodes {
  NameTable names;
  /// Slot -> node id, UINT_MAX while the slot's id is undeclared.
  std::vector<unsigned int> slotNode;
  std::unordered_map<unsigned int, Mention> firstMention;      // undeclared slot -> where
  std::vector<unsigned int> nodeSlot;                          // node id -> slot
  std::vector<std::pair<unsigned int, unsigned int>> edgeEnds; // slots, in file order

  /// Declares the node of id as node; false when id is declared already.
  bool declare(std::string_view id, unsigned int node) {
    bool inserted;
    const unsigned int slot = names.slot(id, inserted);
    if (inserted)
      slotNode.push_back(UINT_MAX);
    else if (slotNode[slot] != UINT_MAX)
      return false;
    else
      firstMention.erase(slot);
    slotNode[slot] = node;
    nodeSlot.push_back(slot);
    return true;
  }
  /// The slot of id, which an edge names at where.
  unsigned int mention(std::string_view id, Mention where) {
    bool inserted;
    const unsigned int slot = names.slot(id, inserted);
    mentioned(slot, inserted, where);
    return slot;
  }
  /// Takes note of a slot that a lookup of an edge's end gave (inserted: the id was new).
  void mentioned(unsigned int slot, bool inserted, Mention where) {
    if (inserted) {
      slotNode.push_back(UINT_MAX);
      firstMention.emplace(slot, where);
    }
  }

  /// Sets error to the first edge (by line, then column) that names a node never
  /// declared; false when there is none.
  bool reportUndeclared(ReadError &error) const;
  /// Adds the edges between the slots' nodes to graph, in file order.
  void addEdges(qrn::Graph &graph) const;
};

} // namespace detail
} // namespace qrun

#endif // QUARN_RUN_DECLAREDNODES_H
