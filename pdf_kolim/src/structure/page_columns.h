#pragma once
// Layout columns of a page from a coverage histogram of its spans: white
// strips that wide body text flanks are gutters, and aligned-text tables
// are searched for in each column alone, so two text columns side by side
// never pass for the columns of one table.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "pdf_kolim/table.h"
#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

struct AlignedTextShared;

// One run of empty histogram bins.
struct ColumnGap {
  std::uint64_t first_bin = 0;
  std::uint64_t bin_count = 0;
};

// One layout column of a page, in PDF points.
struct PageColumn {
  float left = 0;
  float right = 0;
};

// What one column search found: the columns, or the extent that was too
// wide to split.
struct PageColumnSearch {
  std::vector<PageColumn> columns;
  std::optional<float> too_wide;
};

inline constexpr float kPageColumnBinWidth = 2.0F;
inline constexpr float kBodyTextMinWidth = 80.0F;
// Wider content (after dropping far outliers) is not split: the histogram
// stays within 5,001 bins.
inline constexpr float kMaxPageContentWidth = 10000.0F;

// Whether gap `g` is a gutter: some span at least `min_width` wide has its
// centre x between the previous gap's end (or `left`) and this gap's start,
// or between this gap's end and the next gap's start (or `right`), ends
// included. Bin positions are left + bin_width x bin.
bool is_column_gutter(float left, std::span<const ColumnGap> gaps, float bin_width, float right,
                      std::span<const TextSpan> spans, float min_width, std::size_t g);

// The layout columns of the inlier spans at the gutters; empty when the page
// has no gutter, no positive extent or too wide an extent (the latter warns).
std::vector<PageColumn> page_columns(std::span<const TextSpan> spans);

// The aligned-text tables of a page, at most one per layout column, left to
// right; one search over every span when the page has fewer than two
// columns.
std::vector<ExtractedTable> detect_page_columns(std::span<const TextSpan> spans, const TableDetectionConfig& config);
// The same with the detector's shared record for a search over every span
// (see detect_aligned_text_table).
std::vector<ExtractedTable> detect_page_columns(std::span<const TextSpan> spans, const TableDetectionConfig& config,
                                                AlignedTextShared* shared);

}  // namespace pdf_kolim
