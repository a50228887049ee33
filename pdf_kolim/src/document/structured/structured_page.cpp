// The structured page of the document: reading-ordered spans, the page size
// and the structure tree's list labels and sections handed to the region
// builder.
#include "pdf_kolim/structured_page.h"

#include <algorithm>
#include <cmath>

#include "document/spans/span_filters.h"
#include "layout/span_compare.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/extractors/text_extractor.h"
#include "pdf_kolim/structure.h"

namespace pdf_kolim {
namespace {

// Widens the crop box on all four sides: a box from 0 to 612 admits x from -2 to 614.
constexpr float kCropSlack = 2.0f;

// The first of the pair when either is NaN.
float lower(float a, float b) { return std::isnan(a) || std::isnan(b) ? a : std::fmin(a, b); }
// std::fmax alone would return the number and hide the NaN. Here the first argument wins instead,
// so the order of arguments matters to callers.
float upper(float a, float b) { return std::isnan(a) || std::isnan(b) ? a : std::fmax(a, b); }

}  // namespace

// Crops, sorts, removes erased regions and then runs the structure pass, which therefore sees just
// the spans that remain, in their final order. If the crop box cannot be read, the spans go on
// uncropped.
PdfResult<std::vector<TextSpan>> PdfDocument::structured_page(std::uint64_t index) {
  auto raw = extract_raw_spans(index, TextExtractionConfig{}, {}, {});
  if (!raw) return std::unexpected(std::move(raw.error()));
  std::vector<TextSpan> spans = std::move(*raw);
  if (auto crop = page_crop_box(index)) {
    const auto [x0, y0, x1, y1] = *crop;
    retain_spans_in_rect(spans, lower(x0, x1) - kCropSlack, upper(x0, x1) + kCropSlack, lower(y0, y1) - kCropSlack,
                         upper(y0, y1) + kCropSlack);
  }
  // Keys computed once: the sort compares each span many times.
  std::vector<std::pair<SpanOrderKey, std::size_t>> keys;
  keys.reserve(spans.size());
  for (std::size_t i = 0; i < spans.size(); ++i)
    keys.emplace_back(span_order_key(spans[i].rotation_degrees, spans[i].bbox.y, spans[i].bbox.x), i);
  // The comparison looks at the key alone, so spans with equal keys keep their extraction order.
  std::stable_sort(keys.begin(), keys.end(),
                   [](const auto& a, const auto& b) { return compare_span_order_keys(a.first, b.first) < 0; });
  std::vector<TextSpan> ordered;
  ordered.reserve(spans.size());
  // Each position occurs once in `keys`, so no span is moved from twice.
  for (const auto& k : keys) ordered.push_back(std::move(spans[k.second]));
  spans = std::move(ordered);
  {
    // The lock covers this block alone and is released before the structure pass.
    auto regions = lock_or_recover(erase_regions());
    const auto found = regions->find(static_cast<std::size_t>(index));
    if (found != regions->end() && !found->second.empty()) {
      std::vector<Rect> rects;
      rects.reserve(found->second.size());
      // Regions are stored as two corners, while Rect takes an origin and a size: 100, 700, 300,
      // 720 becomes 100, 700, 200, 20.
      for (const auto& [x0, y0, x1, y1] : found->second) rects.push_back({x0, y0, x1 - x0, y1 - y0});
      remove_spans_in_rects(spans, rects);
    }
  }
  structure_content_pass(index, spans);
  return spans;
}

PdfResult<StructuredPageInput> PdfDocument::structured_page_input(std::uint64_t index) {
  auto spans = structured_page(index);
  if (!spans) return std::unexpected(std::move(spans.error()));
  auto media = page_media_box(index);
  if (!media) return std::unexpected(std::move(media.error()));
  const auto [x0, y0, x1, y1] = *media;
  // The far corner is passed first so that it is the one kept when either coordinate is NaN.
  return StructuredPageInput{std::move(*spans), upper(x1, x0), upper(y1, y0)};
}

PdfResult<StructuredPage> PdfDocument::extract_structured(std::uint64_t index, bool /*flag*/) {
  auto input = structured_page_input(index);
  if (!input) return std::unexpected(std::move(input.error()));
  std::set<std::uint32_t> labels;
  std::map<std::uint32_t, std::size_t> sections;
  // structure_tree gives null when the document declares its marks suspect; labels and sections
  // then stay empty and the page is built from the spans alone.
  if (auto tree = structure_tree()) {
    auto map = structure_content_map(*tree);
    // The check comes before the narrowing cast, which would turn index 4294967296 into page 0.
    if (map && index <= UINT32_MAX) {
      if (auto page = map->find(static_cast<std::uint32_t>(index)); page != map->end()) {
        for (const StructureContentEntry& entry : page->second) {
          if (!entry.mcid) continue;
          if (entry.list_role == 1) labels.insert(*entry.mcid);
          // When an id occurs in several entries with a section, the last one wins.
          if (entry.section) sections[*entry.mcid] = *entry.section;
        }
      }
    }
  }
  return build_structured_page(static_cast<std::size_t>(index), input->page_width, input->page_height,
                               std::move(input->spans), labels, sections);
}

}  // namespace pdf_kolim
