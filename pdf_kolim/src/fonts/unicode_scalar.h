#pragma once
#include <cstdint>

namespace pdf_kolim::fonts {

// A code point that UTF-8 can carry: at most U+10FFFF and no surrogate.
constexpr bool is_scalar_value(std::uint64_t cp) { return cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF); }

}  // namespace pdf_kolim::fonts
