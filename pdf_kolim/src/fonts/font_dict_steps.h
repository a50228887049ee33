#pragma once
// The steps of the font loader that live in files of their own: /Encoding
// resolution and the descendant CIDFont of a Type0 font.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "pdf_kolim/error.h"
#include "pdf_kolim/fonts/byte_code_map.h"
#include "pdf_kolim/fonts/font_info.h"
#include "pdf_kolim/object.h"

namespace pdf_kolim {
class PdfDocument;
}

namespace pdf_kolim::fonts {

inline constexpr std::string_view kFontDictTarget = "pdf_kolim::fonts::font_dict";

// "12 0 R"
std::string ref_text(ObjectRef ref);

struct ResolvedEncoding {
  FontEncoding encoding;
  std::unordered_map<std::uint8_t, std::string> multi_char_map;
  std::unordered_map<std::uint8_t, std::string> differences_names;
  bool vertical = false;
};

// Fails only when an indirect /Encoding cannot be loaded.
PdfResult<ResolvedEncoding> resolve_font_encoding(const Dictionary& font, std::string_view base_font,
                                                  std::optional<std::uint32_t> flags,
                                                  const std::optional<ByteCodeMap<char32_t>>& builtin,
                                                  PdfDocument& doc);

struct DescendantFont {
  std::string cid_font_type;
  std::optional<CIDSystemInfo> cid_system_info;
  CIDToGIDMap cid_to_gid_map = cid_to_gid::Identity{};
  float cid_default_width = 1000.0f;
  bool has_explicit_dw = false;
  std::optional<std::unordered_map<std::uint16_t, float>> cid_widths;
  std::unordered_map<std::uint16_t, VerticalMetrics> vertical_metrics;
  VerticalMetrics default_vertical_metrics;
  std::optional<TrueTypeCmap> truetype_cmap;
  std::optional<float> ascent;
  std::optional<float> descent;
  std::optional<platform::SharedBytes> program;
  std::shared_ptr<const DeferredProgram> deferred_program;
  bool font_file_named = false;
};

// A font file stream as PdfDocument::decode_stream decodes it, in a shared
// buffer. Without a security handler its bytes inflate straight into that
// buffer, with neither a zero fill nor a copy.
PdfResult<platform::SharedBytes> decode_font_file(PdfDocument& doc, const Object& stream, ObjectRef ref);

// The first /DescendantFonts entry of a Type0 font; an error means the
// caller falls back to CID = GID identity. With `defer_program` the
// embedded program is kept undecoded where that is possible.
PdfResult<DescendantFont> load_descendant_font(const Dictionary& type0, std::string_view base_font, PdfDocument& doc,
                                               bool defer_program);

// A TrueType program's cmap when it maps anything.
std::optional<TrueTypeCmap> truetype_cmap_of_program(std::string_view program, std::string_view font_name);

}  // namespace pdf_kolim::fonts
