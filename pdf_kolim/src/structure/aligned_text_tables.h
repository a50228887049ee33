#pragma once
// Tables whose columns show only through aligned text: competing column
// hypotheses (left edges, an adaptive merge distance, edges recurring over
// rows), row bands, a cell grid, and the tests that turn away prose, lists
// and vertical or CJK running text.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pdf_kolim/table.h"
#include "pdf_kolim/text_span.h"
#include "structure/spatial_table_detector.h"

namespace pdf_kolim {

struct AlignedTextShared;

// Zero or one table over `spans`.
std::vector<ExtractedTable> detect_aligned_text_table(std::span<const TextSpan> spans,
                                                      const TableDetectionConfig& config);
// The same, reading and filling `shared` when it serves these spans and row
// tolerance (null: nothing kept).
std::vector<ExtractedTable> detect_aligned_text_table(std::span<const TextSpan> spans,
                                                      const TableDetectionConfig& config,
                                                      AlignedTextShared* shared);

// Sentence breaks inside a row, rows mostly starting in lower case, or
// cells of three lines or more that are mostly single characters.
bool looks_like_prose(std::span<const TableRow> rows);
// The same signs in one row; `joined` and `decoded` are scratch buffers the
// caller may reuse across rows.
bool row_looks_like_prose(const TableRow& row, std::string& joined, std::u32string& decoded);
// The same over a row's cell texts.
bool row_texts_look_like_prose(std::span<const std::string> texts, std::string& joined, std::u32string& decoded);
// A cell starting with a bullet glyph (or being exactly "*").
bool has_bullet_cells(std::span<const TableRow> rows);
// A cell holding a run of twelve CJK characters (white space inside the run
// allowed): running text set in a grid, not a table.
bool has_cjk_run_cells(std::span<const TableRow> rows);

// The column bands whose spans reach at least max(2, ceil(0.6 x rows))
// distinct row bands; all of them when fewer than two would remain.
std::vector<SpanBand> prune_sparse_columns(std::span<const SpanBand> columns, std::span<const SpanBand> rows,
                                           std::span<const TextSpan> spans);

// A short unsigned decimal with an optional sign in front and "%" behind:
// "12.5", "-3", "45%", "+0.5", "−7".
bool is_numeric_span_text(std::string_view text);
// Digits with currency, sign, grouping and percent marks only: "$1,234.50".
bool is_numeric_like_text(std::string_view text);

}  // namespace pdf_kolim
