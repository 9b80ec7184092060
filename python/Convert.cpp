// Convert: reading a networkx adjacency on several threads, while the caller holds the GIL.
#include "Convert.h"

namespace qrun::python {

bool textKeyedValues(PyObject *attributes, PyObject *const keys[2], PyObject *found[2]) {
  // networkx's attribute dicts hold a few names; a large one is read the general way.
  if (!PyDict_CheckExact(attributes) || PyDict_GET_SIZE(attributes) > 8)
    return false;
  found[0] = found[1] = nullptr;
  Py_ssize_t position = 0;
  PyObject *key, *value;
  while (PyDict_Next(attributes, &position, &key, &value)) {
    if (key == keys[0] || key == keys[1]) {
      found[key == keys[0] ? 0 : 1] = value;
      continue;
    }
    if (!PyUnicode_CheckExact(key))
      return false;
    // Text made at run time is not interned: the same name may be another object.
    for (int k = 0; k < 2; ++k)
      if (keys[k] != nullptr && PyUnicode_GET_LENGTH(key) == PyUnicode_GET_LENGTH(keys[k]) &&
          PyUnicode_Compare(key, keys[k]) == 0)
        found[k] = value;
  }
  return true;
}

} // namespace qrun::python
