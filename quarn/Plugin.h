// Plugin: the polymorphic root of every plug-in object.
// Compiled into every plug-in (the interface); the host library implements id and the release
// queries.
#ifndef QUARN_PLUGIN_H
#define QUARN_PLUGIN_H

#include <string>

#include <quarn/WithDependency.h>
#include <quarn/WithParameter.h>

// Marks an inline operation that a plug-in's virtual table can point at, directly or as the
// alias a compiler makes of a destructor: each library keeps its own copy (see Algorithm.h).
#define QUARN_LIBRARY_LOCAL __attribute__((visibility("hidden")))

namespace qrn {

/// The host calls a plug-in object through this table of virtual operations, so its order
/// is part of the binary interface: do not reorder, insert or remove entries. The identity
/// texts are plain literals of the plug-in; the version queries are the host's.
class Plugin : public WithParameter, public WithDependency {
public:
  QUARN_LIBRARY_LOCAL virtual ~Plugin() {}
  /// Resource path of the plug-in's icon in the host's user interface.
  virtual std::string icon() const = 0;
  /// The framework category, as translated when the plug-in library was loaded.
  virtual std::string category() const = 0;
  virtual std::string name() const = 0;
  virtual std::string group() const = 0;
  virtual std::string author() const = 0;
  virtual std::string date() const = 0;
  virtual std::string info() const = 0;
  /// The plug-in's own release, "major.minor".
  virtual std::string release() const = 0;
  /// The framework release the plug-in was built for, "major.minor".
  virtual std::string quarnRelease() const = 0;
  /// The leading number of release(); 0 when it has none.
  virtual int major() const;
  /// The number after the first '.' of release(); 0 when it has none.
  virtual int minor() const;
  /// As major() and minor(), for quarnRelease().
  virtual int quarnMajor() const;
  virtual int quarnMinor() const;
  /// A numeric identifier; 0 for plug-ins that have none, which is every plug-in here.
  virtual int id() const;
};

} // namespace qrn

#endif // QUARN_PLUGIN_H
