// The host's part of the plug-in base classes: version queries and constructors.
#include <quarn/Plugin.h>

#include <cstdlib>
#include <cstring>

#include <quarn/Algorithm.h>
#include <quarn/DataSet.h>
#include <quarn/DoubleProperty.h>
#include <quarn/PluginProgress.h>
#include <quarn/PropertyAlgorithm.h>

namespace qrn {

namespace {

/// The number before (part 0) or after (part 1) the first '.' of "major.minor"; 0 when
/// that part does not start with a digit.
int releasePart(const std::string &release, int part) {
  const char *text = release.c_str();
  if (part == 1) {
    const char *dot = std::strchr(text, '.');
    if (dot == nullptr)
      return 0;
    text = dot + 1;
  }
  if (*text < '0' || *text > '9')
    return 0;
  return static_cast<int>(std::strtol(text, nullptr, 10));
}

} // namespace

int Plugin::major() const {
  return releasePart(release(), 0);
}
int Plugin::minor() const {
  return releasePart(release(), 1);
}
int Plugin::quarnMajor() const {
  return releasePart(quarnRelease(), 0);
}
int Plugin::quarnMinor() const {
  return releasePart(quarnRelease(), 1);
}
int Plugin::id() const {
  return 0;
}

Algorithm::Algorithm(const PluginContext *context)
    : graph(nullptr), pluginProgress(nullptr), dataSet(nullptr) {
  if (auto *algorithmContext = dynamic_cast<const AlgorithmContext *>(context)) {
    graph = algorithmContext->graph;
    pluginProgress = algorithmContext->pluginProgress;
    dataSet = algorithmContext->dataSet;
  }
}

DoubleAlgorithm::DoubleAlgorithm(const PluginContext *context)
    : TemplateAlgorithm<DoubleProperty>(context) {
  if (dataSet != nullptr)
    dataSet->get("result", result);
}

PluginProgress::~PluginProgress() {}
ProgressState PluginProgress::progress(int, int) {
  return QRN_CONTINUE;
}
void PluginProgress::setComment(const std::string &) {}

} // namespace qrn
