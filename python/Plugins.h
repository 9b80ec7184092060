// Plug-in folders of the Python module and the loading of the libraries they hold.
#ifndef QUARN_PYTHON_PLUGINS_H
#define QUARN_PYTHON_PLUGINS_H

#include <string>
#include <vector>

namespace qrun::python {

/// The plug-in folder of the tree the host library was built or installed in:
/// <folder of libquarn-core>/../lib/quarn/plugins. The module lives in a different place
/// in the build tree and in an installed tree, the host library beside the plug-ins in both.
std::string libraryPluginFolder();

/// Loads every "*.so" of each folder, in name order. A folder that cannot be read or a
/// library that fails to load adds one message to problems (naming it, with the loader's
/// reason); the others are loaded all the same. A path that is a file is loaded as one
/// plug-in library.
void loadPlugins(const std::vector<std::string> &paths, std::vector<std::string> &problems);

} // namespace qrun::python

#endif // QUARN_PYTHON_PLUGINS_H
