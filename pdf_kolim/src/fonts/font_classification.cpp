/*
 * Judges the style of a font from its name and a few descriptor values: which standard font it is,
 * whether it is italic or monospaced, and how heavy it is. Standard names are compared exactly
 * after a subset prefix is cut off, while the other name tests look for keywords in the lowercased
 * name. The overloads that take a FontInfo store their answer in the record, so base_font must
 * have its final value before the first call.
 */
#include "pdf_kolim/fonts/font_classification.h"


#include <algorithm>
#include <cmath>

#include "pdf_kolim/fonts/font_info.h"
#include "platform/log.h"
#include "platform/unicode_props.h"

namespace pdf_kolim {
namespace {

constexpr std::string_view kTarget = "pdf_kolim::fonts::font_dict";

bool contains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

constexpr std::string_view kStandardNames[] = {
    "Courier",   "Courier-Bold",          "Courier-Oblique", "Courier-BoldOblique", "Helvetica",
    "Helvetica-Bold", "Helvetica-Oblique", "HelveticaOblique", "Helvetica-BoldOblique", "Times-Roman",
    "Times-Bold", "Times-Italic",         "Times-BoldItalic",
};

// Compared with a lowercased name, so entries must be lowercase. The space ending "ocr " is part
// of the match: "ocr a" is found, "ocra" is not.
constexpr std::string_view kMonospaceKeywords[] = {
    "mono", "courier", "consolas", "menlo", "fira code", "fira mono", "source code",
    "inconsolata", "cmtt", "lmmono", "letter gothic", "ocr ", "fixedsys", "terminal",
};

}  // namespace

std::string lowercase_font_name(std::string_view name) { return platform::unicode::to_lowercase(name); }

std::optional<StandardFontClass> classify_standard_font_name(std::string_view base_font) {
  std::string_view name = base_font;
  // Cuts everything up to the first plus sign, whatever its length: "ABCDEF+Times-Bold" becomes
  // "Times-Bold". A name that ends in its first plus sign is left whole, so it never becomes
  // empty.
  if (const auto plus = name.find('+'); plus != std::string_view::npos && plus + 1 < name.size()) {
    name.remove_prefix(plus + 1);
  }
  if (std::ranges::find(kStandardNames, name) == std::end(kStandardNames)) return std::nullopt;
  StandardFontClass c;
  c.times = name.starts_with("Times");
  c.courier = name.starts_with("Courier");
  c.helvetica = name.starts_with("Helvetica");
  // These flags overlap: for "Times-BoldItalic" bold, italic and bold_italic are all true.
  c.bold = contains(name, "Bold");
  c.bold_italic = contains(name, "BoldItalic");
  c.italic = contains(name, "Italic");
  return c;
}

std::optional<StandardFontClass> classify_standard_font(const FontInfo& font) {
  return font.standard_font_class.get_or_init([&] { return classify_standard_font_name(font.base_font); });
}

bool is_italic_font_name(std::string_view name) {
  const std::string lower = lowercase_font_name(name);
  return contains(lower, "italic") || contains(lower, "oblique");
}

bool is_italic_font_name(const FontInfo& font) {
  return font.cached_italic_by_name.get_or_init([&] { return is_italic_font_name(std::string_view(font.base_font)); });
}

bool is_monospace_font_name(std::string_view name) {
  const std::string lower = lowercase_font_name(name);
  return std::ranges::any_of(kMonospaceKeywords, [&](std::string_view k) { return contains(lower, k); });
}

// The sources are asked in a fixed order and the first that answers wins: the explicit weight, the
// ForceBold flag, a keyword in the name, StemV, and last the default of 400.
std::uint16_t weight_class_of(std::string_view base_font, std::optional<std::int32_t> font_weight,
                              std::optional<std::uint32_t> flags, std::optional<float> stem_v) {
  if (font_weight) {
    const std::int32_t w = *font_weight;
    // Handling both ends first keeps the result within 100 to 900 and the addition below free of
    // overflow.
    if (w <= 150) return 100;
    if (w >= 851) return 900;
    // 151-250 is 200, ..., 751-850 is 800.
    return static_cast<std::uint16_t>((w + 49) / 100 * 100);
  }
  if (flags && (*flags & 0x40000u) != 0) {
    LOG_DEBUG(kTarget, "Font '{}': ForceBold flag set (bit 19) → Bold", base_font);
    return 700;
  }
  const std::string lower = lowercase_font_name(base_font);
  if (contains(lower, "black") || contains(lower, "heavy")) return 900;
  // The longer words must be tested before "bold", which they contain; otherwise "extrabold" would
  // come out as 700 instead of 800.
  if (contains(lower, "extrabold") || contains(lower, "ultrabold")) return 800;
  if (contains(lower, "bold")) return contains(lower, "semibold") || contains(lower, "demibold") ? 600 : 700;
  if (contains(lower, "medium")) return 500;
  if (contains(lower, "light")) return contains(lower, "extralight") || contains(lower, "ultralight") ? 200 : 300;
  if (contains(lower, "thin")) return 100;
  if (stem_v) {
    const float s = *stem_v;
    LOG_DEBUG(kTarget, "Font '{}': Using StemV analysis (StemV={})", base_font, s);
    // Both limits belong to the middle class: 110 and 80 give 500, 111 gives 700 and 79 gives 400.
    if (s > 110.0f) return 700;
    if (s >= 80.0f) return 500;
    return 400;
  }
  return 400;
}

}  // namespace pdf_kolim
