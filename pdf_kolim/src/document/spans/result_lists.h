#pragma once
// How the span routines gather the lists they return.
#include <algorithm>
#include <cstddef>
#include <new>
#include <type_traits>
#include <vector>

namespace pdf_kolim::spans {

// Candidates per block of in_selection_blocks: each adds at most one
// result, so a block's results fit a scratch of this many on the stack
// (8 KB for the largest results); a page's worth of spans is one block.
inline constexpr std::size_t kSelectionBlock = 512;

// value(k) of every candidate k in [0, n) that pass(k) accepts, in order,
// handed over a block at a time as take(first, count) (count may be 0).
// The values are gathered on the stack, so a selection allocates only
// where its results go, and nothing is written twice. `pass` is asked
// once per candidate, in order, and `value` only of accepted ones.
template <typename T, typename Pass, typename Value, typename Take>
[[gnu::always_inline]] inline void in_selection_blocks(std::size_t n, Pass pass, Value value, Take take) {
  static_assert(std::is_trivially_destructible_v<T>);  // the scratch is never destroyed
  static_assert(sizeof(T) <= 16);
  constexpr std::size_t block = kSelectionBlock;
  alignas(T) unsigned char scratch[block * sizeof(T)];
  T* const first = reinterpret_cast<T*>(scratch);
  std::size_t k = 0;
  do {
    const std::size_t stop = k + std::min(n - k, block);
    T* end = first;
    for (; k < stop; ++k) {
      if (pass(k)) ::new (static_cast<void*>(end++)) T(value(k));
    }
    take(static_cast<const T*>(first), static_cast<std::size_t>(end - first));
  } while (k < n);
}

// The values of in_selection_blocks as a list of their exact size when
// they fit one block (a page's worth); a selection that accepts nothing
// allocates nothing.
template <typename T, typename Pass, typename Value>
[[gnu::always_inline]] inline std::vector<T> select_results(std::size_t n, Pass pass, Value value) {
  std::vector<T> out;
  in_selection_blocks<T>(n, pass, value, [&out](const T* first, std::size_t count) {
    if (out.empty()) out.assign(first, first + count);
    else out.insert(out.end(), first, first + count);
  });
  return out;
}

}  // namespace pdf_kolim::spans
