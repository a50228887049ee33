#pragma once
// Measurements over a page's spans for the span merging pass, and the
// colourant test of a DeviceN space.
#include <cstddef>
#include <vector>

#include "pdf_kolim/object.h"
#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

class TextExtractor;

// Boxes of the spans whose text is not empty after trimming White_Space.
std::vector<Rect> non_blank_span_boxes(const std::vector<TextSpan>& spans);
// For each pair (i, i + 1), i in [start, end), on one line (|dy| below
// 0.04 x reference size): the gap from span i's right edge to span i + 1.
// Pairs past the end of `spans` are not read.
std::vector<float> same_line_span_gaps(const std::vector<TextSpan>& spans, std::size_t start, std::size_t end,
                                       float reference_size);
// Some name of the DeviceN colourant array is an excluded ink.
bool any_colorant_excluded(const std::vector<Object>& colorants, const TextExtractor& extractor);

}  // namespace pdf_kolim
