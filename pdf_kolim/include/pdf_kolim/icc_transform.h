#pragma once
// A colour transform from an embedded ICC profile to 8-bit sRGB, made by
// the colour-management library. The input is 8-bit gray, RGB or CMYK by
// the component count the transform was built for.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace pdf_kolim {

class IccSrgbTransform {
 public:
  // Converts `pixels` pixels of `components()` bytes each into 3 bytes each.
  void apply(const std::uint8_t* in, std::uint8_t* out, std::size_t pixels) const;
  std::uint8_t components() const { return components_; }

 private:
  friend std::optional<IccSrgbTransform> icc_transform_to_srgb(std::span<const std::uint8_t>, std::uint8_t,
                                                               std::uint8_t);
  std::shared_ptr<void> handle_;
  std::uint8_t components_ = 0;
};

// Rendering intents: 0 perceptual, 1 relative colorimetric, 2 saturation,
// 3 absolute colorimetric. None for a component count other than 1, 3 or 4,
// a profile the library cannot read, or a transform it cannot build.
std::optional<IccSrgbTransform> icc_transform_to_srgb(std::span<const std::uint8_t> profile, std::uint8_t components,
                                                      std::uint8_t rendering_intent = 0);

}  // namespace pdf_kolim
