// DOT and SVG output of quarn-run: the graph shaded by value, the heaviest path in bold.
#include <fcntl.h>
#include <gvc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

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

/// The node attribute of that name kept as text, or nullptr.
const Attribute *textAttribute(const GraphDocument &doc, Domain domain, const char *name) {
  for (const Attribute &a : doc.attributes)
    if ((a.domain == domain || a.domain == Domain::All) && a.property == nullptr && a.name == name)
      return &a;
  return nullptr;
}

/// The attribute's text for element id, its own or the default; empty when it has none.
std::string_view textOf(const Attribute *a, unsigned int id, bool node) {
  if (a == nullptr)
    return {};
  const ElementValues &values = node ? a->ofNodes() : a->values;
  if (values.has(id))
    return values.text(id);
  return a->defaultText ? std::string_view(*a->defaultText) : std::string_view();
}

/// A Graphviz shape name as the input gave it, when it is a plain word (box, ellipse,
/// Mrecord); anything else is left out rather than quoted into the drawing.
bool isShapeName(std::string_view text) {
  if (text.empty() || text.size() > 32)
    return false;
  for (const char c : text)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
      return false;
  return true;
}

/// An edge the input draws invisible (style=invis, possibly among other styles): it orders
/// the layout there, and is not drawn here either.
bool isInvisible(std::string_view style) {
  return style.find("invis") != std::string_view::npos;
}

/// What a partial drawing shows.
struct PartOfTheGraph {
  std::vector<bool> drawn; ///< by node id
  unsigned int count = 0;  ///< of drawn nodes
  bool pathCut = false;    ///< the heaviest path alone is longer than the limit
};

/// The heaviest path (its first limit nodes when it is longer), then the nodes one edge away
/// from it in the order of the edges, up to limit nodes in all.
PartOfTheGraph nodesNearThePath(const Results &results, unsigned int limit) {
  const qrn::Graph &graph = *results.document.graph;
  PartOfTheGraph part;
  part.drawn.assign(graph.numberOfNodes(), false);
  std::vector<bool> onPath(graph.numberOfNodes(), false);
  const auto add = [&](qrn::node n) {
    if (!part.drawn[n.id]) {
      part.drawn[n.id] = true;
      ++part.count;
    }
  };
  if (results.pathStart.isValid()) {
    onPath[results.pathStart.id] = true;
    add(results.pathStart);
  }
  for (const qrn::edge e : results.heaviestPath) {
    if (part.count >= limit) {
      part.pathCut = true;
      break;
    }
    onPath[graph.edgeTarget(e).id] = true;
    add(graph.edgeTarget(e));
  }
  const unsigned int edges = graph.numberOfEdges();
  for (unsigned int i = 0; i < edges && part.count < limit; ++i) {
    const qrn::node source = graph.edgeSource(qrn::edge(i)),
                    target = graph.edgeTarget(qrn::edge(i));
    if (onPath[source.id])
      add(target);
    if (onPath[target.id] && part.count < limit)
      add(source);
  }
  return part;
}

/// The DOT text of the results; with drawn, only those nodes and the edges between them,
/// and a caption saying so. The labels' numbers have digits significant digits.
void writeDotOf(const Results &results, const PartOfTheGraph *part, int digits, Sink &out) {
  const GraphDocument &doc = results.document;
  const qrn::Graph &graph = *doc.graph;
  std::string &text = out.text;
  const double min = results.values.getNodeMin(&graph);
  const double max = results.values.getNodeMax(&graph);
  const Attribute *shapes = textAttribute(doc, Domain::Node, "shape");
  const Attribute *edgeStyles = textAttribute(doc, Domain::Edge, "style");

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
  const std::vector<bool> *drawn = part != nullptr ? &part->drawn : nullptr;
  if (part != nullptr)
    text += std::string("  labelloc=t;\n  label=\"") +
            (part->pathCut ? "The start of the heaviest path: "
                           : "The heaviest path and the nodes one edge away from it: ") +
            std::to_string(part->count) + " of " + std::to_string(graph.numberOfNodes()) +
            " nodes\";\n  fontname=\"Helvetica\";\n";
  // Nodes are named by their index: the names go into labels only, written as HTML-like
  // labels, whose XML escaping covers any text.
  for (unsigned int i = 0; i < doc.nodeNames.size(); ++i) {
    if (drawn != nullptr && !(*drawn)[i])
      continue;
    const double value = results.values.getNodeValue(qrn::node(i));
    const int level = shade(value, min, max);
    text += "  n" + std::to_string(i) + " [label=<";
    appendXmlEscaped(text, doc.shownName(i));
    text += "<BR/><B>";
    appendNumber(text, value, digits);
    text += "</B>>";
    const std::string_view shape = textOf(shapes, i, true);
    if (isShapeName(shape))
      text.append(", shape=").append(shape);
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
    const unsigned int source = graph.edgeSource(e).id, target = graph.edgeTarget(e).id;
    if (drawn != nullptr && !((*drawn)[source] && (*drawn)[target]))
      continue;
    if (!pathEdge[i] && isInvisible(textOf(edgeStyles, i, false)))
      continue;
    text += "  n" + std::to_string(source) + " -> n" + std::to_string(target) + " [label=\"";
    appendNumber(text, results.weights.getEdgeValue(e), digits);
    text += '"';
    if (pathEdge[i])
      text += ", style=bold, penwidth=2.5, color=\"#b2182b\", fontcolor=\"#b2182b\"";
    text += "];\n";
    out.flushIfFull();
  }
  text += "}\n";
}

} // namespace

// DOT output is data, the values a program or a person takes from the file and lays out
// anew, so it keeps the exact form; the SVG drawing made from the same text rounds.
void writeDot(const Results &results, Sink &out) {
  writeDotOf(results, nullptr, results.digits.value_or(ExactDigits), out);
}

bool svgIsPartial(const Results &results) {
  return results.document.graph->numberOfNodes() > results.svgMaxNodes;
}

namespace {

/// What the drawing child reports by its exit status when Graphviz returns an error.
enum DrawStatus { Drawn = 0, NotRead = 10, NotLaidOut = 11, NotRendered = 12 };

/// Lays out and renders dot with Graphviz's renderer (as "svg", "png:cairo") into the pipe
/// fd; the status for the exit.
int drawSvg(const std::string &dot, const char *renderer, int fd) {
  GVC_t *context = gvContext();
  Agraph_t *graph = agmemread(dot.c_str());
  int status = Drawn;
  if (graph == nullptr) {
    status = NotRead;
  } else if (gvLayout(context, graph, "dot") != 0) {
    status = NotLaidOut;
  } else {
    char *data = nullptr;
    unsigned int length = 0;
    if (gvRenderData(context, graph, renderer, &data, &length) != 0 || data == nullptr) {
      status = NotRendered;
    } else {
      for (unsigned int done = 0; done < length;) {
        const ssize_t written = ::write(fd, data + done, length - done);
        if (written < 0 && errno == EINTR)
          continue;
        if (written <= 0)
          return NotRendered;
        done += static_cast<unsigned int>(written);
      }
    }
    gvFreeRenderData(data);
    gvFreeLayout(context, graph);
  }
  return status;
}

/// The format a renderer writes, as a message names it: "SVG" for "svg", "PNG" for
/// "png:cairo".
std::string renderedAs(const char *renderer) {
  std::string name(renderer, std::strcspn(renderer, ":"));
  for (char &c : name)
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  return name;
}

} // namespace

bool writeSvg(const Results &results, Sink &out, std::string &error, const char *renderer) {
  Sink dot(-1);
  const int digits = results.digits.value_or(DrawingDigits);
  if (svgIsPartial(results)) {
    const PartOfTheGraph part = nodesNearThePath(results, results.svgMaxNodes);
    writeDotOf(results, &part, digits, dot);
  } else {
    writeDotOf(results, nullptr, digits, dot);
  }

  // Graphviz aborts, exits or crashes when its memory runs out: it draws in a child
  // process, so that this one can report the failure and keep an old output intact.
  int pipeEnds[2];
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
    error = std::string("cannot start Graphviz: ") + std::strerror(errno);
    return false;
  }
  std::fflush(nullptr); // nothing buffered is written twice
  const pid_t child = startHelperProcess();
  if (child < 0) {
    error = std::string("cannot start Graphviz: ") + std::strerror(errno);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    return false;
  }
  if (child == 0) {
    ::close(pipeEnds[0]);
    ::_exit(drawSvg(dot.text, renderer, pipeEnds[1]));
  }
  ::close(pipeEnds[1]);
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(pipeEnds[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      break;
    out.text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(pipeEnds[0]);
  const int status = waitForHelperProcess(child);
  if (WIFEXITED(status) && WEXITSTATUS(status) == Drawn)
    return true;
  out.text.clear();
  if (WIFEXITED(status) && WEXITSTATUS(status) == NotRead)
    error = "Graphviz could not read the drawing";
  else if (WIFEXITED(status) && WEXITSTATUS(status) == NotLaidOut)
    error = "Graphviz could not lay out the graph";
  else if (WIFEXITED(status) && WEXITSTATUS(status) == NotRendered)
    error = "Graphviz could not render " + renderedAs(renderer);
  else if (WIFSIGNALED(status))
    error = "Graphviz failed while drawing the " + renderedAs(renderer) + " (" +
            strsignal(WTERMSIG(status)) + "; it gives up so when memory runs out)";
  else
    error = "Graphviz failed while drawing the " + renderedAs(renderer) + " (exit status " +
            std::to_string(WEXITSTATUS(status)) + "; it gives up so when memory runs out)";
  return false;
}

} // namespace qrun
