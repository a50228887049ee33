#pragma once
// The font size of a form field's default-appearance string (/DA).
#include <string_view>

namespace pdf_kolim {

// The first positive size that stands right before a "Tf" token; 10 when
// there is none.
float appearance_font_size(std::string_view text);

}  // namespace pdf_kolim
