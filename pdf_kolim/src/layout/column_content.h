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

// What the classes read of one span: its box, and from its text the count
// of characters that are not white space and whether it opens like a list
// marker. A caller that walks the spans anyway takes these as it goes, and
// the classes then read a few words a span instead of the span records.
struct RegionItem {
  Rect box;
  std::size_t chars = 0;
  bool marker = false;
};
RegionItem region_item(const TextSpan& span);
// classify_page_regions over the items of the region's spans, in region order.
RegionClass classify_region_items(std::span<const RegionItem> region);

}  // namespace pdf_kolim
