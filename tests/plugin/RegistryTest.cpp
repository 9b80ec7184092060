// Loading and unloading plug-in libraries through the host's registry, with translations.
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QTranslator>

#include <gtest/gtest.h>

#include <quarn/Plugin.h>
#include <quarn/PluginContext.h>
#include <quarn/PluginLister.h>

namespace qrn {
namespace {

/// One registerPlugin call, with what the factory's object answered at that moment.
struct Registration {
  FactoryInterface *factory;
  std::string name, category;
};
std::vector<Registration> registrations;

void observe(FactoryInterface *factory) {
  AlgorithmContext context;
  std::unique_ptr<Plugin> plugin(factory->createPluginObject(&context));
  registrations.push_back({factory, plugin->name(), plugin->category()});
}

/// True while the loader holds the library; never loads it.
bool isLoaded(const std::string &path) {
  void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr)
    return false;
  dlclose(handle);
  return true;
}

/// The address of a global of a loaded library; null when the library is not loaded.
void *addressIn(const std::string &path, const char *symbol) {
  void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr)
    return nullptr;
  void *address = dlsym(handle, symbol);
  dlclose(handle);
  return address;
}

std::string realPath(const std::string &path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) != nullptr ? resolved : path;
}

/// What a new object of the named plug-in answers, or a marker when there is none.
std::string askNew(const std::string &name, std::string (Plugin::*query)() const) {
  AlgorithmContext context;
  std::unique_ptr<Plugin> plugin(PluginLister::createPlugin(name, &context));
  return plugin ? (plugin.get()->*query)() : "<no plug-in>";
}
std::string createdCategory(const std::string &name) {
  return askNew(name, &Plugin::category);
}
std::string createdAuthor(const std::string &name) {
  return askNew(name, &Plugin::author);
}

std::vector<std::string> listedNames() {
  std::vector<std::string> names;
  for (const PluginInfo &info : PluginLister::availablePlugins())
    names.push_back(info.name);
  return names;
}

/// The French translation of "Metric", installed for the lifetime of the object.
class French {
public:
  French() {
    loaded = translator.load(QString::fromUtf8(TEST_TRANSLATION)) &&
             QCoreApplication::installTranslator(&translator);
  }
  ~French() { QCoreApplication::removeTranslator(&translator); }
  bool loaded;

private:
  QTranslator translator;
};

const std::string vessomPath = VESSOM_PLUGIN_PATH;
const std::string twinPath = TEST_TWIN_LIBRARY;
const std::string emptyPath = TEST_EMPTY_LIBRARY;
const char *const metric = "Metric";
const char *const metricFr = "M\xc3\xa9trique"; // "Métrique" in UTF-8

class Registry : public testing::Test {
protected:
  void SetUp() override {
    registrations.clear();
    PluginLister::setRegistrationObserver(observe);
  }
  void TearDown() override {
    PluginLister::setRegistrationObserver(nullptr);
    for (const std::string &path : {vessomPath, twinPath, emptyPath})
      PluginLister::unloadPluginLibrary(path);
  }
  static void load(const std::string &path) {
    std::string error;
    ASSERT_TRUE(PluginLister::loadPluginLibrary(path, error)) << error;
  }
  static void unload(const std::string &path) {
    ASSERT_TRUE(PluginLister::unloadPluginLibrary(path));
    EXPECT_FALSE(isLoaded(path)) << path << " stayed in memory after it was unloaded";
  }
};

TEST_F(Registry, RegistersItsOwnFactoryOnceWithEveryConstantBuilt) {
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("load number " + std::to_string(round));
    registrations.clear();
    ASSERT_FALSE(isLoaded(vessomPath));
    load(vessomPath);
    void *initializer = addressIn(vessomPath, "VessomFactoryInitializer");
    ASSERT_NE(initializer, nullptr);
    ASSERT_EQ(registrations.size(), 1u);
    EXPECT_EQ(registrations[0].factory, initializer);
    EXPECT_EQ(registrations[0].name, "Vessom");
    // Read at the moment of registration: the constants were built before it.
    EXPECT_EQ(registrations[0].category, metric);
    EXPECT_EQ(PluginLister::getFactory("Vessom"), initializer);

    // A second load of a loaded library registers nothing again, by any spelling of its path.
    const std::string::size_type slash = vessomPath.rfind('/');
    load(vessomPath.substr(0, slash) + "/." + vessomPath.substr(slash));
    EXPECT_EQ(registrations.size(), 1u);

    unload(vessomPath);
    EXPECT_EQ(PluginLister::getFactory("Vessom"), nullptr);
    EXPECT_EQ(PluginLister::createPlugin("Vessom", nullptr), nullptr);
    EXPECT_FALSE(PluginLister::pluginExists("Vessom"));
    EXPECT_TRUE(PluginLister::availablePlugins().empty());
    EXPECT_FALSE(PluginLister::unloadPluginLibrary(vessomPath)) << "unloaded twice";
  }
}

TEST_F(Registry, TranslationInstalledBeforeLoadingGivesTheTranslatedCategory) {
  {
    French french;
    ASSERT_TRUE(french.loaded);
    ASSERT_EQ(QCoreApplication::translate("QObject", metric).toStdString(), metricFr);
    load(vessomPath);
    ASSERT_EQ(registrations.size(), 1u);
    EXPECT_EQ(registrations[0].category, metricFr);
    EXPECT_EQ(createdCategory("Vessom"), metricFr);
    ASSERT_EQ(PluginLister::availablePlugins().size(), 1u);
    EXPECT_EQ(PluginLister::availablePlugins()[0].category, metricFr);
  }
  // The constants keep the translation of the load that built them...
  EXPECT_EQ(createdCategory("Vessom"), metricFr);
  // ...until the library is loaded again.
  unload(vessomPath);
  load(vessomPath);
  EXPECT_EQ(createdCategory("Vessom"), metric);
}

TEST_F(Registry, TranslationInstalledAfterLoadingWaitsForTheNextLoad) {
  load(vessomPath);
  French french;
  ASSERT_TRUE(french.loaded);
  EXPECT_EQ(createdCategory("Vessom"), metric);
  EXPECT_EQ(PluginLister::availablePlugins()[0].category, metric);
  unload(vessomPath);
  load(vessomPath);
  EXPECT_EQ(createdCategory("Vessom"), metricFr);
  EXPECT_EQ(PluginLister::availablePlugins()[0].category, metricFr);
}

TEST_F(Registry, UnknownNameGivesNothing) {
  load(vessomPath);
  for (const char *name : {"", "vessom", "Vessom ", "NoSuchPlugin"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(PluginLister::getFactory(name), nullptr);
    EXPECT_EQ(PluginLister::createPlugin(name, nullptr), nullptr);
    EXPECT_FALSE(PluginLister::pluginExists(name));
  }
}

TEST_F(Registry, ListsTheRegisteredPluginWithItsIdentity) {
  load(vessomPath);
  const std::vector<PluginInfo> plugins = PluginLister::availablePlugins();
  ASSERT_EQ(plugins.size(), 1u);
  const PluginInfo &info = plugins[0];
  EXPECT_EQ(info.name, "Vessom");
  EXPECT_EQ(info.group, "Hierarchy");
  EXPECT_EQ(info.category, metric);
  EXPECT_EQ(info.release, "1.0");
  EXPECT_EQ(info.quarnRelease, "4.1");
  EXPECT_EQ(info.date, "01/03/2012");
  EXPECT_EQ(info.info, "Alpha");
  EXPECT_EQ(info.author, createdAuthor("Vessom"));
  EXPECT_FALSE(info.author.empty());
  EXPECT_EQ(info.library, realPath(vessomPath));
  EXPECT_EQ(info.factory, addressIn(vessomPath, "VessomFactoryInitializer"));
}

TEST_F(Registry, FileThatCannotBeLoadedIsReportedByName) {
  const std::string cases[] = {
      "/nonexistent/libnothing.so",     // no such file
      TEST_NOT_A_LIBRARY,               // a text file
      QUARN_SOURCE_DIR "/tests/plugin", // a directory
      "libnothing-at-all.so",           // a bare name is a file path, not a search
  };
  for (const std::string &path : cases) {
    SCOPED_TRACE(path);
    std::string error;
    EXPECT_FALSE(PluginLister::loadPluginLibrary(path, error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_NE(error.find("cannot load"), std::string::npos) << error;
    EXPECT_FALSE(PluginLister::unloadPluginLibrary(path));
  }
  EXPECT_TRUE(registrations.empty());
  EXPECT_TRUE(PluginLister::availablePlugins().empty());
}

TEST_F(Registry, LibraryThatRegistersNothingIsReportedAndUnloaded) {
  std::string error;
  EXPECT_FALSE(PluginLister::loadPluginLibrary(emptyPath, error));
  EXPECT_NE(error.find(emptyPath), std::string::npos) << error;
  EXPECT_NE(error.find("registers no plug-in"), std::string::npos) << error;
  EXPECT_FALSE(isLoaded(emptyPath));
  EXPECT_FALSE(PluginLister::unloadPluginLibrary(emptyPath));
  EXPECT_TRUE(PluginLister::availablePlugins().empty());
}

TEST_F(Registry, SecondPluginOfTheSameNameIsReportedNotMixedUp) {
  load(vessomPath);
  const std::string vessomAuthor = createdAuthor("Vessom");
  FactoryInterface *const vessomFactory = PluginLister::getFactory("Vessom");

  std::string error;
  EXPECT_FALSE(PluginLister::loadPluginLibrary(twinPath, error));
  EXPECT_NE(error.find(twinPath), std::string::npos) << error;
  EXPECT_NE(error.find("'Vessom' is already registered"), std::string::npos) << error;
  ASSERT_EQ(registrations.size(), 2u); // the twin did register
  EXPECT_EQ(registrations[1].name, "Vessom");
  EXPECT_NE(registrations[1].factory, vessomFactory);
  // It registered nothing new, so it is unloaded again and the first stays in place.
  EXPECT_FALSE(isLoaded(twinPath));
  EXPECT_EQ(PluginLister::getFactory("Vessom"), vessomFactory);
  EXPECT_EQ(createdAuthor("Vessom"), vessomAuthor);
  EXPECT_NE(vessomAuthor, "the twin");
  ASSERT_EQ(PluginLister::availablePlugins().size(), 1u);
  EXPECT_EQ(PluginLister::availablePlugins()[0].library, realPath(vessomPath));
  EXPECT_EQ(PluginLister::availablePlugins()[0].release, "1.0");
  EXPECT_FALSE(PluginLister::unloadPluginLibrary(twinPath));

  // Once the first has gone, the name is free for the other.
  unload(vessomPath);
  load(twinPath);
  EXPECT_EQ(createdAuthor("Vessom"), "the twin");
  EXPECT_EQ(listedNames(), std::vector<std::string>{"Vessom"});
  unload(twinPath);
  EXPECT_EQ(PluginLister::getFactory("Vessom"), nullptr);
}

} // namespace
} // namespace qrn
