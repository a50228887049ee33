#pragma once
// Turning an extracted image into displayable pixels (8-bit gray or RGB),
// PNG bytes and data URIs. Only CMYK data is colour-managed; every buffer
// sized from the image is checked against kMaxImageBufferBytes first.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pdf_kolim/error.h"
#include "pdf_kolim/extractors/image_record.h"
#include "pdf_kolim/icc_color.h"

namespace pdf_kolim {

struct DecodedImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t channels = 3;  // 1 gray, 3 RGB
  std::vector<std::uint8_t> pixels;
};

PdfResult<DecodedImage> decode_image_pixels(const ExtractedImage& image);
// "data:image/jpeg;base64,..." for JPEG data (not decoded), else PNG.
PdfResult<std::string> image_data_uri(const ExtractedImage& image);
// Four bytes a pixel to three, through the transform when one is given.
std::vector<std::uint8_t> cmyk_bytes_to_rgb(std::span<const std::uint8_t> cmyk, const IccColorTransform* transform);
// A four-component JPEG to RGB; Adobe-inverted samples are turned back.
PdfResult<std::vector<std::uint8_t>> decode_cmyk_jpeg(std::span<const std::uint8_t> jpeg,
                                                      const IccColorTransform* transform);
// Whether the CMYK samples of a JPEG are stored inverted (its Adobe marker).
bool cmyk_jpeg_is_inverted(std::span<const std::uint8_t> jpeg);
// CCITT data to packed rows (1 = black before the BlackIs1 inversion). A
// stream that cannot be decoded gives an all-white image of at least one
// row, with a warning (logged and pushed to the thread's warnings).
PdfResult<std::vector<std::uint8_t>> decompress_ccitt_image(std::span<const std::uint8_t> data,
                                                            const CcittParams& params);
// The first 32 bytes as lower-case hex pairs joined by spaces (debug lines).
std::string hex_preview(std::span<const std::uint8_t> bytes);
// Packed rows to one gray byte a pixel: 1 black (0), 0 white (255); past
// the data white.
std::vector<std::uint8_t> unpack_bilevel_to_gray(std::span<const std::uint8_t> packed, std::uint32_t width,
                                                 std::uint32_t height);
// Writes the image as a PNG file, colour-managing raw samples whose
// profile fits; failures are Image errors.
PdfResult<void> encode_image_png(const ExtractedImage& image, const std::string& path);
// An 8-bit gray (1 channel) or RGB (3 channels) PNG.
PdfResult<std::vector<std::uint8_t>> encode_png(std::span<const std::uint8_t> pixels, std::uint32_t width,
                                                std::uint32_t height, std::uint8_t channels);

}  // namespace pdf_kolim
