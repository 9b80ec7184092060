// PropertyAlgorithm and TemplateAlgorithm: algorithms that fill a result property.
// Compiled into every plug-in: inline code only.
#ifndef QUARN_TEMPLATEALGORITHM_H
#define QUARN_TEMPLATEALGORITHM_H

#include <quarn/Algorithm.h>

namespace qrn {

static const std::string PROPERTY_ALGORITHM_CATEGORY = QObject::trUtf8("Property", 0).toStdString();

/// Base of the algorithms whose output is a property.
class PropertyAlgorithm : public Algorithm {
public:
  PropertyAlgorithm(const PluginContext *context) : Algorithm(context) {}
  QUARN_LIBRARY_LOCAL ~PropertyAlgorithm() override {}
  QUARN_LIBRARY_LOCAL std::string category() const override { return PROPERTY_ALGORITHM_CATEGORY; }
};

/// An algorithm that writes its values into result, a property owned by the host.
template <class Property> class TemplateAlgorithm : public PropertyAlgorithm {
public:
  Property *result;
  TemplateAlgorithm(const PluginContext *context) : PropertyAlgorithm(context), result(nullptr) {}
  QUARN_LIBRARY_LOCAL ~TemplateAlgorithm() override {}
};

} // namespace qrn

#endif // QUARN_TEMPLATEALGORITHM_H
