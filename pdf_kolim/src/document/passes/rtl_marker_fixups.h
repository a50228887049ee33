#pragma once
// Repairs of what drawing order does to right-to-left scripts and to small
// raised or lowered characters, applied to a page's spans in reading order
// before they are written as text.
#include <vector>

#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

// The five repairs in order: reversed presentation-form spans, right-to-left
// span runs, tiny right-to-left fragments, spans with a non-finite box or
// size dropped, raised markers attached.
void fix_rtl_and_markers(std::vector<TextSpan>& spans);

// A span of Arabic presentation forms in visual order (words separated by
// white space, more than 3 visible characters, more than half of them
// right-to-left) gets its characters reversed.
void reverse_presentation_form_spans(std::vector<TextSpan>& spans);

// Consecutive right-to-left spans on one line (y within 2 of the first;
// blank spans inside the run join it) are put in reverse order.
void reverse_rtl_span_runs(std::vector<TextSpan>& spans);

// Runs of at least 4 right-to-left fragments of at most 2 characters on one
// line become their first span, holding the texts from the last to the
// first and reaching to the last one's right edge. Lists of 3 spans or
// fewer are left alone.
void merge_rtl_fragments(std::vector<TextSpan>& spans);

// Short raised, lowered or smaller spans (subscripts, exponents, footnote
// numbers) join the span they follow within 30 places, when it ends close
// before them on nearly the same baseline.
void attach_raised_markers(std::vector<TextSpan>& spans);

}  // namespace pdf_kolim
