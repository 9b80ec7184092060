// DataSet: the operations that need no template.
#include <quarn/DataSet.h>

namespace qrn {

bool DataSet::exists(const std::string &key) const {
  return data.count(key) != 0;
}
void DataSet::remove(const std::string &key) {
  data.erase(key);
}
unsigned int DataSet::size() const {
  return static_cast<unsigned int>(data.size());
}

} // namespace qrn
