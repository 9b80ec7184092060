// PluginLister: the host's registry of plug-in factories, and the factory interface.
// Declarations only: the host library implements them.
#ifndef QUARN_PLUGINLISTER_H
#define QUARN_PLUGINLISTER_H

#include <string>
#include <vector>

namespace qrn {

class Plugin;
class PluginContext;

/// Creates plug-in objects. It declares no destructor: a factory is a static object of its
/// library and is never deleted through this interface.
class FactoryInterface {
public:
  /// A new plug-in object on the heap; the caller owns it.
  virtual Plugin *createPluginObject(PluginContext *context) = 0;
};

/// What the registry knows of one registered plug-in.
struct PluginInfo {
  std::string name, group, category, release, quarnRelease, author, date, info;
  /// The file it was loaded from; empty when it is linked into the program.
  std::string library;
  FactoryInterface *factory = nullptr;
};

/// The one registry of the process. A plug-in library registers its factory while it is
/// being loaded; the registry then learns the plug-in's identity from one object that it
/// creates with an empty context and deletes at once.
class PluginLister {
public:
  /// Called by a factory's constructor. A factory whose name is already registered is not
  /// registered again; loadPluginLibrary reports it.
  static void registerPlugin(FactoryInterface *factory);

  /// Loads a plug-in library and registers what it holds. On failure returns false with
  /// errorMsg naming the file and the cause (the loader's reason, nothing registered, a
  /// name already taken); a library that registered nothing new is unloaded again.
  static bool loadPluginLibrary(const std::string &path, std::string &errorMsg);
  /// Forgets the plug-ins of a library loaded from path, then unloads it; false when no
  /// library was loaded from there.
  static bool unloadPluginLibrary(const std::string &path);

  /// The factory of the plug-in of that name; null when none is registered.
  static FactoryInterface *getFactory(const std::string &name);
  /// A new object of the named plug-in (the caller owns it); null for an unknown name.
  static Plugin *createPlugin(const std::string &name, PluginContext *context);
  static bool pluginExists(const std::string &name);
  /// The registered plug-ins, sorted by name.
  static std::vector<PluginInfo> availablePlugins();

  /// For tests: observer, when not null, is called first in every registerPlugin call, with
  /// the factory, at the very moment the library registers it (while it is being loaded).
  static void setRegistrationObserver(void (*observer)(FactoryInterface *factory));
};

} // namespace qrn

#endif // QUARN_PLUGINLISTER_H
