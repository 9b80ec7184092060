// PluginProgress: where a plug-in may report how far it has got.
// Declarations only: the host library implements them.
#ifndef QUARN_PLUGINPROGRESS_H
#define QUARN_PLUGINPROGRESS_H

#include <string>

namespace qrn {

enum ProgressState { QRN_CONTINUE, QRN_CANCEL, QRN_STOP };

/// Receives progress reports; this default one ignores them and never cancels.
class PluginProgress {
public:
  virtual ~PluginProgress();
  virtual ProgressState progress(int step, int maxStep);
  virtual void setComment(const std::string &comment);
};

} // namespace qrn

#endif // QUARN_PLUGINPROGRESS_H
