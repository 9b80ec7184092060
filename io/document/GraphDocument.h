// GraphDocument: a graph read from a file, with what it takes to write it back. The
// readers that fill one are declared in Readers.h.
#ifndef QUARN_RUN_GRAPHDOCUMENT_H
#define QUARN_RUN_GRAPHDOCUMENT_H

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <quarn/DoubleProperty.h>
#include <quarn/Graph.h>

#include "NameList.h"

namespace qrun {

/// Which elements an attribute describes.
enum class Domain { Graph, Node, Edge, All };

/// The name of a domain as a GraphML <key for="..."> gives it: "graph", "node", "edge" or
/// "all".
const char *domainName(Domain domain);
/// The domain of that name; false for any other (GraphML's "graphml", "port", "hyperedge").
bool domainNamed(std::string_view name, Domain &domain);

/// One attribute (a GraphML key, a CSV column, a DOT attribute) of the input.
///
/// Numeric attributes (GraphML attr.type double, float, int or long; CSV value columns;
/// DOT attributes whose every value parses as a number) are held as one DoubleProperty
/// attached to the graph under the attribute's own name. Keys that share an attr.name and
/// are all numeric are one attribute. An element without a value of its own holds the
/// key's default, else 0: which values are the weights, and what an edge without one
/// weighs, the host decides (host/Weights.h).
///
/// Other attributes are kept as text, to be written back unchanged.
struct Attribute {
  std::string keyId;            ///< GraphML key id; the reader makes one up for other formats
  std::string name;             ///< as in the file: attr.name, the CSV header, the DOT name
  Domain domain = Domain::Edge; ///< Graph: no values here; they are in graphData
  std::string type;             ///< GraphML attr.type as written ("double", "string", ...)
  std::optional<std::string> defaultText; ///< the key's <default>, when it has one

  qrn::DoubleProperty *property = nullptr; ///< numeric: the values, owned by the graph
  std::vector<std::string> text;           ///< not numeric: the text per element id
  /// present[id]: the element had a value of its own in the file (not the default).
  /// Indexed by node id or edge id according to domain (both share one vector for All,
  /// which only GraphML has: then nodes use nodePresent).
  std::vector<bool> present;
  std::vector<bool> nodePresent;     ///< for Domain::All: which nodes had a value
  std::vector<std::string> nodeText; ///< for Domain::All and not numeric: text per node
  /// The text is XML content (yEd's graphics, <y:ShapeNode>...), to be written back as it
  /// stands; otherwise it is plain text, to be escaped when written.
  bool markup = false;
  /// Other XML attributes of the GraphML <key> (yEd's yfiles.type), in the order of the file.
  std::vector<std::pair<std::string, std::string>> extra;
};

/// The whole input. Node and edge ids of the graph follow the file's order.
struct GraphDocument {
  std::unique_ptr<qrn::Graph> graph;
  std::string path;    ///< the file it was read from
  std::string format;  ///< formatName() of its InputFormat: "graphml", "csv", ...
  std::string graphId; ///< GraphML <graph id>, DOT graph name
  NameList nodeNames;  ///< the file's id of each node, by node id
  /// The name each node is shown by in the outputs, by node id; empty: the ids. Chosen by
  /// chooseNodeNames() (NodeNames.h).
  NameList shownNames;
  /// Two nodes share a shown name: the outputs that list nodes then give the id beside it.
  bool shownNamesRepeat = false;
  /// DOT: the text Graphviz draws for each node, by node id, where that text is a name
  /// (empty where it is not: no label, an empty one, a record's fields, an HTML-like label).
  /// Empty for other formats.
  NameList labelNames;
  /// What the reader left out of the graph and the user is to be told of, one note each.
  std::vector<std::string> notes;
  NameList edgeNames;                ///< the file's edge ids, by edge id; empty if none
  std::vector<Attribute> attributes; ///< in the order of the file
  /// Graph-level data (GraphML <data> under <graph>): key id and text.
  std::vector<std::pair<std::string, std::string>> graphData;
  /// Attributes of the GraphML root element (xmlns declarations, schemaLocation), so that
  /// the prefixes of markup values stay declared when written back.
  std::vector<std::pair<std::string, std::string>> rootAttributes;

  /// The name node id is shown by: its shown name, or its id when none was chosen.
  std::string_view shownName(std::size_t id) const {
    return shownNames.empty() ? nodeNames[id] : shownNames[id];
  }
};

struct ReadOptions {
  /// An edge attribute the caller reads as numbers (the weight): a value of it that is not a
  /// number is an error at its line, and a CSV header row naming it is a header even where
  /// its other names are numbers. Empty: none.
  std::string numericEdgeAttribute;
  /// CSV: the separator; 0 tells it from the header row (tab, else the most frequent of
  /// ',' ';' '|').
  char delimiter = 0;
  /// CSV: the columns of the edges' ends, by name; empty: the first two columns.
  std::string sourceColumn, targetColumn;
  /// Told of the progress of reading: bytes read so far and the file's size. May be empty.
  std::function<void(std::uint64_t done, std::uint64_t total)> progress;
  /// Threads a reader may use; 0: as many as the machine's cores this process may run on.
  unsigned int threads = 0;
};

/// Where and why reading failed. line and column count from 1; 0 when unknown.
struct ReadError {
  std::string file;
  unsigned long line = 0;
  unsigned long column = 0;
  std::string message;
  /// "file:line:column: message", leaving out what is unknown.
  std::string toString() const {
    std::string where = file;
    if (line != 0) {
      where += ':' + std::to_string(line);
      if (column != 0)
        where += ':' + std::to_string(column);
    }
    return where + ": " + message;
  }
};

} // namespace qrun

#endif // QUARN_RUN_GRAPHDOCUMENT_H
