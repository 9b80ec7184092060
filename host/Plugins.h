// Plug-in folders of the hosts (quarn-run, the Python module) and the loading of the
// libraries they hold.
#ifndef QUARN_HOST_PLUGINS_H
#define QUARN_HOST_PLUGINS_H

#include <string>
#include <vector>

namespace qrun {

/// The plug-in folder of the tree the program was built or installed in:
/// <folder of the executable>/../lib/quarn/plugins.
std::string defaultPluginFolder();

/// The plug-in folder beside the host library, for a host that is no executable of the tree
/// (the Python module lives elsewhere in the build tree and in an installed one):
/// <folder of libquarn-core>/../lib/quarn/plugins.
std::string libraryPluginFolder();

/// The folders to search, in order: those given with --plugins, then those of the
/// colon-separated QUARN_PLUGIN_PATH (empty entries skipped), then the default one. The
/// first library to register a name keeps it, so a folder given explicitly overrides the
/// installed plug-ins.
std::vector<std::string> pluginFolders(const std::vector<std::string> &given,
                                       const char *environment);

/// Loads every "*.so" of each folder, in name order. A folder that cannot be read or a
/// library that fails to load adds one message to problems (naming it, with the loader's
/// reason); the others are loaded all the same. A folder listed twice is read once. A path
/// that is a file is loaded as one plug-in library, under the same rules. A folder or
/// library that a user other than root and the caller may change, or whose real path has
/// such a folder above it, is refused with the reason, unless QUARN_UNSAFE_PLUGINS=1; what
/// is loaded is the real path checked.
void loadPlugins(const std::vector<std::string> &folders, std::vector<std::string> &problems);

/// The registered plug-ins as a table: name, group, category, release and library.
std::string pluginTable();

/// The names of the registered plug-ins, comma-separated; "none" when there is none.
std::string pluginNames();

} // namespace qrun

#endif // QUARN_HOST_PLUGINS_H
