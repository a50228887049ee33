#pragma once
// Finding a page's images: the size filter callers choose, and the
// placement helpers (unit square through the CTM, rotation).
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "pdf_kolim/content/graphics_state.h"
#include "pdf_kolim/extractors/image_record.h"
#include "pdf_kolim/object.h"
#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

struct ImageSizeFilter {
  std::int64_t min_width = 0;
  std::int64_t min_height = 0;
  std::uint64_t max_pixels = std::numeric_limits<std::uint64_t>::max();
  std::int64_t min_indexed_side = 0;  // above 0: smaller Indexed images are skipped
  ImageSamples samples = ImageSamples::Unpacked;

  // Image listing: 8, 8, no pixel cap, 0.
  static ImageSizeFilter listing() { return {8, 8, std::numeric_limits<std::uint64_t>::max(), 0}; }
  // The listing's images without their samples (page classification).
  static ImageSizeFilter listing_without_samples() {
    return {8, 8, std::numeric_limits<std::uint64_t>::max(), 0, ImageSamples::Skipped};
  }
  // Markdown and HTML pages: 32, 32, the byte cap (16,000,000 by default), 64.
  static ImageSizeFilter conversion(std::uint64_t max_pixels = 16'000'000) { return {32, 32, max_pixels, 64}; }
  friend auto operator<=>(const ImageSizeFilter&, const ImageSizeFilter&) = default;
};

// What the Markdown page images read of the conversion options.
struct PageImageOptions {
  std::optional<std::string> image_output_dir;
  bool embed_images = false;
};

// Where one shown image of a page goes: its data URI or its file link.
struct PageImageTarget {
  std::size_t index = 0;  // position among the page's images, from 0
  std::string target;
};

// Data URIs longer than this are reported instead of embedded.
inline constexpr std::size_t kMaxInlineImageUriBytes = 204'800;

// Cached form images per document, in bytes of image data.
inline constexpr std::uint64_t kFormImageCacheBytes = 64ull << 20;
inline constexpr std::size_t kMaxImageFormNesting = 100;

// The first six entries of an array of at least six numbers.
std::optional<Matrix> matrix_from_array(const Object& object);
// The box of the rectangle's corners mapped through `m` (NaN never wins).
Rect transform_rect(const Rect& rect, const Matrix& m);
// Sets transform, bbox (the unit square) and rotation_degrees from `ctm`.
void place_image(ExtractedImage& image, const Matrix& ctm);

}  // namespace pdf_kolim
