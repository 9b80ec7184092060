// What an SVG drawing of the results shows: the whole graph or part of it, which way it is
// laid out, which edges carry their weights.
#ifndef QUARN_RUN_DRAWING_H
#define QUARN_RUN_DRAWING_H

#include <string>

#include "Results.h"

namespace qrun {

/// Per node of the heaviest path, a partial drawing shows this many of the nodes one edge
/// away from it: those with the largest values.
constexpr unsigned int NeighboursPerPathNode = 3;
/// A partial drawing shows this many nodes of the heaviest path at most: a longer path is
/// cut to its start, as a drawing of more ranks cannot keep to about 1:4.
constexpr unsigned int MostPathNodesDrawn = 30;
/// Above this many edges drawn, only those of the heaviest path carry their weights.
constexpr unsigned int MostLabelledEdges = 100;
/// A whole drawing has at most this many edges per node it may show (svgMaxNodes): the
/// layout's work grows with the edges, not only with the nodes.
constexpr unsigned int EdgesPerDrawnNode = 4;
/// The longest side of a drawing that fits whatever its aspect; above it, a drawing whose
/// sides differ by more than MostAspect is not drawn whole.
constexpr double FitsAnyway = 2000; // pt
constexpr double MostAspect = 5;    // about 1:4, as the estimate is rough
/// Beyond this longest side, or this many points that the links pass through (which make
/// dot's work), a drawing is not drawn whole, whatever its aspect.
constexpr double MostLength = 30000; // pt
constexpr double MostPassing = 8000;

/// Why a drawing shows part of the graph.
enum class PartialReason {
  None,    ///< it shows the whole graph
  Nodes,   ///< more than svgMaxNodes nodes
  Edges,   ///< more than EdgesPerDrawnNode * svgMaxNodes edges
  TooLong, ///< no layout of it keeps to about 1:4
};

/// Whether an SVG drawing shows part of the graph, and why; the nodes and edges counted are
/// those drawn, a condensed group as one node.
PartialReason svgPartialReason(const Results &results);

/// The note that tells the user why the SVG shows only part of the graph; empty when it
/// shows the whole graph.
std::string svgPartialNote(const Results &results);

} // namespace qrun

#endif // QUARN_RUN_DRAWING_H
