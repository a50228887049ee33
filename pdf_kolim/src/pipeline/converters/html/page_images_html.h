#pragma once
// A page's images as an HTML block placed after its text.
#include <cstdint>
#include <span>
#include <string>

#include "pdf_kolim/extractors/page_images.h"

namespace pdf_kolim {

// "<div class=\"page-images\">" with one "<img>" line per image (source
// escaped, alternative text "Image {i} from page {p}", both counted from
// 1), "" when no image is shown.
std::string render_page_images_html(std::span<const PageImageTarget> targets, std::uint64_t page_index);

}  // namespace pdf_kolim
