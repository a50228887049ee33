/*
 * Converts CMYK to RGB by interpolating between sixteen measured-style corner colours, one for
 * each combination of inks at zero or full. The byte variant scales to the 0 to 1 range and goes
 * through the float variant, sharing its per-thread cache.
 */
#include "pdf_kolim/cmyk_color.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>

namespace pdf_kolim {
namespace {

// Indexed by 8·C + 4·M + 2·Y + K.
constexpr float kCorners[16][3] = {
    {1.0f, 1.0f, 1.0f},          {0.1373f, 0.1216f, 0.1255f}, {1.0f, 0.9490f, 0.0f},      {0.1098f, 0.1020f, 0.0f},
    {0.9255f, 0.0f, 0.5490f},    {0.1412f, 0.0f, 0.0f},       {0.9294f, 0.1098f, 0.1412f}, {0.1333f, 0.0f, 0.0f},
    {0.0f, 0.6784f, 0.9373f},    {0.0f, 0.0588f, 0.1412f},    {0.0f, 0.6510f, 0.3137f},    {0.0f, 0.0745f, 0.0f},
    {0.1804f, 0.1922f, 0.5725f}, {0.0f, 0.0f, 0.0078f},       {0.2118f, 0.2118f, 0.2235f}, {0.0f, 0.0f, 0.0f},
};

// NaN needs its own case because std::clamp would pass it through and spoil the whole sum.
float clamp01(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }

std::array<float, 3> blend_corners(float c, float m, float y, float k) {
  const float in[4] = {clamp01(c), clamp01(m), clamp01(y), clamp01(k)};
  std::array<float, 3> out{0, 0, 0};
  for (int n = 0; n < 16; ++n) {
    float w = 1;
    for (int ch = 0; ch < 4; ++ch) {
      // Bit 3 of n is C and bit 0 is K, matching the table index: n = 10 is binary 1010, the
      // corner with full C and Y.
      const bool set = (n >> (3 - ch)) & 1;
      w *= set ? in[ch] : 1 - in[ch];
    }
    if (w == 0) continue;
    // The weights add up to one. With C at 0.5 and the rest 0, corners 0 and 8 weigh 0.5 each, so
    // green is (1 + 0.6784) / 2 = 0.8392.
    for (int i = 0; i < 3; ++i) out[i] += w * kCorners[n][i];
  }
  for (float& v : out) v = std::clamp(v, 0.0f, 1.0f);
  return out;
}

}  // namespace

std::array<float, 3> cmyk_to_rgb(float c, float m, float y, float k) {
  // Content sets one colour many times over: the last answer of the thread
  // is kept, keyed by the exact bits of the four components.
  struct Last {
    std::array<std::uint32_t, 4> key{};
    std::array<float, 3> rgb{};
    // Keeps the initial zero key from matching a real colour before anything has been computed.
    bool set = false;
  };
  thread_local Last last;
  const std::array<std::uint32_t, 4> key{std::bit_cast<std::uint32_t>(c), std::bit_cast<std::uint32_t>(m),
                                         std::bit_cast<std::uint32_t>(y), std::bit_cast<std::uint32_t>(k)};
  if (last.set && last.key == key) return last.rgb;
  last = {key, blend_corners(c, m, y, k), true};
  return last.rgb;
}

std::array<std::uint8_t, 3> cmyk_bytes_to_rgb(std::uint8_t c, std::uint8_t m, std::uint8_t y, std::uint8_t k) {
  const auto rgb = cmyk_to_rgb(c / 255.0f, m / 255.0f, y / 255.0f, k / 255.0f);
  std::array<std::uint8_t, 3> out{};
  for (int i = 0; i < 3; ++i) out[i] = static_cast<std::uint8_t>(std::clamp(std::round(rgb[i] * 255.0f), 0.0f, 255.0f));
  return out;
}

}  // namespace pdf_kolim
