#pragma once
// An image of a page as extraction reads it: its declared colour space, the
// pixel payload (8-bit samples, stored packing, or coded JPEG / CCITT
// bytes), and where the page walker placed it.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "pdf_kolim/ccitt.h"
#include "pdf_kolim/content/graphics_state.h"
#include "pdf_kolim/error.h"
#include "pdf_kolim/icc_color.h"
#include "pdf_kolim/object.h"
#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

enum class PixelFormat : std::uint8_t { Rgb = 0, Gray = 1, Cmyk = 2 };

// Channels per pixel of a format: 3, 1, 4.
std::uint8_t pixel_format_components(PixelFormat format);

struct ImageColorSpace {
  enum class Kind : std::uint8_t {
    DeviceRGB, DeviceGray, DeviceCMYK, Indexed, CalGray, CalRGB, Lab, ICCBased, Separation, DeviceN, Pattern
  };
  Kind kind = Kind::DeviceRGB;
  std::uint32_t icc_components = 3;  // ICCBased only

  std::uint32_t components() const;
  PixelFormat pixel_format() const;
  // The name; ICCBased with its count, "ICCBased(3)".
  std::string text() const;
  friend bool operator==(const ImageColorSpace&, const ImageColorSpace&) = default;
};

enum class RenderingIntent : std::uint8_t {
  Perceptual = 0, RelativeColorimetric = 1, Saturation = 2, AbsoluteColorimetric = 3
};

struct RawImageData {
  std::vector<std::uint8_t> bytes;
  PixelFormat format = PixelFormat::Rgb;
};
struct JpegImageData {
  std::vector<std::uint8_t> bytes;
};
using ExtractedImageData = std::variant<RawImageData, JpegImageData>;

// What reading an image does with its decoded samples. Skipped lists the
// same images (a decode that fails, or an index stream too short, still
// drops one) but leaves `data` empty, of the kind it would hold: for
// callers that only count, place and tell codecs apart.
enum class ImageSamples : std::uint8_t { Unpacked, Skipped };

struct ExtractedImage {
  ImageColorSpace color_space;
  ExtractedImageData data;
  std::optional<CcittParams> ccitt;
  Matrix transform;
  SharedIccProfile icc_profile;
  std::optional<Rect> bbox;
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  std::int32_t rotation_degrees = 0;
  bool samples_as_stored = true;
  bool decode_applied = false;
  RenderingIntent rendering_intent = RenderingIntent::RelativeColorimetric;
  std::uint8_t bits_per_component = 8;
  // DeviceN: the number of colourant names (4 when not a direct array).
  std::uint32_t devicen_components = 4;

  // A complete 8-bit gray or RGB PNG (defined with the image decoding).
  PdfResult<std::vector<std::uint8_t>> to_png_bytes() const;
};

PdfResult<ImageColorSpace> parse_image_color_space(const Object& object);
// Unknown names, "RelativeColorimetric" included, give RelativeColorimetric.
RenderingIntent rendering_intent_from_name(std::string_view name);

}  // namespace pdf_kolim
