// CsvParallelReader: a mapped CSV or TSV file read in chunks on several threads.
#include "CsvParallelReader.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>

#include <malloc.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "CsvSerialReader.h"
#include "ReaderSupport.h"
#include "Threads.h"

namespace qrun {
namespace detail {

namespace {

/// The decimal integer that text is in canonical form (digits, no leading zero but in "0"),
/// if it is below limit.
bool canonicalInteger(std::string_view text, std::uint32_t limit, std::uint32_t &value) {
  if (text.empty() || text.size() > 10 || (text[0] == '0' && text.size() > 1))
    return false;
  std::uint64_t v = 0;
  for (const char c : text) {
    if (c < '0' || c > '9')
      return false;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (v >= limit)
    return false;
  value = static_cast<std::uint32_t>(v);
  return true;
}

/// The digits of id in decimal.
std::size_t decimalDigits(std::uint64_t id) {
  std::size_t digits = 1;
  for (; id >= 10; id /= 10)
    ++digits;
  return digits;
}

/// The end of the unquoted field at p: its first separator or line end, else end. Sixteen
/// bytes at a time where the compiler offers the vector compares: the fields are short, and
/// a byte at a time with three compares each is most of the parse.
const char *fieldEnd(const char *p, const char *const end, const char separator) {
#ifdef __SSE2__
  const __m128i stop = _mm_set1_epi8(separator), lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
  for (; end - p >= 16; p += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    const int found = _mm_movemask_epi8(
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, stop), _mm_cmpeq_epi8(bytes, lf)),
                     _mm_cmpeq_epi8(bytes, cr)));
    if (found != 0)
      return p + __builtin_ctz(static_cast<unsigned>(found));
  }
#endif
  while (p < end && *p != separator && *p != '\n' && *p != '\r')
    ++p;
  return p;
}

/// The line feeds in [p, end): sixteen bytes at a time, each byte's count in a byte of its
/// own for up to 255 steps, then added up. Lines are short: a search per line costs more.
std::size_t lineFeeds(const char *p, const char *const end) {
  std::size_t count = 0;
#ifdef __SSE2__
  const __m128i lf = _mm_set1_epi8('\n');
  while (end - p >= 16) {
    const char *const stop = p + 16 * std::min<std::ptrdiff_t>(255, (end - p) / 16);
    __m128i counts = _mm_setzero_si128();
    for (; p < stop; p += 16)
      counts = _mm_sub_epi8(
          counts, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)), lf));
    std::uint64_t sums[2];
    _mm_storeu_si128(reinterpret_cast<__m128i *>(sums), _mm_sad_epu8(counts, _mm_setzero_si128()));
    count += static_cast<std::size_t>(sums[0] + sums[1]);
  }
#endif
  return count + static_cast<std::size_t>(std::count(p, end, '\n'));
}

/// The number in cell, as parseNumber reads it. Its usual form, with no blank around it and
/// no '+' in front, goes to from_chars at once, which is all that parseNumber does with it.
bool numberCell(std::string_view cell, double &value) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  if (!cell.empty() && !blank(cell.front()) && cell.front() != '+' && !blank(cell.back())) {
    double parsed;
    const auto result = std::from_chars(cell.data(), cell.data() + cell.size(), parsed);
    if (result.ec == std::errc() && result.ptr == cell.data() + cell.size()) {
      value = parsed;
      return true;
    }
  }
  return detail::parseNumber(cell, value);
}

/// Node ids read as integers stay below this, so that slots fit beside them.
constexpr std::uint32_t integerLimit = UINT32_MAX - 1;

/// Names are spread over this many shards, by their hash; each shard's table is one
/// thread's, so no lookup takes a lock.
constexpr std::size_t maxShards = 64;
constexpr std::uint8_t noName = 0xFF;                       // the shard of a missing target
constexpr std::uint32_t firstMark = std::uint32_t(1) << 31; // the name's first mention
/// Names of a chunk one after the other, each after its length in 7-bit groups, low first.
void appendName(std::string &text, std::string_view name) {
  std::size_t length = name.size();
  do {
    const auto low = static_cast<char>(length & 0x7F);
    length >>= 7;
    text.push_back(length != 0 ? static_cast<char>(low | 0x80) : low);
  } while (length != 0);
  text.append(name);
}
/// The name at at, moving past it.
std::string_view nextName(const char *&at) {
  std::size_t length = 0;
  for (unsigned shift = 0;; shift += 7) {
    const auto byte = static_cast<unsigned char>(*at++);
    length |= std::size_t(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0)
      break;
  }
  const std::string_view name(at, length);
  at += length;
  return name;
}
std::uint8_t shardOf(std::string_view name, std::size_t shardCount) {
  // The high bits: the tables index by the low ones.
  return static_cast<std::uint8_t>((std::hash<std::string_view>()(name) >> 40) % shardCount);
}

} // namespace

/// One piece of the body, starting at a line end, and what its rows gave.
struct CsvParallelReader::Chunk {
  const char *begin = nullptr, *end = nullptr;
  const MappedFile *file = nullptr;
  /// Each row's source and target: the integer ids, or slots of names; after the slots are
  /// given, node ids. A row without a target has an invalid target.
  std::vector<qrn::node> ends;
  std::vector<double> values;   // valueColumns of each row with a target, in turn
  std::vector<char> has;        // whether each of them had a value, once one had none
  bool partial = false;         // a value cell was empty: has is kept
  bool fallback = false;        // not read as it stands: the serial reader reads the file
  bool notIntegers = false;     // an id that is not a canonical integer
  std::uint32_t maxInteger = 0; // the largest integer id
  // Names: each end's name in text, each after its length (see appendName), an empty one
  // for a missing target, and its shard; then the name's slot in the shard's table, with
  // firstMark where the file first mentions the name. Copied, so that the file's pages can
  // go; read in turn, so that no table of where each name lies is needed.
  std::string text;
  std::vector<std::uint8_t> shards;
  std::unique_ptr<std::uint32_t[]> shardSlots; // pages taken as the slots are written
  void clearRows() {
    ends.clear();
    values.clear();
    has.clear();
    partial = false;
    text.clear();
    shardSlots.reset();
    shards.clear();
    maxInteger = 0;
  }
};

/// An edge list's line at p, its fields separated by runs of blanks, into cells (count of
/// them, padded with empty ones: a node without edges, an edge without a weight; 0 for a
/// blank or comment line), p then past its line end. False for what the serial reader
/// reads: more fields than the first row, networkx's data other than {} and the first
/// row's one key.
bool CsvParallelReader::edgeListRow(const char *&p, const char *end,
                                    std::vector<std::string_view> &cells,
                                    std::size_t &count) const {
  const std::size_t columnCount = columns.size();
  while (p < end && (*p == ' ' || *p == '\t'))
    ++p;
  const bool comment = p < end && (*p == '#' || *p == '%');
  while (p < end && *p != '\n' && *p != '\r') {
    const char *q = p;
    const bool data = count == 2 && *p == '{' && !comment;
    while (q < end && (data || (*q != ' ' && *q != '\t')) && *q != '\n' && *q != '\r')
      ++q;
    std::string_view text(p, static_cast<std::size_t>(q - p));
    for (p = q; p < end && (*p == ' ' || *p == '\t');)
      ++p;
    if (comment)
      continue;
    if (data) {
      while (text.back() == ' ' || text.back() == '\t')
        text.remove_suffix(1);
      if (text == "{}")
        continue;
      if (dataKey.empty() || text.size() <= dataPrefix.size() + 1 || text.back() != '}' ||
          text.substr(0, dataPrefix.size()) != dataPrefix)
        return false;
      text = text.substr(dataPrefix.size(), text.size() - dataPrefix.size() - 1);
    } else if (count == 2 && !dataKey.empty()) {
      return false; // a weight beside the data's key
    }
    if (count >= columnCount)
      return false; // a weight the first row has not, or too many fields
    cells[count++] = text;
  }
  if (p < end && *p++ == '\r' && p < end && *p == '\n')
    ++p;
  if (count != 0)
    for (std::size_t i = count; i < columnCount; ++i)
      cells[i] = std::string_view();
  if (count != 0)
    count = columnCount;
  return true;
}

void CsvParallelReader::parseChunk(Chunk &chunk, bool integers) const {
  chunk.clearRows();
  chunk.fallback = chunk.notIntegers = false;
  const char *p = chunk.begin;
  const char *const end = chunk.end;
  const std::size_t columnCount = columns.size();
  std::vector<std::string_view> cells(columnCount);
  std::vector<std::string> unquoted(columnCount); // the text of quoted cells with "" in them
  const std::size_t rowLimit = maxRowBytes - (std::size_t(2) << 20);
  const char *released = chunk.begin;
  bool firstQuoted = false;
  // Room for every row at once: the arrays then grow no further, nor leave half their
  // memory unused.
  // (The pages counted go again at once: only those being parsed stay.)
  constexpr std::ptrdiff_t releaseStep = std::ptrdiff_t(1) << 20;
  std::size_t lines = 1;
  for (const char *from = p; from < end;) {
    const char *to = end - from > releaseStep ? from + releaseStep : end;
    lines += lineFeeds(from, to);
    chunk.file->release(from, to);
    from = to;
  }
  std::size_t rows = 0;
  chunk.values.reserve(lines * valueColumns.size());
  if (integers) {
    chunk.ends.reserve(2 * lines);
  } else {
    chunk.shards.reserve(2 * lines);
    // The names are shorter than the chunk; memory reserved and not written costs nothing.
    chunk.text.reserve(static_cast<std::size_t>(end - p));
  }
  const bool spaces = edgeList();
  // The usual fields are read as they are found: an integer id's digits, a value's number,
  // where the field ends right after them. Not where the separator could be part of a
  // number, nor past 64 columns (the bits of read).
  enum Kind : std::uint8_t { Plain, Id, Value };
  std::vector<Kind> kinds(columnCount, Plain);
  const auto numberChar = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("._+-()", c) != nullptr;
  };
  if (!spaces && columnCount <= 64 && !numberChar(separator)) {
    if (integers)
      kinds[sourceColumn] = kinds[targetColumn] = Id;
    for (const std::size_t column : valueColumns)
      kinds[column] = Value;
  }
  std::vector<std::uint32_t> idOf(columnCount);
  std::vector<double> valueOf(columnCount);
  const auto stops = [&](const char *q) {
    return q == end || *q == separator || *q == '\n' || *q == '\r';
  };
  while (p < end) {
    const char *const rowBegin = p;
    std::size_t count = 0;
    std::uint64_t read = 0; // the cells whose id or value is in idOf or valueOf
    if (spaces) {           // an edge list's line: fields separated by runs of blanks
      if (!edgeListRow(p, end, cells, count)) {
        chunk.fallback = true;
        return;
      }
      if (count == 0)
        continue; // a blank or comment line
      firstQuoted = false;
    }
    for (bool csv = !spaces; csv;) { // the fields of one row
      std::string_view text;
      bool quoted = false;
      if (p < end && *p == '"') {
        quoted = true;
        const char *from = ++p;
        std::string *copy = nullptr;
        for (;;) {
          const char *q = static_cast<const char *>(std::memchr(p, '"', end - p));
          if (q == nullptr) { // the quote closes in a later chunk, or never
            chunk.fallback = true;
            return;
          }
          if (q + 1 < end && q[1] == '"') {
            if (copy == nullptr) {
              if (count >= columnCount) {
                chunk.fallback = true;
                return;
              }
              copy = &unquoted[count];
              copy->clear();
            }
            copy->append(from, q + 1);
            p = from = q + 2;
            continue;
          }
          if (copy != nullptr) {
            copy->append(from, q);
            text = *copy;
          } else {
            text = std::string_view(from, static_cast<std::size_t>(q - from));
          }
          p = q + 1;
          break;
        }
        if (p < end && *p != separator && *p != '\n' && *p != '\r') {
          chunk.fallback = true; // text after the closing quote
          return;
        }
      } else {
        const char *q = nullptr;
        const Kind kind = count < columnCount ? kinds[count] : Plain;
        if (kind == Id) {
          std::uint64_t id = 0;
          const char *digit = p;
          for (; digit < end && digit - p <= 10 && static_cast<unsigned char>(*digit - '0') < 10;
               ++digit)
            id = id * 10 + static_cast<std::uint64_t>(*digit - '0');
          const std::ptrdiff_t length = digit - p;
          if (length != 0 && stops(digit)) {
            q = digit;
            if (length <= 10 && (*p != '0' || length == 1) && id < integerLimit) {
              idOf[count] = static_cast<std::uint32_t>(id);
              read |= std::uint64_t(1) << count;
            }
          }
        } else if (kind == Value && p < end && *p != ' ' && *p != '\t' && *p != '+') {
          double value;
          const auto result = std::from_chars(p, end, value);
          if (result.ec == std::errc() && result.ptr != p && stops(result.ptr)) {
            q = result.ptr;
            valueOf[count] = value;
            read |= std::uint64_t(1) << count;
          }
        }
        if (q == nullptr)
          q = fieldEnd(p, end, separator);
        text = std::string_view(p, static_cast<std::size_t>(q - p));
        p = q;
      }
      if (count >= columnCount) {
        chunk.fallback = true; // more fields than the header
        return;
      }
      if (count == 0)
        firstQuoted = quoted;
      cells[count++] = text;
      if (p < end && *p == separator) {
        ++p;
        continue;
      }
      break;
    }
    if (!spaces && p < end) { // a line end: LF, CR LF or CR
      if (*p++ == '\r' && p < end && *p == '\n')
        ++p;
    }
    if (static_cast<std::size_t>(p - rowBegin) > rowLimit) {
      chunk.fallback = true;
      return;
    }
    if (count == 1 && cells[0].empty() && !firstQuoted)
      continue; // a blank line
    if (count != columnCount) {
      chunk.fallback = true;
      return;
    }
    const std::string_view source = cells[sourceColumn], target = cells[targetColumn];
    const bool edgeless = target.empty();
    if (source.empty()) {
      chunk.fallback = true;
      return;
    }
    for (std::size_t column : valueColumns) {
      const std::string_view cell = cells[column];
      const bool known = (read >> column & 1) != 0;
      double value = known ? valueOf[column] : 0;
      const bool has =
          known || (!cell.empty() &&
                    ((cell.front() != ' ' && cell.front() != '\t' && cell.front() != '\r') ||
                     cell.find_first_not_of(" \t\r") != std::string_view::npos));
      if (has && (edgeless || (!known && !numberCell(cell, value)))) {
        chunk.fallback = true;
        return;
      }
      if (edgeless)
        continue;
      if (!has && !chunk.partial) {
        chunk.has.assign(chunk.values.size(), 1);
        chunk.partial = true;
      }
      chunk.values.push_back(value);
      if (chunk.partial)
        chunk.has.push_back(has);
    }
    qrn::node ends[2];
    for (int i = 0; i < 2; ++i) {
      const std::string_view id = i == 0 ? source : target;
      if (i == 1 && edgeless)
        break;
      if (integers) {
        const std::size_t column = i == 0 ? sourceColumn : targetColumn;
        std::uint32_t value = idOf[column];
        if ((read >> column & 1) == 0 && !canonicalInteger(id, integerLimit, value)) {
          chunk.notIntegers = true;
          return;
        }
        chunk.maxInteger = std::max(chunk.maxInteger, value);
        ends[i] = qrn::node(value);
      } else {
        appendName(chunk.text, id);
        chunk.shards.push_back(shardOf(id, shardCount));
      }
    }
    if (integers) {
      chunk.ends.push_back(ends[0]);
      chunk.ends.push_back(edgeless ? qrn::node() : ends[1]);
    } else if (edgeless) {
      appendName(chunk.text, std::string_view());
      chunk.shards.push_back(noName);
    }
    ++rows;
    // What is parsed is not read again: its pages need not stay in memory.
    if (p - released >= releaseStep) {
      chunk.file->release(released, p);
      released = p;
    }
    if (chunk.begin == progressChunk && options.progress && (rows & 0x1FFFF) == 0)
      options.progress(static_cast<std::uint64_t>(p - chunk.begin) * chunkCount, fileSize);
  }
}

/// Integer ids: slots in order of first mention without a name table. The chunks are taken
/// in groups, each with a bitmap over the ids it mentions; an id belongs to the first group
/// whose bitmap has it, and each group numbers its own ids in the order it meets them, after
/// the earlier groups' count. The bitmaps are small beside the rows and each thread writes
/// only its own, so that no pass takes a lock; the rows are read three times, and only the
/// last pass looks up an array as large as the ids. False when the ids are spread too wide
/// for arrays indexed by them.
bool CsvParallelReader::integerSlots(std::vector<Chunk> &chunks, std::size_t &nodes) {
  std::uint64_t largest = 0, endCount = 0;
  for (const Chunk &chunk : chunks) {
    largest = std::max<std::uint64_t>(largest, chunk.maxInteger);
    endCount += chunk.ends.size();
  }
  // Arrays over the ids cost no more than the rows: sparse ids take the name table.
  if (largest >= endCount + 65536)
    return false;
  const std::size_t range = static_cast<std::size_t>(largest) + 1;
  const std::size_t count = chunks.size();
  const auto part = [](std::size_t size, std::size_t i, std::size_t parts) {
    return std::make_pair(size * i / parts, size * (i + 1) / parts);
  };
  // At most 32 bitmaps, which then take no more than the slots' array.
  const std::size_t groups = std::min<std::size_t>(count, 32);
  const std::size_t words = range / 64 + 1;
  using Word = std::uint64_t;
  const auto bit = [](std::uint32_t id) { return Word(1) << (id % 64); };
  // Written first by the thread that uses them, so that their pages are taken there.
  std::unique_ptr<Word[]> bits(new Word[groups * words]);
  onThreads(groups, [&](std::size_t g) {
    Word *const mentioned = bits.get() + g * words;
    std::fill(mentioned, mentioned + words, Word(0));
    const auto mine = part(count, g, groups);
    for (std::size_t c = mine.first; c < mine.second; ++c)
      for (const qrn::node n : chunks[c].ends)
        if (n.isValid())
          mentioned[n.id / 64] |= bit(n.id);
  });
  // Each group's bitmap keeps the ids that no earlier one has, and counts them, and the
  // digits of their names.
  std::vector<std::uint64_t> firsts(groups * groups, 0), digits(groups * groups, 0);
  onThreads(groups, [&](std::size_t p) {
    const auto mine = part(words, p, groups);
    for (std::size_t w = mine.first; w < mine.second; ++w) {
      // Ids of one word have one number of digits but where a power of ten falls in it.
      const std::uint64_t low = decimalDigits(std::uint64_t(w) * 64);
      const bool even = decimalDigits(std::uint64_t(w) * 64 + 63) == low;
      Word earlier = 0;
      for (std::size_t g = 0; g < groups; ++g) {
        Word &word = bits[g * words + w];
        const Word own = word & ~earlier;
        earlier |= word;
        word = own;
        const auto n = static_cast<std::uint64_t>(__builtin_popcountll(own));
        firsts[p * groups + g] += n;
        if (even) {
          digits[p * groups + g] += n * low;
        } else {
          for (Word rest = own; rest != 0; rest &= rest - 1)
            digits[p * groups + g] +=
                decimalDigits(std::uint64_t(w) * 64 + static_cast<unsigned>(__builtin_ctzll(rest)));
        }
      }
    }
  });
  std::vector<std::uint64_t> base(groups + 1, 0), textBase(groups + 1, 0);
  for (std::size_t g = 0; g < groups; ++g) {
    base[g + 1] = base[g];
    textBase[g + 1] = textBase[g];
    for (std::size_t p = 0; p < groups; ++p) {
      base[g + 1] += firsts[p * groups + g];
      textBase[g + 1] += digits[p * groups + g];
    }
  }
  if (base[groups] > detail::maxElements)
    return false;
  nodes = static_cast<std::size_t>(base[groups]);
  headerIds.clear();
  for (const std::size_t column : {sourceColumn, targetColumn}) {
    std::uint32_t id;
    if (canonicalInteger(columns[column], integerLimit, id) && id < range)
      for (std::size_t g = 0; g < groups; ++g)
        if ((bits[g * words + id / 64] & bit(id)) != 0)
          headerIds.push_back(columns[column]);
  }
  // The names in a width each where that takes less than the text and its table of ends:
  // ids of about one length, as a file's ids mostly are.
  const std::size_t width = decimalDigits(largest),
                    bytes = static_cast<std::size_t>(textBase[groups]);
  const bool padded = nodes * width <= bytes + nodes * sizeof(std::uint32_t);
  NameList names;
  if (padded)
    names.layOutPadded(nodes, width, bytes);
  else
    names.layOut(nodes, bytes);
  char *const text = names.textToFill();
  std::unique_ptr<std::uint32_t[]> slotOf(new std::uint32_t[range]); // where mentioned
  // Each group meets its own ids in turn: their slots, and their names as the file writes
  // them (canonical integers), each group's in its own stretch of the text.
  onThreads(groups, [&](std::size_t g) {
    Word *const own = bits.get() + g * words;
    auto slot = static_cast<std::uint32_t>(base[g]);
    char *at = text + textBase[g];
    const auto mine = part(count, g, groups);
    for (std::size_t c = mine.first; c < mine.second; ++c)
      for (const qrn::node n : chunks[c].ends) {
        if (!n.isValid() || (own[n.id / 64] & bit(n.id)) == 0)
          continue;
        own[n.id / 64] &= ~bit(n.id);
        if (padded) {
          std::to_chars(names.paddedEntry(slot), names.paddedEntry(slot) + width, n.id);
        } else {
          at = std::to_chars(at, at + 10, n.id).ptr;
          names.setEnd(slot, static_cast<std::size_t>(at - text));
        }
        slotOf[n.id] = slot++;
      }
  });
  bits.reset();
  onThreads(count, [&](std::size_t c) {
    std::vector<qrn::node> &ends = chunks[c].ends;
    // The ids are in no order: the slots some rows ahead are asked for before they are
    // needed, so that more of the waits for memory overlap.
    constexpr std::size_t ahead = 32;
    const std::size_t size = ends.size();
    for (std::size_t i = 0; i < size; ++i) {
      if (i + ahead < size && ends[i + ahead].isValid())
        __builtin_prefetch(&slotOf[ends[i + ahead].id]);
      if (ends[i].isValid())
        ends[i] = qrn::node(slotOf[ends[i].id]);
    }
  });
  doc.nodeNames = std::move(names);
  return true;
}

/// Names: hashed into shards, each looked up in its shard's table by one thread, which
/// walks the chunks in order and so meets each name first where the file first mentions
/// it. Counting those first mentions chunk by chunk then gives the slots in that order.
bool CsvParallelReader::nameSlots(std::vector<Chunk> &chunks, std::size_t &nodes) {
  const std::size_t count = chunks.size();
  std::vector<detail::NameTable> tables(shardCount);
  for (Chunk &chunk : chunks)
    chunk.shardSlots.reset(new std::uint32_t[chunk.shards.size()]);
  // The last shard to be done with a chunk's names frees them.
  std::vector<std::atomic<std::size_t>> done(count);
  onThreads(shardCount, [&](std::size_t shard) {
    detail::NameTable &table = tables[shard];
    constexpr std::size_t batch = 64;
    std::string_view names[batch];
    std::size_t where[batch];
    unsigned int found[batch];
    bool inserted[batch];
    for (Chunk &chunk : chunks) {
      std::size_t n = 0;
      const auto resolve = [&] {
        table.slotsOf(names, n, found, inserted);
        for (std::size_t i = 0; i < n; ++i) {
          chunk.shardSlots[where[i]] = found[i] | (inserted[i] ? firstMark : 0);
        }
        n = 0;
      };
      const char *at = chunk.text.data();
      for (std::size_t i = 0; i < chunk.shards.size(); ++i) {
        const std::string_view name = nextName(at);
        if (chunk.shards[i] != shard)
          continue;
        names[n] = name;
        where[n++] = i;
        if (n == batch)
          resolve();
      }
      resolve();
      if (done[static_cast<std::size_t>(&chunk - chunks.data())].fetch_add(1) + 1 == shardCount) {
        std::string().swap(chunk.text);
      }
    }
  });
  for (const detail::NameTable &table : tables)
    if (table.size() >= firstMark)
      return false;
  const auto isFirst = [](const Chunk &chunk, std::size_t i) {
    return chunk.shards[i] != noName && (chunk.shardSlots[i] & firstMark) != 0;
  };
  std::vector<std::size_t> base(count + 1, 0);
  onThreads(count, [&](std::size_t c) {
    for (std::size_t i = 0; i < chunks[c].shards.size(); ++i)
      base[c + 1] += isFirst(chunks[c], i);
  });
  for (std::size_t c = 0; c < count; ++c)
    base[c + 1] += base[c];
  nodes = base[count];
  // Slot of each shard's name, and the shard and place of each slot's name.
  std::vector<std::vector<unsigned int>> slotOf(shardCount);
  for (std::size_t shard = 0; shard < shardCount; ++shard)
    slotOf[shard].resize(tables[shard].size());
  std::vector<std::uint64_t> order(nodes);
  onThreads(count, [&](std::size_t c) {
    std::size_t next = base[c];
    const Chunk &chunk = chunks[c];
    for (std::size_t i = 0; i < chunk.shards.size(); ++i) {
      if (!isFirst(chunk, i))
        continue;
      const std::size_t shard = chunk.shards[i];
      const std::uint32_t slot = chunk.shardSlots[i] & ~firstMark;
      slotOf[shard][slot] = static_cast<unsigned int>(next);
      order[next++] = std::uint64_t(shard) << 32 | slot;
    }
  });
  onThreads(count, [&](std::size_t c) {
    Chunk &chunk = chunks[c];
    chunk.ends.resize(chunk.shards.size());
    for (std::size_t i = 0; i < chunk.shards.size(); ++i) {
      const std::uint8_t shard = chunk.shards[i];
      chunk.ends[i] = shard == noName ? qrn::node()
                                      : qrn::node(slotOf[shard][chunk.shardSlots[i] & ~firstMark]);
    }
    chunk.shardSlots.reset();
    std::vector<std::uint8_t>().swap(chunk.shards);
  });
  slotOf.clear();
  std::size_t bytes = 0;
  for (const detail::NameTable &table : tables)
    for (std::size_t i = 0; i < table.size(); ++i)
      bytes += table.name(static_cast<unsigned int>(i)).size();
  headerIds.clear();
  for (const std::size_t column : {sourceColumn, targetColumn})
    if (tables[shardOf(columns[column], shardCount)].find(columns[column]) != UINT_MAX)
      headerIds.push_back(columns[column]);
  NameList names;
  names.reserve(nodes, bytes);
  for (const std::uint64_t at : order)
    names.push_back(tables[at >> 32].name(static_cast<unsigned int>(at & UINT32_MAX)));
  doc.nodeNames = std::move(names);
  return true;
}

/// The nodes, then each chunk's edges in bulk, with their values.
void CsvParallelReader::build(std::vector<Chunk> &chunks, std::size_t nodes) {
  std::size_t edges = 0;
  for (const Chunk &chunk : chunks)
    edges += chunk.ends.size() / 2;
  doc.graph->reserve(static_cast<unsigned int>(nodes),
                     static_cast<unsigned int>(std::min<std::size_t>(edges, UINT_MAX)));
  for (std::size_t i = 0; i < nodes; ++i)
    doc.graph->addNode();
  const std::size_t valueCount = valueColumns.size();
  std::vector<Attribute *> attributeOf(valueCount);
  for (std::size_t v = 0; v < valueCount; ++v)
    attributeOf[v] = &doc.attributes[static_cast<std::size_t>(columnAttribute[v])];
  // Where every row has every value, each attribute is present on every edge: set at once.
  const bool allPresent =
      std::none_of(chunks.begin(), chunks.end(), [](const Chunk &c) { return c.partial; });
  constexpr std::size_t batch = std::size_t(1) << 16;
  std::vector<qrn::edge> added(batch);
  for (Chunk &chunk : chunks) {
    const std::size_t rows = chunk.ends.size() / 2;
    std::size_t edgeRow = 0; // rows with a target so far: where their values are
    for (std::size_t begin = 0; begin < rows; begin += batch) {
      const std::size_t n = std::min(batch, rows - begin);
      qrn::addEdges(*doc.graph, chunk.ends.data() + 2 * begin, n, added.data());
      for (std::size_t r = 0; r < n; ++r) {
        const qrn::edge e = added[r];
        if (!e.isValid())
          continue; // a row without a target
        for (std::size_t v = 0; v < valueCount; ++v) {
          const std::size_t at = edgeRow * valueCount + v;
          if (chunk.partial && !chunk.has[at])
            continue;
          attributeOf[v]->property->setEdgeValue(e, chunk.values[at]);
          if (!allPresent)
            attributeOf[v]->values.mark(e.id);
        }
        ++edgeRow;
      }
    }
    std::vector<qrn::node>().swap(chunk.ends);
    std::vector<double>().swap(chunk.values);
    std::vector<char>().swap(chunk.has);
  }
  if (allPresent)
    for (Attribute *attribute : attributeOf)
      attribute->values.markAll(doc.graph->numberOfEdges());
}

CsvParallelReader::Mapped CsvParallelReader::readMapped(InputFormat format, const std::string &path,
                                                        const ReadOptions &options,
                                                        GraphDocument &doc, ReadError &error) {
  MappedFile file;
  // A file of a few bytes gains nothing from the mapping: the serial reader reads it.
  if (!file.open(path) || file.size() < 6 || !file.map())
    return Mapped::Fallback;
  doc.graph.reset(qrn::newGraph());
  doc.path = path;
  doc.format = formatName(format);
  // The header, by the serial parser: what it finds wrong there it says again on its own.
  CsvSerialReader header(format, path, options, doc, error);
  const char *body = header.readHeader(file.data(), static_cast<std::size_t>(file.size()));
  if (body == nullptr)
    return Mapped::Fallback;
  return CsvParallelReader(std::move(header))
      .readBody(file, body, file.data() + static_cast<std::size_t>(file.size()));
}

CsvParallelReader::Mapped CsvParallelReader::readBody(const MappedFile &file, const char *body,
                                                      const char *const end) {
  unsigned int threads = options.threads != 0 ? options.threads : availableCores();
  const std::size_t bodySize = static_cast<std::size_t>(end - body);
  const std::size_t count = std::max<std::size_t>(
      1,
      std::min<std::size_t>(threads, bodySize / std::max<std::size_t>(1, detail::csvChunkBytes())));
  std::vector<Chunk> chunks;
  const char *from = body;
  for (std::size_t c = 1; c <= count && from < end; ++c) {
    const char *to = c == count ? end : body + bodySize * c / count;
    if (to < from)
      to = from;
    if (to < end) {
      const char *lineEnd = static_cast<const char *>(std::memchr(to, '\n', end - to));
      to = lineEnd == nullptr ? end : lineEnd + 1;
    }
    Chunk chunk;
    chunk.begin = from;
    chunk.end = to;
    chunk.file = &file;
    chunks.push_back(std::move(chunk));
    from = to;
  }
  progressChunk = chunks.empty() ? nullptr : chunks[0].begin;
  // One shard per chunk at most: a file of one chunk hashes its names on the caller's
  // thread, where a thread per core would cost more than the whole read.
  shardCount = std::min<std::size_t>(
      {maxShards, std::max<std::size_t>(1, threads), std::max<std::size_t>(1, chunks.size())});
  chunkCount = chunks.size();
  fileSize = file.size();

  bool integers = true;
  onThreads(chunks.size(), [&](std::size_t c) { parseChunk(chunks[c], true); });
  for (const Chunk &chunk : chunks) {
    if (chunk.fallback)
      return Mapped::Fallback;
    integers = integers && !chunk.notIntegers;
  }
  std::size_t nodes = 0;
  if (!integers || !integerSlots(chunks, nodes)) {
    onThreads(chunks.size(), [&](std::size_t c) { parseChunk(chunks[c], false); });
    for (const Chunk &chunk : chunks)
      if (chunk.fallback)
        return Mapped::Fallback;
    if (!nameSlots(chunks, nodes))
      return Mapped::Fallback;
  }
  std::size_t edges = 0;
  for (const Chunk &chunk : chunks)
    edges += chunk.ends.size() / 2;
  if (nodes > detail::maxElements || edges >= detail::maxElements)
    return Mapped::Fallback;
  build(chunks, nodes);
  if (!headerNamesNoNode([this](std::string_view name) {
        return std::find(headerIds.begin(), headerIds.end(), name) != headerIds.end();
      }))
    return Mapped::Fallback; // which says so with the line
#ifdef __GLIBC__
  // What the threads freed stays with their heaps, unused by the rest of the job, until
  // given back.
  malloc_trim(0);
#endif
  if (options.progress)
    options.progress(file.size(), file.size());
  return Mapped::Done;
}

std::size_t &csvChunkBytes() {
  static std::size_t bytes = std::size_t(1) << 20;
  return bytes;
}

} // namespace detail
} // namespace qrun
