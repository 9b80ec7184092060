// ReaderSupport: node table, property naming and file access of the input readers.
#include "ReaderSupport.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/mman.h>

namespace qrun {
namespace detail {

// Reserves "dist" for the weight. With the weight attribute "weight", "weight" maps to "dist" and
// an input attribute called "dist" to "dist (input)". If the weight attribute is itself "dist",
// the first test wins.
std::string propertyName(const std::string &name, const ReadOptions &options) {
  if (name == options.weightAttribute)
    return "dist";
  if (name == "dist")
    return "dist (input)";
  return name;
}

qrn::DoubleProperty *numericProperty(GraphDocument &doc, const std::string &name,
                                     const ReadOptions &options) {
  const std::string attached = propertyName(name, options);
  // A property of that name may exist already, for example from a node key when the edge key
  // follows; both then use it. A property of another type gives null here.
  if (auto *existing = dynamic_cast<qrn::DoubleProperty *>(doc.graph->findProperty(attached)))
    return existing;
  auto *property = new qrn::DoubleProperty(doc.graph.get(), attached);
  doc.graph->attachLocalProperty(attached, property);
  // Edges without a weight of their own keep this value unless the input declares a default.
  if (attached == "dist")
    property->setAllEdgeValue(options.defaultWeight);
  return property;
}

// Gives a graph without a weight attribute its "dist" property; weightIndex stays negative, which
// still tells that the input had none.
void attachDefaultWeight(GraphDocument &doc, const ReadOptions &options) {
  if (doc.weightIndex < 0)
    numericProperty(doc, options.weightAttribute, options);
}

// Takes the whole text or nothing: " 12 " gives 12, "12abc" fails. On failure value is left
// untouched.
bool parseNumber(std::string_view text, double &value) {
  const char *begin = text.data();
  const char *end = begin + text.size();
  while (begin != end && (*begin == ' ' || *begin == '\t' || *begin == '\r' || *begin == '\n'))
    ++begin;
  while (end != begin && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r' || end[-1] == '\n'))
    --end;
  // std::from_chars does not accept a leading plus sign.
  if (begin != end && *begin == '+')
    ++begin;
  if (begin == end)
    return false;
  double parsed;
  const auto result = std::from_chars(begin, end, parsed);
  if (result.ptr != end)
    return false;
  if (result.ec == std::errc::result_out_of_range) {
    // Overflow is infinite and underflow zero, with the sign of the text.
    parsed = std::strtod(std::string(begin, end).c_str(), nullptr);
  } else if (result.ec != std::errc()) {
    return false;
  }
  value = parsed;
  return true;
}

// From 2 MiB up, the block is aligned to 2 MiB and rounded up, so 3 MiB takes 4. Both branches
// give memory that free() releases, uninitialised.
void *allocateHuge(std::size_t size) {
  constexpr std::size_t huge = std::size_t(2) << 20;
  void *p = nullptr;
  if (size >= huge) {
    const std::size_t rounded = (size + huge - 1) / huge * huge;
    if (posix_memalign(&p, huge, rounded) != 0)
      throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    madvise(p, rounded, MADV_HUGEPAGE); // only advice: small pages still work
#endif
  } else {
    p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr)
      throw std::bad_alloc();
  }
  return p;
}

// Linear probing from the hash. The mask needs a power-of-two size, and the loop ends because
// slot() keeps at least a quarter of the entries free; the table must not be empty.
std::size_t NameTable::position(std::string_view name, std::size_t hash, const Key &key) const {
  const std::size_t mask = entries.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const Entry &entry = entries[i];
    if (entry.slot == UINT_MAX || matches(entry, key, name))
      return i;
  }
}

void NameTable::grow() {
  // Starts at 1024 and doubles, which keeps the size a power of two.
  decltype(entries) old(entries.empty() ? 1024 : 2 * entries.size(), Entry{0, 0, UINT_MAX});
  old.swap(entries);
  const std::size_t mask = entries.size() - 1;
  for (const Entry &entry : old) {
    if (entry.slot == UINT_MAX)
      continue;
    // An inline name is read from the entry itself, sparing a random read of text.
    char bytes[12];
    std::memcpy(bytes, &entry.low, 8);
    std::memcpy(bytes + 8, &entry.high, 4);
    // The last of the twelve bytes is the length of an inline name, or longMark, in which case low
    // is the name's offset in text.
    const auto length = static_cast<unsigned char>(bytes[11]);
    const std::string_view key =
        length == longMark ? nameAt(entry.low) : std::string_view(bytes, length);
    // The stored names are distinct, so the first free place will do without comparing.
    std::size_t i = hashOf(key) & mask;
    while (entries[i].slot != UINT_MAX)
      i = (i + 1) & mask;
    entries[i] = entry;
  }
}

unsigned int NameTable::slot(std::string_view name, std::size_t hash, bool &inserted) {
  // Must come before the entry is looked up, because growing replaces the array. With 1024
  // entries, the 769th name triggers it.
  if (4 * (size() + 1) > 3 * entries.size())
    grow();
  const Key key = keyOf(name, hash);
  Entry &entry = entries[position(name, hash, key)];
  inserted = entry.slot == UINT_MAX;
  if (inserted) {
    entry.slot = static_cast<unsigned int>(size());
    // Taken before the append, so it is the offset of the length prefix that nameAt reads.
    entry.low = name.size() > inlineLength ? text.size() : key.low;
    entry.high = key.high;
    const auto length = static_cast<std::uint32_t>(name.size());
    text.append(reinterpret_cast<const char *>(&length), sizeof length);
    text.append(name);
    // Where the next name will begin: after "ab" and "c", with prefixes of four bytes, starts is
    // 0, 6, 11.
    starts.push_back(text.size());
  }
  return entry.slot;
}

// Hashes a batch and prefetches its entries before the lookups, so that the memory loads overlap.
// The lookups run in order, so a name repeated within the batch counts as inserted once. Growing
// midway wastes prefetches but leaves the hashes usable.
void NameTable::slotsOf(const std::string_view *names, std::size_t count, unsigned int *found,
                        bool *inserted) {
  constexpr std::size_t batch = 64;
  std::size_t hashes[batch];
  for (std::size_t begin = 0; begin < count; begin += batch) {
    const std::size_t n = std::min(batch, count - begin);
    const std::string_view *batchNames = names + begin;
    for (std::size_t i = 0; i < n; ++i)
      hashes[i] = hashOf(batchNames[i]);
    if (!entries.empty()) {
      const std::size_t mask = entries.size() - 1;
      for (std::size_t i = 0; i < n; ++i)
        __builtin_prefetch(&entries[hashes[i] & mask]);
      // A long name is compared with its text: start that load too.
      for (std::size_t i = 0; i < n; ++i) {
        if (batchNames[i].size() <= inlineLength)
          continue;
        const Entry &entry = entries[hashes[i] & mask];
        if (entry.slot != UINT_MAX && entry.high == keyOf(batchNames[i], hashes[i]).high)
          __builtin_prefetch(text.data() + entry.low);
      }
    }
    for (std::size_t i = 0; i < n; ++i)
      found[begin + i] = slot(batchNames[i], hashes[i], inserted[begin + i]);
  }
}

// An unknown name ends at a free entry, whose slot is UINT_MAX as well.
unsigned int NameTable::find(std::string_view name) const {
  if (entries.empty())
    return UINT_MAX;
  const std::size_t hash = hashOf(name);
  return entries[position(name, hash, keyOf(name, hash))].slot;
}

NameList NameTable::release() {
  // The index first: only the names are needed from here on. (Assigning {} would keep
  // the memory.)
  decltype(entries)().swap(entries);
  // Each name is moved down over the length prefixes before it, which leaves the names end
  // to end as NameList keeps them; starts[i] becomes where name i ends.
  const std::size_t count = size();
  std::size_t joined = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string_view name = nameAt(starts[i]);
    // Source and target may overlap, hence memmove. For "ab" and "c" the text becomes "abc" and
    // the first two starts become 2 and 3.
    std::memmove(text.data() + joined, name.data(), name.size());
    joined += name.size();
    starts[i] = joined;
  }
  text.resize(joined);
  text.shrink_to_fit(); // the prefixes' room at the end was written, so it is resident
  NameList out(std::move(text), starts.data(), count);
  text = std::string();
  decltype(starts){0}.swap(starts);
  return out;
}

NameList NameTable::release(const std::vector<unsigned int> &order) {
  // If the wanted order is the slot order, the names can be joined in place; otherwise they are
  // copied one by one.
  bool slotOrder = order.size() == size();
  for (std::size_t i = 0; slotOrder && i < order.size(); ++i)
    slotOrder = order[i] == i;
  if (slotOrder)
    return release();
  decltype(entries)().swap(entries);
  std::size_t bytes = 0;
  for (unsigned int slot : order)
    bytes += name(slot).size();
  NameList out;
  out.reserve(order.size(), bytes);
  for (unsigned int slot : order)
    out.push_back(name(slot));
  std::string().swap(text);
  decltype(starts){0}.swap(starts);
  return out;
}

void NameBatch::resolve(NameTable &table, unsigned int *found, bool *inserted) {
  std::string_view names[capacity];
  const std::string_view all(text);
  // ends holds running totals, so each name begins where the previous one ended: "ab" and "c" have
  // ends 2 and 3.
  for (std::size_t i = 0, begin = 0; i < count; begin = ends[i++])
    names[i] = all.substr(begin, ends[i] - begin);
  table.slotsOf(names, count, found, inserted);
  // The views point into text, so it is cleared after the lookup.
  text.clear();
  count = 0;
}

} // namespace detail
} // namespace qrun
