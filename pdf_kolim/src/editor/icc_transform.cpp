/*
 * Builds Little CMS transforms from an ICC profile to 8-bit sRGB and runs them over pixel buffers.
 * icc_transform_to_srgb checks its input, opens both profiles and hands the finished transform to
 * an IccSrgbTransform, whose apply then converts in chunks.
 */
#include "pdf_kolim/icc_transform.h"

#include <lcms2.h>

#include <climits>

namespace pdf_kolim {
namespace {

struct ProfileCloser {
  void operator()(void* p) const {
    if (p) cmsCloseProfile(p);
  }
};
using ProfileHandle = std::unique_ptr<void, ProfileCloser>;

}  // namespace

void IccSrgbTransform::apply(const std::uint8_t* in, std::uint8_t* out, std::size_t pixels) const {
  // The library counts pixels in 32 bits.
  constexpr std::size_t kChunk = static_cast<std::size_t>(INT_MAX) / 4;
  // in must hold pixels * components_ bytes and out pixels * 3. With four components a full chunk
  // is 2147483644 input bytes, just below INT_MAX.
  while (pixels > 0) {
    const std::size_t n = pixels < kChunk ? pixels : kChunk;
    cmsDoTransform(handle_.get(), in, out, static_cast<cmsUInt32Number>(n));
    in += n * components_;
    out += n * 3;
    pixels -= n;
  }
}

std::optional<IccSrgbTransform> icc_transform_to_srgb(std::span<const std::uint8_t> profile, std::uint8_t components,
                                                      std::uint8_t rendering_intent) {
  cmsUInt32Number input_format = 0;
  switch (components) {
    case 1: input_format = TYPE_GRAY_8; break;
    case 3: input_format = TYPE_RGB_8; break;
    case 4: input_format = TYPE_CMYK_8; break;
    default: return std::nullopt;
  }
  // ICC defines four rendering intents, 0 to 3, and the library takes the profile length in 32
  // bits.
  if (profile.empty() || profile.size() > UINT32_MAX || rendering_intent > 3) return std::nullopt;
  ProfileHandle source(cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size())));
  if (!source) return std::nullopt;
  ProfileHandle srgb(cmsCreate_sRGBProfile());
  if (!srgb) return std::nullopt;
  cmsHTRANSFORM transform =
      cmsCreateTransform(source.get(), input_format, srgb.get(), TYPE_RGB_8, rendering_intent, 0);
  if (!transform) return std::nullopt;
  IccSrgbTransform result;
  // A finished transform no longer needs its profiles, so both close on return. Copies of the
  // result share this handle, and the last one deletes it.
  result.handle_ = std::shared_ptr<void>(transform, [](void* t) { cmsDeleteTransform(t); });
  result.components_ = components;
  return result;
}

}  // namespace pdf_kolim
