// Template implementation of MutableContainer, included at the end of its header.
#include <algorithm>
#include <cstdint>

#include <QDebug>

namespace qrn {
namespace detail {

/// The signature texts that name each operation in a state warning, one set per value type.
template <typename TYPE> struct ContainerSignatures {
  static constexpr const char *get = "typename qrn::StoredType<TYPE>::ReturnedConstValue "
                                     "qrn::MutableContainer<TYPE>::get(unsigned int) const";
  static constexpr const char *set =
      "void qrn::MutableContainer<TYPE>::set(unsigned int, const TYPE&)";
  static constexpr const char *setAll = "void qrn::MutableContainer<TYPE>::setAll(const TYPE&)";
  static constexpr const char *destructor = "qrn::MutableContainer<TYPE>::~MutableContainer()";
  static constexpr const char *compress =
      "void qrn::MutableContainer<TYPE>::compress(unsigned int, unsigned int, unsigned int)";
  // Two operations that nothing in the system calls, in the same form.
  static constexpr const char *getFlag = "typename qrn::StoredType<TYPE>::ReturnedValue "
                                         "qrn::MutableContainer<TYPE>::get(unsigned int, bool&) "
                                         "const";
  static constexpr const char *findAllValues =
      "qrn::MutableContainer<TYPE>::IteratorValue* "
      "qrn::MutableContainer<TYPE>::findAllValues(const TYPE&, bool) const";
};

#define QRN_CONTAINER_SIGNATURES(T, NAME)                                                          \
  template <> struct ContainerSignatures<T> {                                                      \
    static constexpr const char *get =                                                             \
        "typename qrn::StoredType<TYPE>::ReturnedConstValue "                                      \
        "qrn::MutableContainer<TYPE>::get(unsigned int) const [with TYPE = " NAME                  \
        ", typename qrn::StoredType<TYPE>::ReturnedConstValue = " NAME "]";                        \
    static constexpr const char *set =                                                             \
        "void qrn::MutableContainer<TYPE>::set(unsigned int, const TYPE&) [with TYPE = " NAME "]"; \
    static constexpr const char *setAll =                                                          \
        "void qrn::MutableContainer<TYPE>::setAll(const TYPE&) [with TYPE = " NAME "]";            \
    static constexpr const char *destructor =                                                      \
        "qrn::MutableContainer<TYPE>::~MutableContainer() [with TYPE = " NAME "]";                 \
    static constexpr const char *compress =                                                        \
        "void qrn::MutableContainer<TYPE>::compress(unsigned int, unsigned int, unsigned "         \
        "int) [with TYPE = " NAME "]";                                                             \
    static constexpr const char *getFlag =                                                         \
        "typename qrn::StoredType<TYPE>::ReturnedValue "                                           \
        "qrn::MutableContainer<TYPE>::get(unsigned int, bool&) const [with TYPE = " NAME           \
        ", typename qrn::StoredType<TYPE>::ReturnedValue = " NAME "]";                             \
    static constexpr const char *findAllValues =                                                   \
        "qrn::MutableContainer<TYPE>::IteratorValue* "                                             \
        "qrn::MutableContainer<TYPE>::findAllValues(const TYPE&, bool) const [with TYPE = " NAME   \
        "]";                                                                                       \
  }

QRN_CONTAINER_SIGNATURES(int, "int");
QRN_CONTAINER_SIGNATURES(unsigned int, "unsigned int");
QRN_CONTAINER_SIGNATURES(double, "double");
QRN_CONTAINER_SIGNATURES(bool, "bool");
#undef QRN_CONTAINER_SIGNATURES

/// The share of non-default values in the span below which a container gives up its
/// array for the map; back to the array above 1.5 times that share.
template <typename TYPE> struct SparseRatio { static constexpr double value = 0.25; };
/// Double containers hold property values, which hosts fill in element order but
/// algorithms fill in the order of their traversal: a lower share keeps such a scattered
/// fill in the array, while a property holding values for fewer than one index in 64 of its
/// span still moves to the map. A power of two, so the density check stays exact.
template <> struct SparseRatio<double> { static constexpr double value = 1.0 / 64; };

/// Reports a state that is neither VECT nor HASH. Qt 5's spaced stream would drop the
/// trailing space of the message, so the spaces are written explicitly.
[[gnu::cold]] [[gnu::noinline]] inline void unexpectedContainerState(const char *signature) {
  qWarning().nospace() << signature << ' ' << "unexpected state value (serious bug)" << ' ';
}

/// The map's value for i, or the default. Kept out of line so that get's dense path stays
/// small enough to be inlined into the loops that read containers.
template <typename MAP, typename VALUE>
[[gnu::noinline]] const VALUE &sparseValue(const MAP &map, unsigned int i, const VALUE &fallback) {
  const auto it = map.find(i);
  return it != map.end() ? it->second : fallback;
}

/// Frees the values an array holds in the pointer form; its default slots share the
/// container's default, which stays. Nothing to do in the plain form.
template <typename TYPE, typename ARRAY>
void releaseValues(const ARRAY &array, typename StoredType<TYPE>::Value defaultValue) {
  if constexpr (StoredType<TYPE>::isPointer) {
    for (const auto &val : array)
      if (val != defaultValue)
        StoredType<TYPE>::destroy(val);
  } else {
    (void)array;
    (void)defaultValue;
  }
}

/// Frees the values a map holds in the pointer form (it holds no default).
template <typename TYPE, typename MAP> void releaseValues(const MAP &map) {
  if constexpr (StoredType<TYPE>::isPointer) {
    for (const auto &entry : map)
      StoredType<TYPE>::destroy(entry.second);
  } else {
    (void)map;
  }
}

/// Widens a non-empty array one slot at a time, at its high or its low end, with default
/// values until it covers i; a deque does not move what it already holds.
template <typename ARRAY, typename VALUE>
[[gnu::noinline]] void widenArray(ARRAY &array, unsigned int &minIndex, unsigned int &maxIndex,
                                  unsigned int i, const VALUE &defaultValue) {
  while (maxIndex < i) {
    array.push_back(defaultValue);
    ++maxIndex;
  }
  while (minIndex > i) {
    array.push_front(defaultValue);
    --minIndex;
  }
}

/// set's store of a non-default value when the container is not dense: into the map
/// (isHash), or nowhere with the state warning; then the bounds take i in.
template <typename TYPE, typename MAP>
[[gnu::noinline]] void storeSparse(MAP *map, bool isHash, unsigned int i, const TYPE &value,
                                   unsigned int &minIndex, unsigned int &maxIndex,
                                   unsigned int &elementInserted) {
  if (isHash) {
    const typename StoredType<TYPE>::Value newVal = StoredType<TYPE>::clone(value);
    const auto [it, inserted] = map->try_emplace(i, newVal);
    if (inserted) {
      ++elementInserted;
    } else {
      StoredType<TYPE>::destroy(it->second);
      it->second = newVal;
    }
  } else {
    unexpectedContainerState(ContainerSignatures<TYPE>::set);
  }
  maxIndex = std::max(maxIndex, i);
  minIndex = std::min(minIndex, i);
}

/// set's erasure when the container is not dense: from the map (isHash), or nothing with
/// the state warning.
template <typename TYPE, typename MAP>
[[gnu::noinline]] void eraseSparse(MAP *map, bool isHash, unsigned int i,
                                   unsigned int &elementInserted) {
  if (!isHash) {
    unexpectedContainerState(ContainerSignatures<TYPE>::set);
    return;
  }
  const auto it = map->find(i);
  if (it != map->end()) {
    StoredType<TYPE>::destroy(it->second);
    map->erase(it);
    --elementInserted;
  }
}

} // namespace detail

template <typename TYPE>
MutableContainer<TYPE>::MutableContainer()
    : vData(new std::deque<typename StoredType<TYPE>::Value>()), hData(nullptr), minIndex(UINT_MAX),
      maxIndex(UINT_MAX), defaultValue(StoredType<TYPE>::defaultValue()), state(VECT),
      elementInserted(0), ratio(detail::SparseRatio<TYPE>::value), compressing(false) {}

template <typename TYPE> MutableContainer<TYPE>::~MutableContainer() {
  switch (state) {
  case VECT:
    detail::releaseValues<TYPE>(*vData, defaultValue);
    delete vData;
    vData = nullptr;
    break;
  case HASH:
    detail::releaseValues<TYPE>(*hData);
    delete hData;
    hData = nullptr;
    break;
  default:
    detail::unexpectedContainerState(detail::ContainerSignatures<TYPE>::destructor);
    break;
  }
  StoredType<TYPE>::destroy(defaultValue);
}

template <typename TYPE> void MutableContainer<TYPE>::setAll(const TYPE &value) {
  // Copied first: value may be the default itself or a value held here (pointer form),
  // which the release below would free.
  typename StoredType<TYPE>::Value newDefault = StoredType<TYPE>::clone(value);
  switch (state) {
  case VECT:
    detail::releaseValues<TYPE>(*vData, defaultValue);
    vData->clear();
    break;
  case HASH:
    detail::releaseValues<TYPE>(*hData);
    delete hData;
    hData = nullptr;
    vData = new std::deque<typename StoredType<TYPE>::Value>();
    break;
  default:
    detail::unexpectedContainerState(detail::ContainerSignatures<TYPE>::setAll);
    break;
  }
  StoredType<TYPE>::destroy(defaultValue);
  defaultValue = newDefault;
  state = VECT;
  maxIndex = UINT_MAX;
  minIndex = UINT_MAX;
  elementInserted = 0;
}

template <typename TYPE>
inline void MutableContainer<TYPE>::set(unsigned int i, const TYPE &value) {
  if (i == UINT_MAX) // the empty mark of the span, never a valid index
    return;

  // The dense stores inside the span are inlined into the caller's loop; the map, the
  // growth of the array and the warnings stay out of line.
  if (!StoredType<TYPE>::equal(value, defaultValue)) {
    if (!compressing) {
      compressing = true;
      compress(std::min(minIndex, i), std::max(maxIndex, i), elementInserted);
      compressing = false;
    }
    if (state == VECT)
      vectset(i, StoredType<TYPE>::clone(value));
    else
      detail::storeSparse<TYPE>(hData, state == HASH, i, value, minIndex, maxIndex,
                                elementInserted);
    return;
  }

  if (state == VECT) {
    if (i <= maxIndex && i >= minIndex) {
      typename StoredType<TYPE>::Value &slot = (*vData)[i - minIndex];
      if (!StoredType<TYPE>::equal(StoredType<TYPE>::get(slot), defaultValue)) {
        const typename StoredType<TYPE>::Value val = slot;
        slot = defaultValue;
        StoredType<TYPE>::destroy(val);
        --elementInserted;
      }
    }
    return;
  }
  detail::eraseSparse<TYPE>(hData, state == HASH, i, elementInserted);
}

template <typename TYPE> void MutableContainer<TYPE>::add(unsigned int i, TYPE val) {
  set(i, get(i) + val);
}

template <typename TYPE>
inline typename StoredType<TYPE>::ReturnedConstValue
MutableContainer<TYPE>::get(unsigned int i) const {
  // An empty container answers without looking at its state.
  if (maxIndex == UINT_MAX)
    return StoredType<TYPE>::get(defaultValue);

  switch (state) {
  case VECT:
    if (i > maxIndex || i < minIndex)
      return StoredType<TYPE>::get(defaultValue);
    return StoredType<TYPE>::get((*vData)[i - minIndex]);
  case HASH:
    return StoredType<TYPE>::get(detail::sparseValue(*hData, i, defaultValue));
  default:
    detail::unexpectedContainerState(detail::ContainerSignatures<TYPE>::get);
    return StoredType<TYPE>::get(defaultValue);
  }
}

template <typename TYPE>
typename StoredType<TYPE>::ReturnedValue MutableContainer<TYPE>::get(unsigned int i,
                                                                     bool &notDefault) const {
  notDefault = false;
  if (maxIndex == UINT_MAX)
    return StoredType<TYPE>::get(defaultValue);

  switch (state) {
  case VECT:
    if (i > maxIndex || i < minIndex)
      return StoredType<TYPE>::get(defaultValue);
    else {
      const typename StoredType<TYPE>::Value &val = (*vData)[i - minIndex];
      notDefault = !StoredType<TYPE>::equal(StoredType<TYPE>::get(val), defaultValue);
      return StoredType<TYPE>::get(val);
    }
  case HASH: {
    auto it = hData->find(i);
    if (it == hData->end())
      return StoredType<TYPE>::get(defaultValue);
    notDefault = true;
    return StoredType<TYPE>::get(it->second);
  }
  default:
    detail::unexpectedContainerState(detail::ContainerSignatures<TYPE>::getFlag);
    return StoredType<TYPE>::get(defaultValue);
  }
}

template <typename TYPE>
typename StoredType<TYPE>::ReturnedValue MutableContainer<TYPE>::getDefault() const {
  return StoredType<TYPE>::get(defaultValue);
}

template <typename TYPE> bool MutableContainer<TYPE>::hasNonDefaultValue(unsigned int i) const {
  bool notDefault;
  get(i, notDefault);
  return notDefault;
}

template <typename TYPE>
typename StoredType<TYPE>::ReturnedConstValue
MutableContainer<TYPE>::operator[](unsigned int i) const {
  return get(i);
}

template <typename TYPE> class MutableContainer<TYPE>::DenseIteratorValue : public IteratorValue {
  using Stored = typename StoredType<TYPE>::Value;

public:
  DenseIteratorValue(const TYPE &value, bool equal, const std::deque<Stored> &data,
                     unsigned int minIndex)
      : wanted(value), equal(equal), index(minIndex), it(data.begin()), end(data.end()) {
    skip();
  }
  unsigned int next() override {
    current = it++;
    unsigned int found = index++;
    skip();
    return found;
  }
  bool hasNext() override { return it != end; }
  typename StoredType<TYPE>::ReturnedConstValue value() const override {
    return StoredType<TYPE>::get(*current);
  }

private:
  void skip() {
    while (it != end && StoredType<TYPE>::equal(wanted, *it) != equal) {
      ++it;
      ++index;
    }
  }
  TYPE wanted;
  bool equal;
  unsigned int index;
  typename std::deque<Stored>::const_iterator it, end, current;
};

template <typename TYPE> class MutableContainer<TYPE>::SparseIteratorValue : public IteratorValue {
  using Map = std::unordered_map<unsigned int, typename StoredType<TYPE>::Value>;

public:
  SparseIteratorValue(const TYPE &value, bool equal, const Map &data)
      : wanted(value), equal(equal), it(data.begin()), end(data.end()) {
    skip();
  }
  unsigned int next() override {
    current = it++;
    skip();
    return current->first;
  }
  bool hasNext() override { return it != end; }
  typename StoredType<TYPE>::ReturnedConstValue value() const override {
    return StoredType<TYPE>::get(current->second);
  }

private:
  void skip() {
    while (it != end && StoredType<TYPE>::equal(wanted, it->second) != equal)
      ++it;
  }
  TYPE wanted;
  bool equal;
  typename Map::const_iterator it, end, current;
};

template <typename TYPE>
Iterator<unsigned int> *MutableContainer<TYPE>::findAll(const TYPE &value, bool equal) const {
  return findAllValues(value, equal);
}

template <typename TYPE>
typename MutableContainer<TYPE>::IteratorValue *
MutableContainer<TYPE>::findAllValues(const TYPE &value, bool equal) const {
  // Every index outside the stored ones holds the default: such a set has no end.
  if (equal == StoredType<TYPE>::equal(value, defaultValue))
    return nullptr;
  switch (state) {
  case VECT:
    return new DenseIteratorValue(value, equal, *vData, minIndex);
  case HASH:
    return new SparseIteratorValue(value, equal, *hData);
  default:
    detail::unexpectedContainerState(detail::ContainerSignatures<TYPE>::findAllValues);
    return nullptr;
  }
}

template <typename TYPE> void MutableContainer<TYPE>::vecttohash() {
  hData = new std::unordered_map<unsigned int, typename StoredType<TYPE>::Value>(elementInserted);
  elementInserted = 0;
  unsigned int newMaxIndex = 0;
  unsigned int newMinIndex = UINT_MAX;

  // 64-bit counter: the loop must also end when maxIndex is the largest valid index.
  for (std::uint64_t i = minIndex; i <= maxIndex; ++i) {
    const typename StoredType<TYPE>::Value &val = (*vData)[i - minIndex];
    if (!StoredType<TYPE>::equal(StoredType<TYPE>::get(val), defaultValue)) {
      const auto index = static_cast<unsigned int>(i);
      hData->emplace(index, val);
      newMaxIndex = std::max(newMaxIndex, index);
      newMinIndex = std::min(newMinIndex, index);
      ++elementInserted;
    }
  }

  maxIndex = newMaxIndex;
  minIndex = newMinIndex;
  delete vData;
  vData = nullptr;
  state = HASH;
}

template <typename TYPE> void MutableContainer<TYPE>::hashtovect() {
  vData = new std::deque<typename StoredType<TYPE>::Value>();
  minIndex = UINT_MAX;
  maxIndex = UINT_MAX;
  elementInserted = 0;
  state = VECT;

  for (const auto &entry : *hData) {
    if (!StoredType<TYPE>::equal(StoredType<TYPE>::get(entry.second), defaultValue))
      vectset(entry.first, entry.second);
  }

  delete hData;
  hData = nullptr;
}

template <typename TYPE>
inline void MutableContainer<TYPE>::compress(unsigned int min, unsigned int max,
                                             unsigned int nbElements) {
  if (max == UINT_MAX)
    return;
  if (max - min < 10) // small spans stay dense
    return;

  // With ratio 0.25 every quantity here is exact, so rounding never moves a decision.
  const double limitValue = (static_cast<double>(max - min) + 1.0) * ratio;

  switch (state) {
  case VECT:
    if (static_cast<double>(nbElements) < limitValue)
      vecttohash();
    break;
  case HASH:
    if (static_cast<double>(nbElements) > limitValue * 1.5)
      hashtovect();
    break;
  default:
    detail::unexpectedContainerState(detail::ContainerSignatures<TYPE>::compress);
    break;
  }
}

template <typename TYPE>
inline void MutableContainer<TYPE>::vectset(unsigned int i,
                                            typename StoredType<TYPE>::Value value) {
  if (minIndex == UINT_MAX) {
    minIndex = i;
    maxIndex = i;
    vData->push_back(value);
    ++elementInserted;
    return;
  }
  if (i > maxIndex || i < minIndex)
    detail::widenArray(*vData, minIndex, maxIndex, i, defaultValue);

  typename StoredType<TYPE>::Value &slot = (*vData)[i - minIndex];
  const typename StoredType<TYPE>::Value val = slot;
  slot = value;
  if (StoredType<TYPE>::equal(StoredType<TYPE>::get(val), defaultValue))
    ++elementInserted;
  else
    StoredType<TYPE>::destroy(val);
}

} // namespace qrn
