/*
 * Read-only helpers over a page's spans and a colour's ink names: two measure span boxes for
 * spacing decisions, one tests names against the extractor's excluded inks.
 */
#include "pdf_kolim/extractors/span_measurements.h"

#include <algorithm>
#include <cmath>

#include "pdf_kolim/extractors/text_extractor.h"
#include "platform/unicode_props.h"

namespace pdf_kolim {

std::vector<Rect> non_blank_span_boxes(const std::vector<TextSpan>& spans) {
  std::vector<Rect> boxes;
  boxes.reserve(spans.size());
  for (const TextSpan& span : spans) {
    // Blank spans are skipped, so box indices do not match span indices.
    if (!platform::unicode::is_white_space_only(span.text)) boxes.push_back(span.bbox);
  }
  return boxes;
}

std::vector<float> same_line_span_gaps(const std::vector<TextSpan>& spans, std::size_t start, std::size_t end,
                                       float reference_size) {
  std::vector<float> gaps;
  // `end` is the last span's index, as each step reads i + 1; the empty test keeps size() - 1 from
  // wrapping.
  end = std::min(end, spans.empty() ? std::size_t{0} : spans.size() - 1);
  const float tolerance = 0.04f * reference_size;
  for (std::size_t i = start; i < end; ++i) {
    const Rect& a = spans[i].bbox;
    const Rect& b = spans[i + 1].bbox;
    // At size 10, baselines must differ by under 0.4; overlapping boxes give negative gaps.
    if (std::fabs(a.y - b.y) < tolerance) gaps.push_back(b.x - (a.x + a.width));
  }
  return gaps;
}

bool any_colorant_excluded(const std::vector<Object>& colorants, const TextExtractor& extractor) {
  const auto& inks = extractor.excluded_inks();
  if (inks.empty()) return false;
  return std::any_of(colorants.begin(), colorants.end(), [&](const Object& o) {
    const std::string* name = o.as_name();
    // Objects that are not names never match.
    return name && inks.contains(*name);
  });
}

}  // namespace pdf_kolim
