#pragma once
// Small tests the table, line, band and reading-order passes of a page hand
// to their filters and counts. None keeps state.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

// Whether a table candidate (rows of cell texts) reads as running prose
// rather than a table: at least 10 non-empty cells of which more than a
// quarter start with a lower-case ASCII letter, or more than 12 % end with
// "," or ";", or more than 10 % are only dots and spaces.
bool looks_like_prose(std::span<const std::vector<std::string>> rows);

// Whether the word at `index` starts with one to three ASCII digits followed
// by ")" or "." (1. 12) 3)Intro).
bool is_numbered_marker(std::span<const std::string> words, std::size_t index);

// Whether the span at `index` lies strictly between the band limits, its row
// (y / 3, rounded) is not excluded and its index is not excluded.
bool span_in_open_band(std::span<const TextSpan> spans, float lower, float upper,
                       const std::unordered_set<std::int32_t>& excluded_rows,
                       const std::unordered_set<std::size_t>& excluded_indices, std::size_t index);

// Whether a text element in the top 15 % or bottom 15 % of the page is one
// of the repeated header / footer texts (compared normalised).
bool is_repeated_margin_text(float page_height, const std::unordered_set<std::string>& repeated_texts,
                             std::string_view text, const Rect& box);

// A detected page region; only table regions exclude text.
struct TableRegion {
  Rect bbox;
  bool is_table = false;
};

// Whether a span with text and a usable box has its centre outside every
// table region (widened by 2 left, right and below, 14 above).
bool span_outside_table_regions(std::span<const TableRegion> regions, const TextSpan& span);

// Spans whose centre x is left of `split_x` and within 5,000 of `reference_x`.
std::size_t count_spans_left_of(std::span<const TextSpan> spans, float reference_x, float split_x);

// How many of `texts` occur in `haystack` (an empty text always does).
std::size_t count_contained_texts(std::span<const std::string> texts, std::string_view haystack);

// Whether content bytes hold the operator BT or Do as a token of its own
// (delimited by white space, a delimiter or the data's ends).
bool content_has_do_operator(std::string_view content);

}  // namespace pdf_kolim
