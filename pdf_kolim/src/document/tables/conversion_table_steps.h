#pragma once
// The steps of a page converter's table search that need no document: the
// table-primitive filter of the page's paths, the right-to-left share of a
// span list, the detector settings of the road, the box of a structure
// table and the spatial stage with its text-only retry.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "pdf_kolim/extractors/path_extractor.h"
#include "pdf_kolim/table.h"
#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

struct ConversionOptions;

// More table primitives than this make a page too busy for the sweep.
inline constexpr std::size_t kMaxTablePrimitives = 1500;

// The paths that can be rulings or cells (`is_table_primitive` of the
// path-region grouping), in order.
std::vector<ExtractedPath> table_primitives(std::span<const ExtractedPath> paths);
// The same out of a list the caller gives up: the others are dropped in
// place, no path is copied.
std::vector<ExtractedPath> table_primitives(std::vector<ExtractedPath>&& paths);

// Hebrew, Arabic (with its supplements and presentation forms).
bool is_rtl_table_code_point(char32_t c);
bool span_has_rtl_text(const TextSpan& span);
// Right-to-left spans / spans (an empty list gives 0).
float rtl_share(std::size_t rtl_spans, std::size_t spans);
float rtl_span_share(std::span<const TextSpan> spans);

// The options' detector settings, else the defaults; the text-fallback
// flag follows the road.
TableDetectionConfig conversion_table_config(const ConversionOptions& options, bool allow_text_fallback);
// Wider column limits and tolerances for a page with no ruled table.
TableDetectionConfig relaxed_table_config(TableDetectionConfig config);

// Absent boxes become the union of the spans whose MCID one of the cells
// names (left absent when that union is empty or flat).
void fill_structure_table_box(ExtractedTable& table, std::span<const TextSpan> spans);

// A plausible grid that does not read as running prose.
bool is_kept_conversion_table(const ExtractedTable& table);

struct SpatialTableInput {
  std::uint64_t page_index = 0;
  std::span<const TextSpan> spans;           // the caller's spans
  std::span<const ExtractedPath> primitives;  // already filtered
  std::span<const TextSpan> word_spans;       // may be empty
  std::optional<std::size_t> rtl_word_spans;  // of word_spans, when counted as they were made
  TableDetectionConfig config;
  bool has_structure_tree = false;
};

// The spatial half of the search: detector, stacked-table merge, grid and
// prose filters and, on a road that allows it, the relaxed text-only retry.
std::vector<ExtractedTable> spatial_conversion_tables(const SpatialTableInput& input);

}  // namespace pdf_kolim
