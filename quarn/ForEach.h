// The forEach loop over a host iterator.
// Compiled into every plug-in: inline code only.
#ifndef QUARN_FOREACH_H
#define QUARN_FOREACH_H

#include <quarn/Iterator.h>

namespace qrn {

/// Owns the iterator of one forEach loop and deletes it however the loop is left
/// (end of the sequence, break, return or an exception).
// NOLINTNEXTLINE(bugprone-reserved-identifier): the framework's name, which plug-ins expand
template <typename T> struct _QRN_IT {
  explicit _QRN_IT(Iterator<T> *it) : _it(it) {}
  ~_QRN_IT() { delete _it; }
  _QRN_IT(const _QRN_IT &) = delete;
  _QRN_IT &operator=(const _QRN_IT &) = delete;
  Iterator<T> *_it;
};

/// One step of a forEach loop: stores the next element into n, or tells the loop to end.
template <typename T> inline bool _qrn_if_test(T &n, _QRN_IT<T> &_it) {
  if (_it._it->hasNext()) {
    n = _it._it->next();
    return true;
  }
  return false;
}

} // namespace qrn

/// forEach(n, graph->allNodes()) { ... } visits every element of the iterator once, with
/// the declared variable n holding it, and deletes the iterator when the loop ends.
#define forEach(A, B)                                                                              \
  for (qrn::_QRN_IT<decltype(A)> _it_foreach(B); qrn::_qrn_if_test(A, _it_foreach);)

#endif // QUARN_FOREACH_H
