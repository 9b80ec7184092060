// DOT and SVG output of quarn-run: the graph shaded by value, the heaviest path in bold.
#include <fcntl.h>
#include <gvc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <unordered_map>

#include "Drawing.h"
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

/// Above this many edges drawn, the layout's work is bounded (see writeDrawing).
constexpr std::size_t LargeDrawingEdges = 500;
/// The rounds of dot's placement times the nodes it places, at most: a second or two.
constexpr double PlacementWork = 1.5e6;

/// The graph as a drawing shows it: one unit per node, or with condense per group, and the
/// links between units (a condensed group's links to one unit made one, the heaviest).
struct View {
  unsigned int units = 0;
  std::vector<unsigned int> unitOf;              ///< by node id; empty: each node its own
  std::vector<unsigned int> first;               ///< by unit: its first member; empty: itself
  std::vector<unsigned int> size;                ///< by unit: its members; empty: one each
  std::vector<std::vector<unsigned int>> sample; ///< by unit: its first members, for a label
  struct Link {
    unsigned int source, target; ///< units
    double weight;
    bool path;
  };
  std::vector<Link> links;
  std::vector<unsigned int> path; ///< the heaviest path's units, in order
  std::vector<bool> onPath;       ///< by unit
  bool sameWeights = true;        ///< every link weighs the same (NaN aside)

  unsigned int unit(unsigned int node) const { return unitOf.empty() ? node : unitOf[node]; }
  unsigned int member(unsigned int u) const { return first.empty() ? u : first[u]; }
  unsigned int members(unsigned int u) const { return size.empty() ? 1 : size[u]; }
};

/// A group's label names this many of its members.
constexpr std::size_t SampleMembers = 3;

/// The results' graph as the drawing shows it; the edges the input draws invisible are left
/// out, but for the heaviest path's.
View viewOf(const Results &results) {
  const GraphDocument &doc = results.document;
  const qrn::Graph &graph = *doc.graph;
  const unsigned int nodes = graph.numberOfNodes();
  View view;
  view.units = nodes;
  const bool grouped = results.groupOf.size() == nodes && nodes > 0;
  if (grouped) {
    view.unitOf = results.groupOf;
    view.units = *std::max_element(view.unitOf.begin(), view.unitOf.end()) + 1;
    view.first.assign(view.units, nodes);
    view.size.assign(view.units, 0);
    view.sample.resize(view.units);
    for (unsigned int i = 0; i < nodes; ++i) {
      const unsigned int u = view.unitOf[i];
      view.first[u] = std::min(view.first[u], i);
      if (++view.size[u] <= SampleMembers)
        view.sample[u].push_back(i);
    }
  }
  std::vector<bool> pathEdge(graph.numberOfEdges(), false);
  for (const qrn::edge e : results.heaviestPath)
    pathEdge[e.id] = true;
  view.onPath.assign(view.units, false);
  if (results.pathStart.isValid()) {
    view.path.push_back(view.unit(results.pathStart.id));
    view.onPath[view.path.back()] = true;
  }
  for (const qrn::edge e : results.heaviestPath) {
    const unsigned int u = view.unit(graph.edgeTarget(e).id);
    if (!view.onPath[u]) {
      view.path.push_back(u);
      view.onPath[u] = true;
    }
  }

  const Attribute *edgeStyles = textAttribute(doc, Domain::Edge, "style");
  std::unordered_map<std::uint64_t, std::size_t> linkOf; // with groups: by unit pair
  const unsigned int edges = graph.numberOfEdges();
  view.links.reserve(edges);
  for (unsigned int i = 0; i < edges; ++i) {
    const qrn::edge e(i);
    const unsigned int source = view.unit(graph.edgeSource(e).id),
                       target = view.unit(graph.edgeTarget(e).id);
    if (!pathEdge[i] && isInvisible(textOf(edgeStyles, i, false)))
      continue;
    const double weight = results.weights.getEdgeValue(e);
    if (grouped) {
      if (source == target)
        continue; // within a group
      const auto [at, added] =
          linkOf.emplace((std::uint64_t(source) << 32) | target, view.links.size());
      if (!added) {
        View::Link &link = view.links[at->second];
        if (pathEdge[i] || (!link.path && weight > link.weight))
          link.weight = weight;
        link.path = link.path || pathEdge[i];
        continue;
      }
    }
    view.links.push_back({source, target, weight, pathEdge[i]});
  }
  double seen = std::nan("");
  for (const View::Link &link : view.links) {
    if (std::isnan(link.weight))
      continue;
    if (std::isnan(seen))
      seen = link.weight;
    else if (link.weight != seen) {
      view.sameWeights = false;
      break;
    }
  }
  return view;
}

/// A value for ordering: NaN below every number.
double ordered(double value) {
  return std::isnan(value) ? -HUGE_VAL : value;
}

/// Which way a drawing goes, and how far apart the leaves' links stagger (1: not at all).
struct Layout {
  bool leftToRight = false;
  unsigned int stagger = 1;
  double width = 0, height = 0; ///< as estimated, in pt
  /// The points dot routes the links through, one per rank a link passes: its layout's work
  /// grows with them.
  double passing = 0;
  double aspect() const { return std::max(width, height) / std::max(1.0, std::min(width, height)); }
  bool fits() const {
    const double longest = std::max(width, height);
    return (aspect() <= MostAspect || longest <= FitsAnyway) && longest <= MostLength &&
           passing <= MostPassing;
  }
};

/// What an SVG drawing shows and how.
struct Plan {
  View view;
  PartialReason reason = PartialReason::None;
  std::vector<bool> drawn;          ///< by unit
  unsigned int count = 0;           ///< units drawn
  std::vector<unsigned int> links;  ///< of view.links, drawn
  std::vector<unsigned int> minlen; ///< by drawn link: its ranks, staggered for leaves
  bool pathCut = false;             ///< the heaviest path is drawn to its start only
  Layout layout;
  Layout whole; ///< with TooLong: the whole graph's estimate
  bool labelAll = false, labelPath = false;
};

// Graphviz's defaults and Helvetica's width, roughly, for the estimate.
constexpr double CharWidth = 7.5, NodePadding = 24, NodeHeight = 46, NodeSep = 18, RankSep = 36;

/// The estimated width of each unit's box.
std::vector<double> unitWidths(const Results &results, const View &view) {
  std::vector<double> widths(view.units);
  for (unsigned int u = 0; u < view.units; ++u) {
    std::size_t chars = 0;
    if (view.members(u) > 1) {
      for (const unsigned int m : view.sample[u])
        chars += results.document.shownName(m).size() + 2;
      chars += 2;
    } else {
      chars = results.document.shownName(view.member(u)).size();
    }
    widths[u] = NodePadding + CharWidth * double(std::max<std::size_t>(chars, 6));
  }
  return widths;
}

/// The minlen of each drawn link: a link to a leaf (a unit with no other link) takes 1, 2,
/// ... stagger ranks in turn, so that many leaves on one node spread over ranks instead of
/// one row.
std::vector<unsigned int> staggered(const Plan &plan, unsigned int stagger) {
  std::vector<unsigned int> degree(plan.view.units, 0);
  for (const unsigned int l : plan.links) {
    ++degree[plan.view.links[l].source];
    ++degree[plan.view.links[l].target];
  }
  std::vector<unsigned int> minlen(plan.links.size(), 1);
  unsigned int leaves = 0;
  for (std::size_t i = 0; i < plan.links.size() && stagger > 1; ++i) {
    const View::Link &link = plan.view.links[plan.links[i]];
    if (degree[link.source] == 1 || degree[link.target] == 1)
      minlen[i] = 1 + leaves++ % stagger;
  }
  return minlen;
}

/// The drawing's size as dot would lay it out, roughly: ranks by the longest path from the
/// sources, each source then moved down next to the first rank it leads to.
Layout estimate(const Plan &plan, const std::vector<double> &widths,
                const std::vector<unsigned int> &minlen, bool leftToRight) {
  const View &view = plan.view;
  std::vector<unsigned int> in(view.units, 0);
  std::vector<std::vector<std::pair<unsigned int, unsigned int>>> out(view.units);
  for (std::size_t i = 0; i < plan.links.size(); ++i) {
    const View::Link &link = view.links[plan.links[i]];
    if (link.source == link.target)
      continue;
    out[link.source].push_back({link.target, minlen[i]});
    ++in[link.target];
  }
  std::vector<long> rank(view.units, 0);
  std::vector<unsigned int> queue, remaining = in;
  for (unsigned int u = 0; u < view.units; ++u)
    if (plan.drawn[u] && in[u] == 0)
      queue.push_back(u);
  for (std::size_t at = 0; at < queue.size(); ++at)
    for (const auto &[v, length] : out[queue[at]]) {
      rank[v] = std::max(rank[v], rank[queue[at]] + long(length));
      if (--remaining[v] == 0)
        queue.push_back(v);
    }
  for (unsigned int u = 0; u < view.units; ++u) {
    if (!plan.drawn[u] || in[u] != 0 || out[u].empty())
      continue;
    long lowest = LONG_MAX;
    for (const auto &[v, length] : out[u])
      lowest = std::min(lowest, rank[v] - long(length));
    rank[u] = std::max(rank[u], lowest);
  }
  long low = LONG_MAX, high = LONG_MIN;
  for (unsigned int u = 0; u < view.units; ++u)
    if (plan.drawn[u]) {
      low = std::min(low, rank[u]);
      high = std::max(high, rank[u]);
    }
  Layout layout;
  layout.leftToRight = leftToRight;
  if (low > high)
    return layout;
  // Per rank: its nodes, their widths, the widest, and the links that pass through it,
  // each of which dot routes through a point of its own there.
  const std::size_t depth = std::size_t(high - low + 1);
  std::vector<double> count(depth, 0), sum(depth, 0), widest(depth, 0), passing(depth + 1, 0);
  for (unsigned int u = 0; u < view.units; ++u) {
    if (!plan.drawn[u])
      continue;
    const std::size_t r = std::size_t(rank[u] - low);
    ++count[r];
    sum[r] += widths[u];
    widest[r] = std::max(widest[r], widths[u]);
  }
  for (const unsigned int l : plan.links) {
    const long from = std::min(rank[view.links[l].source], rank[view.links[l].target]) - low,
               to = std::max(rank[view.links[l].source], rank[view.links[l].target]) - low;
    if (to - from > 1) {
      ++passing[std::size_t(from + 1)];
      --passing[std::size_t(to)];
      layout.passing += double(to - from - 1);
    }
  }
  double across = 0, deep = 0, through = 0;
  for (std::size_t r = 0; r < depth; ++r) {
    through += passing[r];
    const double n = count[r];
    const double extent = (leftToRight ? n * NodeHeight : sum[r]) + (n + through) * NodeSep;
    across = std::max(across, extent);
    deep += (leftToRight ? widest[r] : NodeHeight) + RankSep;
  }
  layout.width = leftToRight ? deep : across;
  layout.height = leftToRight ? across : deep;
  return layout;
}

/// The layout of the drawn part that keeps closest to square: top-down or left-right, its
/// leaves staggered over up to four ranks when that helps.
Layout chooseLayout(Plan &plan, const std::vector<double> &widths) {
  Layout best;
  double bestScore = HUGE_VAL;
  std::vector<unsigned int> bestMinlen;
  for (unsigned int stagger = 1; stagger <= 4; ++stagger) {
    const std::vector<unsigned int> minlen = staggered(plan, stagger);
    for (const bool leftToRight : {false, true}) {
      Layout layout = estimate(plan, widths, minlen, leftToRight);
      layout.stagger = stagger;
      // Staggering costs some order: taken only where it makes the drawing fit better.
      const double score =
          std::max(layout.aspect(), 2.0) * (1 + 0.1 * (stagger - 1)) + (leftToRight ? 0.01 : 0.0);
      if (score < bestScore) {
        bestScore = score;
        best = layout;
        bestMinlen = minlen;
      }
    }
  }
  plan.minlen = bestMinlen;
  return best;
}

/// The heaviest path (its first nodes when it is long), and per node of it the
/// NeighboursPerPathNode nodes one edge away with the largest values, up to limit nodes;
/// the links between them, those of the path and to the chosen neighbours first.
void choosePart(const Results &results, Plan &plan, unsigned int limit) {
  const View &view = plan.view;
  plan.drawn.assign(view.units, false);
  plan.count = 0;
  plan.links.clear();
  const unsigned int pathLimit = std::min(limit, MostPathNodesDrawn);
  std::vector<unsigned int> indexOnPath(view.units, UINT_MAX);
  for (const unsigned int u : view.path) {
    if (plan.count >= pathLimit) {
      plan.pathCut = true;
      break;
    }
    indexOnPath[u] = plan.count++;
    plan.drawn[u] = true;
  }
  const auto valueOf = [&](unsigned int u) {
    return ordered(results.values.getNodeValue(qrn::node(view.member(u))));
  };
  // Per drawn path node its best neighbours so far, the largest value first, with the link
  // to each; a hub's many neighbours thus cost it only its few places.
  struct Pick {
    unsigned int unit, link;
    double value;
  };
  std::vector<std::vector<Pick>> picks(plan.count);
  const auto offer = [&](unsigned int at, unsigned int unit, unsigned int link) {
    std::vector<Pick> &best = picks[at];
    for (const Pick &p : best)
      if (p.unit == unit)
        return;
    const double value = valueOf(unit);
    if (best.size() == NeighboursPerPathNode && !(value > best.back().value))
      return;
    if (best.size() == NeighboursPerPathNode)
      best.pop_back();
    auto where =
        std::find_if(best.begin(), best.end(), [&](const Pick &p) { return value > p.value; });
    best.insert(where, Pick{unit, link, value});
  };
  std::vector<bool> taken(view.links.size(), false);
  for (unsigned int l = 0; l < view.links.size(); ++l) {
    const View::Link &link = view.links[l];
    const unsigned int s = indexOnPath[link.source], t = indexOnPath[link.target];
    if (s != UINT_MAX && t != UINT_MAX) {
      if (link.path) {
        plan.links.push_back(l);
        taken[l] = true;
      }
    } else if (s != UINT_MAX && !view.onPath[link.target]) {
      offer(s, link.target, l);
    } else if (t != UINT_MAX && !view.onPath[link.source]) {
      offer(t, link.source, l);
    }
  }
  for (const std::vector<Pick> &best : picks)
    for (const Pick &p : best) {
      if (plan.count >= limit)
        break;
      if (!plan.drawn[p.unit]) {
        plan.drawn[p.unit] = true;
        ++plan.count;
      }
      if (!taken[p.link]) {
        plan.links.push_back(p.link);
        taken[p.link] = true;
      }
    }
  // The other links between the nodes drawn, as many as a whole drawing could have.
  const std::size_t most = std::size_t(EdgesPerDrawnNode) * plan.count;
  for (unsigned int l = 0; l < view.links.size() && plan.links.size() < most; ++l) {
    const View::Link &link = view.links[l];
    if (!taken[l] && plan.drawn[link.source] && plan.drawn[link.target]) {
      plan.links.push_back(l);
      taken[l] = true;
    }
  }
  std::sort(plan.links.begin(), plan.links.end());
}

Plan planDrawing(const Results &results) {
  Plan plan;
  plan.view = viewOf(results);
  const View &view = plan.view;
  const unsigned int limit = results.svgMaxNodes;
  std::vector<double> widths;
  if (view.units > limit) {
    plan.reason = PartialReason::Nodes;
  } else if (view.links.size() > std::size_t(EdgesPerDrawnNode) * limit) {
    plan.reason = PartialReason::Edges;
  } else {
    plan.drawn.assign(view.units, true);
    plan.count = view.units;
    plan.links.resize(view.links.size());
    std::iota(plan.links.begin(), plan.links.end(), 0u);
    widths = unitWidths(results, view);
    plan.layout = chooseLayout(plan, widths);
    if (!plan.layout.fits()) {
      plan.reason = PartialReason::TooLong;
      plan.whole = plan.layout;
    }
  }
  if (plan.reason != PartialReason::None) {
    choosePart(results, plan, limit);
    if (widths.empty())
      widths = unitWidths(results, view);
    plan.layout = chooseLayout(plan, widths);
  }
  plan.labelPath = !view.sameWeights;
  plan.labelAll = plan.labelPath && plan.links.size() <= MostLabelledEdges;
  return plan;
}

/// "1 node", "2 nodes".
std::string countOf(std::size_t n, const char *what) {
  return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

/// The caption of a partial drawing: what it shows, and what it leaves out, as lines of an
/// HTML-like label.
std::string captionOf(const Plan &plan) {
  const View &view = plan.view;
  std::string text;
  if (plan.reason == PartialReason::TooLong)
    text = "The whole graph does not fit a page (about " + std::to_string(long(plan.whole.width)) +
           " x " + std::to_string(long(plan.whole.height)) + " pt).<BR/>";
  text += plan.pathCut ? "The start of the heaviest path" : "The heaviest path";
  text += " and the " + std::to_string(NeighboursPerPathNode) +
          " nodes one edge away from each of its nodes with the largest values:<BR/>";
  text += std::to_string(plan.count) + " of " + countOf(view.units, "node") + " and " +
          std::to_string(plan.links.size()) + " of " + countOf(view.links.size(), "edge") + "; " +
          countOf(view.units - plan.count, "node") + " and " +
          countOf(view.links.size() - plan.links.size(), "edge") + " left out";
  return text;
}

/// The DOT text of the drawing the plan makes.
void writeDrawing(const Results &results, const Plan &plan, int digits, std::string &text) {
  const GraphDocument &doc = results.document;
  const qrn::Graph &graph = *doc.graph;
  const View &view = plan.view;
  const double min = results.values.getNodeMin(&graph);
  const double max = results.values.getNodeMax(&graph);
  const Attribute *shapes = textAttribute(doc, Domain::Node, "shape");

  text += "digraph " + graphName(doc.graphId) + " {\n";
  if (plan.layout.leftToRight)
    text += "  rankdir=LR;\n";
  // The layout's work bounded: dot's placement iterates its network simplex up to nslimit
  // times the nodes it places, the points the edges pass through included, each round
  // costing about as much again; unbounded, 100 nodes with long edges take minutes. Its
  // crossing reduction and spline routing are bounded for large drawings.
  const double placed = double(plan.count) + plan.layout.passing;
  const double nslimit = PlacementWork / std::max(1.0, placed * placed);
  if (nslimit < 100) {
    text += "  nslimit=";
    appendNumber(text, nslimit, 3);
    text += ";\n";
  }
  if (plan.links.size() > LargeDrawingEdges)
    text += "  mclimit=0.1;\n  remincross=false;\n  splines=line;\n";
  text += "  node [shape=box, style=\"rounded,filled\", colorscheme=blues9, "
          "fontname=\"Helvetica\"];\n"
          "  edge [fontname=\"Helvetica\", fontsize=10, color=\"#6b7b8c\"];\n";
  if (plan.reason != PartialReason::None) {
    text += "  labelloc=t;\n  fontname=\"Helvetica\";\n  label=<" + captionOf(plan) + ">;\n";
  }
  // Nodes are named by the index of their (first) member: the names go into labels only,
  // written as HTML-like labels, whose XML escaping covers any text.
  for (unsigned int u = 0; u < view.units; ++u) {
    if (!plan.drawn[u])
      continue;
    const unsigned int i = view.member(u);
    const double value = results.values.getNodeValue(qrn::node(i));
    const int level = shade(value, min, max);
    text += "  n" + std::to_string(i) + " [label=<";
    if (view.members(u) > 1) {
      text += "<I>" + std::to_string(view.members(u)) + " nodes</I><BR/>";
      for (std::size_t k = 0; k < view.sample[u].size(); ++k) {
        if (k > 0)
          text += ", ";
        appendXmlEscaped(text, doc.shownName(view.sample[u][k]));
      }
      if (view.members(u) > view.sample[u].size())
        text += ", \xE2\x80\xA6";
    } else {
      appendXmlEscaped(text, doc.shownName(i));
    }
    text += "<BR/><B>";
    appendNumber(text, value, digits);
    text += "</B>>";
    const std::string_view shape = textOf(shapes, i, true);
    if (view.members(u) == 1 && isShapeName(shape))
      text.append(", shape=").append(shape);
    if (level == 0)
      text += ", fillcolor=white";
    else
      text += ", fillcolor=" + std::to_string(level) + (level >= 6 ? ", fontcolor=white" : "");
    if (view.onPath[u])
      text += ", penwidth=2.5, color=\"#b2182b\"";
    text += "];\n";
  }
  for (std::size_t k = 0; k < plan.links.size(); ++k) {
    const View::Link &link = view.links[plan.links[k]];
    text += "  n" + std::to_string(view.member(link.source)) + " -> n" +
            std::to_string(view.member(link.target)) + " [";
    std::string attributes;
    if (plan.labelAll || (plan.labelPath && link.path)) {
      attributes += "label=\"";
      appendNumber(attributes, link.weight, digits);
      attributes += '"';
    }
    if (plan.minlen[k] > 1)
      attributes += (attributes.empty() ? "" : ", ") + std::string("minlen=") +
                    std::to_string(plan.minlen[k]);
    if (link.path)
      attributes +=
          (attributes.empty() ? "" : ", ") +
          std::string("style=bold, penwidth=2.5, color=\"#b2182b\", fontcolor=\"#b2182b\"");
    text += attributes + "];\n";
  }
  text += "}\n";
}

/// The DOT text of the whole graph, every edge with its weight; the labels' numbers have
/// digits significant digits.
void writeDotOf(const Results &results, int digits, Sink &out) {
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
  // Nodes are named by their index: the names go into labels only, written as HTML-like
  // labels, whose XML escaping covers any text.
  for (unsigned int i = 0; i < doc.nodeNames.size(); ++i) {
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
  writeDotOf(results, results.digits.value_or(ExactDigits), out);
}

PartialReason svgPartialReason(const Results &results) {
  return planDrawing(results).reason;
}

bool svgIsPartial(const Results &results) {
  return svgPartialReason(results) != PartialReason::None;
}

std::string svgPartialNote(const Results &results) {
  const Plan plan = planDrawing(results);
  const std::string most = std::to_string(results.svgMaxNodes);
  const std::string shows =
      "the drawing shows the heaviest path (its start, when it is longer) and, per node of it, "
      "the " +
      std::to_string(NeighboursPerPathNode) + " nodes one edge away with the largest values";
  switch (plan.reason) {
  case PartialReason::None:
    return "";
  case PartialReason::Nodes:
    return "the graph has more than " + most + " nodes, so " + shows + ", " + most +
           " at most; --svg-max-nodes N draws up to N nodes whole";
  case PartialReason::Edges:
    return "the graph has more than " +
           std::to_string(std::size_t(EdgesPerDrawnNode) * results.svgMaxNodes) + " edges, so " +
           shows + "; --svg-max-nodes N draws up to N nodes and " +
           std::to_string(EdgesPerDrawnNode) + "N edges whole";
  case PartialReason::TooLong:
    return "a drawing of the whole graph would be about " + std::to_string(long(plan.whole.width)) +
           " x " + std::to_string(long(plan.whole.height)) + " pt, too long to read, so " + shows;
  }
  return "";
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
  writeDrawing(results, planDrawing(results), results.digits.value_or(DrawingDigits), dot.text);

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
