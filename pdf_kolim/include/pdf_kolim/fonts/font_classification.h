#pragma once
// Style and family of a font from its descriptor values and its name:
// symbolic, standard-14 family, weight class, italic, monospace. Keyword
// tests run on the fully lower-cased name; standard-14 names compare exactly.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pdf_kolim {

struct FontInfo;

// A standard-14 text font name: at most one family flag is set.
struct StandardFontClass {
  bool times = false;
  bool courier = false;
  bool helvetica = false;
  bool bold = false;
  bool bold_italic = false;
  bool italic = false;
  friend bool operator==(const StandardFontClass&, const StandardFontClass&) = default;
};

// The classification of a /BaseFont name (a subset tag is dropped); none
// for Symbol, ZapfDingbats and every non-standard name.
std::optional<StandardFontClass> classify_standard_font_name(std::string_view base_font);
// The same for a font, computed once per font.
std::optional<StandardFontClass> classify_standard_font(const FontInfo& font);

// The name says italic or oblique; the font form is computed once per font.
bool is_italic_font_name(std::string_view name);
bool is_italic_font_name(const FontInfo& font);

bool is_monospace_font_name(std::string_view name);

// The weight class (100 to 900) from /FontWeight, the ForceBold flag, the
// name's keywords, then /StemV; the font form is FontInfo::weight_class().
std::uint16_t weight_class_of(std::string_view base_font, std::optional<std::int32_t> font_weight,
                              std::optional<std::uint32_t> flags, std::optional<float> stem_v);

// Full Unicode lower-casing, as the keyword tests use it.
std::string lowercase_font_name(std::string_view name);

}  // namespace pdf_kolim
