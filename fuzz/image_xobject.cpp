// Fuzz target: reading an image XObject. The input is a dictionary in PDF
// syntax, then "\nstream\n" and the stream data. Whatever the bytes, the
// reader returns an image or an error, and palette expansion fills the
// declared image exactly; small images also go through decoding and PNG.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "pdf_kolim/extractors/image_decoding.h"
#include "pdf_kolim/extractors/image_extraction.h"
#include "pdf_kolim/parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pdf_kolim;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find("\nstream\n");
  const std::string_view head = input.substr(0, split);
  const std::string_view body = split == std::string_view::npos ? std::string_view() : input.substr(split + 8);
  auto parsed = parse_pdf_object(head);
  if (!parsed) return 0;
  const Dictionary* dict = parsed->object.as_dictionary();
  if (!dict) return 0;
  for (const Dictionary& d : {*dict, normalize_inline_image_dict(*dict)}) {
    const Object stream(Stream{d, platform::SharedBytes(std::string(body))});
    auto image = extract_image_xobject(stream, nullptr);
    if (!image) continue;
    // A palette image is always expanded to exactly 3 bytes a pixel.
    const auto* raw = std::get_if<RawImageData>(&image->data);
    if (raw && image->color_space.kind == ImageColorSpace::Kind::Indexed &&
        raw->bytes.size() != std::uint64_t{image->width} * image->height * 3) {
      std::abort();
    }
    // Pixels and PNG, for images small enough to keep runs fast.
    if (std::uint64_t{image->width} * image->height <= (1u << 16)) {
      (void)image->to_png_bytes();
      (void)image_data_uri(*image);
    }
  }
  return 0;
}
