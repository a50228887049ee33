#pragma once
// Joining a page's small spans into one span per line piece, and the
// decision whether a word space goes where two spans meet.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pdf_kolim/extractors/tj_glyph.h"
#include "pdf_kolim/fonts/font_info.h"
#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

class GapBoxIndex;

using PageFontMap = std::map<std::string, SharedFontInfo, std::less<>>;

struct SpaceDecision {
  bool insert = false;
  SpaceDecisionSource source = SpaceDecisionSource::NoSpace;
  float confidence = 1.0f;
  friend bool operator==(const SpaceDecision&, const SpaceDecision&) = default;
};

struct SpanMergeSettings {
  float merge_gap_max = 5.0f;   // upper gap bound of same-style spans (with half the size)
  float merge_gap_min = -0.5f;  // overlap tolerance of same-style spans
  float email_gap_factor = 2.5f;
  bool detect_email_context = false;
  bool detect_citation_context = false;
  bool reversed_chars_seen = false;  // the page has a ReversedChars section
  const PageFontMap* fonts = nullptr;  // by font resource name
};

// Per span of `spans`, the gap above which a space belongs on its line,
// learned from a clear split between kerning gaps and word gaps.
std::vector<std::optional<float>> line_gap_thresholds(const std::vector<TextSpan>& spans);

// Whether one space goes between `c` and `n` (n's text not blank).
// `line_threshold` is n's learned line threshold; `boxes` the page's
// non-blank span boxes.
SpaceDecision decide_merge_space(const TextSpan& c, const TextSpan& n, const SpanMergeSettings& settings,
                                 std::optional<float> line_threshold, const GapBoxIndex& boxes);

// Spans in reading order in, one span per joined line piece out. Text is
// only appended, never dropped.
std::vector<TextSpan> merge_spans(std::vector<TextSpan> spans, const SpanMergeSettings& settings);

}  // namespace pdf_kolim
