// Observable: the root of the host's observable objects (properties).
// Declarations only: the host library implements them.
#ifndef QUARN_OBSERVABLE_H
#define QUARN_OBSERVABLE_H

namespace qrn {

/// Root of the objects that the host can watch for changes; it holds no state here.
class Observable {
public:
  virtual ~Observable();
};

} // namespace qrn

#endif // QUARN_OBSERVABLE_H
