// Template implementation of the typed property lookup, included at the end of Graph.h.
#include <quarn/PropertyInterface.h>

namespace qrn {

// A name already in use with another property type yields null from the cast, so callers must
// check; only an unknown name leads to creation.
template <typename PropertyType> PropertyType *Graph::getProperty(const std::string &name) {
  if (hasProperty(name)) {
    PropertyInterface *prop = findProperty(name);
    if (prop == nullptr)
      return nullptr;
    return dynamic_cast<PropertyType *>(prop);
  }
  return getLocalProperty<PropertyType>(name);
}

// Tests hasLocalProperty alone, so a direct call creates a property even when hasProperty would
// accept the name.
template <typename PropertyType> PropertyType *Graph::getLocalProperty(const std::string &name) {
  if (hasLocalProperty(name)) {
    PropertyInterface *prop = findProperty(name);
    if (prop == nullptr)
      return nullptr;
    return dynamic_cast<PropertyType *>(prop);
  }
  PropertyType *prop = new PropertyType(this, name);
  attachLocalProperty(name, prop);
  return prop;
}

} // namespace qrn
