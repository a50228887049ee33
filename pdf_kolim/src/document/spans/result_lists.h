#pragma once
// How the span routines grow the lists they return.
#include <cstddef>
#include <type_traits>
#include <utility>
#include <vector>

namespace pdf_kolim::spans {

// Appends to the result of a pass that has `left` candidates still to look
// at, this one included. The first append makes room for all of them: the
// list is allocated once instead of growing through a dozen blocks, and a
// pass that selects nothing allocates nothing. Always inlined: as a call
// it would cost more than the growth it saves.
template <typename T, typename V>
[[gnu::always_inline]] inline void append_result(std::vector<T>& out, V&& value, std::size_t left) {
  if (out.capacity() == 0) [[unlikely]]
    out.reserve(left);
  out.push_back(std::forward<V>(value));
}

// value(k) of every candidate k in [0, n) that pass(k) accepts, in order.
// Sized as append_result sizes its list (nothing before the first accepted
// candidate, then room for all that are left), but after the first every
// candidate's value is written and the end only moves past the accepted
// ones: the loop keeps no branch on the data and no vector bookkeeping.
// So `value` must be safe to compute for any candidate `pass` has been
// asked of (it is asked first, and may throw), and `pass` (asked twice of
// the first accepted one) must have no side effects.
template <typename T, typename Pass, typename Value>
[[gnu::always_inline]] inline std::vector<T> select_results(std::size_t n, Pass pass, Value value) {
  static_assert(std::is_trivially_destructible_v<T>);
  std::size_t k = 0;
  while (k < n && !pass(k)) ++k;
  std::vector<T> out;
  if (k == n) return out;
  out.resize(n - k);
  T* const first = out.data();
  T* end = first;
  for (; k < n; ++k) {
    const bool accepted = pass(k);
    *end = value(k);
    end += accepted ? 1 : 0;
  }
  out.resize(static_cast<std::size_t>(end - first));
  return out;
}

}  // namespace pdf_kolim::spans
