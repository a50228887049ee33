#include "text/link_label_escape.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/byte_lanes.h"
#include "text/byte_search.h"

namespace vornet {

namespace {

// The marks of the brackets to escape, found in one walk from 0 (a
// backslash run before a bracket may escape it). `Marks` keeps a flag per
// position and `open` the positions of the open brackets.
template <typename Marks>
void mark_brackets(std::string_view text, Marks& marks, std::size_t* open) {
  std::size_t open_count = 0;
  std::size_t backslashes = 0;  // length of the backslash run just before i
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    const bool escaped = backslashes % 2 == 1;
    backslashes = 0;
    if (escaped) continue;
    if (c == '[') {
      open[open_count++] = i;
    } else if (c == ']') {
      if (open_count == 0) {
        marks.set(i);
        continue;
      }
      const std::size_t p = open[--open_count];
      const bool followed = i + 1 < text.size() && (text[i + 1] == '(' || text[i + 1] == '[');
      if (followed && (p == 0 || text[p - 1] != '!')) {
        marks.set(p);
        marks.set(i);
      }
    }
  }
}

// A short label's marks as one word: a citation's "[12]" marks nothing and
// is handed back without building anything.
struct WordMarks {
  std::uint64_t bits = 0;
  void set(std::size_t i) { bits |= std::uint64_t{1} << i; }
};
struct HeapMarks {
  std::vector<bool> flags;
  void set(std::size_t i) { flags[i] = true; }
};

// Whether a label under sixteen bytes holds a bracket: from eight bytes as
// two overlapping words, below that byte by byte.
bool short_label_has_bracket(std::string_view text) {
  namespace lanes = platform::lanes;
  const std::size_t n = text.size();
  if (n >= 8) {
    const std::uint64_t head = lanes::load8(text.data()), tail = lanes::load8(text.data() + n - 8);
    return (lanes::bytes_equal(head, '[') | lanes::bytes_equal(head, ']') | lanes::bytes_equal(tail, '[') |
            lanes::bytes_equal(tail, ']')) != 0;
  }
  for (const char c : text)
    if (c == '[' || c == ']') return true;
  return false;
}

}  // namespace

CowText escape_link_brackets(std::string_view text) {
  if (text.size() < 16 && !short_label_has_bracket(text)) return CowText::borrowed(text);
  // A set search through find_first_of calls the library once per byte.
  const std::size_t first = bytes::find_first_of3(text, '[', ']', ']', 0, text.size());
  if (first == bytes::npos) return CowText::borrowed(text);
  constexpr std::size_t kInPlace = 64;
  if (text.size() <= kInPlace) {
    WordMarks marks;
    std::array<std::size_t, kInPlace> open;
    mark_brackets(text, marks, open.data());
    if (marks.bits == 0) return CowText::borrowed(text);
    CowBuilder out(text, static_cast<std::size_t>(__builtin_popcountll(marks.bits)));
    for (std::uint64_t m = marks.bits; m != 0; m &= m - 1)
      out.insert(static_cast<std::size_t>(__builtin_ctzll(m)), "\\");
    return std::move(out).finish();
  }
  HeapMarks marks{std::vector<bool>(text.size(), false)};
  std::vector<std::size_t> open(text.size());
  mark_brackets(text, marks, open.data());
  CowBuilder out(text, 2);
  for (std::size_t i = first; i < text.size(); ++i)
    if (marks.flags[i]) out.insert(i, "\\");
  return std::move(out).finish();
}

}  // namespace vornet
