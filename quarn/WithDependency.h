// WithDependency: the other plug-ins that a plug-in needs.
// Compiled into every plug-in: inline code only.
#ifndef QUARN_WITHDEPENDENCY_H
#define QUARN_WITHDEPENDENCY_H

#include <list>
#include <string>

namespace qrn {

/// A plug-in needed by another, by name and release.
struct Dependency {
  std::string pluginName;
  std::string pluginRelease;
  Dependency(const std::string &name, const std::string &release)
      : pluginName(name), pluginRelease(release) {}
};

/// Base of the objects that declare dependencies.
class WithDependency {
public:
  void addDependency(const char *name, const char *release) {
    _dependencies.push_back(Dependency(name, release));
  }
  const std::list<Dependency> &dependencies() const { return _dependencies; }

protected:
  std::list<Dependency> _dependencies;
};

} // namespace qrn

#endif // QUARN_WITHDEPENDENCY_H
