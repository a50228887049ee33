#pragma once
// The x of each character of upright spans, matched against the page's
// positioned characters, so that later passes can cut a span anywhere.
#include <span>
#include <vector>

#include "pdf_kolim/extractors/text_extractor.h"
#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

// A character's origin, all the matching reads of it.
struct GlyphOrigin {
  // Made without values it is left unset: lists of origins are made at
  // their size and written whole, which clearing them first only delays.
  GlyphOrigin() noexcept {}
  GlyphOrigin(float y_, float x_, char32_t ch_) noexcept : y(y_), x(x_), ch(ch_) {}
  float y, x;
  char32_t ch;
};

// The origins of `chars`, in their order.
std::vector<GlyphOrigin> glyph_origins(std::span<const TextChar> chars);
std::vector<GlyphOrigin> glyph_origins(std::span<const PlacedChar> chars);

// `chars` are the page's characters in any order. A span whose characters
// are found for fewer than 60 % gets no offsets.
void assign_glyph_positions(std::vector<TextSpan>& spans, std::span<const TextChar> chars);
// The same over the characters' origins, in the order of the characters.
void assign_glyph_positions(std::vector<TextSpan>& spans, std::vector<GlyphOrigin> origins);

}  // namespace pdf_kolim
