// NameList: the operations that are not on the way of every lookup.
#include "NameList.h"

#include <algorithm>
#include <cassert>

namespace qrun {

// Builds and reshapes a list that has two layouts: strings end to end with a table of ends, or
// strings padded to a fixed width without a table. A nonzero width marks the padded layout, and
// resize() and reserve() leave it through joinPadded() before they touch a table. For the other
// layout, wide tells which of the two tables holds the ends, and it turns true once the text
// outgrows narrowLimit.
NameList::NameList(std::string &&joined, const std::size_t *ends, std::size_t count)
    : text(std::move(joined)) {
  assert(count == 0 ? text.empty() : ends[count - 1] == text.size());
  wide = text.size() > narrowLimit;
  if (wide) {
    wideEnds.assign(ends, ends + count);
  } else {
    narrowEnds.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
      narrowEnds.push_back(static_cast<std::uint32_t>(ends[i]));
  }
}

void NameList::resize(std::size_t n) {
  if (width != 0)
    joinPadded();
  if (n < size()) {
    // The text is cut first, while the table still holds the end of entry n - 1. With ends 2, 5, 9
    // and n = 2, five bytes remain.
    text.resize(n == 0 ? 0 : endOf(n - 1));
    if (wide)
      wideEnds.resize(n);
    else
      narrowEnds.resize(n);
  } else if (wide) {
    // Each new entry ends where the text already ends, which makes it empty.
    wideEnds.resize(n, text.size());
  } else {
    narrowEnds.resize(n, static_cast<std::uint32_t>(text.size()));
  }
}

void NameList::reserve(std::size_t entries, std::size_t bytes) {
  if (width != 0)
    joinPadded();
  if (!wide && bytes > narrowLimit)
    widen();
  text.reserve(bytes);
  if (wide)
    wideEnds.reserve(entries);
  else
    narrowEnds.reserve(entries);
}

void NameList::layOut(std::size_t count, std::size_t bytes) {
  clear();
  text.resize(bytes);
  wide = bytes > narrowLimit;
  if (wide)
    wideEnds.resize(count);
  else
    narrowEnds.resize(count);
}

void NameList::clear() {
  // Swapping with empty ones frees the memory, which clear() would keep.
  std::string().swap(text);
  std::vector<std::uint32_t>().swap(narrowEnds);
  std::vector<std::uint64_t>().swap(wideEnds);
  wide = false;
  width = paddedCount = paddedBytes = 0;
}

void NameList::layOutPadded(std::size_t count, std::size_t room, std::size_t bytes) {
  clear();
  if (room == 0) {
    resize(count); // all empty
    return;
  }
  // resize() fills with '\0', the byte operator[] looks for to find where a string stops.
  text.resize(count * room); // the padding, until the strings are written over it
  width = room;
  paddedCount = count;
  paddedBytes = bytes;
}

// Copies into a second list, since operator[] needs the padded layout until the last string is
// read. The limit is carried over because the move assignment replaces it too.
void NameList::joinPadded() {
  NameList joined;
  joined.narrowLimit = narrowLimit;
  joined.reserve(paddedCount, paddedBytes);
  for (std::size_t i = 0; i < paddedCount; ++i)
    joined.push_back((*this)[i]);
  *this = std::move(joined);
}

void NameList::widen() {
  wideEnds.reserve(std::max(narrowEnds.capacity(), narrowEnds.size() + 1));
  wideEnds.assign(narrowEnds.begin(), narrowEnds.end());
  std::vector<std::uint32_t>().swap(narrowEnds);
  wide = true;
}

} // namespace qrun
