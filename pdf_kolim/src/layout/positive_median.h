#pragma once
// The middle value of a page's positive measures (line heights, font
// sizes), which mostly take one or two values many times over.
#include <span>

namespace pdf_kolim {

// The element at index size / 2 of `values` sorted ascending, as
// std::nth_element puts it there. No value may be NaN or zero: equal ones
// are then one value bit for bit, so any selection answers alike. A list
// of at most two distinct values is counted in one walk; any other goes by
// the selection, which reorders it. `values` must not be empty.
float upper_median_of_positive(std::span<float> values);

}  // namespace pdf_kolim
