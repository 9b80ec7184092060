// DataSet: the named parameters that a host passes to a plug-in.
// Compiled into every plug-in (set, get); the host library implements exists, remove and size.
#ifndef QUARN_DATASET_H
#define QUARN_DATASET_H

#include <any>
#include <map>
#include <string>

namespace qrn {

/// Named values of any copyable type. The host's algorithm constructors read the
/// DoubleProperty* stored under "result" as the property that receives the values.
class DataSet {
public:
  template <typename T> void set(const std::string &key, const T &value) { data[key] = value; }
  /// Copies the value of key into value; false, leaving value alone, when the key is
  /// absent or holds another type.
  template <typename T> bool get(const std::string &key, T &value) const {
    auto it = data.find(key);
    if (it == data.end())
      return false;
    const T *stored = std::any_cast<T>(&it->second);
    if (stored == nullptr)
      return false;
    value = *stored;
    return true;
  }
  bool exists(const std::string &key) const;
  void remove(const std::string &key);
  unsigned int size() const;

private:
  std::map<std::string, std::any> data;
};

} // namespace qrn

#endif // QUARN_DATASET_H
