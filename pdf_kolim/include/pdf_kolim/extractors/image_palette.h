#pragma once
// Sample-level work of image extraction: Indexed palettes, ICCBased
// profiles, /Decode arrays, unpacking samples to one byte each, palette
// expansion and Lab palettes. Inputs sized from the dictionary are checked
// against kMaxImageBufferBytes before anything is allocated.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "pdf_kolim/error.h"
#include "pdf_kolim/extractors/image_record.h"
#include "pdf_kolim/icc_color.h"
#include "pdf_kolim/object.h"

namespace pdf_kolim {

class PdfDocument;

struct IndexedPalette {
  std::vector<std::uint8_t> bytes;
  PixelFormat base = PixelFormat::Rgb;
  SharedIccProfile profile;
};

using DecodePairs = std::vector<std::pair<float, float>>;

PdfResult<std::optional<IndexedPalette>> resolve_indexed_palette(const Object& color_space, PdfDocument* document);
// The checked profile of an [/ICCBased stream] space; none for anything unusable.
SharedIccProfile icc_profile_for_color_space(const Object& color_space, PdfDocument* document);
std::optional<DecodePairs> parse_decode_pairs(const Object* decode, std::uint32_t components);
bool decode_is_inverted(const Object* decode);
// None when it declines: no components, a depth other than 1, 2, 4, 8, an
// overflow or more samples than the cap (logged).
std::optional<std::vector<std::uint8_t>> normalize_image_samples(std::span<const std::uint8_t> data, std::uint32_t width,
                                                                 std::uint32_t height, std::uint32_t components,
                                                                 std::uint32_t bits_per_component,
                                                                 const DecodePairs* decode);
// The refusals of expand_indexed_image, decided from the depth, the size
// and the length of the index stream alone.
PdfResult<void> check_indexed_image(std::size_t index_bytes, std::uint32_t width, std::uint32_t height,
                                    std::uint32_t bits_per_component);
PdfResult<std::vector<std::uint8_t>> expand_indexed_image(std::span<const std::uint8_t> indices,
                                                          std::span<const std::uint8_t> palette, PixelFormat base,
                                                          std::uint32_t width, std::uint32_t height,
                                                          std::uint32_t bits_per_component,
                                                          const IccColorTransform* transform);
std::vector<std::uint8_t> lab_palette_to_rgb(std::span<const std::uint8_t> lab, const std::array<double, 3>& white);
std::array<double, 3> lab_white_point(const Object& lab);

}  // namespace pdf_kolim
