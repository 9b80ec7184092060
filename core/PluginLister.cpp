// The plug-in registry and the loader of plug-in libraries.
#include <quarn/PluginLister.h>

#include <dlfcn.h>

#include <climits>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <map>
#include <memory>

#include <quarn/Plugin.h>
#include <quarn/PluginContext.h>

namespace qrn {

namespace {

struct LoadedLibrary {
  void *handle;
  std::vector<std::string> plugins; // names it registered
};

struct Registry {
  std::map<std::string, PluginInfo> plugins;      // by name
  std::map<std::string, LoadedLibrary> libraries; // by canonical path
  // While a library is being loaded its factories are collected here, to be described
  // once dlopen has returned and the library is complete.
  bool loading = false;
  std::vector<FactoryInterface *> pending;
  void (*observer)(FactoryInterface *) = nullptr;
};

/// Built on first use and never destroyed, so that registrations from static objects work
/// whatever the order of initialisation and exit.
Registry &registry() {
  static Registry *instance = new Registry;
  return *instance;
}

/// The identity of the plug-in a factory makes, read from one object built with an empty
/// context. False with reason when the factory fails.
bool describe(FactoryInterface *factory, PluginInfo &info, std::string &reason) {
  AlgorithmContext context;
  std::unique_ptr<Plugin> plugin;
  try {
    plugin.reset(factory->createPluginObject(&context));
  } catch (const std::exception &e) {
    reason = std::string("its factory failed: ") + e.what();
    return false;
  } catch (...) {
    reason = "its factory failed";
    return false;
  }
  if (!plugin) {
    reason = "its factory made no object";
    return false;
  }
  info.name = plugin->name();
  info.group = plugin->group();
  info.category = plugin->category();
  info.release = plugin->release();
  info.quarnRelease = plugin->quarnRelease();
  info.author = plugin->author();
  info.date = plugin->date();
  info.info = plugin->info();
  info.factory = factory;
  return true;
}

/// Registers one factory; false with reason when it cannot be described or its name is
/// taken.
bool add(FactoryInterface *factory, const std::string &library, std::string &name,
         std::string &reason) {
  PluginInfo info;
  if (!describe(factory, info, reason))
    return false;
  name = info.name;
  auto known = registry().plugins.find(info.name);
  if (known != registry().plugins.end()) {
    reason = "plug-in '" + info.name + "' is already registered" +
             (known->second.library.empty() ? std::string(" by the program")
                                            : " from " + known->second.library) +
             "; this one is ignored";
    return false;
  }
  info.library = library;
  registry().plugins.emplace(info.name, info);
  return true;
}

/// The absolute path of the file; a path that does not resolve is kept as a file path, so
/// that the loader never searches its library path for it.
std::string canonical(const std::string &path) {
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) != nullptr)
    return resolved;
  return path.find('/') == std::string::npos ? "./" + path : path;
}

} // namespace

void PluginLister::registerPlugin(FactoryInterface *factory) {
  Registry &reg = registry();
  if (reg.observer != nullptr)
    reg.observer(factory);
  if (reg.loading) {
    reg.pending.push_back(factory);
    return;
  }
  // A factory linked into the program registers at once; there is no caller to tell of a
  // refusal, so it goes to the error stream.
  std::string name, reason;
  if (!add(factory, "", name, reason))
    std::cerr << "quarn: cannot register a plug-in: " << reason << '\n';
}

bool PluginLister::loadPluginLibrary(const std::string &path, std::string &errorMsg) {
  Registry &reg = registry();
  const std::string key = canonical(path);
  if (reg.libraries.count(key) != 0)
    return true; // loaded before: its plug-ins are registered already

  reg.loading = true;
  reg.pending.clear();
  dlerror();
  void *handle = dlopen(key.c_str(), RTLD_NOW | RTLD_LOCAL);
  reg.loading = false;
  if (handle == nullptr) {
    const char *reason = dlerror();
    errorMsg = "cannot load plug-in library " + path + ": " +
               (reason != nullptr ? reason : "unknown reason");
    return false;
  }

  std::vector<FactoryInterface *> factories;
  factories.swap(reg.pending);
  if (factories.empty()) {
    dlclose(handle);
    errorMsg = path + ": the library registers no plug-in";
    return false;
  }

  LoadedLibrary library{handle, {}};
  std::string problems;
  for (FactoryInterface *factory : factories) {
    std::string name, reason;
    if (add(factory, key, name, reason))
      library.plugins.push_back(name);
    else
      problems += (problems.empty() ? "" : "; ") + reason;
  }
  if (library.plugins.empty()) {
    dlclose(handle);
  } else {
    reg.libraries.emplace(key, library);
  }
  if (!problems.empty()) {
    errorMsg = path + ": " + problems;
    return false;
  }
  return true;
}

bool PluginLister::unloadPluginLibrary(const std::string &path) {
  Registry &reg = registry();
  auto it = reg.libraries.find(canonical(path));
  if (it == reg.libraries.end())
    return false;
  // The library's factories do not withdraw themselves: forget them before their code goes.
  for (const std::string &name : it->second.plugins)
    reg.plugins.erase(name);
  void *handle = it->second.handle;
  reg.libraries.erase(it);
  dlclose(handle);
  return true;
}

FactoryInterface *PluginLister::getFactory(const std::string &name) {
  auto it = registry().plugins.find(name);
  return it == registry().plugins.end() ? nullptr : it->second.factory;
}

Plugin *PluginLister::createPlugin(const std::string &name, PluginContext *context) {
  FactoryInterface *factory = getFactory(name);
  return factory == nullptr ? nullptr : factory->createPluginObject(context);
}

bool PluginLister::pluginExists(const std::string &name) {
  return getFactory(name) != nullptr;
}

std::vector<PluginInfo> PluginLister::availablePlugins() {
  std::vector<PluginInfo> list;
  for (const auto &entry : registry().plugins)
    list.push_back(entry.second);
  return list;
}

void PluginLister::setRegistrationObserver(void (*observer)(FactoryInterface *)) {
  registry().observer = observer;
}

} // namespace qrn
