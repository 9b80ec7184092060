// Value traits of MutableContainer: how values are stored, returned, compared and freed.
// Compiled into every plug-in: inline code only.
#ifndef QUARN_STOREDTYPE_H
#define QUARN_STOREDTYPE_H

#include <string>
#include <vector>

namespace qrn {

/// Plain form, for small value types (int, double, ...): values are stored as themselves.
template <typename TYPE> struct StoredType {
  typedef TYPE Value;
  typedef TYPE ReturnedValue;
  typedef TYPE ReturnedConstValue;

  enum { isPointer = 0 };

  static TYPE &get(const TYPE &val) { return const_cast<TYPE &>(val); }
  static bool equal(const TYPE &val1, const TYPE &val2) { return val1 == val2; }
  static Value clone(const TYPE &val) { return val; }
  static void destroy(Value) {}
  static Value defaultValue() { return TYPE(); }
};

/// Pointer-holding form, for large value types: a container slot holds a pointer to a
/// heap copy, so moving values around the container never copies them.
template <typename TYPE> struct StoredPointerType {
  typedef TYPE RealType;
  typedef TYPE *Value;
  typedef TYPE &ReturnedValue;
  typedef const TYPE &ReturnedConstValue;

  enum { isPointer = 1 };

  static TYPE &get(const Value &val) { return *val; }
  static bool equal(Value val1, const TYPE &val2) { return val2 == *val1; }
  static bool equal(const TYPE &val2, Value val1) { return val2 == *val1; }
  static Value clone(const TYPE &val) { return new TYPE(val); }
  static void destroy(Value val) { delete val; }
  static Value defaultValue() { return new TYPE(); }
};

#define QRN_DECLARE_STORED_POINTER(T)                                                              \
  template <> struct StoredType<T> : public StoredPointerType<T> {}

QRN_DECLARE_STORED_POINTER(std::string);
QRN_DECLARE_STORED_POINTER(std::vector<double>);
QRN_DECLARE_STORED_POINTER(std::vector<int>);
QRN_DECLARE_STORED_POINTER(std::vector<std::string>);

} // namespace qrn

#endif // QUARN_STOREDTYPE_H
