#include "text/link_label_escape.h"

#include <array>
#include <string>
#include <vector>

#include "text/byte_search.h"

namespace vornet {

CowText escape_link_brackets(std::string_view text) {
  // A set search through find_first_of calls the library once per byte.
  const std::size_t first = bytes::find_first_of3(text, '[', ']', ']', 0, text.size());
  if (first == bytes::npos) return CowText::borrowed(text);
  // A backslash run before the first bracket may escape it: walk from 0.
  // A short label (a citation's "[12]") keeps its marks and its open
  // brackets in place: two heap blocks cost more than the walk.
  constexpr std::size_t kInPlace = 64;
  const bool in_place = text.size() <= kInPlace;
  std::array<bool, kInPlace> marked_here{};
  std::array<std::size_t, kInPlace> open_here;
  std::vector<bool> marked_heap(in_place ? 0 : text.size(), false);
  std::vector<std::size_t> open_heap(in_place ? 0 : text.size());
  std::size_t* const open = in_place ? open_here.data() : open_heap.data();
  std::size_t open_count = 0;
  const auto mark = [&](std::size_t i) {
    if (in_place) marked_here[i] = true;
    else marked_heap[i] = true;
  };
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
        mark(i);
        continue;
      }
      const std::size_t p = open[--open_count];
      const bool followed = i + 1 < text.size() && (text[i + 1] == '(' || text[i + 1] == '[');
      if (followed && (p == 0 || text[p - 1] != '!')) {
        mark(p);
        mark(i);
      }
    }
  }
  CowBuilder out(text, 2);
  for (std::size_t i = first; i < text.size(); ++i)
    if (in_place ? marked_here[i] : marked_heap[i]) out.insert(i, "\\");
  return std::move(out).finish();
}

}  // namespace vornet
