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

namespace {

/// What the drawing child reports by its exit status when Graphviz returns an error.
enum DrawStatus { Drawn = 0, NotRead = 10, NotLaidOut = 11, NotRendered = 12 };

/// Lays out and renders dot as SVG into the pipe fd; the status for the exit.
int drawSvg(const std::string &dot, int fd) {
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
    if (gvRenderData(context, graph, "svg", &data, &length) != 0 || data == nullptr) {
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

} // namespace

bool writeSvg(const Results &results, Sink &out, std::string &error) {
  Sink dot(-1);
  writeDot(results, dot);

  // Graphviz aborts, exits or crashes when its memory runs out: it draws in a child
  // process, so that this one can report the failure and keep an old output intact.
  int pipeEnds[2];
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
    error = std::string("cannot start Graphviz: ") + std::strerror(errno);
    return false;
  }
  std::fflush(nullptr); // nothing buffered is written twice
  const pid_t child = ::fork();
  if (child < 0) {
    error = std::string("cannot start Graphviz: ") + std::strerror(errno);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    return false;
  }
  if (child == 0) {
    ::close(pipeEnds[0]);
    ::_exit(drawSvg(dot.text, pipeEnds[1]));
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
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == Drawn)
    return true;
  out.text.clear();
  if (WIFEXITED(status) && WEXITSTATUS(status) == NotRead)
    error = "Graphviz could not read the drawing";
  else if (WIFEXITED(status) && WEXITSTATUS(status) == NotLaidOut)
    error = "Graphviz could not lay out the graph";
  else if (WIFEXITED(status) && WEXITSTATUS(status) == NotRendered)
    error = "Graphviz could not render SVG";
  else if (WIFSIGNALED(status))
    error = std::string("Graphviz failed while drawing the SVG (") + strsignal(WTERMSIG(status)) +
            "; it gives up so when memory runs out)";
  else
    error = "Graphviz failed while drawing the SVG (exit status " +
            std::to_string(WEXITSTATUS(status)) + "; it gives up so when memory runs out)";
  return false;
}

} // namespace qrun
