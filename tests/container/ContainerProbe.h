// Test support for MutableContainer: the friend that reads and writes its private fields,
// the check of the container's invariants, and a capture of Qt's warning channel.
#ifndef QUARN_TESTS_CONTAINER_CONTAINERPROBE_H
#define QUARN_TESTS_CONTAINER_CONTAINERPROBE_H

#include <climits>
#include <cstddef>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QtGlobal>
#include <gtest/gtest.h>

#include <quarn/MutableContainer.h>

namespace qrn {

/// Declared a friend by MutableContainer: everything private, for tests only.
struct MutableContainerProbe {
  static constexpr int VECT = 0;
  static constexpr int HASH = 1;

  template <typename T> using Value = typename StoredType<T>::Value;
  template <typename T> using Deque = std::deque<Value<T>>;
  template <typename T> using Map = std::unordered_map<unsigned int, Value<T>>;

  template <typename T> static int state(const MutableContainer<T> &c) {
    int s;
    static_assert(sizeof(c.state) == sizeof(int), "State is an int-sized enumeration");
    // Read the raw bits: a forced state need not be one of the enumerators.
    std::memcpy(&s, &c.state, sizeof s);
    return s;
  }
  /// Forces any state value, legal or not.
  template <typename T> static void setState(MutableContainer<T> &c, int s) {
    std::memcpy(&c.state, &s, sizeof s);
  }
  template <typename T> static Deque<T> *&vData(MutableContainer<T> &c) { return c.vData; }
  template <typename T> static Map<T> *&hData(MutableContainer<T> &c) { return c.hData; }
  template <typename T> static const Deque<T> *vData(const MutableContainer<T> &c) {
    return c.vData;
  }
  template <typename T> static const Map<T> *hData(const MutableContainer<T> &c) { return c.hData; }
  template <typename T> static unsigned int &minIndex(MutableContainer<T> &c) { return c.minIndex; }
  template <typename T> static unsigned int &maxIndex(MutableContainer<T> &c) { return c.maxIndex; }
  template <typename T> static unsigned int minIndex(const MutableContainer<T> &c) {
    return c.minIndex;
  }
  template <typename T> static unsigned int maxIndex(const MutableContainer<T> &c) {
    return c.maxIndex;
  }
  template <typename T> static unsigned int &elementInserted(MutableContainer<T> &c) {
    return c.elementInserted;
  }
  template <typename T> static unsigned int elementInserted(const MutableContainer<T> &c) {
    return c.elementInserted;
  }
  template <typename T> static const Value<T> &defaultValue(const MutableContainer<T> &c) {
    return c.defaultValue;
  }
  template <typename T> static double &ratio(MutableContainer<T> &c) { return c.ratio; }
  template <typename T> static bool compressing(const MutableContainer<T> &c) {
    return c.compressing;
  }

  // The private switching operations, and the private ones nothing calls.
  template <typename T> static void vecttohash(MutableContainer<T> &c) { c.vecttohash(); }
  template <typename T> static void hashtovect(MutableContainer<T> &c) { c.hashtovect(); }
  template <typename T>
  static void compress(MutableContainer<T> &c, unsigned int min, unsigned int max, unsigned int n) {
    c.compress(min, max, n);
  }
  template <typename T> static void vectset(MutableContainer<T> &c, unsigned int i, Value<T> v) {
    c.vectset(i, v);
  }
  template <typename T>
  static typename StoredType<T>::ReturnedConstValue at(const MutableContainer<T> &c,
                                                       unsigned int i) {
    return c[i];
  }
  /// findAllValues as (index, value) pairs, in the iterator's order; false when it is null.
  template <typename T>
  static bool findAllValues(const MutableContainer<T> &c, const T &value, bool equal,
                            std::vector<std::pair<unsigned int, T>> &out) {
    auto *it = c.findAllValues(value, equal);
    if (it == nullptr)
      return false;
    while (it->hasNext()) {
      unsigned int i = it->next();
      out.emplace_back(i, it->value());
    }
    delete it;
    return true;
  }

  /// The non-default values as the container holds them, read straight from its storage.
  template <typename T> static std::map<unsigned int, T> content(const MutableContainer<T> &c) {
    std::map<unsigned int, T> out;
    const T &def = StoredType<T>::get(c.defaultValue);
    if (state(c) == VECT && c.vData != nullptr) {
      unsigned int i = c.minIndex;
      for (const auto &slot : *c.vData) {
        const T &v = StoredType<T>::get(slot);
        if (!(v == def))
          out.emplace(i, v);
        ++i;
      }
    } else if (state(c) == HASH && c.hData != nullptr) {
      for (const auto &entry : *c.hData)
        out.emplace(entry.first, StoredType<T>::get(entry.second));
    }
    return out;
  }

  /// Length of the current representation: array slots in VECT, map entries in HASH.
  template <typename T> static std::size_t storeSize(const MutableContainer<T> &c) {
    if (state(c) == VECT)
      return c.vData ? c.vData->size() : 0;
    return c.hData ? c.hData->size() : 0;
  }

  /// The container's invariants: one representation, the empty mark, the array length, no
  /// default in the map, the count. (That writing never narrows the span is a property of
  /// sequences, checked by callers.)
  /// Empty on success, else the first broken one.
  template <typename T> static std::string invariantFailure(const MutableContainer<T> &c) {
    const int s = state(c);
    const T &def = StoredType<T>::get(c.defaultValue);
    if (s == VECT) {
      if (c.vData == nullptr || c.hData != nullptr)
        return "VECT must own the array and no map";
      if (c.maxIndex == UINT_MAX) {
        if (c.minIndex != UINT_MAX)
          return "empty VECT must have minIndex all-ones";
        if (!c.vData->empty())
          return "empty VECT must have an empty array";
        if (c.elementInserted != 0)
          return "empty VECT must count 0";
        return "";
      }
      if (c.minIndex > c.maxIndex)
        return "VECT bounds reversed";
      if (c.vData->size() != std::size_t(c.maxIndex) - c.minIndex + 1)
        return "array length " + std::to_string(c.vData->size()) + " is not the span " +
               std::to_string(c.minIndex) + ".." + std::to_string(c.maxIndex);
      unsigned int nonDefault = 0;
      for (const auto &slot : *c.vData)
        if (!(StoredType<T>::get(slot) == def))
          ++nonDefault;
      if (nonDefault != c.elementInserted)
        return "elementInserted " + std::to_string(c.elementInserted) + " but " +
               std::to_string(nonDefault) + " non-default slots";
      return "";
    }
    if (s == HASH) {
      if (c.hData == nullptr || c.vData != nullptr)
        return "HASH must own the map and no array";
      if (c.hData->size() != c.elementInserted)
        return "elementInserted " + std::to_string(c.elementInserted) + " but " +
               std::to_string(c.hData->size()) + " entries";
      if (c.hData->bucket_count() == 0)
        return "map without buckets";
      for (const auto &entry : *c.hData) {
        if (StoredType<T>::get(entry.second) == def)
          return "map holds a default entry at " + std::to_string(entry.first);
        if (entry.first < c.minIndex || entry.first > c.maxIndex)
          return "key " + std::to_string(entry.first) + " outside " + std::to_string(c.minIndex) +
                 ".." + std::to_string(c.maxIndex);
        if (entry.first == UINT_MAX)
          return "the empty mark is stored";
      }
      if (c.maxIndex == UINT_MAX && !c.hData->empty())
        return "maxIndex all-ones with entries";
      return "";
    }
    return "state " + std::to_string(s) + " is neither VECT nor HASH";
  }
};

namespace test {

/// One message that reached Qt's handler.
struct QtMessage {
  QtMsgType type;
  std::string text;
};

/// Installs a message handler that records every message until destroyed, then puts the
/// previous handler back.
class MessageCapture {
public:
  MessageCapture() {
    messages().clear();
    previous = qInstallMessageHandler(&MessageCapture::handler);
  }
  ~MessageCapture() { qInstallMessageHandler(previous); }
  MessageCapture(const MessageCapture &) = delete;
  MessageCapture &operator=(const MessageCapture &) = delete;

  static std::vector<QtMessage> &messages() {
    static std::vector<QtMessage> list;
    return list;
  }
  /// The messages since the last take, which are forgotten.
  std::vector<QtMessage> take() {
    std::vector<QtMessage> out;
    out.swap(messages());
    return out;
  }

private:
  static void handler(QtMsgType type, const QMessageLogContext &, const QString &msg) {
    messages().push_back({type, msg.toStdString()});
  }
  QtMessageHandler previous;
};

} // namespace test
} // namespace qrn

#endif // QUARN_TESTS_CONTAINER_CONTAINERPROBE_H
