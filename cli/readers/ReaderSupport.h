// ReaderSupport: what the input readers of quarn-run share (node table, property naming).
#ifndef QUARN_RUN_READERSUPPORT_H
#define QUARN_RUN_READERSUPPORT_H

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "GraphDocument.h"
#include "NameList.h"

namespace qrun {
namespace detail {

/// Node and edge ids are unsigned ints with UINT_MAX as the invalid mark, so a graph holds
/// at most UINT_MAX - 1 of each.
constexpr unsigned long maxElements = UINT_MAX - 1UL;

/// The name under which a numeric attribute of the file is attached to the graph: the
/// weight becomes "dist", and a file's own "dist" that is not the weight steps aside.
std::string propertyName(const std::string &name, const ReadOptions &options);

/// The numeric attribute called name of the domain, attached to the graph: a new
/// DoubleProperty, or the one already attached under that name (keys of one name share one
/// property; node values and edge values have separate stores).
qrn::DoubleProperty *numericProperty(GraphDocument &doc, const std::string &name,
                                     const ReadOptions &options);

/// When the file has no attribute that is the weight, every edge weighs the default.
void attachDefaultWeight(GraphDocument &doc, const ReadOptions &options);

/// size bytes from malloc's heap (released with std::free), on huge pages when large.
void *allocateHuge(std::size_t size);

/// The whole text as a number, as DoubleProperty::setEdgeStringValue reads it.
bool parseNumber(std::string_view text, double &value);

/// Sets present[id], first growing present to cover id. The readers see the ids of an
/// attribute's values in increasing order, with gaps wherever elements have none, so the
/// growth is geometric but never short of id.
inline void markPresent(std::vector<bool> &present, std::size_t id) {
  if (present.size() <= id)
    present.resize(std::max({id + 1, 2 * present.size(), std::size_t(1024)}));
  present[id] = true;
}

/// Allocates large arrays on huge pages where the system offers them on request: a table
/// that is read at random misses the TLB on nearly every access with small pages.
template <typename T> struct HugePageAllocator {
  using value_type = T;
  HugePageAllocator() = default;
  template <typename U> HugePageAllocator(const HugePageAllocator<U> &) {}
  T *allocate(std::size_t n) { return static_cast<T *>(allocateHuge(n * sizeof(T))); }
  void deallocate(T *p, std::size_t) { std::free(p); }
  bool operator==(const HugePageAllocator &) const { return true; }
  bool operator!=(const HugePageAllocator &) const { return false; }
};

/// Maps the file's node ids to slots numbered in order of first mention. The names lie
/// end to end in one buffer; the index is open-addressed with 16-byte entries that hold a
/// name of up to 11 bytes in place, so that looking up such a name reads one cache line.
class NameTable {
public:
  /// The slot of name (at most 4 GiB long), adding it if new; inserted tells which.
  unsigned int slot(std::string_view name, bool &inserted) {
    return slot(name, hashOf(name), inserted);
  }
  /// What slot() gives for each of count names taken in order, into found and inserted.
  /// A lookup in a large table waits for memory; a batch starts all of its loads before it
  /// compares, so the waits overlap.
  void slotsOf(const std::string_view *names, std::size_t count, unsigned int *found,
               bool *inserted);
  /// The slot of name, or UINT_MAX.
  unsigned int find(std::string_view name) const;
  std::size_t size() const { return starts.size() - 1; }
  std::string_view name(unsigned int slot) const { return nameAt(starts[slot]); }
  /// Moves the names out, in slot order, and empties the table.
  NameList release();
  /// Moves out the names of the slots listed in order, in that order, and empties the
  /// table. Without a copy of the text when order is every slot in slot order.
  NameList release(const std::vector<unsigned int> &order);

private:
  /// A name of up to inlineLength bytes is its own key: its bytes, zero-padded, then its
  /// length in byte 11. A longer one has longMark in byte 11 and a 24-bit hash tag before
  /// it; its entry's low is where it lies in text.
  static constexpr std::size_t inlineLength = 11;
  static constexpr unsigned char longMark = 0xFF;
  struct Key {
    std::uint64_t low;  // bytes 0 to 7
    std::uint32_t high; // bytes 8 to 11
  };
  struct Entry {
    std::uint64_t low;
    std::uint32_t high;
    std::uint32_t slot; // UINT_MAX: free
  };
  static_assert(sizeof(Entry) == 16, "four entries to a cache line");
  std::string_view nameAt(std::size_t at) const {
    std::uint32_t length;
    std::memcpy(&length, text.data() + at, sizeof length);
    return std::string_view(text.data() + at + sizeof length, length);
  }
  static std::size_t hashOf(std::string_view name) { return std::hash<std::string_view>()(name); }
  static Key keyOf(std::string_view name, std::size_t hash) {
    unsigned char bytes[12] = {};
    if (name.size() > inlineLength) {
      const auto tag = static_cast<std::uint32_t>(hash >> 40);
      bytes[8] = static_cast<unsigned char>(tag);
      bytes[9] = static_cast<unsigned char>(tag >> 8);
      bytes[10] = static_cast<unsigned char>(tag >> 16);
      bytes[11] = longMark;
    } else {
      if (!name.empty())
        std::memcpy(bytes, name.data(), name.size());
      bytes[11] = static_cast<unsigned char>(name.size());
    }
    Key key;
    std::memcpy(&key.low, bytes, 8);
    std::memcpy(&key.high, bytes + 8, 4);
    return key;
  }
  /// Equal highs mean the same kind of key: an inline name is then compared in full.
  bool matches(const Entry &entry, const Key &key, std::string_view name) const {
    if (entry.high != key.high)
      return false;
    return name.size() > inlineLength ? nameAt(entry.low) == name : entry.low == key.low;
  }
  /// Where name is, or the free entry where it would go.
  std::size_t position(std::string_view name, std::size_t hash, const Key &key) const;
  unsigned int slot(std::string_view name, std::size_t hash, bool &inserted);
  void grow();

  std::string text;                                     // all names, end to end
  std::vector<std::size_t> starts{0};                   // name i is text[starts[i], starts[i + 1])
  std::vector<Entry, HugePageAllocator<Entry>> entries; // a power of two, at most 3/4 full
};

/// Names gathered to be looked up together (NameTable::slotsOf), kept in one buffer so
/// that the fields they came from can be reused meanwhile.
class NameBatch {
public:
  static constexpr std::size_t capacity = 64;
  void add(std::string_view name) {
    text.append(name);
    ends[count++] = text.size();
  }
  std::size_t size() const { return count; }
  bool full() const { return count == capacity; }
  /// The slot of each name in order of addition, into found and inserted as slotsOf gives
  /// them; the batch is then empty.
  void resolve(NameTable &table, unsigned int *found, bool *inserted);

private:
  std::string text;
  std::size_t ends[capacity];
  std::size_t count = 0;
};

} // namespace detail
} // namespace qrun

#endif // QUARN_RUN_READERSUPPORT_H
