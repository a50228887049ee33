#pragma once
// Sorts that first check the order a list came in: page lists mostly come
// in drawing order, which is often the order asked for or its reverse, and
// a check costs one comparison an entry where a sort costs a buffer and many.
#include <algorithm>
#include <iterator>

namespace pdf_kolim {

template <typename It, typename Less>
void stable_sort_unless_sorted(It first, It last, Less less) {
  if (!std::is_sorted(first, last, less)) std::stable_sort(first, last, less);
}

// std::sort, where a list that comes falling is turned around instead
// (rows listed top down give their tops falling). Not stable, as std::sort.
template <typename It, typename Less>
void sort_unless_falling(It first, It last, Less less) {
  if (std::is_sorted(std::make_reverse_iterator(last), std::make_reverse_iterator(first), less)) {
    std::reverse(first, last);
  } else {
    std::sort(first, last, less);
  }
}

}  // namespace pdf_kolim
