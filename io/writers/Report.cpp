// The HTML report of quarn-run: the page of report/ with the run's drawing and data put in.
#include "Report.h"

#include <cmath>
#include <string_view>

#include <quarn/ForEach.h>

#include "CycleGroups.h"
#include "ReportPage.h"
#include "Text.h"
#include "Writers.h"

namespace qrun {

namespace {

/// Appends json to out with every '<' as \u003c, so that no name can end the script
/// element the data sits in ("</script>") or open a comment there ("<!--"); '<' occurs
/// only inside strings, where the escape reads back as the same text.
void appendScriptSafe(std::string &out, std::string_view json) {
  for (const char c : json) {
    if (c == '<')
      out += "\\u003c";
    else
      out += c;
  }
}

/// The number for the page, null for NaN and the infinities, which JSON lacks.
void appendJsonNumber(std::string &out, double value, int digits) {
  if (std::isfinite(value))
    appendNumber(out, value, digits);
  else
    out += "null";
}

template <typename Value>
void appendArray(std::string &out, std::size_t size, const Value &value, int digits) {
  out += '[';
  for (std::size_t i = 0; i < size; ++i) {
    if (i != 0)
      out += ',';
    appendJsonNumber(out, value(i), digits);
  }
  out += ']';
}

/// Per node, the next node of its heaviest path (-1 where the path ends), by the rule of
/// --path: the first edge out of the node (into it with reverse) whose weight plus its other
/// end's value is the largest that does not pass the node's own value. With node weights
/// that largest is the value less the node's weight, with none it is the value itself. A
/// group of nodes on cycles (which only a condensed run gets through) is one step: its
/// members share its value and its first best edge out of the group, in node order.
std::vector<long long> nextSteps(const Results &results, const CycleGroups &cycles) {
  const qrn::Graph &graph = *results.document.graph;
  const std::vector<unsigned int> &component = cycles.componentOf;
  std::vector<long long> next(cycles.componentCount, -1);
  std::vector<double> best(cycles.componentCount, 0);
  qrn::node n;
  forEach (n, graph.allNodes()) {
    const unsigned int step = component[n.id];
    const double value = results.values.getNodeValue(n);
    qrn::edge e;
    qrn::Iterator<qrn::edge> *edges =
        results.reverse ? graph.incomingEdges(n) : graph.outgoingEdges(n);
    forEach (e, edges) {
      const qrn::node other = results.reverse ? graph.edgeSource(e) : graph.edgeTarget(e);
      const double sum = results.weights.getEdgeValue(e) + results.values.getNodeValue(other);
      if (!(sum <= value) || component[other.id] == step)
        continue; // NaN paths take no part, as in the metric
      if (next[step] < 0 || sum > best[step]) {
        next[step] = other.id;
        best[step] = sum;
      }
    }
  }
  std::vector<long long> byNode(graph.numberOfNodes());
  for (std::size_t i = 0; i < byNode.size(); ++i)
    byNode[i] = next[component[i]];
  return byNode;
}

std::string fileName(const std::string &path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

/// The SVG of a drawing as an HTML page holds it: from its <svg> element on, without the
/// XML declaration and doctype before it.
std::string_view svgElement(const std::string &svg) {
  const std::size_t start = svg.find("<svg");
  return start == std::string::npos ? std::string_view() : std::string_view(svg).substr(start);
}

void appendData(const Results &results, bool partial, std::string &json) {
  const GraphDocument &doc = results.document;
  const qrn::Graph &graph = *doc.graph;
  const std::size_t count = doc.nodeNames.size();
  const int digits = results.digits.value_or(ReadingDigits);
  json += "{\"title\":";
  appendJsonString(json, results.resultName + " of " + fileName(doc.path));
  json += ",\"nodes\":" + std::to_string(graph.numberOfNodes());
  json += ",\"edges\":" + std::to_string(graph.numberOfEdges());
  json += ",\"weight\":";
  appendJsonString(json, results.weightName.empty() ? "none" : results.weightName);
  json += ",\"nodeWeight\":";
  if (results.nodeWeightName.empty())
    json += "null";
  else
    appendJsonString(json, results.nodeWeightName);
  json += ",\"result\":";
  appendJsonString(json, results.resultName);
  json += std::string(",\"reverse\":") + (results.reverse ? "true" : "false");
  json += ",\"partial\":";
  json += partial ? std::to_string(std::min<std::size_t>(count, results.svgMaxNodes)) : "null";

  // The critical path in the graph's direction; its total is its start's value, or its
  // end's when the values are those of paths ending at a node.
  std::vector<unsigned int> path;
  if (results.pathStart.isValid())
    path.push_back(results.pathStart.id);
  for (const qrn::edge e : results.heaviestPath)
    path.push_back(graph.edgeTarget(e).id);
  json += ",\"path\":[";
  for (std::size_t i = 0; i < path.size(); ++i)
    json += (i == 0 ? "" : ",") + std::to_string(path[i]);
  json += "],\"total\":";
  if (path.empty())
    json += "null";
  else
    appendJsonNumber(
        json, results.values.getNodeValue(qrn::node(results.reverse ? path.back() : path.front())),
        digits);

  json += ",\"names\":[";
  for (std::size_t i = 0; i < count; ++i) {
    if (i != 0)
      json += ',';
    appendJsonString(json, doc.shownName(i));
  }
  json += "],\"values\":";
  appendArray(
      json, count,
      [&](std::size_t i) { return results.values.getNodeValue(qrn::node(unsigned(i))); }, digits);
  const CycleGroups cycles = findCycleGroups(graph);
  json += ",\"next\":[";
  const std::vector<long long> next = nextSteps(results, cycles);
  for (std::size_t i = 0; i < next.size(); ++i)
    json += (i == 0 ? "" : ",") + std::to_string(next[i]);
  // The group of every node, where there are groups: the page shows a group as one step.
  json += "],\"group\":";
  if (cycles.groups.empty()) {
    json += "null";
  } else {
    std::vector<long long> group(count, -1);
    for (std::size_t g = 0; g < cycles.groups.size(); ++g)
      for (const qrn::node member : cycles.groups[g])
        group[member.id] = static_cast<long long>(g);
    json += '[';
    for (std::size_t i = 0; i < count; ++i)
      json += (i == 0 ? "" : ",") + std::to_string(group[i]);
    json += ']';
  }

  json += ",\"schedule\":";
  if (results.schedule == nullptr) {
    json += "null";
  } else {
    const Schedule &s = *results.schedule;
    json += "{\"total\":";
    appendJsonNumber(json, s.totalDuration, digits);
    json += ",\"start\":";
    appendArray(
        json, count, [&](std::size_t i) { return s.earliestStart[i]; }, digits);
    json += ",\"finish\":";
    appendArray(
        json, count, [&](std::size_t i) { return s.earliestFinish[i]; }, digits);
    json += ",\"slack\":";
    appendArray(
        json, count, [&](std::size_t i) { return s.slack[i]; }, digits);
    json += '}';
  }
  json += '}';
}

} // namespace

bool writeReport(const Results &results, Sink &out, std::string &error) {
  // The drawing of the graph, whatever the output would be with a schedule.
  Results graphOnly = results;
  graphOnly.schedule = nullptr;
  Sink drawing(-1);
  if (!writeSvg(graphOnly, drawing, error))
    return false;
  // The Gantt chart as -o plan.svg draws it.
  Sink gantt(-1);
  if (results.schedule != nullptr && !writeSchedule(results, OutputFormat::Svg, gantt, error))
    return false;
  std::string json;
  appendData(results, svgIsPartial(results), json);

  const std::string_view page = reportPage();
  const std::string_view markers[] = {"<!--@quarn:title@-->", "<!--@quarn:drawing@-->",
                                      "<!--@quarn:gantt@-->", "<!--@quarn:data@-->"};
  std::size_t at[4];
  for (std::size_t part = 0, from = 0; part < 4; ++part) {
    at[part] = page.find(markers[part], from);
    if (at[part] == std::string_view::npos) {
      error = "the report's page lacks its marker " + std::string(markers[part]);
      return false;
    }
    from = at[part] + markers[part].size();
  }
  std::string &text = out.text;
  std::size_t from = 0;
  for (std::size_t part = 0; part < 4; ++part) {
    text.append(page.substr(from, at[part] - from));
    switch (part) {
    case 0:
      appendXmlEscaped(text, results.resultName + " of " + fileName(results.document.path));
      break;
    case 1:
      text.append(svgElement(drawing.text));
      break;
    case 2:
      text.append(svgElement(gantt.text));
      break;
    case 3:
      appendScriptSafe(text, json);
      break;
    }
    out.flushIfFull();
    from = at[part] + markers[part].size();
  }
  text.append(page.substr(from));
  return true;
}

} // namespace qrun
