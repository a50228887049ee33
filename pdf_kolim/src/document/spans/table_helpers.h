#pragma once
// Table helpers shared by the table extraction and the spatial detector:
// the real-grid test, thin ruling paths, words of marked spans, row
// heights, rulings inside a region, the first marked-content id below a
// structure element, and the ids of table cells.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "pdf_kolim/extractors/path_extractor.h"
#include "pdf_kolim/structure.h"
#include "pdf_kolim/table.h"
#include "pdf_kolim/text_span.h"
#include "pdf_kolim/words.h"

namespace pdf_kolim {

// Whether a table candidate has enough rows filled across its columns.
bool is_real_grid(const ExtractedTable& table);

// Straight lines or rectangles thinner than 2 whose rendered box is at
// least as long as it is wide; any NaN rejects.
std::vector<const ExtractedPath*> vertical_ruling_paths(std::span<const ExtractedPath> paths);
std::vector<ExtractedPath> horizontal_ruling_paths(std::span<const ExtractedPath> paths);

// The span's text, with "12.50" written "12 50" when the box is much wider
// than its glyphs.
std::string word_text_from_span(const TextSpan& span);

// One word per span with a marked-content id, in span order.
std::vector<Word> words_from_marked_spans(std::span<const TextSpan> spans);

// Box height / rows of every table with a box, rows and a height not <= 0.
std::vector<float> table_row_heights(std::span<const ExtractedTable> tables);

struct Ruling {
  float position = 0;  // x of a vertical ruling, y of a horizontal one
  float start = 0;
  float end = 0;
};

// Positions of the rulings that cross the region (inclusive).
std::vector<float> rulings_in_region(std::span<const Ruling> rulings, const Rect& region);

// The first marked-content id of a depth-first walk (explicit stack: no
// recursion on hostile nesting).
std::optional<std::uint32_t> first_mcid(std::span<const StructChild> kids);

void extend_with_cell_mcids(std::unordered_set<std::uint32_t>& ids, std::span<const TableRow> rows);

}  // namespace pdf_kolim
