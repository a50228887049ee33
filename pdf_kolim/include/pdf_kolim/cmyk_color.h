#pragma once
// CMYK to RGB by interpolation between sixteen printed sample colours, for
// colours and samples no colour profile applies to.
#include <array>
#include <cstdint>

namespace pdf_kolim {

// Components clamped to [0, 1]; the result is in [0, 1].
std::array<float, 3> cmyk_to_rgb(float c, float m, float y, float k);
// One 8-bit CMYK sample to 8-bit RGB through cmyk_to_rgb.
std::array<std::uint8_t, 3> cmyk_bytes_to_rgb(std::uint8_t c, std::uint8_t m, std::uint8_t y, std::uint8_t k);

}  // namespace pdf_kolim
