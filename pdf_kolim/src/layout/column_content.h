#pragma once
// What a candidate column of a page holds: running text, list items, sparse
// labels, table rows, or nothing clear. The column detectors accept a
// gutter only when the two sides hold text that reads as columns.
#include <cstddef>
#include <cstdint>
#include <span>

#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

enum class RegionClass : std::uint8_t { Prose = 0, List = 1, Sparse = 2, Tabular = 3, Undetermined = 4 };

// Groups the region's spans into lines and classifies the lines. Every
// index must lie inside `spans`.
RegionClass classify_page_regions(std::span<const TextSpan> spans, std::span<const std::size_t> region);

}  // namespace pdf_kolim
