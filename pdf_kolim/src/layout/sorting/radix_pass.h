#pragma once
// One pass of a stable least-significant-digit radix sort: records counted
// into buckets by one digit of their key and moved in bucket order, ties in
// list order. Sorting long lists of integer keys digit by digit from the
// lowest costs less than comparing them.
#include <array>
#include <cstddef>
#include <utility>
#include <vector>

namespace pdf_kolim {

inline constexpr unsigned kRadixBits = 11;
// From this many records on, the passes cost less than a merge sort.
inline constexpr std::size_t kRadixSortFrom = 16384;
inline constexpr std::size_t kRadixBuckets = std::size_t{1} << kRadixBits;

// `records` a std::vector of any allocator; `digit(record)` below
// kRadixBuckets; `scratch` is as long as `records`
// and swapped with it when the pass moves anything (a digit every record
// shares leaves the list as it is).
template <typename Records, typename Digit>
void radix_pass(Records& records, Records& scratch, Digit digit) {
  using Record = typename Records::value_type;
  if (records.empty()) return;
  std::array<std::size_t, kRadixBuckets> count{};
  for (const Record& r : records) ++count[digit(r)];
  if (count[digit(records.front())] == records.size()) return;
  std::size_t at = 0;
  for (std::size_t& c : count) at += std::exchange(c, at);
  for (const Record& r : records) scratch[count[digit(r)]++] = r;
  records.swap(scratch);
}

}  // namespace pdf_kolim
