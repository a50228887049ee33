#pragma once
// What the space decision needs of a span's font, worked out once per font
// of the page rather than once per span pair.
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "pdf_kolim/extractors/span_merging.h"

namespace pdf_kolim {

class GapBoxIndex;

struct MergeFontFacts {
  float space_width_em = 0.25f;  // the space's advance in ems (its thousandths / 1000)
  bool monospace = false;   // by the resource name or the base font name
  bool without_widths = false;  // no /Widths, no /W and no /DW
};

MergeFontFacts merge_font_facts(std::string_view resource_name, const FontInfo& font);

using MergeFontFactsMap = std::map<std::string, MergeFontFacts, std::less<>>;
MergeFontFactsMap merge_font_facts_of(const PageFontMap* fonts);

// decide_merge_space with the facts of C's font (none: not in the font map).
SpaceDecision decide_merge_space_with(const TextSpan& c, const TextSpan& n, const SpanMergeSettings& settings,
                                      const MergeFontFacts* font, std::optional<float> line_threshold,
                                      const GapBoxIndex& boxes);

}  // namespace pdf_kolim
