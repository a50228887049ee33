#pragma once
// Steps of the detection driver that the tests reach directly.
#include <span>

#include "pdf_kolim/table.h"

namespace pdf_kolim {

// The text-column stage's test: three rows or more, tabular content, a box
// that neither overlaps nor contains nor lies inside a kept table's box
// (sharing an edge is fine).
bool fits_beside_kept_tables(const ExtractedTable& candidate, std::span<const ExtractedTable> kept);

}  // namespace pdf_kolim
