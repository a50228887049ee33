#pragma once
// The lines of a page whose text may run at an angle: upright words are
// clustered into lines by the page's own statistics, a span drawn at an
// angle stays one line of its own, and quarter-turned spans (vertical
// writing, spine labels, rotated table headers) are stacked into columns
// and cut into lines along their own direction.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pdf_kolim/error.h"
#include "pdf_kolim/text_span.h"
#include "pdf_kolim/words.h"

namespace pdf_kolim {

// `spans` in reading order (artifacts kept), `page_box` the media box
// (a negative extent is turned round), `page_turned` whether the page has
// a /Rotate other than 0 (then no quarter-turned span joins a column).
// No spans or no words give no lines; spans without any character fail
// with LayoutAnalysis "Cannot analyze empty page".
PdfResult<std::vector<TextLine>> group_spans_into_rotated_runs(std::span<const TextSpan> spans, Rect page_box,
                                                               bool page_turned);

// A line's text and box alone, for callers that read nothing else of it.
struct RunLineText {
  std::string text;
  Rect bbox;
  friend bool operator==(const RunLineText&, const RunLineText&) = default;
};
// The text and box of every line group_spans_into_rotated_runs gives, in
// its order and with its failures, without the words' character records.
PdfResult<std::vector<RunLineText>> rotated_run_line_texts(std::span<const TextSpan> spans, Rect page_box,
                                                           bool page_turned);

class PdfDocument;
// The same for page `page` of `doc`: its spans from the word page order
// (artifacts kept), its media box (612 x 792 when unreadable) and its
// /Rotate (unreadable counts as not turned). Page order failures are
// returned unchanged.
PdfResult<std::vector<TextLine>> group_spans_into_rotated_runs(PdfDocument& doc, std::uint64_t page);
PdfResult<std::vector<RunLineText>> rotated_run_line_texts(PdfDocument& doc, std::uint64_t page);

}  // namespace pdf_kolim
