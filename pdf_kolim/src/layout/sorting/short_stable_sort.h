#pragma once
// A stable sort by an integer key for lists that are mostly short: a line's
// spans, a band's words.
#include <algorithm>
#include <iterator>

namespace pdf_kolim {

// std::stable_sort by key(member), without the buffer it takes for even a
// few members: up to 16 are sorted by insertion from `from`, the first
// member out of order (those before it stand in order), each moving past
// strictly greater keys only, so that equal keys keep their order. The
// member moved is held with its key while those it passes shift up:
// swapped pairs are reloaded whole across the halves just stored, which
// stalls.
template <typename It, typename Key>
void stable_sort_short_by_key(It first, It from, It last, Key key) {
  constexpr std::ptrdiff_t kShort = 16;
  if (last - first > kShort) {
    std::stable_sort(first, last, [&](const auto& a, const auto& b) { return key(a) < key(b); });
    return;
  }
  for (It it = from; it != last; ++it) {
    const auto moved = *it;
    const auto rank = key(moved);
    It j = it;
    for (; j != first && rank < key(*(j - 1)); --j) *j = *(j - 1);
    *j = moved;
  }
}

}  // namespace pdf_kolim
