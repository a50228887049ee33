#pragma once
// The text extractor's questions to a loaded font: the memoised text of
// one code, and the text of a whole string operand.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pdf_kolim/error.h"
#include "pdf_kolim/fonts/font_info.h"

namespace pdf_kolim {

// FontInfo::char_to_unicode memoised per font; CJK and Kangxi radicals in
// the answer become their unified ideographs. The memo stops growing at
// limits::kMaxCharCacheEntries; later codes are resolved each time.
std::optional<std::string> font_char_map(const FontInfo& font, std::uint32_t code);

// Appends the text of a string operand shown with `font` (or none),
// honouring the process-wide preserve-unmapped setting. A simple font
// without ToUnicode whose bytes are UTF-8 text beyond Latin-1 keeps them
// as they are.
PdfResult<void> decode_glyph_codes(std::string& out, const SharedFontInfo& font, std::string_view bytes);

}  // namespace pdf_kolim
