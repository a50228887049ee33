#pragma once
// std::partition_point of a range, looked for first at a hint and a few
// steps on from it: searches whose answers mostly stay or move on a little
// from one to the next find them without halving the range each time. Any
// hint in [first, last] gives the same answer.
#include <algorithm>
#include <iterator>

namespace pdf_kolim {

template <typename It, typename Pred>
It partition_point_from(It first, It last, It hint, Pred pred) {
  constexpr typename std::iterator_traits<It>::difference_type kSteps = 8;
  if (hint == last || !pred(*hint)) {
    if (hint == first || pred(*std::prev(hint))) return hint;
    return std::partition_point(first, hint, pred);
  }
  const It stop = last - hint > kSteps ? hint + kSteps : last;
  for (++hint; hint != stop; ++hint)
    if (!pred(*hint)) return hint;
  return std::partition_point(stop, last, pred);
}

}  // namespace pdf_kolim
