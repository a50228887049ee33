#pragma once
// The entries of text extraction for one content stream (a page, or an
// annotation's appearance): its spans in reading order, or its characters
// sorted into rows, and the steps they are built from.
#include <cstdint>
#include <string_view>
#include <vector>

#include "pdf_kolim/error.h"
#include "pdf_kolim/extractors/text_extractor.h"
#include "pdf_kolim/text_span.h"
#include "platform/saturate.h"

namespace pdf_kolim {

// Interprets `content` with the prepared extractor (page index, fonts,
// document, resources) and returns its spans in reading order: right-to-left
// draw order marked, small marks moved onto their line, columns detected,
// text drawn twice removed, runs merged, base font names and provenance set.
PdfResult<std::vector<TextSpan>> extract_page_spans(TextExtractor& extractor, std::string_view content);

// Character mode over `content`; the characters, sorted into rows without
// repeats, are left in the extractor's character list.
PdfResult<void> extract_page_chars(TextExtractor& extractor, std::string_view content);
// Both at once from one reading of `content`: the spans of `extractor` as
// extract_page_spans returns them, and the characters of `chars` (prepared
// alike, with its own state) as character mode's run leaves them, before
// finish_char_run, each operation going to both. `chars_read` tells whether
// character mode ran without error; an error of the span side ends the call
// with it.
PdfResult<std::vector<TextSpan>> extract_page_spans_and_chars(TextExtractor& extractor, TextExtractor& chars,
                                                             std::string_view content, bool& chars_read);
// Character mode before and after its run over `content`.
void prepare_char_run(TextExtractor& extractor, std::string_view content);
void finish_char_run(TextExtractor& extractor);
// A stretch [begin, end) of a character list.
struct CharStretch {
  std::size_t begin, end;
};
// finish_char_run, the placed characters left where they stand when they
// can be: the stretches of the list that finish_char_run would leave, in
// its order (the list sorted into rows, one stretch, when they cannot).
// `read_in_order`, when given, tells whether the stretches in their order
// also read top down by box bottom, then left to right (every row on one
// baseline).
std::vector<CharStretch> finish_char_run_in_stretches(TextExtractor& extractor, bool* read_in_order = nullptr);

// The steps, in the order extract_page_spans runs them.
void mark_rtl_draw_order(std::vector<TextSpan>& spans);
void align_small_span_baselines(std::vector<TextSpan>& spans);
// Column ranges (start, end) found from a coverage histogram of the spans.
std::vector<std::pair<float, float>> detect_span_columns(const std::vector<TextSpan>& spans);
void sort_spans_by_reading_order(std::vector<TextSpan>& spans);
void dedupe_stroke_fill_spans(std::vector<TextSpan>& spans);
void dedupe_repeated_spans(std::vector<TextSpan>& spans);
// The two above in one walk, as extract_page_spans runs them.
void dedupe_spans(std::vector<TextSpan>& spans);

// Removes, in place, each character that repeats the last kept one of its
// row within 0.3 of its width (at most 2 units). The list is sorted by row.
void dedupe_overlapping_chars(std::vector<TextChar>& chars);

// Row of a y value: rounded to the nearest integer, saturated, NaN 0.
// Inline: the character sort and dedupe ask for every character.
inline std::int32_t text_row(float y) { return platform::round_saturating_i32(y); }

}  // namespace pdf_kolim
