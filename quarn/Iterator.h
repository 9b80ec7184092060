// The host's iterator interface, and the iterator over a standard range.
// Compiled into every plug-in: inline code only.
#ifndef QUARN_ITERATOR_H
#define QUARN_ITERATOR_H

namespace qrn {

/// Walks a sequence once. An iterator handed out by a query belongs to the caller, who
/// deletes it. Slot order of the virtual table: destructor, next(), hasNext().
template <typename T> struct Iterator {
  virtual ~Iterator() {}
  /// The next element; only valid while hasNext() is true.
  virtual T next() = 0;
  virtual bool hasNext() = 0;
};

/// Iterates a standard [begin, end) range of values convertible to T.
template <typename T, typename ITERATOR> class StlIterator : public Iterator<T> {
public:
  StlIterator(ITERATOR begin, ITERATOR end) : it(begin), end(end) {}
  T next() override { return T(*it++); }
  bool hasNext() override { return it != end; }

private:
  ITERATOR it, end;
};

template <typename T, typename ITERATOR> Iterator<T> *stlIterator(ITERATOR begin, ITERATOR end) {
  return new StlIterator<T, ITERATOR>(begin, end);
}

} // namespace qrn

#endif // QUARN_ITERATOR_H
