// The Vessom object as the host sees it, and the framework bases under it.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <quarn/Algorithm.h>
#include <quarn/DataSet.h>
#include <quarn/DoubleProperty.h>
#include <quarn/ExportModule.h>
#include <quarn/Graph.h>
#include <quarn/ImportModule.h>
#include <quarn/PluginContext.h>
#include <quarn/PluginLister.h>
#include <quarn/PluginProgress.h>
#include <quarn/PropertyAlgorithm.h>
#include <quarn/TemplateAlgorithm.h>

#include "support/VessomFixture.h"

namespace qrn {
namespace {

// Checks what a host relies on when it creates a plug-in by name: its identity texts, version
// numbers, base classes, parameter and dependency lists, and which objects it leaves alone when
// deleted. Tests of the real plug-in call test::loadVessom before newVessom, which wraps the
// created object in a unique_ptr to Plugin. Probe takes its place where a test needs a chosen
// release text, filled lists or the fields set by the constructor. HostObjects holds the graph,
// data set and progress that a context points to, so a test can look at them after the plug-in is
// gone.
std::unique_ptr<Plugin> newVessom(PluginContext *context) {
  return std::unique_ptr<Plugin>(PluginLister::createPlugin("Vessom", context));
}

/// A plug-in of the framework's chain with everything left to the defaults that can be.
class Probe : public DoubleAlgorithm {
public:
  // The one text answers both release and quarnRelease, so a single Probe exercises the parsing
  // behind all four version queries.
  explicit Probe(const PluginContext *context, std::string release = "1.0")
      : DoubleAlgorithm(context), releaseText(std::move(release)) {}
  std::string name() const override { return "Probe"; }
  std::string group() const override { return "Tests"; }
  std::string author() const override { return "tests"; }
  std::string date() const override { return "01/01/2020"; }
  std::string info() const override { return ""; }
  std::string release() const override { return releaseText; }
  std::string quarnRelease() const override { return releaseText; }
  bool run() override { return true; }

  // Fills both lists, which are otherwise empty in a new Probe, so that deleting it has parameters
  // and dependencies to release.
  void declareSome() {
    parameters.add(ParameterDescription("depth", "int", "how deep", "3", false));
    parameters.add(ParameterDescription("label", "string", "what to call it", "none", true));
    addDependency("Other", "2.0");
    addDependency("Third", "1.1");
  }

private:
  std::string releaseText;
};

struct IdentityCase {
  const char *query;
  // A pointer to a virtual member still dispatches on the object, so asking through Plugin reaches
  // the override of the actual class.
  std::string (Plugin::*ask)() const;
  const char *text;
};

const IdentityCase identity[] = {
    {"name", &Plugin::name, "Vessom"},
    {"group", &Plugin::group, "Hierarchy"},
    {"category", &Plugin::category, "Metric"},
    {"release", &Plugin::release, "1.0"},
    {"quarnRelease", &Plugin::quarnRelease, "4.1"},
    {"date", &Plugin::date, "01/03/2012"},
    {"info", &Plugin::info, "Alpha"},
    {"icon", &Plugin::icon, ":/quarn/gui/icons/32/plugin_algorithm.png"},
};

TEST(PluginIdentity, TextsIconAndCategoryWithoutTranslation) {
  test::loadVessom();
  AlgorithmContext context;
  std::unique_ptr<Plugin> vessom = newVessom(&context);
  ASSERT_NE(vessom, nullptr);
  for (const IdentityCase &c : identity) {
    SCOPED_TRACE(c.query);
    // unique_ptr has no ->* operator, hence the get() before the member pointer is applied.
    std::string first = (vessom.get()->*c.ask)();
    EXPECT_EQ(first, c.text);
    // Each call gives a string of its own: changing one leaves the next answer alone.
    first[0] = '#';
    first += " changed";
    EXPECT_EQ((vessom.get()->*c.ask)(), c.text);
  }
  const std::string author = vessom->author();
  EXPECT_FALSE(author.empty());
  // The second object dies at the end of this statement; the text is returned by value, so the
  // comparison does not depend on it. No particular author is expected, only the same one from
  // both objects.
  EXPECT_EQ(newVessom(&context)->author(), author);
}

TEST(PluginIdentity, VersionQueriesOfTheHost) {
  test::loadVessom();
  AlgorithmContext context;
  std::unique_ptr<Plugin> vessom = newVessom(&context);
  ASSERT_NE(vessom, nullptr);
  EXPECT_EQ(vessom->major(), 1);
  EXPECT_EQ(vessom->minor(), 0);
  EXPECT_EQ(vessom->quarnMajor(), 4);
  EXPECT_EQ(vessom->quarnMinor(), 1);
  EXPECT_EQ(vessom->id(), 0);

  // The number before the first dot is the major and the one after it the minor. A part that is
  // missing or not a number counts as 0, so "3" gives 3 and 0 and "x.5" gives 0 and 5; "1.2.3"
  // gives 1 and 2, ignoring the third part.
  struct {
    const char *release;
    int major, minor;
  } const releases[] = {
      {"4.1", 4, 1}, {"12.34", 12, 34}, {"3", 3, 0},   {"2.x", 2, 0},
      {"", 0, 0},    {"beta", 0, 0},    {"x.5", 0, 5}, {"1.2.3", 1, 2},
  };
  for (const auto &r : releases) {
    SCOPED_TRACE(r.release);
    const Probe probe(nullptr, r.release);
    EXPECT_EQ(probe.major(), r.major);
    EXPECT_EQ(probe.minor(), r.minor);
    EXPECT_EQ(probe.quarnMajor(), r.major);
    EXPECT_EQ(probe.quarnMinor(), r.minor);
  }
}

TEST(PluginIdentity, ObjectIsOfEveryClassOfTheChain) {
  test::loadVessom();
  AlgorithmContext context;
  std::unique_ptr<Plugin> vessom = newVessom(&context);
  ASSERT_NE(vessom, nullptr);
  // The object comes from a library loaded at run time, so these casts also need its type
  // information to match the host's. A host that uses static_cast to Algorithm depends on that
  // base being there.
  EXPECT_NE(dynamic_cast<Algorithm *>(vessom.get()), nullptr);
  EXPECT_NE(dynamic_cast<PropertyAlgorithm *>(vessom.get()), nullptr);
  EXPECT_NE(dynamic_cast<TemplateAlgorithm<DoubleProperty> *>(vessom.get()), nullptr);
  EXPECT_NE(dynamic_cast<DoubleAlgorithm *>(vessom.get()), nullptr);
}

TEST(PluginCategories, EachConstantHoldsItsOwnCopyOfItsText) {
  const struct {
    // A reference, so that the table reads the constant itself and makes no copy of it.
    const std::string &constant;
    const char *text;
  } categories[] = {
      {ALGORITHM_CATEGORY, "Algorithm"},
      {PROPERTY_ALGORITHM_CATEGORY, "Property"},
      {BOOLEAN_ALGORITHM_CATEGORY, "Filtering"},
      {COLOR_ALGORITHM_CATEGORY, "Coloring"},
      {DOUBLE_ALGORITHM_CATEGORY, "Metric"},
      {INTEGER_ALGORITHM_CATEGORY, "Metric"},
      {LAYOUT_ALGORITHM_CATEGORY, "Layout"},
      {SIZE_ALGORITHM_CATEGORY, "Resizing"},
      {STRING_ALGORITHM_CATEGORY, "Labeling"},
      {IMPORT_CATEGORY, "Import"},
      {EXPORT_CATEGORY, "Export"},
  };
  for (const auto &c : categories)
    EXPECT_EQ(c.constant, c.text);
  EXPECT_EQ(DOUBLE_ALGORITHM_CATEGORY, INTEGER_ALGORITHM_CATEGORY);
  // Equal text is not enough here: the two constants must be separate objects, so their addresses
  // differ.
  EXPECT_NE(&DOUBLE_ALGORITHM_CATEGORY, &INTEGER_ALGORITHM_CATEGORY);

  // Each level of the chain answers its own constant.
  const Probe probe(nullptr);
  EXPECT_EQ(probe.category(), DOUBLE_ALGORITHM_CATEGORY);
  // The qualified name bypasses virtual dispatch and calls that level's own version.
  EXPECT_EQ(probe.PropertyAlgorithm::category(), PROPERTY_ALGORITHM_CATEGORY);
  EXPECT_EQ(probe.Algorithm::category(), ALGORITHM_CATEGORY);
}

TEST(PluginLists, NewObjectHoldsNoParametersAndNoDependencies) {
  test::loadVessom();
  AlgorithmContext context;
  std::unique_ptr<Plugin> vessom = newVessom(&context);
  ASSERT_NE(vessom, nullptr);
  EXPECT_EQ(vessom->getParameters().size(), 0u);
  // The caller owns the iterator that getParameters returns, so it is put in a unique_ptr.
  std::unique_ptr<Iterator<ParameterDescription>> it(vessom->getParameters().getParameters());
  EXPECT_FALSE(it->hasNext());
  EXPECT_TRUE(vessom->dependencies().empty());
}

TEST(PluginLists, ParameterListKeepsOneDescriptionPerName) {
  ParameterDescriptionList list;
  list.add(ParameterDescription("depth", "int", "how deep", "3", false));
  list.add(ParameterDescription("label", "string", "what to call it", "none", true, OUT_PARAM));
  // A repeated name replaces the earlier description but keeps its place: depth stays first, now
  // with the new help text, the default "5" and the mandatory flag.
  list.add(ParameterDescription("depth", "int", "how deep, again", "5", true));
  list.setDefaultValue("label", "node");
  // Setting a default for a name that was never added must not create an entry, so the size below
  // stays 2.
  list.setDefaultValue("unknown", "ignored");

  EXPECT_EQ(list.size(), 2u);
  EXPECT_EQ(list.getDefaultValue("depth"), "5");
  EXPECT_EQ(list.getDefaultValue("label"), "node");
  EXPECT_EQ(list.getDefaultValue("unknown"), "");
  EXPECT_TRUE(list.isMandatory("depth"));
  EXPECT_FALSE(list.isMandatory("unknown"));
  std::vector<std::string> order;
  std::unique_ptr<Iterator<ParameterDescription>> it(list.getParameters());
  while (it->hasNext()) {
    const ParameterDescription p = it->next();
    order.push_back(p.getName() + ":" + p.getHelp());
  }
  EXPECT_EQ(order, (std::vector<std::string>{"depth:how deep, again", "label:what to call it"}));

  // Defaults fill in only what the data set does not hold yet.
  DataSet dataSet;
  dataSet.set("depth", std::string("9"));
  // depth keeps the "9" set above instead of its default "5", while label is added with "node",
  // the default changed earlier, not the original "none".
  list.buildDefaultDataSet(dataSet);
  std::string depth, label;
  EXPECT_TRUE(dataSet.get("depth", depth));
  EXPECT_TRUE(dataSet.get("label", label));
  EXPECT_EQ(depth, "9");
  EXPECT_EQ(label, "node");
  EXPECT_EQ(dataSet.size(), 2u);
}

/// What a plug-in object points to, owned by the test as a host would own it.
struct HostObjects {
  // The graph must be declared first: result and context are initialised from it, and members are
  // destroyed in reverse order, so it goes last.
  std::unique_ptr<Graph> graph{newGraph("host")};
  DoubleProperty *result = graph->getLocalProperty<DoubleProperty>("result");
  DataSet dataSet;
  PluginProgress progress;
  AlgorithmContext context{graph.get(), &dataSet, &progress};

  HostObjects() {
    const node a = graph->addNode(), b = graph->addNode();
    graph->addEdge(a, b);
    dataSet.set("result", result);
    dataSet.set("depth", 7);
  }
  /// Uses each object, so that the sanitizer build sees any of them released.
  void expectUsable() const {
    // Adds a third node to the two made by the constructor, so this can be called only once per
    // HostObjects.
    const node c = graph->addNode();
    EXPECT_EQ(graph->numberOfNodes(), 3u);
    result->setNodeValue(c, 2.5);
    EXPECT_EQ(result->getNodeValue(c), 2.5);
    DoubleProperty *stored = nullptr;
    EXPECT_TRUE(dataSet.get("result", stored));
    EXPECT_EQ(stored, result);
    int depth = 0;
    EXPECT_TRUE(dataSet.get("depth", depth));
    EXPECT_EQ(depth, 7);
    EXPECT_EQ(const_cast<PluginProgress &>(progress).progress(1, 2), QRN_CONTINUE);
  }
};

TEST(PluginLists, DeletingThroughPluginReleasesOnlyWhatTheObjectOwns) {
  test::loadVessom();
  {
    HostObjects host;
    Plugin *vessom = PluginLister::createPlugin("Vessom", &host.context);
    ASSERT_NE(vessom, nullptr);
    vessom->addDependency("Other", "2.0"); // gives the list storage of its own to release
    // The plug-in is deleted while host is still in scope, so expectUsable can then touch
    // everything the context pointed to.
    delete vessom;
    host.expectUsable();
  }
  {
    HostObjects host;
    Probe *probe = new Probe(&host.context);
    probe->declareSome();
    ASSERT_EQ(probe->getParameters().size(), 2u);
    // Deleting through the base pointer relies on a virtual destructor to reach Probe's own string
    // and the lists filled above.
    Plugin *plugin = probe;
    delete plugin;
    host.expectUsable();
  }
}

TEST(PluginAlgorithm, DefaultCheckAcceptsAndLeavesTheMessageAlone) {
  std::unique_ptr<Graph> cyclic(newGraph());
  const node a = cyclic->addNode();
  // A self-loop is the smallest cycle. With the null and empty graphs and two starting messages,
  // six combinations are tried.
  cyclic->addEdge(a, a);
  std::unique_ptr<Graph> empty(newGraph());
  for (Graph *graph : {static_cast<Graph *>(nullptr), empty.get(), cyclic.get()}) {
    for (const char *message : {"", "an earlier message"}) {
      AlgorithmContext context(graph);
      Probe probe(&context);
      std::string erreurMsg = message;
      // Names Algorithm's version explicitly, so that an override further down the chain could not
      // answer instead.
      EXPECT_TRUE(probe.Algorithm::check(erreurMsg));
      EXPECT_EQ(erreurMsg, message);
    }
  }
}

TEST(PluginAlgorithm, HostConstructorTakesItsFieldsFromTheContext) {
  HostObjects host;
  const Probe fromHost(&host.context);
  EXPECT_EQ(fromHost.graph, host.graph.get());
  EXPECT_EQ(fromHost.dataSet, &host.dataSet);
  EXPECT_EQ(fromHost.pluginProgress, &host.progress);
  // The context has no result of its own; the constructor finds this pointer under "result" in the
  // data set.
  EXPECT_EQ(fromHost.result, host.result);
  EXPECT_EQ(fromHost.getParameters().size(), 0u);
  EXPECT_TRUE(fromHost.dependencies().empty());

  // No usable context, or no DoubleProperty* under "result": the fields stay null.
  DataSet noResult, otherType;
  // The same object as before, but stored with the static type PropertyInterface*. The lookup goes
  // by the stored type, so a request for DoubleProperty* finds nothing.
  otherType.set("result", static_cast<PropertyInterface *>(host.result));
  const PluginContext bare;
  const AlgorithmContext withoutResult(host.graph.get(), &noResult),
      withOtherType(host.graph.get(), &otherType);
  const struct {
    const char *what;
    const PluginContext *context;
    bool hasGraph;
  } cases[] = {
      {"no context", nullptr, false},
      {"a context that is not an algorithm's", &bare, false},
      {"no result in the data set", &withoutResult, true},
      {"a result of another type", &withOtherType, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const Probe probe(c.context);
    EXPECT_EQ(probe.graph, c.hasGraph ? host.graph.get() : nullptr);
    // Null in all four cases: two have no algorithm context and the other two were given no
    // progress object.
    EXPECT_EQ(probe.pluginProgress, nullptr);
    EXPECT_EQ(probe.result, nullptr);
  }
}

} // namespace
} // namespace qrn
