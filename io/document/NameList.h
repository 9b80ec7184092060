// NameList: a list of strings (the file's node or edge ids) kept end to end in one buffer.
#ifndef QUARN_RUN_NAMELIST_H
#define QUARN_RUN_NAMELIST_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace qrun {

/// The strings lie end to end in one buffer, with the end of each in a table: the text plus
/// 4 bytes an entry, where a std::string takes 32 bytes and, past 15 bytes of text, a heap
/// block of its own. Ends are 32-bit while the text fits in 4 GiB; past that, the table is
/// widened once to 64 bits, so there is no limit but memory. Strings without a '\0' of
/// about one length (a file's integer ids) can instead take a fixed width each, padded
/// with '\0', and no table (layOutPadded); any change to such a list first lays it out
/// end to end.
class NameList {
public:
  class const_iterator {
  public:
    using iterator_category = std::input_iterator_tag;
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::string_view;

    const_iterator() = default;
    std::string_view operator*() const { return (*list)[index]; }
    const_iterator &operator++() {
      ++index;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator old = *this;
      ++index;
      return old;
    }
    bool operator==(const const_iterator &other) const { return index == other.index; }
    bool operator!=(const const_iterator &other) const { return index != other.index; }

  private:
    friend class NameList;
    const_iterator(const NameList *list, std::size_t index) : list(list), index(index) {}
    const NameList *list = nullptr;
    std::size_t index = 0;
  };
  using iterator = const_iterator;
  using value_type = std::string_view;
  using size_type = std::size_t;

  NameList() = default;
  /// Takes joined, which holds count strings end to end, string i ending at ends[i]; ends
  /// must not decrease and the last must be joined.size(). Spares a copy of the text to
  /// whoever has laid it out that way already.
  NameList(std::string &&joined, const std::size_t *ends, std::size_t count);

  std::size_t size() const {
    return width != 0 ? paddedCount : wide ? wideEnds.size() : narrowEnds.size();
  }
  bool empty() const { return size() == 0; }
  /// Bytes of all strings together.
  std::size_t textSize() const { return width != 0 ? paddedBytes : text.size(); }
  std::string_view operator[](std::size_t i) const {
    if (width != 0) {
      const char *const at = text.data() + i * width;
      const void *const pad = std::memchr(at, '\0', width);
      return std::string_view(
          at,
          pad == nullptr ? width : static_cast<std::size_t>(static_cast<const char *>(pad) - at));
    }
    const std::size_t begin = i == 0 ? 0 : endOf(i - 1);
    return std::string_view(text.data() + begin, endOf(i) - begin);
  }
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, size()); }

  void push_back(std::string_view name) {
    if (width != 0)
      joinPadded();
    if (!wide && text.size() + name.size() > narrowLimit)
      widen();
    text.append(name);
    if (wide)
      wideEnds.push_back(text.size());
    else
      narrowEnds.push_back(static_cast<std::uint32_t>(text.size()));
  }
  /// Drops the entries from n on, or adds empty ones up to n.
  void resize(std::size_t n);
  /// Room for entries strings of bytes bytes in all, so that adding them moves nothing.
  void reserve(std::size_t entries, std::size_t bytes);
  void clear();

  /// Makes this count strings of bytes bytes in all, to be written in place, from several
  /// threads at once if need be: the text at textToFill(), and where each string ends by
  /// setEnd(). Until every end is set, the strings are not what they will be.
  void layOut(std::size_t count, std::size_t bytes);
  char *textToFill() { return &text[0]; }
  /// String i ends at end, which is no less than where string i - 1 ends.
  void setEnd(std::size_t i, std::size_t end) {
    if (wide)
      wideEnds[i] = end;
    else
      narrowEnds[i] = static_cast<std::uint32_t>(end);
  }
  /// Makes this count strings of bytes bytes in all, each of at most width bytes (at least
  /// 1) and without a '\0', to be written in place at paddedEntry(i), from several threads
  /// at once if need be; until then they are empty.
  void layOutPadded(std::size_t count, std::size_t width, std::size_t bytes);
  char *paddedEntry(std::size_t i) { return &text[i * width]; }

  /// Tests only: widen the table once the text passes limit bytes rather than 4 GiB.
  void setNarrowLimitForTest(std::size_t limit) { narrowLimit = limit; }

private:
  std::size_t endOf(std::size_t i) const { return wide ? wideEnds[i] : narrowEnds[i]; }
  void widen();
  /// A padded list laid out end to end, with its table of ends.
  void joinPadded();

  std::string text;                      // all strings, end to end
  std::vector<std::uint32_t> narrowEnds; // string i ends at narrowEnds[i], while !wide
  std::vector<std::uint64_t> wideEnds;   // the same, once the text is longer than the limit
  bool wide = false;
  std::size_t narrowLimit = UINT32_MAX;
  std::size_t width = 0;       // each string's room, while padded; 0: end to end
  std::size_t paddedCount = 0; // the strings, while padded
  std::size_t paddedBytes = 0; // their bytes without the padding
};

} // namespace qrun

#endif // QUARN_RUN_NAMELIST_H
