#pragma once
// One glyph of a TJ array as the word-boundary analysis sees it, and the
// signal that decided whether a space goes between two pieces of text.
#include <cstdint>
#include <optional>
#include <string_view>

namespace pdf_kolim {

struct TjGlyph {
  // The TJ number that followed this glyph, when one did.
  std::optional<std::int32_t> tj_offset_after;
  std::uint32_t glyph_id = 0xFFFFFFFFu;  // all ones: unknown
  std::uint16_t cluster = 0;
  char32_t code = 0;  // the glyph's character
  float width = 0;    // advance along the line
  float x = 0;        // start along the line, same units as width
  float font_size = 0;
  bool is_ligature = false;
  bool in_link = false;  // part of link-like text: never split
};

// Byte values are fixed; the names are the debug texts.
enum class SpaceDecisionSource : std::uint8_t {
  TjOffset = 0,
  GeometricGap = 1,
  CharacterHeuristic = 2,
  AlreadyPresent = 3,
  NoSpace = 4,
  IntraWordKerning = 5,
  WordBoundaryAnalysis = 6,
};

inline std::string_view space_decision_source_name(SpaceDecisionSource source) {
  switch (source) {
    case SpaceDecisionSource::TjOffset: return "TjOffset";
    case SpaceDecisionSource::GeometricGap: return "GeometricGap";
    case SpaceDecisionSource::CharacterHeuristic: return "CharacterHeuristic";
    case SpaceDecisionSource::AlreadyPresent: return "AlreadyPresent";
    case SpaceDecisionSource::NoSpace: return "NoSpace";
    case SpaceDecisionSource::IntraWordKerning: return "IntraWordKerning";
    case SpaceDecisionSource::WordBoundaryAnalysis: return "WordBoundaryAnalysis";
  }
  return "";
}

}  // namespace pdf_kolim
