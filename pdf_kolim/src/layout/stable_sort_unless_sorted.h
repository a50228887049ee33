#pragma once
// A stable sort that first checks whether the list is in order already:
// page lists mostly come in drawing order, which is often the order asked
// for, and a check costs one comparison an entry where a sort costs a
// buffer and many.
#include <algorithm>

namespace pdf_kolim {

template <typename It, typename Less>
void stable_sort_unless_sorted(It first, It last, Less less) {
  if (!std::is_sorted(first, last, less)) std::stable_sort(first, last, less);
}

}  // namespace pdf_kolim
