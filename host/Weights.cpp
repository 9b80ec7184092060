// The weight contract: the rule that chooses a document's weights, and their one name.
#include "Weights.h"

#include <quarn/ForEach.h>

#include "Text.h"

namespace qrun {

// Settles which numbers weigh a document's edges and puts weights on a graph where a metric can
// find them. chooseWeights sorts the document's numeric edge attributes in one scan, hands
// decideWeights a short summary of them, and turns the answer into an attribute, a weight for
// edges without a value, and notes or an error. weightValues then points at the attribute's own
// property or builds a filled one. The result keeps pointers into the document, so the document
// must outlive it. Attaching is a separate step that the choice does not perform.
qrn::DoubleProperty *attachWeights(qrn::Graph &graph,
                                   std::unique_ptr<qrn::DoubleProperty> weights) {
  // The unique_ptr gives up the property before the graph receives it, so there is one owner at a
  // time; the raw pointer returned is borrowed.
  qrn::DoubleProperty *attached = weights.release();
  graph.attachLocalProperty(WeightProperty, attached);
  return attached;
}

qrn::DoubleProperty *attachWeights(qrn::Graph &graph, double value) {
  auto weights = std::make_unique<qrn::DoubleProperty>(&graph, WeightProperty);
  // This sets the value of every edge at once, so it has to come before a caller's own
  // setEdgeValue calls.
  weights->setAllEdgeValue(value);
  return attachWeights(graph, std::move(weights));
}

qrn::DoubleProperty *attachedWeights(const qrn::Graph &graph) {
  return dynamic_cast<qrn::DoubleProperty *>(graph.findProperty(WeightProperty));
}

// The none flag wins over a named attribute. With attribute "cost" the reader must find numbers in
// "cost", with nothing given in "dist", and with none set in no attribute, even if "cost" was
// named too.
ReadOptions readOptions(const WeightOptions &weights) {
  ReadOptions options;
  // No file attribute has an empty name: with --no-dist no attribute must be numeric.
  options.numericEdgeAttribute =
      weights.none ? std::string() : weights.attribute.value_or(WeightProperty);
  return options;
}

bool isDotDrawingAttribute(const std::string &name) {
  // Graphviz's attributes, as its attribute table lists them, and two that older versions
  // drew with: each shapes or annotates a drawing (weight pulls an edge short, id names an
  // SVG element), and none is a length of the graph's own. A space before and after each.
  static const std::string drawing =
      " _background area arrowhead arrowsize arrowtail bb beautify bgcolor center charset "
      "class cluster clusterrank color colorscheme comment compound concentrate constraint "
      "Damping decorate defaultdist dim dimen dir diredgeconstraints distortion dpi edgehref "
      "edgetarget edgetooltip edgeURL epsilon esep fillcolor fixedsize fontcolor fontname "
      "fontnames fontpath fontsize forcelabels gradientangle group head_lp headclip headhref "
      "headlabel headport headtarget headtooltip headURL height href id image imagepath "
      "imagepos imagescale inputscale K label label_scheme labelangle labeldistance "
      "labelfloat labelfontcolor labelfontname labelfontsize labelhref labeljust labelloc "
      "labeltarget labeltooltip labelURL landscape layer layerlistsep layers layerselect "
      "layersep layout len levels levelsgap lhead lheight linelength lp ltail lwidth margin "
      "maxiter mclimit mindist minlen mode model mosek newrank nodesep nojustify normalize "
      "notranslate nslimit nslimit1 oneblock ordering orientation outputorder overlap "
      "overlap_scaling overlap_shrink pack packmode pad page pagedir pencolor penwidth "
      "peripheries pin pos quadtree quantum radius rank rankdir ranksep ratio rects regular "
      "remincross repulsiveforce resolution root rotate rotation samehead sametail "
      "samplepoints scale searchsize sep shape shapefile showboxes sides size skew smoothing "
      "sortv splines start style stylesheet tail_lp tailclip tailhref taillabel tailport "
      "tailtarget tailtooltip tailURL target TBbalance tooltip truecolor URL vertices "
      "viewport voro_margin weight width xdotversion xlabel xlp z samearrowhead "
      "samearrowtail ";
  // The name is looked up as a whole word by the spaces around it: "len" matches as " len ", while
  // "le" does not. A name holding a space is refused first, since "layout len" would otherwise
  // match two neighbouring entries. Case counts: "Damping" is found, "damping" is not.
  return !name.empty() && name.find(' ') == std::string::npos &&
         drawing.find(' ' + name + ' ') != std::string::npos;
}

double uniformWeight(const WeightOptions &weights) {
  // The flag is tested rather than the value, so a default given as 0 still makes every edge weigh
  // 0 instead of 1.
  if (weights.defaultGiven)
    return weights.defaultWeight;
  return weights.onNodes ? 0 : 1;
}

// The order of the tests is the rule itself, and the first that applies decides. A file with
// "weight" and a given default of 3 weighs every edge 3, because the default is tested before
// hasWeight; a file with "dist" uses it, and 3 only fills the gaps.
WeightDecision decideWeights(const WeightOptions &weights, bool hasDist, bool hasWeight,
                             const std::function<std::vector<std::string>()> &otherNumeric) {
  WeightDecision decision;
  // Kind stays Named here even when none is set, so a caller must look at whether it has an
  // attribute to tell the two apart.
  if (weights.attribute || weights.none || hasDist)
    return decision;
  if (weights.defaultGiven) {
    decision.kind = WeightDecision::Kind::Uniform;
    return decision;
  }
  if (hasWeight) {
    decision.kind = WeightDecision::Kind::Weight;
    return decision;
  }
  decision.others = otherNumeric();
  decision.kind =
      decision.others.empty() ? WeightDecision::Kind::Uniform : WeightDecision::Kind::Refused;
  return decision;
}

// Seven names a to g give "a, b, c, d, e and 2 more"; five or fewer are listed in full, and an
// empty list gives an empty text.
std::string fewNames(const std::vector<std::string> &names) {
  constexpr std::size_t few = 5;
  std::string text;
  for (std::size_t i = 0; i < names.size() && i < few; ++i)
    text += (i == 0 ? "" : ", ") + names[i];
  if (names.size() > few)
    text += " and " + std::to_string(names.size() - few) + " more";
  return text;
}

namespace {

bool onEdges(const Attribute &attribute) {
  return attribute.domain == Domain::Edge || attribute.domain == Domain::All;
}

std::string joined(const std::vector<std::string> &names) {
  std::string text;
  for (const std::string &name : names)
    text += (text.empty() ? "" : ", ") + name;
  return text;
}

// Names are converted just for messages; comparisons and the lists in the result use them as the
// file has them.
std::vector<std::string> displayed(const std::vector<std::string> &names) {
  std::vector<std::string> shown;
  shown.reserve(names.size());
  for (const std::string &name : names)
    shown.push_back(displayText(name));
  return shown;
}

/// The weights of attribute (null: none), an edge without a value of its own weighing
/// missing: the attribute's property when that is what it holds already, else a new one.
void weightValues(const GraphDocument &doc, DocumentWeights &result) {
  // Both result.attribute and result.missing must be settled before this call, as they decide
  // whether the property can be shared.
  const Attribute *attribute = result.attribute;
  const unsigned int edges = doc.graph->numberOfEdges();
  // With a key default the property already holds the right number for edges without a value.
  // Without one, it serves if its own default equals missing or every edge has a value. With
  // missing 5, a property default of 0 and 7 values on 10 edges, a new property is built and 3
  // edges weigh 5.
  bool filled = attribute != nullptr; // every edge has the weight it should
  if (attribute != nullptr && !attribute->defaultText &&
      !(attribute->property->getEdgeDefaultValue() == result.missing))
    filled = attribute->values.size() == edges; // carriers are edges, each counted once
  if (filled) {
    result.values = attribute->property;
    return;
  }
  result.owned = std::make_unique<qrn::DoubleProperty>(doc.graph.get());
  // The fill comes first, so that the carriers' values written below replace it and the other
  // edges keep missing.
  result.owned->setAllEdgeValue(result.missing);
  if (attribute != nullptr)
    attribute->values.visit([&](std::size_t id, std::string_view) {
      const qrn::edge e(static_cast<unsigned int>(id));
      result.owned->setEdgeValue(e, attribute->property->getEdgeValue(e));
    });
  // The pointer refers to the heap object, so it stays valid when the result, and owned with it,
  // is moved.
  result.values = result.owned.get();
}

} // namespace

DocumentWeights chooseWeights(const GraphDocument &doc, const WeightOptions &weights) {
  DocumentWeights result;
  const bool dot = doc.format == "dot";
  const std::string wanted = weights.attribute.value_or(WeightProperty);
  const Attribute *named = nullptr, *weight = nullptr;
  std::vector<std::string> others; // what the rule could choose instead
  for (const Attribute &attribute : doc.attributes) {
    // A null property marks an attribute kept as text, which cannot weigh anything.
    if (attribute.property == nullptr || !onEdges(attribute))
      continue;
    result.numeric.push_back(attribute.name);
    // The first attribute of a name wins when several share it. The test comes before the drawing
    // one, so a DOT attribute such as "len" can still be taken by name.
    if (attribute.name == wanted && named == nullptr)
      named = &attribute;
    // In DOT, "weight" is itself a drawing attribute, so it lands here and does not become the
    // automatic choice; in other formats it does.
    if (dot && isDotDrawingAttribute(attribute.name))
      result.drawing.push_back(attribute.name);
    else if (attribute.name == "weight" && weight == nullptr)
      weight = &attribute;
    else
      others.push_back(attribute.name);
  }
  if (weights.none)
    named = nullptr;

  // An attribute asked for by name is not replaced by another choice: its absence ends here, with
  // values still null.
  if (weights.attribute && !weights.none && named == nullptr) {
    for (const Attribute &attribute : doc.attributes)
      if (attribute.name == wanted && attribute.domain == Domain::Node) {
        result.problem = DocumentWeights::Problem::OnNodes;
        result.error = doc.path + ": '" + displayText(attribute.name) +
                       "' is a node attribute; to weigh the nodes by it, give --node-weight " +
                       displayText(attribute.name);
        return result;
      }
    result.problem = DocumentWeights::Problem::NotFound;
    result.error = doc.path + " has no numeric edge attribute '" + displayText(wanted) + "'" +
                   (result.numeric.empty() ? std::string()
                                           : "; it has " + fewNames(displayed(result.numeric)));
    return result;
  }

  result.decision =
      decideWeights(weights, named != nullptr, weight != nullptr, [&others] { return others; });
  // This stays empty without drawing attributes, so both messages below can append it as it is.
  // One name reads "len only draws", two read "len, color only draw".
  const std::string drawn = result.drawing.empty()
                                ? std::string()
                                : " (" + joined(displayed(result.drawing)) + " only draw" +
                                      (result.drawing.size() == 1 ? "s" : "") +
                                      " the graph; --dist NAME takes one all the same)";
  const std::string dist = WeightProperty;
  // This holds for the Named and Weight kinds, where it fills gaps; the cases without an attribute
  // overwrite it.
  result.missing = weights.defaultWeight;
  switch (result.decision.kind) {
  case WeightDecision::Kind::Named:
    result.attribute = named;
    // A name that was asked for and not found has returned above, so a null here can come only
    // from the none flag.
    if (named == nullptr) // --no-dist
      result.missing = uniformWeight(weights);
    break;
  case WeightDecision::Kind::Weight:
    result.attribute = weight;
    result.notes.push_back(doc.path + " has no edge attribute '" + dist +
                           "', so its edge attribute 'weight' is the weight; --dist NAME takes "
                           "another");
    break;
  case WeightDecision::Kind::Refused: {
    const std::vector<std::string> &names = result.decision.others;
    result.problem = DocumentWeights::Problem::Refused;
    result.error = doc.path + " has no edge attribute '" + dist +
                   "' or 'weight' but the numeric edge attribute" +
                   (names.size() == 1 ? " " : "s ") + fewNames(displayed(names)) +
                   ": give --dist NAME to weigh the edges by one, or --default-dist X to weigh "
                   "every edge X" +
                   drawn;
    return result;
  }
  case WeightDecision::Kind::Uniform:
    result.missing = uniformWeight(weights);
    // The note is kept for edges that weigh 1 by the rule alone; a given default, node weights or
    // a graph without edges needs no explanation.
    if (!weights.onNodes && !weights.defaultGiven && doc.graph->numberOfEdges() != 0)
      result.notes.push_back(doc.path + " has no numeric edge attribute" + drawn +
                             ", so every edge weighs " + formatNumber(result.missing) +
                             " and a value counts edges; --default-dist X weighs every edge X");
    break;
  }
  weightValues(doc, result);
  return result;
}

std::unique_ptr<qrn::DoubleProperty> documentNodeWeights(const GraphDocument &doc,
                                                         const std::string &name, double missing) {
  // The loop runs to its end, so the last matching attribute is taken when several match.
  const Attribute *found = nullptr;
  for (const Attribute &attribute : doc.attributes)
    if (attribute.name == name && attribute.property != nullptr &&
        (attribute.domain == Domain::Node || attribute.domain == Domain::All))
      found = &attribute;
  if (found == nullptr)
    return nullptr;
  const ElementValues &present = found->ofNodes();
  const bool keyDefault = found->defaultText.has_value();
  auto weights = std::make_unique<qrn::DoubleProperty>(doc.graph.get(), name);
  qrn::node n;
  forEach (n, doc.graph->allNodes()) {
    const bool own = present.has(n.id);
    // A node without its own value takes the property's number only if the key has a default. With
    // missing 2 it weighs 2, but with a key default of 4 it weighs 4.
    weights->setNodeValue(n, own || keyDefault ? found->property->getNodeValue(n) : missing);
  }
  return weights;
}

} // namespace qrun
