// Fuzz target: embedded ICC profiles. The first byte picks the component
// count the profile is checked for; the rest is the profile. Whatever the
// bytes, the conversions keep their output sizes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "pdf_kolim/icc_color.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pdf_kolim;
  if (size == 0) return 0;
  const std::uint8_t n = data[0] % 6;
  std::vector<std::uint8_t> bytes(data + 1, data + size);
  // The library reads the bytes even when the header check would refuse them.
  (void)icc_transform_to_srgb(bytes, n, data[0] >> 6);
  auto profile = icc_profile_is_cmyk(std::move(bytes), n);
  if (!profile) return 0;
  const auto t = IccColorTransform::create(std::make_shared<const IccProfile>(std::move(*profile)), n);
  const std::vector<std::uint8_t> samples = {0, 64, 128, 255, 17, 200, 3, 99, 250, 1, 2};
  if (convert_cmyk_image_to_rgb(t, samples).size() != 6) std::abort();
  if (transform_rgb_samples(t, samples).size() != samples.size()) std::abort();
  if (gray_samples_to_rgb(t, samples).size() != samples.size() * 3) std::abort();
  (void)cmyk_pixel_to_rgb(t, 1, 2, 3, 4);
  return 0;
}
