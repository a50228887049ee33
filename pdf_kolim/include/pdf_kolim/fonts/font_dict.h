#pragma once
// Font dictionaries to font records: the loader and the readers of its
// parts (descendant CIDFont, /Encoding, /W and /W2, embedded programs).
// Only a font object that is no dictionary, or an indirect /Encoding that
// cannot be loaded, fails; everything else is logged and defaulted.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "pdf_kolim/error.h"
#include "pdf_kolim/fonts/font_info.h"
#include "pdf_kolim/object.h"

namespace pdf_kolim {

class PdfDocument;

// The record of a font object (a Dictionary, or a Stream's dictionary).
PdfResult<FontInfo> load_font_from_dict(const Object& font, PdfDocument& doc);
// The same, filled into a freshly made record (the record is large: a
// shared one is filled in place rather than moved in). On failure the
// record's contents are unspecified.
PdfResult<void> load_font_into(FontInfo& record, const Object& font, PdfDocument& doc);

// /W of a CIDFont dictionary (direct arrays only); none when it yields nothing.
std::optional<std::unordered_map<std::uint16_t, float>> parse_cid_widths(const Dictionary& cid_font,
                                                                         std::string_view font_name);
// /W2 of a CIDFont dictionary (direct arrays only).
std::unordered_map<std::uint16_t, VerticalMetrics> parse_vertical_metrics(const Dictionary& cid_font,
                                                                          std::string_view font_name);
// /DW2 as (w1y, 500, v_y), else (-1000, 500, 880).
VerticalMetrics parse_default_vertical_metrics(const Dictionary& cid_font);
PdfResult<CIDSystemInfo> parse_cid_system_info(const Dictionary& cid_font, PdfDocument& doc);

struct DescriptorMetrics {
  std::optional<float> ascent;   // descriptor units
  std::optional<float> descent;
};
// /Ascent and /Descent of the font's /FontDescriptor.
DescriptorMetrics read_descriptor_metrics(const Dictionary& font, PdfDocument& doc);

struct EmbeddedProgram {
  bool font_file_named = false;  // the descriptor names FontFile, FontFile2 or FontFile3
  std::optional<platform::SharedBytes> program;
  bool from_font_file2 = false;  // the program is the decoded /FontFile2
};
// A descendant CIDFont's program (bare CFF wrapped into OpenType).
EmbeddedProgram load_embedded_font_program(const Dictionary& font_dict, std::string_view font_name,
                                           PdfDocument& doc);
// The cmap of a CIDFontType2 descendant's FontFile2, when it maps anything.
std::optional<TrueTypeCmap> extract_descendant_truetype_cmap(const Dictionary& font_dict, std::string_view font_name,
                                                             PdfDocument& doc);

// Standard-14 ascent and descent (em) of a base name, subset tag removed;
// 0.95 and -0.35 for other names.
std::pair<float, float> standard_font_ascent_descent(std::string_view base_font);

// Exactly one character, not alphabetic, no ASCII digit or punctuation,
// in U+00A1-U+00BF or U+2190-U+2BFF.
bool is_non_sensible_symbol(std::string_view text);
// Whether a parsed CMap holds any mapping.
bool cmap_has_mappings(std::shared_ptr<const CMap> cmap);

}  // namespace pdf_kolim
