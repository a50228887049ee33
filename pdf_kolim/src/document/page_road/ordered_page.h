#pragma once
// The page road the Markdown and HTML conversions share: the page's
// finished spans through region options, optional running-header removal,
// CJK glyph regrouping, rotation, tables, form-field texts, centre-split
// rejoining, columns and reading order, then the structure tree's roles,
// ActualText, links and right-to-left lines on the ordered elements.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "pdf_kolim/conversion_options.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/reading_order.h"
#include "pdf_kolim/rotated_frame.h"
#include "pdf_kolim/table.h"

namespace pdf_kolim {

struct OrderedPage {
  std::vector<OrderedSpan> elements;
  std::vector<ExtractedTable> tables;
  std::optional<RotatedFrame> frame;
};

// Steps where the two conversions differ.
struct PageRoadSteps {
  bool remove_running_headers = false;
  bool rotate = true;
};

// A page of single CJK glyphs comes back as its regrouped text.
using PageRoad = std::variant<OrderedPage, std::string>;

PdfResult<PageRoad> order_page_elements(PdfDocument& doc, std::uint64_t index, const ConversionOptions& options,
                                        const PageRoadSteps& steps);

// The reading-order strategy a conversion option names.
ReadingOrderKind reading_order_kind(ReadingOrderChoice choice);

}  // namespace pdf_kolim
