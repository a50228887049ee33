/*
 * Turns a PDF color space object into an ImageColorSpace and derives from it the samples per
 * pixel, the pixel format and a printable label. The parser accepts a bare name or an array led by
 * a family name, and reports other input as an image error. For ICCBased it stores the component
 * count in icc_components, on which the three derived answers then depend. Rendering intents are
 * mapped from names separately, with no failure case.
 */
#include "pdf_kolim/extractors/image_record.h"

#include <fmt/format.h>

namespace pdf_kolim {

std::uint8_t pixel_format_components(PixelFormat format) {
  switch (format) {
    case PixelFormat::Rgb: return 3;
    case PixelFormat::Gray: return 1;
    case PixelFormat::Cmyk: return 4;
  }
  // Reached only when format holds a value outside the three enumerators, which then counts as
  // RGB.
  return 3;
}

std::uint32_t ImageColorSpace::components() const {
  switch (kind) {
    case Kind::DeviceRGB: case Kind::CalRGB: case Kind::Lab: return 3;
    // An Indexed pixel is one palette index, hence one component here, while pixel_format() sends
    // Indexed to its Rgb default.
    case Kind::DeviceGray: case Kind::Indexed: case Kind::CalGray: case Kind::Separation: return 1;
    case Kind::DeviceCMYK: case Kind::DeviceN: return 4;
    case Kind::ICCBased: return icc_components;
    case Kind::Pattern: return 0;
  }
  return 3;
}

PixelFormat ImageColorSpace::pixel_format() const {
  switch (kind) {
    case Kind::DeviceGray: case Kind::CalGray: case Kind::Separation: return PixelFormat::Gray;
    case Kind::DeviceCMYK: case Kind::DeviceN: return PixelFormat::Cmyk;
    case Kind::ICCBased:
      // Only 1 and 4 select Gray and Cmyk; any other count gives Rgb.
      return icc_components == 1 ? PixelFormat::Gray : icc_components == 4 ? PixelFormat::Cmyk : PixelFormat::Rgb;
    default: return PixelFormat::Rgb;
  }
}

std::string ImageColorSpace::text() const {
  switch (kind) {
    case Kind::DeviceRGB: return "DeviceRGB";
    case Kind::DeviceGray: return "DeviceGray";
    case Kind::DeviceCMYK: return "DeviceCMYK";
    case Kind::Indexed: return "Indexed";
    case Kind::CalGray: return "CalGray";
    case Kind::CalRGB: return "CalRGB";
    case Kind::Lab: return "Lab";
    case Kind::ICCBased: return fmt::format("ICCBased({})", icc_components);
    case Kind::Separation: return "Separation";
    case Kind::DeviceN: return "DeviceN";
    case Kind::Pattern: return "Pattern";
  }
  return "";
}

PdfResult<ImageColorSpace> parse_image_color_space(const Object& object) {
  using K = ImageColorSpace::Kind;
  if (const std::string* name = object.as_name()) {
    if (*name == "DeviceRGB") return ImageColorSpace{K::DeviceRGB};
    if (*name == "DeviceGray") return ImageColorSpace{K::DeviceGray};
    if (*name == "DeviceCMYK") return ImageColorSpace{K::DeviceCMYK};
    if (*name == "Pattern") return ImageColorSpace{K::Pattern};
    return std::unexpected(PdfError(PdfError::Image{fmt::format("Unsupported color space: {}", *name)}));
  }
  const Array* arr = object.as_array();
  if (!arr || arr->empty()) {
    return std::unexpected(PdfError(PdfError::Image{fmt::format("Invalid color space object: {}", object.debug())}));
  }
  const std::string* family = (*arr)[0].as_name();
  if (!family) return std::unexpected(PdfError(PdfError::Image{"Color space array must start with a name"}));
  const std::pair<const char*, K> names[] = {{"Lab", K::Lab},         {"CalRGB", K::CalRGB},   {"Indexed", K::Indexed},
                                             {"CalGray", K::CalGray}, {"DeviceN", K::DeviceN}, {"Pattern", K::Pattern},
                                             {"ICCBased", K::ICCBased}, {"Separation", K::Separation}};
  for (const auto& [text, kind] : names) {
    if (*family != text) continue;
    ImageColorSpace cs{kind};
    if (kind == K::ICCBased && arr->size() > 1) {
      // No document is at hand to follow a reference, so N is found only if the array holds the
      // profile stream itself.
      if (const Dictionary* d = (*arr)[1].dict()) {
        const Object* n = d->get("N");
        // The range test keeps the cast to 32 bits lossless. A missing, non-integer, negative or
        // larger N leaves icc_components at its initial value instead of failing the parse.
        if (auto v = n ? n->as_integer() : std::nullopt; v && *v >= 0 && *v <= 0xFFFFFFFFll) {
          cs.icc_components = static_cast<std::uint32_t>(*v);
        }
      }
    }
    // Apart from the ICC count, later array elements, such as the base and palette of Indexed, are
    // neither checked nor kept.
    return cs;
  }
  return std::unexpected(PdfError(PdfError::Image{fmt::format("Unsupported array color space: {}", *family)}));
}

RenderingIntent rendering_intent_from_name(std::string_view name) {
  if (name == "Perceptual") return RenderingIntent::Perceptual;
  if (name == "Saturation") return RenderingIntent::Saturation;
  if (name == "AbsoluteColorimetric") return RenderingIntent::AbsoluteColorimetric;
  // An unknown name is not an error: the PDF standard names RelativeColorimetric as the fallback.
  return RenderingIntent::RelativeColorimetric;
}

}  // namespace pdf_kolim
