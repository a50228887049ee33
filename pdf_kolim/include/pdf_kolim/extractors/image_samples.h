#pragma once
// Small sample conversions of image extraction: /Decode tables, 16-bit
// reduction, gray to RGB, placing a form's images on the page, and the
// array readers of form fields.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "pdf_kolim/content/graphics_state.h"
#include "pdf_kolim/extractors/image_record.h"
#include "pdf_kolim/object.h"

namespace pdf_kolim {

using DecodeTable = std::array<std::uint8_t, 256>;

// One table per component of [start, end): entry j is the 8-bit value of
// sample j under the component's (Dmin, Dmax), (0, 1) without a list or
// past its end. Entries from `levels` on are 0.
std::vector<DecodeTable> build_decode_tables(std::size_t start, std::size_t end,
                                             const std::vector<std::pair<float, float>>* ranges, std::uint32_t levels,
                                             float max_value);
// Byte i through table (first + i) mod components.
std::vector<std::uint8_t> apply_decode_tables(std::span<const std::uint8_t> samples, std::size_t first,
                                              const std::vector<DecodeTable>& tables, std::size_t components);
// Big-endian 16-bit samples to (v x 255 + 32767) / 65535; an odd last byte is dropped.
std::vector<std::uint8_t> samples16_to_8(std::span<const std::uint8_t> samples);
std::vector<std::uint8_t> gray_to_rgb_bytes(std::span<const std::uint8_t> gray);
// Copies with each box mapped by `placement` (NaN-ignoring extremes).
std::vector<ExtractedImage> clone_images_placed(const std::vector<ExtractedImage>& images, const Matrix& placement);
// Strings (UTF-16BE after FE FF, else PDFDocEncoding) and names, in order.
std::vector<std::string> collect_array_texts(const std::vector<Object>& elements);
// Integer elements truncated to 32 bits; reals and others skipped.
std::vector<std::int32_t> collect_array_integers(const std::vector<Object>& elements);
// Indices (counted from `start`) of the entries that are "@".
std::vector<std::size_t> at_sign_positions(std::span<const char32_t> chars, std::size_t start);
std::vector<std::optional<std::string>> copy_optional_texts(const std::vector<std::optional<std::string>>& texts);

}  // namespace pdf_kolim
