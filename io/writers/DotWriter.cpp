// DOT and SVG output of quarn-run: the graph shaded by value, the heaviest path in bold.
#include <gvc.h>

#include <cmath>

#include "Text.h"
#include "Writers.h"

namespace qrun {

namespace {

/// The graph's name as a DOT identifier, or a plain one when it is not one already (quoted
/// DOT strings cannot end in a backslash, so other names are not carried over).
std::string graphName(const std::string &id) {
  if (id.empty() || (id[0] >= '0' && id[0] <= '9'))
    return "G";
  for (const char c : id)
    if (!(c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
      return "G";
  return id;
}

/// The shade of a value: 1 (lightest) to 8 of the "blues9" scheme, by its place between the
/// smallest and the largest value; 0 for NaN.
int shade(double value, double min, double max) {
  if (std::isnan(value))
    return 0;
  double t = max > min ? (value - min) / (max - min) : 0.0;
  if (!std::isfinite(t))
    t = value == max ? 1.0 : 0.0;
  return 1 + static_cast<int>(std::lround(std::fmin(std::fmax(t, 0.0), 1.0) * 7));
}

} // namespace

void writeDot(const Results &results, Sink &out) {
  const GraphDocument &doc = results.document;
  const qrn::Graph &graph = *doc.graph;
  std::string &text = out.text;
  const double min = results.values.getNodeMin(&graph);
  const double max = results.values.getNodeMax(&graph);

  std::vector<bool> pathEdge(graph.numberOfEdges(), false);
  std::vector<bool> pathNode(doc.nodeNames.size(), false);
  if (results.pathStart.isValid())
    pathNode[results.pathStart.id] = true;
  for (const qrn::edge e : results.heaviestPath) {
    pathEdge[e.id] = true;
    pathNode[graph.edgeTarget(e).id] = true;
  }

  text += "digraph " + graphName(doc.graphId) + " {\n";
  text += "  node [shape=box, style=\"rounded,filled\", colorscheme=blues9, "
          "fontname=\"Helvetica\"];\n"
          "  edge [fontname=\"Helvetica\", fontsize=10, color=\"#6b7b8c\"];\n";
  // Nodes are named by their index: the ids of the file go into labels only, written as
  // HTML-like labels, whose XML escaping covers any text.
  for (unsigned int i = 0; i < doc.nodeNames.size(); ++i) {
    const double value = results.values.getNodeValue(qrn::node(i));
    const int level = shade(value, min, max);
    text += "  n" + std::to_string(i) + " [label=<";
    appendXmlEscaped(text, doc.nodeNames[i]);
    text += "<BR/><B>";
    appendNumber(text, value);
    text += "</B>>";
    if (level == 0)
      text += ", fillcolor=white";
    else
      text += ", fillcolor=" + std::to_string(level) + (level >= 6 ? ", fontcolor=white" : "");
    if (pathNode[i])
      text += ", penwidth=2.5, color=\"#b2182b\"";
    text += "];\n";
    out.flushIfFull();
  }
  const unsigned int edges = graph.numberOfEdges();
  for (unsigned int i = 0; i < edges; ++i) {
    const qrn::edge e(i);
    text += "  n" + std::to_string(graph.edgeSource(e).id) + " -> n" +
            std::to_string(graph.edgeTarget(e).id) + " [label=\"";
    appendNumber(text, results.weights.getEdgeValue(e));
    text += '"';
    if (pathEdge[i])
      text += ", style=bold, penwidth=2.5, color=\"#b2182b\", fontcolor=\"#b2182b\"";
    text += "];\n";
    out.flushIfFull();
  }
  text += "}\n";
}

bool writeSvg(const Results &results, Sink &out, std::string &error) {
  Sink dot(-1);
  writeDot(results, dot);

  GVC_t *context = gvContext();
  Agraph_t *graph = agmemread(dot.text.c_str());
  bool ok = false;
  if (graph == nullptr) {
    error = "Graphviz could not read the drawing";
  } else if (gvLayout(context, graph, "dot") != 0) {
    error = "Graphviz could not lay out the graph";
  } else {
    char *data = nullptr;
    unsigned int length = 0;
    if (gvRenderData(context, graph, "svg", &data, &length) != 0 || data == nullptr) {
      error = "Graphviz could not render SVG";
    } else {
      out.text.append(data, length);
      ok = true;
    }
    gvFreeRenderData(data);
    gvFreeLayout(context, graph);
  }
  if (graph != nullptr)
    agclose(graph);
  gvFreeContext(context);
  return ok;
}

} // namespace qrun
