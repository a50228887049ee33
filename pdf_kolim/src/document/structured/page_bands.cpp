// Header and footer erasing: the spans in the top or bottom 15 % of a page
// become erased regions, which every later span read leaves out.
#include <cmath>

#include "pdf_kolim/document.h"
#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

PdfResult<void> PdfDocument::add_erase_region(std::uint64_t index, const std::array<float, 4>& region) {
  lock_or_recover(erase_regions())->operator[](static_cast<std::size_t>(index)).push_back(region);
  forget_page_spans();
  forget_search_indexes();
  return {};
}

PdfResult<void> PdfDocument::erase_page_band(std::uint64_t index, PageBand band) {
  auto media = page_media_box(index);
  if (!media) return std::unexpected(std::move(media.error()));
  const float lo = std::fmin((*media)[1], (*media)[3]);
  const float hi = std::fmax((*media)[1], (*media)[3]);
  // Bands are measured from y = 0 up to the box's top. A box that reaches
  // below 0 or lies wholly at or below it would put every span in the
  // bottom band that way, so it is measured from its own lower edge.
  float base = 0, extent = hi;
  if (lo < 0 || hi <= 0) base = lo, extent = hi - lo;
  auto spans = extract_spans(index);
  if (!spans) return std::unexpected(std::move(spans.error()));
  for (const TextSpan& span : *spans) {
    const Rect& b = span.bbox;
    const bool in_band = band == PageBand::Top ? b.y > base + 0.85f * extent : b.y + b.height < base + 0.15f * extent;
    if (!in_band) continue;
    if (auto added = add_erase_region(index, {b.x, b.y, b.x + b.width, b.y + b.height}); !added) return added;
  }
  return {};
}

}  // namespace pdf_kolim
