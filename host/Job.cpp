// Job: one run of a metric plug-in on a graph document.
#include "Job.h"

#include <cmath>
#include <utility>

#include <quarn/ForEach.h>

#include "Condense.h"
#include "CycleGroups.h"
#include "ModelRun.h"
#include "Text.h"

namespace qrun {

// Runs one metric plug-in on a document and keeps what a caller reports afterwards: node values, a
// path or a schedule, notes and a message. The constructor settles the options, and run() then
// prepares edge weights, reads node weights and finds the path's start, stopping at the first step
// that fails. The model's result comes back per step, where a step may be a condensed group, and
// is spread over the document's own nodes through stepOf. outcome() turns the model's status into
// the job's status and message. results() needs a run that ended in Done, since it dereferences
// the values made there.
Job::Job(GraphDocument &doc, JobOptions options, ModelOptions model)
    : doc(doc), options(std::move(options)), model(std::move(model)) {
  // The constructor's parameters hide the members of the same names and have already been moved
  // from, so the body has to reach the members through this->.
  if (this->options.resultName.empty())
    this->options.resultName = this->options.algorithm;
  // A task table is a plan: scheduled, its durations and lags in the columns it has them in.
  if (doc.tasks) {
    // Scheduling is switched on for a task table whatever the caller passed, while a node weight
    // the caller named is kept and the table's duration column only fills the gap.
    this->model.schedule = true;
    if (!this->model.nodeWeight)
      this->model.nodeWeight = doc.tasks->durationAttribute;
    WeightOptions &weights = this->options.weights;
    // The lag column is a fallback too: an attribute the caller chose, or a request for no
    // weights, keeps it out.
    if (!weights.attribute && !weights.none)
      weights.attribute = doc.tasks->lagAttribute;
    weights.onNodes = true;
  }
}

Job::~Job() = default;

namespace {

/// A group of more than this many nodes is shown in a line as its first BriefMembers.
constexpr std::size_t BriefGroupSize = 5;
// Must stay below BriefGroupSize: the count of members left out is an unsigned difference, and a
// group that is cut should leave some out.
constexpr std::size_t BriefMembers = 3;

/// condensedName(), with a large group cut to its first members and a count.
std::string briefName(const std::vector<qrn::node> &members, bool group, const NodeName &name) {
  // A group of 5 is still written in full; one of 6 shows 3 names and ends in "3 more".
  if (!group || members.size() <= BriefGroupSize)
    return condensedName(members, group, name);
  std::string text = "{";
  for (std::size_t i = 0; i < BriefMembers; ++i)
    text += name(members[i]) + ", ";
  return text + "\xE2\x80\xA6 " + std::to_string(members.size() - BriefMembers) + " more}";
}

} // namespace

// The form for names that stand between arrows, as in cycle lines and in messages about a link or
// an edge. The message about a bad duration quotes a single name and uses displayText() instead.
std::string Job::nodeName(qrn::node n) const {
  return pathStepText(doc.shownName(n.id));
}

// Needs model.nodeWeight to hold a name, which run() checks before calling. On failure message_
// says either that the name belongs to an edge attribute or which numeric node attributes could
// have been named.
bool Job::readNodeWeights() {
  const std::string &name = *model.nodeWeight;
  nodeWeights = documentNodeWeights(doc, name, model.defaultNodeWeight);
  if (nodeWeights)
    return true;
  std::vector<std::string> numeric; // what the option could have named
  for (const Attribute &attribute : doc.attributes) {
    // An edge attribute of that name ends the search at once, as pointing to --dist helps more
    // than a list of other names.
    if (attribute.name == name && attribute.domain == Domain::Edge) {
      message_ = doc.path + ": '" + displayText(name) +
                 "' is an edge attribute; to weigh the edges by it, give --dist " +
                 displayText(name);
      return false;
    }
    // Attributes without a property are left out of the suggestions, and so are those for edges
    // alone.
    if (attribute.property != nullptr &&
        (attribute.domain == Domain::Node || attribute.domain == Domain::All))
      numeric.push_back(displayText(attribute.name));
  }
  message_ = doc.path + " has no numeric node attribute '" + displayText(name) + "'" +
             (numeric.empty() ? std::string() : "; it has " + fewNames(numeric));
  return false;
}

// The work is done once per job. A second call only repeats the verdict, so the notes are not
// added twice and the weights are not attached again.
bool Job::prepareWeights() {
  if (weightsPrepared)
    return weights.ok();
  weightsPrepared = true;
  enter("preparing the weights");
  weights = chooseWeights(doc, options.weights);
  // Notes are taken over before the error check, so they are kept even when the weights turn out
  // unusable.
  notes_.insert(notes_.end(), weights.notes.begin(), weights.notes.end());
  if (!weights.ok()) {
    message_ = weights.error;
    return false;
  }
  // The plug-in runs on the document's graph itself when it needs no copy: weights of the
  // job's own go there, unless the graph has a property of that name (the file's).
  if (weights.owned && doc.graph->findProperty(WeightProperty) == nullptr)
    attachWeights(*doc.graph, std::move(weights.owned));
  return true;
}

// Looks for the requested start among the ids first and among the shown names only after that, so
// a text that is one node's id and another node's shown name means the id. With no start requested
// it succeeds and leaves pathStart invalid.
bool Job::findPathStart() {
  pathStart = qrn::node();
  if (!options.pathFrom)
    return true;
  for (unsigned int i = 0; i < doc.nodeNames.size() && !pathStart.isValid(); ++i)
    if (doc.nodeNames[i] == *options.pathFrom)
      pathStart = qrn::node(i);
  // Not an id: the node shown by that name, when only one is.
  unsigned int named = 0;
  // Stops at the first match with named at 1. If an id matched above, the loop does not run and
  // named stays 0, which also skips the count below.
  for (unsigned int i = 0; i < doc.shownNames.size() && !pathStart.isValid(); ++i)
    if (doc.shownNames[i] == *options.pathFrom && named++ == 0)
      pathStart = qrn::node(i);
  // Goes on behind the first match only to learn whether there is a second, and ends as soon as
  // named reaches 2. With shown names x, y, x and a request for x, the match is node 0, the count
  // resumes at 1 and node 2 makes the name ambiguous.
  for (unsigned int i = pathStart.isValid() ? pathStart.id + 1 : 0;
       named == 1 && i < doc.shownNames.size(); ++i)
    named += doc.shownNames[i] == *options.pathFrom ? 1 : 0;
  const bool ambiguous = named > 1;
  if (ambiguous) {
    message_ = "more than one node of " + doc.path + " is named '" +
               displayText(*options.pathFrom) + "'; give the id of one";
    return false;
  }
  if (!pathStart.isValid()) {
    message_ = doc.path + " has no node '" + displayText(*options.pathFrom) + "'";
    return false;
  }
  return true;
}

namespace {

/// A number as a message shows it: NaN without the sign a file may give it.
std::string numberText(double value) {
  return std::isnan(value) ? std::string("NaN") : formatNumber(value);
}

// Forms the plural by adding an s to the end, so the noun must be regular, with its last word the
// one that changes: "more node" gives "2 more nodes".
std::string counted(std::size_t count, const char *noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

/// "FILE has 2 edges that weigh NaN and take no part in any path".
std::string nanNote(const std::string &path, std::size_t count, const char *noun) {
  // Both verbs follow the count: "1 edge that weighs NaN and takes", "2 edges that weigh NaN and
  // take".
  const bool one = count == 1;
  return path + " has " + counted(count, noun) + " that weigh" + (one ? "s" : "") +
         " NaN and take" + (one ? "s" : "") + " no part in any path";
}

} // namespace

// Reads the weights twice, with defaults 0 and 1. A node without a value of its own gives 0 and
// then 1, whereas one whose own value is 0 gives 0 both times. Reading everything twice is
// acceptable because this is asked only while wording an error.
bool Job::weighsTheDefault(qrn::node n) const {
  // Asked of the one rule with two defaults rather than of the attribute's storage: a node
  // weighs the default when its weight follows it.
  const auto zero = documentNodeWeights(doc, *model.nodeWeight, 0);
  const auto one = documentNodeWeights(doc, *model.nodeWeight, 1);
  return zero && one && zero->getNodeValue(n) == 0 && one->getNodeValue(n) == 1;
}

// Words the one problem that made a graph unfit for scheduling. Each kind returns from its own
// branch and whatever remains is worded as a bad lag, so a new kind needs a branch before the end.
std::string Job::scheduleProblemText(const ScheduleProblem &problem) const {
  if (problem.kind == ScheduleProblem::Kind::Direction)
    return doc.path + " is a task table, whose links say which way they go: it is scheduled "
                      "as it stands; --reverse is for graph files whose edges lead from a step "
                      "to the steps it needs";
  if (problem.kind == ScheduleProblem::Kind::Link)
    return doc.path + ": the link " + nodeName(problem.source) + " -> " + nodeName(problem.target) +
           " is " + linkTypeName(problem.link) + "; " +
           (model.workers != 0 ? "list scheduling on workers" : "condensing cycles") +
           " takes finish-to-start links only (FS, with any lag)";
  if (problem.kind == ScheduleProblem::Kind::Duration) {
    const std::string name = displayText(*model.nodeWeight);
    // badDurations counts the node named in the message as well, so it must be at least 1; with 3
    // bad durations the text ends in "2 more nodes have none".
    const std::size_t more = problem.badDurations - 1;
    return doc.path + ": node '" + displayText(doc.shownName(problem.node.id)) +
           "' has the duration " + numberText(problem.value) + " (" +
           (weighsTheDefault(problem.node) ? "--default-node-weight, as it has no '" + name + "'"
                                           : "its '" + name + "'") +
           "), and a duration is a finite number of 0 or more" +
           (more == 0
                ? std::string()
                : "; " + counted(more, "more node") + (more == 1 ? " has" : " have") + " none");
  }
  // As with durations, the count includes the edge already named.
  const std::size_t more = problem.badLags - 1;
  return doc.path + ": the edge " + nodeName(problem.source) + " -> " + nodeName(problem.target) +
         " has the lag " + numberText(problem.value) + ", and a lag is a finite number" +
         (more == 0 ? std::string()
                    : "; " + counted(more, "more edge") + (more == 1 ? " has" : " have") + " none");
}

// Sets message_ for every listed status except Done, which leaves it untouched.
JobStatus Job::outcome(const ModelResult &result) {
  switch (result.outcome.status) {
  case MetricOutcome::Status::Done:
    return JobStatus::Done;
  case MetricOutcome::Status::UnknownPlugin:
    message_ = result.outcome.message;
    return JobStatus::Failed;
  case MetricOutcome::Status::NotMetric:
    message_ = "'" + displayText(options.algorithm) + "' is a " + result.outcome.category +
               " plug-in; quarn-run runs metric plug-ins, which compute a number per node";
    return JobStatus::Failed;
  case MetricOutcome::Status::Refused: {
    message_ = result.outcome.message;
    pluginMessage_ = true;
    // The report is empty when the result holds no cycle groups; the plug-in's message then stands
    // alone and refusedCycles_ is not set.
    std::string report = cycleGroupsReport(*doc.graph, result.cycleGroups,
                                           [this](qrn::node n) { return nodeName(n); });
    if (!report.empty()) {
      report.pop_back(); // the caller ends the message
      message_ += '\n' + report;
      refusedCycles_ = true;
    }
    return JobStatus::Refused;
  }
  case MetricOutcome::Status::Failed:
    message_ = options.algorithm + " failed on " + doc.path;
    return JobStatus::Refused;
  case MetricOutcome::Status::Unfit:
    message_ = scheduleProblemText(result.scheduleProblem);
    return JobStatus::Failed;
  }
  return JobStatus::Refused;
}

std::string Job::timeText(double time) const {
  const std::string number = formatNumber(time, options.digits);
  return options.timeUnit.empty() ? number : number + " " + displayText(options.timeUnit);
}

// Copies the schedule from steps to document nodes. With stepOf 0, 1, 1 and step durations 2, 5
// the nodes get 2, 5, 5, so members of a condensed group repeat their step's times. values must
// exist already, as the earliest starts are written into it.
void Job::spreadSchedule(const ModelResult &result) {
  const Schedule &times = result.schedule;
  Schedule spread;
  spread.totalDuration = times.totalDuration;
  // Pointers to members let one loop spread all the columns of doubles; critical has another
  // element type and is copied separately.
  std::vector<double> Schedule::*const columns[] = {
      &Schedule::duration,    &Schedule::earliestStart, &Schedule::earliestFinish,
      &Schedule::latestStart, &Schedule::latestFinish,  &Schedule::slack};
  const std::size_t count = doc.nodeNames.size();
  for (const auto column : columns) {
    std::vector<double> &to = spread.*column;
    to.resize(count);
    for (std::size_t i = 0; i < count; ++i)
      to[i] = (times.*column)[result.stepOf[i]];
  }
  spread.critical.resize(count);
  for (std::size_t i = 0; i < count; ++i)
    spread.critical[i] = times.critical[result.stepOf[i]];
  qrn::node n;
  forEach (n, doc.graph->allNodes())
    values->setNodeValue(n, spread.earliestStart[n.id]);
  if (!model.nodeWeight)
    notes_.push_back("every step takes 0, as no node attribute gives the durations; "
                     "--node-weight NAME takes them from the attribute NAME");
  notes_.push_back("the project takes " + timeText(spread.totalDuration));
  // Has to come before the move into schedule_, as it fills the worker columns of spread and reads
  // its total duration.
  spreadWorkers(result, spread);
  schedule_ = std::move(spread);
}

void Job::spreadWorkers(const ModelResult &result, Schedule &spread) {
  const Schedule &times = result.schedule;
  // Without workers the worker columns stay empty and no note is added.
  if (times.workers == 0)
    return;
  // A condensed group is one step: its members share its times and its worker.
  const std::size_t count = doc.nodeNames.size();
  spread.workers = times.workers;
  spread.makespan = times.makespan;
  spread.workerStart.resize(count);
  spread.workerFinish.resize(count);
  spread.worker.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned int step = result.stepOf[i];
    spread.workerStart[i] = times.workerStart[step];
    spread.workerFinish[i] = times.workerFinish[step];
    spread.worker[i] = times.worker[step];
  }
  notes_.push_back("on " + counted(times.workers, "worker") + " it takes " +
                   timeText(times.makespan) +
                   " by list scheduling, the longest remaining chain first; the critical "
                   "path's bound is " +
                   timeText(spread.totalDuration));
}

// Appends to pathReport_, so run() resets it first. An empty path changes nothing, which leaves
// the report, path and pathStart in that reset state.
void Job::reportPath(const ModelResult &result) {
  if (result.pathSteps.empty())
    return;
  const NodeName shown = [this](qrn::node o) { return std::string(doc.shownName(o.id)); };
  const NodeName id = [this](qrn::node o) { return std::string(doc.nodeNames[o.id]); };
  const bool weighted = !result.pathNodeWeights.empty();
  pathReport_.none = false;
  pathReport_.total = result.pathTotal;
  // With node weights 2 and 3 and an edge of weight 5 between them, the terms are 2 and 8. Without
  // node weights the only term is 5, so there is one term fewer than there are nodes.
  for (std::size_t i = 0; i < result.pathSteps.size(); ++i) {
    const std::vector<qrn::node> &members = result.pathSteps[i];
    const bool group = result.pathStepGroups[i];
    pathReport_.nodes.push_back(condensedName(members, group, shown));
    pathReport_.ids.push_back(condensedName(members, group, id));
    pathReport_.brief.push_back(briefName(members, group, shown));
    // The first node's own weight, then per edge its weight plus the node it enters.
    if (i == 0 && weighted)
      pathReport_.terms.push_back(result.pathNodeWeights[0]);
    else if (i > 0)
      pathReport_.terms.push_back(result.pathWeights[i - 1] +
                                  (weighted ? result.pathNodeWeights[i] : 0.0));
  }
  path = result.pathEdges;
  // If the path begins with a condensed group, its first member stands for the start.
  pathStart = result.pathSteps.front().front();
}

// May be called again: the prepared weights are reused, while node weights and the path's start
// are worked out anew.
JobStatus Job::run() {
  if (!prepareWeights())
    return JobStatus::Failed;
  if (model.nodeWeight && !readNodeWeights())
    return JobStatus::Failed;
  if (!findPathStart())
    return JobStatus::Failed;

  ModelRunOptions run;
  run.weights = weights.values;
  // A borrowed pointer; the job goes on owning the node weights.
  run.nodeWeights = nodeWeights.get();
  run.reverse = model.reverse;
  run.condense = model.condense;
  run.schedule = model.schedule;
  run.workers = model.workers;
  if (doc.tasks)
    run.linkTypes = &doc.tasks->linkTypes;
  run.path = true;
  if (pathStart.isValid())
    run.pathFrom = pathStart;
  run.onPhase = options.onPhase;
  run.threads = options.threads;
  run.giveBackEdges = options.edgesAfterRun;
  const ModelResult result = runModel(options.algorithm, *doc.graph, run);
  if (result.nanEdges != 0)
    notes_.push_back(nanNote(doc.path, result.nanEdges, "edge"));
  if (result.nanNodes != 0)
    notes_.push_back(nanNote(doc.path, result.nanNodes, "node"));
  // Set before the status is looked at, so the grouping is there after a refusal too, and cleared
  // so that a run without condensing keeps none from an earlier one.
  groupOf.clear();
  if (model.condense) {
    groupOf = result.stepOf;
    const std::size_t merged = result.mergedGroups;
    notes_.push_back(std::to_string(merged) + (merged == 1 ? " group" : " groups") +
                     " of nodes on cycles made one node each");
  }
  const JobStatus status = outcome(result);
  // Returns before values, path and report are replaced, so a run that does not succeed leaves
  // those of an earlier run in place.
  if (status != JobStatus::Done)
    return status;

  values = std::make_unique<qrn::DoubleProperty>(doc.graph.get(), options.resultName);
  path.clear();
  // The requested start has been handed to the model by now. reportPath() sets the start of the
  // path actually found, and a scheduled run leaves it invalid.
  pathStart = qrn::node();
  pathReport_ = PathReport();
  if (model.schedule) {
    spreadSchedule(result);
    return JobStatus::Done;
  }
  qrn::node n;
  forEach (n, doc.graph->allNodes())
    values->setNodeValue(n, result.values[n.id]);
  reportPath(result);
  return JobStatus::Done;
}

// groupOf is empty here unless the run condensed cycles, and weightName is set only when the
// weights come from an attribute.
Results Job::results() const {
  Results results{doc, *weights.values, *values, options.resultName, path, pathStart, schedule()};
  results.reverse = model.reverse;
  if (weights.attribute != nullptr)
    results.weightName = weights.attribute->name;
  results.nodeWeightName = model.nodeWeight.value_or("");
  results.groupOf = groupOf;
  return results;
}

} // namespace qrun
