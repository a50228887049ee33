#pragma once
// Words of a page from its spans in reading order: characters clustered
// within each span, white space dropped, and pieces of one word drawn as
// separate spans joined again; and those words as plain spans for the
// table detector.
#include <span>
#include <vector>

#include "pdf_kolim/error.h"
#include "pdf_kolim/text_span.h"
#include "pdf_kolim/words.h"

namespace pdf_kolim {

// `page` is the normalised media box. Spans without characters give empty
// lists; LayoutAnalysis when the page statistics cannot be computed.
PdfResult<PageWords> words_from_spans(std::span<const TextSpan> spans, const Rect& page);

// Attached words glued onto the word before them when the gap is under
// half the larger size (at least 1), then one plain span per word.
std::vector<TextSpan> table_spans_from_words(PageWords words);

// table_spans_from_words(words_from_spans(spans, page)) for any page, built
// without the per-character records the words keep.
std::vector<TextSpan> table_words_from_spans(std::span<const TextSpan> spans);

}  // namespace pdf_kolim
