// MutableContainer: index-keyed values, dense or sparse, switching by density.
// Compiled into every plug-in: inline code only.
#ifndef QUARN_MUTABLECONTAINER_H
#define QUARN_MUTABLECONTAINER_H

#include <climits>
#include <deque>
#include <unordered_map>

#include <quarn/Iterator.h>
#include <quarn/StoredType.h>

namespace qrn {

/// Gives tests read and write access to a container's private fields.
struct MutableContainerProbe;

/// Maps indices 0..UINT_MAX-1 (node and edge ids) to values of TYPE, every index holding
/// one default value until something else is stored under it. The values live either in
/// a double-ended array over the span minIndex..maxIndex (VECT) or in a hash map of the
/// non-default values only (HASH); set() switches between the two as the share of
/// non-default values in the span crosses ratio (to HASH) or 1.5 * ratio (back to VECT).
/// UINT_MAX is the empty mark of the span and is never stored.
template <typename TYPE> class MutableContainer {
  friend struct MutableContainerProbe;

public:
  MutableContainer();
  ~MutableContainer();
  /// Every index reads value afterwards; the storage is released.
  void setAll(const TYPE &value);
  /// Stores value under i; storing the default erases. Index UINT_MAX is ignored.
  void set(unsigned int i, const TYPE &value);
  /// Adds val to the value of i.
  void add(unsigned int i, TYPE val);
  typename StoredType<TYPE>::ReturnedConstValue get(unsigned int i) const;
  /// As get(i); notDefault tells whether i holds a value other than the default.
  typename StoredType<TYPE>::ReturnedValue get(unsigned int i, bool &notDefault) const;
  typename StoredType<TYPE>::ReturnedValue getDefault() const;
  bool hasNonDefaultValue(unsigned int i) const;
  /// The indices whose value equals value (equal true) or differs from it (equal false),
  /// in increasing order while dense. Null when that set is unbounded, that is when it
  /// would include the indices that hold the default.
  Iterator<unsigned int> *findAll(const TYPE &value, bool equal = true) const;

private:
  /// Walks indices together with their values.
  class IteratorValue : public Iterator<unsigned int> {
  public:
    /// The value of the index that next() returned last.
    virtual typename StoredType<TYPE>::ReturnedConstValue value() const = 0;
  };
  class DenseIteratorValue;
  class SparseIteratorValue;

  MutableContainer(const MutableContainer &);
  MutableContainer &operator=(const MutableContainer &);
  typename StoredType<TYPE>::ReturnedConstValue operator[](unsigned int i) const;
  void vecttohash();
  void hashtovect();
  void compress(unsigned int min, unsigned int max, unsigned int nbElements);
  void vectset(unsigned int i, typename StoredType<TYPE>::Value value);
  IteratorValue *findAllValues(const TYPE &value, bool equal = true) const;

  /// The fixed underlying type (the one g++ and clang++ give this enumeration anyway) makes
  /// a state other than VECT and HASH a value the type can hold, so the impossible-state
  /// branches that warn about it are defined behaviour rather than undefined.
  enum State : unsigned int { VECT = 0, HASH = 1 };

  std::deque<typename StoredType<TYPE>::Value> *vData;
  std::unordered_map<unsigned int, typename StoredType<TYPE>::Value> *hData;
  unsigned int minIndex;
  unsigned int maxIndex;
  typename StoredType<TYPE>::Value defaultValue;
  State state;
  unsigned int elementInserted;
  double ratio;
  bool compressing;
};

} // namespace qrn

#include <quarn/cxx/MutableContainer.cxx>

#endif // QUARN_MUTABLECONTAINER_H
