#pragma once
// Embedded ICC profiles and the sample conversions that use them, falling
// back to cmyk_to_rgb, copying or gray replication when no transform fits.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "pdf_kolim/icc_transform.h"

namespace pdf_kolim {

// A checked profile, shared read-only by every image that uses it.
struct IccProfile {
  std::vector<std::uint8_t> bytes;
  std::uint32_t version = 0;
  std::array<char, 4> device_class{};
  std::array<char, 4> color_space{};
  std::array<char, 4> connection_space{};
  std::uint8_t components = 0;  // the count it was checked for
};
using SharedIccProfile = std::shared_ptr<const IccProfile>;

// None when the bytes are not an ICC profile ("acsp" at 36, 128 bytes at
// least) or its colour space disagrees with `components`.
std::optional<IccProfile> icc_profile_is_cmyk(std::vector<std::uint8_t> bytes, std::uint8_t components);

struct IccColorTransform {
  std::optional<IccSrgbTransform> transform;
  SharedIccProfile profile;
  std::uint8_t requested_components = 0;
  std::uint8_t profile_components = 0;

  // Built for the profile's own component count; the requested one is
  // only recorded.
  static IccColorTransform create(SharedIccProfile profile, std::uint8_t requested_components);
  // Present, and both counts equal `channels`.
  bool usable_for(std::uint8_t channels) const;
};

std::array<std::uint8_t, 3> cmyk_pixel_to_rgb(const IccColorTransform& transform, std::uint8_t c, std::uint8_t m,
                                              std::uint8_t y, std::uint8_t k);
// 3 bytes per complete 4-byte pixel; trailing bytes are dropped.
std::vector<std::uint8_t> convert_cmyk_image_to_rgb(const IccColorTransform& transform,
                                                    std::span<const std::uint8_t> cmyk);
// Same length; copied unchanged without a usable RGB transform.
std::vector<std::uint8_t> transform_rgb_samples(const IccColorTransform& transform, std::span<const std::uint8_t> rgb);
// Three bytes per gray byte; replicated without a usable gray transform.
std::vector<std::uint8_t> gray_samples_to_rgb(const IccColorTransform& transform, std::span<const std::uint8_t> gray);
// Raw CMYK samples to RGB: through the transform when one is given.
std::vector<std::uint8_t> cmyk_samples_to_rgb(std::span<const std::uint8_t> cmyk,
                                              const IccColorTransform* transform = nullptr);

}  // namespace pdf_kolim
