// A page's tables under the caller's detector settings, and its text lines
// inside a rectangle.
#include <utility>
#include <vector>

#include "document/passes/rotated_run_lines.h"
#include "document/tables/conversion_table_steps.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/words.h"

namespace pdf_kolim {

// A failed read of the words or of the paths ends the call with that error, so an empty list means
// that no table was found or kept.
PdfResult<std::vector<ExtractedTable>> PdfDocument::extract_tables(std::uint64_t index,
                                                                   const TableDetectionConfig& config) {
  auto words = table_word_spans(index);
  if (!words) return std::unexpected(std::move(words.error()));
  auto paths = extract_paths(index);
  if (!paths) return std::unexpected(std::move(paths.error()));
  const std::vector<ExtractedPath> primitives = table_primitives(std::move(*paths));
  std::vector<ExtractedTable> kept;
  for (ExtractedTable& t : SpatialTableDetector::detect(*words, primitives, config))
    if (is_kept_conversion_table(t)) kept.push_back(std::move(t));
  return kept;
}

PdfResult<std::vector<TextLine>> PdfDocument::extract_lines_in_rect(std::uint64_t index, const Rect& rect) {
  auto lines = group_spans_into_rotated_runs(*this, index);
  if (!lines) return std::unexpected(std::move(lines.error()));
  std::vector<TextLine> out;
  for (TextLine& line : *lines) {
    const Rect& b = line.bbox;
    // The test is strict on all four sides, so a line that only touches the rectangle is left out:
    // with x 100 and width 50, a line starting at x 150 fails 150 < 150. A line that overlaps in
    // part is returned whole.
    if (b.x < rect.x + rect.width && rect.x < b.x + b.width && b.y < rect.y + rect.height &&
        rect.y < b.y + b.height)
      out.push_back(std::move(line));
  }
  return out;
}

}  // namespace pdf_kolim
