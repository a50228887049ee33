#pragma once
// How the span routines grow the lists they return.
#include <cstddef>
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

}  // namespace pdf_kolim::spans
