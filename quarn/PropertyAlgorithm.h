// DoubleAlgorithm and the categories of the typed property algorithms.
// Compiled into every plug-in (the inline defaults); the host library implements the constructor.
#ifndef QUARN_PROPERTYALGORITHM_H
#define QUARN_PROPERTYALGORITHM_H

#include <quarn/TemplateAlgorithm.h>

namespace qrn {

static const std::string BOOLEAN_ALGORITHM_CATEGORY = QObject::trUtf8("Filtering", 0).toStdString();
static const std::string COLOR_ALGORITHM_CATEGORY = QObject::trUtf8("Coloring", 0).toStdString();
static const std::string DOUBLE_ALGORITHM_CATEGORY = QObject::trUtf8("Metric", 0).toStdString();
// The same text as DOUBLE_ALGORITHM_CATEGORY, translated on its own.
static const std::string INTEGER_ALGORITHM_CATEGORY = QObject::trUtf8("Metric", 0).toStdString();
static const std::string LAYOUT_ALGORITHM_CATEGORY = QObject::trUtf8("Layout", 0).toStdString();
static const std::string SIZE_ALGORITHM_CATEGORY = QObject::trUtf8("Resizing", 0).toStdString();
static const std::string STRING_ALGORITHM_CATEGORY = QObject::trUtf8("Labeling", 0).toStdString();

class DoubleProperty;

/// An algorithm computing one double per node (a metric) into result.
class DoubleAlgorithm : public TemplateAlgorithm<DoubleProperty> {
public:
  /// Builds the whole base part; result is the DoubleProperty* that the context's data set
  /// holds under "result", null when it holds none.
  DoubleAlgorithm(const PluginContext *context);
  QUARN_LIBRARY_LOCAL ~DoubleAlgorithm() override {}
  QUARN_LIBRARY_LOCAL std::string category() const override { return DOUBLE_ALGORITHM_CATEGORY; }
};

} // namespace qrn

#endif // QUARN_PROPERTYALGORITHM_H
