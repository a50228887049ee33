#pragma once
// Marks the glyphs of e-mail addresses and of links with a scheme prefix,
// so that the word-boundary analysis keeps them whole words.
#include <span>

#include "pdf_kolim/extractors/tj_glyph.h"

namespace pdf_kolim {

struct PatternSwitches {
  bool enabled = true;
  bool email = true;
  bool links = true;
};

// Sets in_link on the glyphs of link-like text; never clears it.
void detect_url_patterns(std::span<TjGlyph> glyphs, const PatternSwitches& switches = {});

}  // namespace pdf_kolim
