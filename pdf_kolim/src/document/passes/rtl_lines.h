#pragma once
// Arabic and Hebrew lines after the text pipeline: each right-to-left line
// read from its right-most item, every item's text in logical order.
#include <vector>

#include "pdf_kolim/reading_order.h"

namespace pdf_kolim {

// Does nothing for a page without right-to-left text. Otherwise (rows top
// down first when right-to-left letters outnumber twice the ASCII letters)
// every line of right-to-left text without ASCII letters gets its items
// ordered right to left on its first item's baseline and their texts turned
// into logical order; then every item is renumbered by its position and
// every word-break placeholder becomes a space.
void reorder_rtl_lines(std::vector<OrderedSpan>& items);

}  // namespace pdf_kolim
