/*
 * Reads the header of an ICC profile and converts gray, RGB and CMYK samples to 8-bit RGB.
 * icc_profile_is_cmyk checks the bytes, IccColorTransform::create builds a transform to sRGB from
 * the accepted profile, and the conversion functions ask usable_for before applying it. When the
 * transform does not fit the channel count they still give a result: CMYK goes through
 * cmyk_bytes_to_rgb, RGB is copied unchanged, and gray is repeated in all three channels.
 */
#include "pdf_kolim/icc_color.h"

#include <cstring>

#include "pdf_kolim/cmyk_color.h"

namespace pdf_kolim {
namespace {

// The caller must make sure that four bytes exist from `at` on.
std::array<char, 4> signature_at(const std::vector<std::uint8_t>& b, std::size_t at) {
  return {static_cast<char>(b[at]), static_cast<char>(b[at + 1]), static_cast<char>(b[at + 2]),
          static_cast<char>(b[at + 3])};
}

// The array length 5 counts the literal's closing zero; only the four signature bytes are
// compared.
bool is(const std::array<char, 4>& sig, const char (&text)[5]) { return std::memcmp(sig.data(), text, 4) == 0; }

std::vector<std::uint8_t> cmyk_by_interpolation(std::span<const std::uint8_t> cmyk) {
  // Bytes after the last whole pixel are dropped: 10 bytes give 2 pixels and 6 output bytes.
  const std::size_t pixels = cmyk.size() / 4;
  std::vector<std::uint8_t> out(pixels * 3);
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint8_t* p = cmyk.data() + i * 4;
    const auto rgb = cmyk_bytes_to_rgb(p[0], p[1], p[2], p[3]);
    std::memcpy(out.data() + i * 3, rgb.data(), 3);
  }
  return out;
}

}  // namespace

// Accepts gray, RGB, Lab and XYZ profiles as well as CMYK ones; the result is empty when the
// header is not valid or its colour space contradicts `components`.
std::optional<IccProfile> icc_profile_is_cmyk(std::vector<std::uint8_t> bytes, std::uint8_t components) {
  // An ICC header is 128 bytes long with "acsp" at byte 36. The size is tested first, which also
  // covers the header reads below.
  if (bytes.size() < 128 || std::memcmp(bytes.data() + 36, "acsp", 4) != 0) return std::nullopt;
  IccProfile profile;
  // ICC numbers are big-endian, so byte 8 is the highest.
  profile.version = (std::uint32_t{bytes[8]} << 24) | (std::uint32_t{bytes[9]} << 16) |
                    (std::uint32_t{bytes[10]} << 8) | std::uint32_t{bytes[11]};
  profile.device_class = signature_at(bytes, 12);
  profile.color_space = signature_at(bytes, 16);
  profile.connection_space = signature_at(bytes, 20);
  const auto& cs = profile.color_space;
  if (is(cs, "CMYK") && components != 4) return std::nullopt;
  if (is(cs, "GRAY") && components != 1) return std::nullopt;
  // Signatures are padded with blanks to four characters. A colour space not named in these tests
  // passes with any component count.
  if ((is(cs, "RGB ") || is(cs, "Lab ") || is(cs, "XYZ ")) && components != 3) return std::nullopt;
  profile.components = components;
  profile.bytes = std::move(bytes);
  return profile;
}

IccColorTransform IccColorTransform::create(SharedIccProfile profile, std::uint8_t requested_components) {
  IccColorTransform t;
  t.requested_components = requested_components;
  if (profile) {
    t.profile_components = profile->components;
    t.transform = icc_transform_to_srgb(profile->bytes, profile->components);
  }
  // Moved last, because the lines above still read through `profile`.
  t.profile = std::move(profile);
  return t;
}

bool IccColorTransform::usable_for(std::uint8_t channels) const {
  // The transform is tested first since the last check dereferences it. Both the profile and the
  // built transform must agree with the caller's channel count, or pixels would be read with the
  // wrong stride.
  return transform && profile_components == channels && transform->components() == channels;
}

std::array<std::uint8_t, 3> cmyk_pixel_to_rgb(const IccColorTransform& transform, std::uint8_t c, std::uint8_t m,
                                              std::uint8_t y, std::uint8_t k) {
  if (!transform.usable_for(4)) return cmyk_bytes_to_rgb(c, m, y, k);
  const std::uint8_t in[4] = {c, m, y, k};
  std::array<std::uint8_t, 3> out{};
  transform.transform->apply(in, out.data(), 1);
  return out;
}

std::vector<std::uint8_t> convert_cmyk_image_to_rgb(const IccColorTransform& transform,
                                                    std::span<const std::uint8_t> cmyk) {
  if (!transform.usable_for(4)) return cmyk_by_interpolation(cmyk);
  const std::size_t pixels = cmyk.size() / 4;
  std::vector<std::uint8_t> out(pixels * 3);
  if (pixels > 0) transform.transform->apply(cmyk.data(), out.data(), pixels);
  return out;
}

std::vector<std::uint8_t> transform_rgb_samples(const IccColorTransform& transform, std::span<const std::uint8_t> rgb) {
  // Starting from a copy means the samples come back unchanged without a usable transform, and
  // bytes after the last whole pixel are kept: of 7 bytes, 2 pixels are converted.
  std::vector<std::uint8_t> out(rgb.begin(), rgb.end());
  if (!transform.usable_for(3)) return out;
  const std::size_t pixels = rgb.size() / 3;
  if (pixels > 0) transform.transform->apply(rgb.data(), out.data(), pixels);
  return out;
}

std::vector<std::uint8_t> gray_samples_to_rgb(const IccColorTransform& transform, std::span<const std::uint8_t> gray) {
  std::vector<std::uint8_t> out(gray.size() * 3);
  if (transform.usable_for(1)) {
    if (!gray.empty()) transform.transform->apply(gray.data(), out.data(), gray.size());
    return out;
  }
  for (std::size_t i = 0; i < gray.size(); ++i) out[i * 3] = out[i * 3 + 1] = out[i * 3 + 2] = gray[i];
  return out;
}

std::vector<std::uint8_t> cmyk_samples_to_rgb(std::span<const std::uint8_t> cmyk, const IccColorTransform* transform) {
  // A transform that is present but not usable for four channels ends in the same interpolation as
  // a null one.
  if (transform) return convert_cmyk_image_to_rgb(*transform, cmyk);
  return cmyk_by_interpolation(cmyk);
}

}  // namespace pdf_kolim
