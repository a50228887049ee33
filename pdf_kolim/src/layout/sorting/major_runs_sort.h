#pragma once
// A stable sort by a major and a minor integer key for long lists whose
// runs of one major key mostly come in minor order already (a row's spans
// listed left to right): radix passes over the major key alone, then only
// the runs out of minor order are sorted by their minor keys. Lists whose
// runs come with the major key falling are turned around without a sort.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "layout/sorting/radix_pass.h"

namespace pdf_kolim {

// `records` a std::vector of any allocator; `major(record)` an unsigned key
// below 2^major_bits, `minor(record)` any key ordered by <.
template <typename Records, typename Major, typename Minor>
void sort_by_major_then_minor_runs(Records& records, unsigned major_bits, Major major, Minor minor) {
  using Record = typename Records::value_type;
  // Only the bits in which some two majors differ order them: the passes
  // run over those alone, from the lowest of them.
  std::uint64_t any = 0, every = ~std::uint64_t{0};
  for (const Record& r : records) {
    const std::uint64_t m = major(r);
    any |= m;
    every &= m;
  }
  const std::uint64_t differing = any ^ every;
  if (differing != 0) {
    Records scratch(records.size());
    const unsigned last = std::min<unsigned>(major_bits, 64 - static_cast<unsigned>(std::countl_zero(differing)));
    for (unsigned shift = static_cast<unsigned>(std::countr_zero(differing)); shift < last; shift += kRadixBits)
      radix_pass(records, scratch, [&](const Record& r) { return (major(r) >> shift) & (kRadixBuckets - 1); });
  }
  const auto by_minor = [&](const Record& a, const Record& b) { return minor(a) < minor(b); };
  const std::size_t n = records.size();
  for (std::size_t from = 0; from < n;) {
    const std::uint64_t run = major(records[from]);
    std::size_t to = from + 1;
    bool in_order = true;
    for (; to < n && major(records[to]) == run; ++to)
      in_order = in_order && !(minor(records[to]) < minor(records[to - 1]));
    if (!in_order)
      std::stable_sort(records.begin() + static_cast<std::ptrdiff_t>(from),
                       records.begin() + static_cast<std::ptrdiff_t>(to), by_minor);
    from = to;
  }
}

// Whether the records come so: then the runs from the last to the first,
// each as it stands, are the stable sort's order.
template <typename It, typename Major, typename Minor>
bool falling_major_runs(It first, It last, Major major, Minor minor) {
  const auto n = static_cast<std::size_t>(last - first);
  for (std::size_t k = 1; k < n; ++k) {
    const std::uint64_t before = major(first[k - 1]), here = major(first[k]);
    if (here == before ? minor(first[k]) < minor(first[k - 1]) : here > before) return false;
  }
  return true;
}

// When the runs of one major key come with the major falling from run to
// run and each run in minor order (rows listed top first on a page whose y
// grows upward, each row left to right), the stable sort by major then
// minor is those runs taken in reverse order: puts them so and answers
// true. Else leaves the records as they are and answers false.
template <typename It, typename Major, typename Minor>
bool reverse_falling_major_runs(It first, It last, Major major, Minor minor) {
  const auto n = static_cast<std::size_t>(last - first);
  if (!falling_major_runs(first, last, major, minor)) return false;
  // Turned around whole, then each run back into its own order.
  std::reverse(first, last);
  for (std::size_t from = 0; from < n;) {
    std::size_t to = from + 1;
    while (to < n && major(first[to]) == major(first[from])) ++to;
    std::reverse(first + static_cast<std::ptrdiff_t>(from), first + static_cast<std::ptrdiff_t>(to));
    from = to;
  }
  return true;
}

template <typename Record, typename Major, typename Minor>
bool reverse_falling_major_runs(std::vector<Record>& records, Major major, Minor minor) {
  return reverse_falling_major_runs(records.begin(), records.end(), major, minor);
}

}  // namespace pdf_kolim
