#include "text/lines.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/unicode_props.h"
#include "text/byte_search.h"

namespace vornet {

std::vector<std::string_view> split_at_line_feeds(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t lf = text.find('\n', start);
    if (lf == std::string_view::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, lf - start));
    start = lf + 1;
  }
}

std::string join_cell_lines(std::string_view text, bool br) {
  std::string out;
  out.reserve(text.size());
  for (const std::string_view piece : split_at_line_feeds(text)) {
    const std::string_view t = platform::unicode::trim_white_space(piece);
    if (t.empty()) continue;
    if (!out.empty()) out += br ? "<br>" : " ";
    out += t;
  }
  return out;
}

namespace {

constexpr std::size_t npos = std::string_view::npos;

// The first line feed at or after `from` that follows a space or a tab: the
// only line ends the tidy changes.
std::size_t next_blank_line_end(const char* p, std::size_t n, std::size_t from) {
  std::size_t i = std::max<std::size_t>(from, 1);
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n'), space = _mm_set1_epi8(' '), tab = _mm_set1_epi8('\t');
  for (; i + 16 <= n; i += 16) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i - 1));
    const __m128i blank = _mm_or_si128(_mm_cmpeq_epi8(before, space), _mm_cmpeq_epi8(before, tab));
    if (const int mask = _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(c, lf), blank)))
      return i + static_cast<std::size_t>(__builtin_ctz(mask));
  }
#endif
  for (; i < n; ++i)
    if (p[i] == '\n' && (p[i - 1] == ' ' || p[i - 1] == '\t')) return i;
  return npos;
}

// The first of three line feeds in a row at or after `from`.
std::size_t next_line_feed_run(const char* p, std::size_t n, std::size_t from) {
  std::size_t i = from;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  for (; i + 18 <= n; i += 16) {
    const __m128i a = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), lf);
    const __m128i b = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1)), lf);
    const __m128i c = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 2)), lf);
    if (const int mask = _mm_movemask_epi8(_mm_and_si128(_mm_and_si128(a, b), c)))
      return i + static_cast<std::size_t>(__builtin_ctz(mask));
  }
#endif
  for (; i + 3 <= n; ++i)
    if (p[i] == '\n' && p[i + 1] == '\n' && p[i + 2] == '\n') return i;
  return npos;
}

#if defined(VORNET_WIDE_SCANS)
// Changed line ends of the 32 bytes at `p` (a byte before and two after
// readable), one bit each.
__attribute__((target("avx2"))) inline std::uint64_t changed_line_ends_wide(const char* p) {
  const __m256i lf = _mm256_set1_epi8('\n');
  const __m256i c = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), lf);
  const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p - 1));
  const __m256i next = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1)), lf);
  const __m256i after = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 2)), lf);
  const __m256i blank = _mm256_or_si256(_mm256_cmpeq_epi8(before, _mm256_set1_epi8(' ')),
                                        _mm256_cmpeq_epi8(before, _mm256_set1_epi8('\t')));
  return static_cast<std::uint32_t>(
      _mm256_movemask_epi8(_mm256_and_si256(c, _mm256_or_si256(blank, _mm256_and_si256(next, after)))));
}

// next_changed_line_end's search 32 bytes a step from `i` (at least 1) while
// 34 bytes are left; `i` is left where the narrower steps go on.
__attribute__((target("avx2"))) std::size_t next_changed_line_end_wide(const char* p, std::size_t n, std::size_t& i) {
  // Two blocks a step on one branch: whether a block holds a line feed at
  // all is a guess wrong on about every other block of Markdown, while a
  // changed line end is rare.
  for (; i + 66 <= n; i += 64)
    if (const std::uint64_t mask = changed_line_ends_wide(p + i) | changed_line_ends_wide(p + i + 32) << 32)
      return i + static_cast<std::size_t>(__builtin_ctzll(mask));
  for (; i + 34 <= n; i += 32)
    if (const std::uint64_t mask = changed_line_ends_wide(p + i))
      return i + static_cast<std::size_t>(__builtin_ctzll(mask));
  return npos;
}
#endif

// The first line feed at or after `from` that follows a space or a tab, or
// that starts three line feeds in a row: the only line ends that the tidy
// and the blank-line collapse together change.
std::size_t next_changed_line_end(const char* p, std::size_t n, std::size_t from) {
  std::size_t i = from;
  if (i == 0) {
    if (n >= 3 && p[0] == '\n' && p[1] == '\n' && p[2] == '\n') return 0;
    i = 1;
  }
#if defined(VORNET_WIDE_SCANS)
  // The scan's whole Markdown is searched: twice the bytes a step.
  if (bytes::wide_scans())
    if (const std::size_t found = next_changed_line_end_wide(p, n, i); found != npos) return found;
#endif
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n'), space = _mm_set1_epi8(' '), tab = _mm_set1_epi8('\t');
  for (; i + 18 <= n; i += 16) {
    // Most blocks of Markdown hold no line feed at all.
    const __m128i c = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), lf);
    if (_mm_movemask_epi8(c) == 0) continue;
    const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i - 1));
    const __m128i next = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1)), lf);
    const __m128i after = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 2)), lf);
    const __m128i blank = _mm_or_si128(_mm_cmpeq_epi8(before, space), _mm_cmpeq_epi8(before, tab));
    if (const int mask = _mm_movemask_epi8(_mm_and_si128(c, _mm_or_si128(blank, _mm_and_si128(next, after)))))
      return i + static_cast<std::size_t>(__builtin_ctz(mask));
  }
#endif
  for (; i < n; ++i)
    if (p[i] == '\n' && (p[i - 1] == ' ' || p[i - 1] == '\t' || (i + 2 < n && p[i + 1] == '\n' && p[i + 2] == '\n')))
      return i;
  return npos;
}

// Kept stretches of a buffer edited in place move down to the write
// position, which never passes the read position.
struct InPlaceLines {
  char* data;
  std::size_t write = 0;
  std::size_t read = 0;  // the start of a line not yet written

  void move_to_write(std::size_t from, std::size_t to) {
    if (to <= from) return;
    if (write != from) std::memmove(data + write, data + from, to - from);
    write += to - from;
  }
  // The line [start, end) without its trailing blanks, or with exactly two
  // spaces when it ended in two (a hard break).
  void tidy_line(std::size_t start, std::size_t end) {
    std::size_t keep = end;
    while (keep > start && (data[keep - 1] == ' ' || data[keep - 1] == '\t')) --keep;
    const bool hard_break = end - start >= 2 && data[end - 1] == ' ' && data[end - 2] == ' ' && keep > start;
    move_to_write(start, keep);
    if (hard_break) {
      data[write++] = ' ';
      data[write++] = ' ';
    }
  }
  // The start of the line holding `pos`, no earlier than `read`.
  std::size_t line_start(std::size_t pos) const {
    const void* lf = pos > read ? memrchr(data + read, '\n', pos - read) : nullptr;
    return lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - data) + 1 : read;
  }
  // The last line tidied, the buffer cut to what was written and ended by
  // exactly one line feed (none when nothing is left).
  void finish(std::string& buffer) {
    const std::size_t last = line_start(buffer.size());
    move_to_write(read, last);
    tidy_line(last, buffer.size());
    buffer.resize(write);
    while (!buffer.empty() && buffer.back() == '\n') buffer.pop_back();
    if (!buffer.empty()) buffer += '\n';
  }
};

}  // namespace

void tidy_line_ends(std::string& buffer) {
  // As normalize_line_ends, in one search: the stretches between the line
  // ends found move as they are, and every line feed written at one of
  // those ends is dropped while the output already ends in two.
  const std::size_t n = buffer.size();
  InPlaceLines lines{buffer.data()};
  char* const data = lines.data;
  for (std::size_t lf = next_changed_line_end(data, n, lines.read); lf != npos;
       lf = next_changed_line_end(data, n, lines.read)) {
    if (lf > 0 && (data[lf - 1] == ' ' || data[lf - 1] == '\t')) {
      const std::size_t start = lines.line_start(lf);
      lines.move_to_write(lines.read, start);
      lines.tidy_line(start, lf);
    } else {
      lines.move_to_write(lines.read, lf);
    }
    // This line feed and those right after it, at most two in a row.
    std::size_t write = lines.write, read = lf;
    for (; read < n && data[read] == '\n'; ++read)
      if (write < 2 || data[write - 1] != '\n' || data[write - 2] != '\n') data[write++] = '\n';
    lines.write = write;
    lines.read = read;
  }
  lines.finish(buffer);
}

void normalize_line_ends(std::string& buffer) {
  // Lines that end without a blank are moved as they are, many at once.
  const std::size_t n = buffer.size();
  InPlaceLines lines{buffer.data()};
  for (std::size_t lf = next_blank_line_end(lines.data, n, lines.read); lf != npos;
       lf = next_blank_line_end(lines.data, n, lines.read)) {
    const std::size_t start = lines.line_start(lf);
    lines.move_to_write(lines.read, start);
    lines.tidy_line(start, lf);
    lines.data[lines.write++] = '\n';
    lines.read = lf + 1;
  }
  lines.finish(buffer);
}

void collapse_blank_line_runs(std::string& buffer) {
  char* const data = buffer.data();
  const std::size_t n = buffer.size();
  std::size_t write = 0, read = 0;
  // The text between runs moves as it is; each run keeps two line feeds.
  for (std::size_t run = next_line_feed_run(data, n, read); run != npos; run = next_line_feed_run(data, n, read)) {
    if (write != read) std::memmove(data + write, data + read, run - read);
    write += run - read;
    data[write++] = '\n';
    data[write++] = '\n';
    read = run + 3;
    while (read < n && data[read] == '\n') ++read;
  }
  if (write != read) std::memmove(data + write, data + read, n - read);
  write += n - read;
  buffer.resize(write);
}

}  // namespace vornet
