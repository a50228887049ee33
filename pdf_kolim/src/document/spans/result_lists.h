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
// candidate, then room for all that are left) and written through a bare
// pointer, so the loop keeps no vector bookkeeping; the list is cut to
// what was written at the end. `pass` is asked once per candidate, in
// order, and `value` only of accepted ones.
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
  *end++ = value(k);
  for (++k; k < n; ++k) {
    if (pass(k)) *end++ = value(k);
  }
  out.resize(static_cast<std::size_t>(end - first));
  return out;
}

}  // namespace pdf_kolim::spans
