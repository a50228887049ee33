// The sixteen passes that turn a page's raw spans (drawing order, unrotated
// boxes, text as the fonts map it) into its finished span list.
#include <array>
#include <cmath>
#include <optional>

#include "document/assembly/annotation_spans.h"
#include "document/assembly/glyph_positions.h"
#include "document/assembly/marginal_marks.h"
#include "document/assembly/page_rotation_passes.h"
#include "document/assembly/page_span_assembly.h"
#include "document/assembly/reading_order_pass.h"
#include "document/assembly/text_repairs.h"
#include "document/page_chars.h"
#include "document/spans/span_filters.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/text_span.h"

namespace pdf_kolim {
namespace {

constexpr float kCropSlack = 2.0f;

void crop_to_page(PdfDocument& document, std::uint64_t page, std::vector<TextSpan>& spans) {
  // The corners may come in either order: (612, 792, 0, 0) keeps x from -2 to 614 and y from -2 to
  // 794. Without a crop box nothing is removed.
  auto crop = document.page_crop_box(page);
  if (!crop) return;
  const auto [x1, y1, x2, y2] = *crop;
  retain_spans_in_rect(spans, std::fmin(x1, x2) - kCropSlack, std::fmax(x1, x2) + kCropSlack,
                       std::fmin(y1, y2) - kCropSlack, std::fmax(y1, y2) + kCropSlack);
}

// The page's /Rotate and media box when the page is shown turned.
struct Turn {
  std::array<float, 4> media_box;
  std::uint32_t rotation;
};

std::optional<Turn> page_turn(PdfDocument& document, std::uint64_t page) {
  auto media = document.page_media_box(page);
  if (!media) return std::nullopt;
  const auto rotate = document.page_rotation(page);
  const std::int32_t r = rotate ? *rotate : 0;
  // Just these three exact values turn a page; 0, an absent /Rotate or an absent media box yield
  // no turn.
  if (r != 90 && r != 180 && r != 270) return std::nullopt;
  return Turn{*media, static_cast<std::uint32_t>(r)};
}

// Starting at `from` lets spans appended later be turned without turning the earlier ones a second
// time.
void turn_boxes(std::vector<TextSpan>& spans, std::size_t from, const Turn& turn) {
  for (std::size_t i = from; i < spans.size(); ++i)
    if (box_turns_with_page(spans[i], turn.rotation)) turn_span_box(spans[i], turn.media_box, turn.rotation);
}

void remove_erased_regions(PdfDocument& document, std::uint64_t page, std::vector<TextSpan>& spans) {
  // The lock is held until the return, because `found` points into the shared map.
  auto regions = lock_or_recover(document.erase_regions());
  const auto found = regions->find(static_cast<std::size_t>(page));
  if (found == regions->end() || found->second.empty()) return;
  std::vector<Rect> rects;
  rects.reserve(found->second.size());
  // From two corners to origin and size: (10, 20, 110, 50) becomes x 10, y 20, width 100, height
  // 30.
  for (const auto& [x0, y0, x1, y1] : found->second) rects.push_back({x0, y0, x1 - x0, y1 - y0});
  remove_spans_in_rects(spans, rects);
}

}  // namespace

PdfResult<std::vector<TextSpan>> assemble_page_spans(PdfDocument& document, std::uint64_t index,
                                                     std::vector<TextSpan> spans,
                                                     std::vector<GlyphOrigin>* glyph_origins) {
  // The first assembly of a document builds the margin analysis from every
  // page's raw spans; this page's are the ones in hand.
  std::optional<std::vector<TextSpan>> raw;
  // The copy is taken before any pass changes the list, and only when the analysis is still to be
  // built.
  if (!has_marginal_analysis(document)) raw = spans;
  // Cropping comes before the turn, while the boxes are still in the unrotated frame of the crop
  // box.
  crop_to_page(document, index, spans);
  repair_symbol_font_digits(spans);
  merge_drop_capitals(spans);
  const std::optional<Turn> turn = page_turn(document, index);
  // The ordering below compares positions, so the boxes must be turned first.
  if (turn) turn_boxes(spans, 0, *turn);
  order_page_spans(spans, static_cast<std::uint32_t>(index));
  move_rotated_runs_last(spans);
  remove_erased_regions(document, index, spans);
  // Marks where the annotation spans begin, since they arrive unturned after the page's own spans
  // have been turned. They also miss the ordering and the erasing above.
  const std::size_t annotations_from = spans.size();
  append_annotation_spans(document, index, spans);
  if (turn) turn_boxes(spans, annotations_from, *turn);
  // The one pass whose error ends the assembly.
  if (auto marked = mark_running_texts(document, index, spans, raw ? &*raw : nullptr); !marked) return std::unexpected(std::move(marked.error()));
  normalize_special_spaces(spans);
  insert_glyph_boundary_spaces(spans);
  apply_script_positions(spans);
  compose_leading_accents(spans);
  compose_detached_accents(spans);
  // compose_detached_accents leaves a merged accent behind as a span with empty text, so this has
  // to follow it.
  drop_empty_spans(spans);
  raw.reset();
  // Pages at 180 degrees are returned without glyph positions, even when the caller passed
  // origins.
  if (auto rotate = document.page_rotation(index); rotate && *rotate == 180) return spans;
  if (glyph_origins) {
    // An empty list from the caller means there is nothing to assign; the page is not read again
    // for it.
    if (!glyph_origins->empty()) assign_glyph_positions(spans, std::move(*glyph_origins));
    return spans;
  }
  // Origins only: the characters serve the matching and are not kept.
  if (auto origins = read_page_char_origins(document, index); origins && !origins->empty())
    assign_glyph_positions(spans, std::move(*origins));
  return spans;
}

PdfResult<std::vector<TextSpan>> PdfDocument::compute_page_spans(std::uint64_t index, std::vector<TextSpan> spans) {
  return assemble_page_spans(*this, index, std::move(spans), nullptr);
}

}  // namespace pdf_kolim
