#pragma once
// Checks on a page's extracted text: usable text layer or the garbage that
// broken font encodings produce.
#include <optional>
#include <string_view>

#include "pdf_kolim/classification.h"

namespace pdf_kolim {

// None when the text looks sound; else GlyphMappingMissing or
// TextLayerBelowThreshold.
std::optional<ClassificationReason> assess_text_layer(std::string_view text);
// More than half of the non-white-space characters are Han, kana or Hangul.
bool is_mostly_cjk(std::string_view text);
// "Symbol" or "ZapfDingbats", after an optional subset tag.
bool is_symbolic_font_name(std::string_view name);

}  // namespace pdf_kolim
