// The names nodes are shown by: an attribute people recognise (igraph's name, the label of
// GML and of CMake's and ninja's DOT) rather than the file's ids (n0, node0, 0x5598f74cc760).
#ifndef QUARN_RUN_NODENAMES_H
#define QUARN_RUN_NODENAMES_H

#include <optional>
#include <string>

#include "GraphDocument.h"

namespace qrun {

/// Fills doc.shownNames and doc.shownNamesRepeat. attribute is the node attribute to take
/// the names from ("id": the ids); without one, "name" when every node has a non-empty one,
/// else "label" when every node has one, else the ids. A node without a value of the given
/// attribute is shown by its id; a Graphviz label "\N" stands for the node's id.
///
/// DOT (doc.labelNames filled), without an attribute or with "label": each node is shown by
/// the label Graphviz draws where that is a name, else by its id, as Graphviz shows it.
///
/// note tells which attribute was chosen when none was given and one was ("nodes are shown
/// by their attribute 'label'"); empty when the ids are kept. False with error naming the file when
/// the given attribute does not exist.
bool chooseNodeNames(GraphDocument &doc, const std::optional<std::string> &attribute,
                     std::string &note, std::string &error);

} // namespace qrun

#endif // QUARN_RUN_NODENAMES_H
