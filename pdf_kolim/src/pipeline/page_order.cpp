#include "pipeline/page_order.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "document/assembly/page_rotation_passes.h"
#include "document/assembly/span_cache.h"
#include "document/passes/dominant_rotation.h"
#include "document/spans/span_filters.h"
#include "document/spans/span_text.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/structure.h"
#include "pipeline/text_pipeline.h"
#include "platform/log.h"

namespace pdf_kolim {

namespace {

constexpr const char* kTarget = "pdf_kolim::pipeline::page_order";

struct MediaFrame {
  float x0 = 0, y0 = 0, w = 612, h = 792;
};

// The media box as stored (not normalised); Letter when unreadable.
MediaFrame raw_media_frame(PdfDocument& doc, std::uint64_t page) {
  auto box = doc.page_media_box(page);
  if (!box) return {};
  const auto& b = *box;
  return {b[0], b[1], b[2] - b[0], b[3] - b[1]};
}

Rect normalised(float x, float y, float w, float h) {
  if (w < 0) x += w, w = -w;
  if (h < 0) y += h, h = -h;
  return {x, y, w, h};
}

void turn_into_frame(Rect& r, std::uint16_t w, const MediaFrame& f) {
  const float x = r.x, y = r.y;
  if (w == 90) {
    r.x = y - f.y0 + f.x0, r.y = f.w - (x - f.x0) + f.y0;
  } else if (w == 180) {
    r.x = f.w - (x - f.x0) + f.x0, r.y = f.h - (y - f.y0) + f.y0;
  } else {
    r.x = f.h - (y - f.y0) + f.x0, r.y = (x - f.x0) + f.y0;
  }
}

void turn_back(Rect& r, std::uint16_t w, const MediaFrame& f) {
  const float x = r.x, y = r.y;
  if (w == 90) {
    r.x = f.w - (y - f.y0) + f.x0, r.y = (x - f.x0) + f.y0;
  } else if (w == 180) {
    r.x = f.w - (x - f.x0) + f.x0, r.y = f.h - (y - f.y0) + f.y0;
  } else {
    r.x = (y - f.y0) + f.x0, r.y = f.h - (x - f.x0) + f.y0;
  }
}

bool inside(const Rect& bead, float x, float y) {
  return x >= bead.x && x <= bead.x + bead.width && y >= bead.y && y <= bead.y + bead.height;
}

// NaN y first, then y descending; x ascending with NaN last.
bool bead_before(const Rect& a, const Rect& b) {
  const bool an = std::isnan(a.y), bn = std::isnan(b.y);
  if (an != bn) return an;
  if (!an && a.y != b.y) return a.y > b.y;
  const bool axn = std::isnan(a.x), bxn = std::isnan(b.x);
  if (axn != bxn) return bxn;
  return !axn && a.x < b.x;
}

bool same_place(const Rect& a, const Rect& b) {
  auto eq = [](float p, float q) { return p == q || (std::isnan(p) && std::isnan(q)); };
  return eq(a.x, b.x) && eq(a.y, b.y);
}

std::vector<Rect> page_beads(PdfDocument& doc, std::uint64_t page) {
  std::vector<Rect> out;
  for (const ArticleThread& thread : *doc.article_threads_shared()) {
    for (const ThreadBead& bead : thread.beads) {
      if (bead.page == page) out.push_back(bead.rect);
    }
  }
  return out;
}

}  // namespace

ReadingOrderContext build_page_reading_context(PdfDocument& doc, std::uint64_t page) {
  ReadingOrderContext ctx;
  const MediaFrame f = raw_media_frame(doc, page);
  ctx.page_box = normalised(f.x0, f.y0, f.w, f.h);
  if (auto tree = doc.structure_tree()) {
    auto order = doc.page_structure_order(*tree, static_cast<std::uint32_t>(page));
    if (!order.empty()) {
      ctx.structure_order = std::move(order);
      ctx.has_structure_order = true;
    }
  }
  ctx.page_index = static_cast<std::uint32_t>(page);
  return ctx;
}

std::optional<std::vector<Rect>> useful_article_beads(std::span<const Rect> beads, std::span<const TextSpan> spans) {
  if (beads.size() < 2) return std::nullopt;
  std::size_t non_blank = 0, centred = 0;
  for (const TextSpan& s : spans) {
    if (spans::is_blank_text(s.text)) continue;
    ++non_blank;
    const float cx = s.bbox.x + 0.5f * s.bbox.width, cy = s.bbox.y + 0.5f * s.bbox.height;
    if (std::any_of(beads.begin(), beads.end(), [&](const Rect& b) { return inside(b, cx, cy); })) ++centred;
  }
  if (non_blank == 0) return std::nullopt;
  if (static_cast<double>(centred) < 0.8 * static_cast<double>(non_blank)) return std::nullopt;

  std::vector<std::pair<float, float>> ranges;
  ranges.reserve(beads.size());
  for (const Rect& b : beads) ranges.emplace_back(b.x, b.x + b.width);
  std::sort(ranges.begin(), ranges.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::size_t groups = 0;
  float furthest = 0;
  for (const auto& [start, end] : ranges) {
    if (groups == 0 || start > furthest) {
      ++groups;
      furthest = end;
    } else {
      furthest = std::max(furthest, end);
    }
  }
  if (groups < 2) return std::nullopt;

  std::vector<Rect> sorted(beads.begin(), beads.end());
  std::stable_sort(sorted.begin(), sorted.end(), bead_before);
  bool same = true;
  for (std::size_t i = 0; i < beads.size() && same; ++i) same = same_place(beads[i], sorted[i]);
  if (same) return std::nullopt;
  return std::vector<Rect>(beads.begin(), beads.end());
}

namespace {

// What page_order hands back: records, or the spans alone.
struct RecordRoad {
  using Entry = OrderedSpan;
  static PdfResult<std::vector<OrderedSpan>> process(const TextPipeline& pipeline, std::vector<TextSpan> spans,
                                                     ReadingOrderContext context) {
    return pipeline.process(std::move(spans), std::move(context));
  }
  static Rect& box(OrderedSpan& o) { return o.span.bbox; }
  static void append_rotated(std::vector<OrderedSpan>& out, std::vector<TextSpan> rotated) {
    std::uint64_t next = out.size();
    for (TextSpan& s : rotated) {
      OrderedSpan o = make_ordered_span(std::move(s), next++, OrderSource::Simple);
      o.confidence = 0.0f;
      out.push_back(std::move(o));
    }
  }
};

struct SpanRoad {
  using Entry = TextSpan;
  static PdfResult<std::vector<TextSpan>> process(const TextPipeline& pipeline, std::vector<TextSpan> spans,
                                                  ReadingOrderContext context) {
    return pipeline.process_spans(std::move(spans), std::move(context));
  }
  static Rect& box(TextSpan& s) { return s.bbox; }
  static void append_rotated(std::vector<TextSpan>& out, std::vector<TextSpan> rotated) {
    out.reserve(out.size() + rotated.size());
    for (TextSpan& s : rotated) out.push_back(std::move(s));
  }
};

// The page's context, article beads taken where no structure order is.
ReadingOrderContext page_context(PdfDocument& doc, std::uint64_t page, std::span<const TextSpan> spans) {
  ReadingOrderContext ctx = build_page_reading_context(doc, page);
  if (!ctx.has_structure_order) {
    const std::vector<Rect> beads = page_beads(doc, page);
    ctx.article_beads = useful_article_beads(beads, spans);
  }
  return ctx;
}

TextPipeline page_pipeline() { return TextPipeline(create_reading_order_strategy(ReadingOrderKind::StructureTree)); }

// How the page's spans are ordered: as they stand, in the frame of their
// dominant rotation (`turn`), or upright ones first and the rotated after.
struct PageFrame {
  enum Kind { AsTheyStand, Turned, UprightFirst } kind = AsTheyStand;
  std::uint16_t turn = 0;
};

PageFrame page_frame(PdfDocument& doc, std::uint64_t page, std::span<const TextSpan> spans) {
  auto rotation = doc.page_rotation(page);
  if (rotation && *rotation != 0) return {};
  std::optional<std::uint16_t> frame;
  if (auto theta = dominant_span_rotation(spans)) frame = frame_rotation_for(*theta);
  if (frame) return {PageFrame::Turned, *frame};
  const bool any_rotated = std::any_of(spans.begin(), spans.end(), [](const TextSpan& s) {
    return s.rotation_degrees != 0.0f;  // NaN counts as rotated
  });
  return {any_rotated ? PageFrame::UprightFirst : PageFrame::AsTheyStand};
}

template <typename Road>
PdfResult<std::vector<typename Road::Entry>> page_order_by(PdfDocument& doc, std::uint64_t page, bool keep_artifacts) {
  using Entries = std::vector<typename Road::Entry>;
  auto extracted = doc.extract_spans(page);
  if (!extracted) return std::unexpected(std::move(extracted.error()));
  std::vector<TextSpan> spans = std::move(*extracted);
  if (!keep_artifacts) drop_artifact_spans(spans);
  if (spans.empty()) return Entries{};

  ReadingOrderContext ctx = page_context(doc, page, spans);
  const TextPipeline pipeline = page_pipeline();

  const PageFrame frame = page_frame(doc, page, spans);
  if (frame.kind == PageFrame::AsTheyStand) return Road::process(pipeline, std::move(spans), std::move(ctx));
  if (frame.kind == PageFrame::Turned) {
    LOG_DEBUG(kTarget, "page {}: dominant text rotation {}° — ordering in rotated frame", page, frame.turn);
    const MediaFrame f = raw_media_frame(doc, page);
    for (TextSpan& s : spans) turn_into_frame(s.bbox, frame.turn, f);
    ctx.page_box = frame.turn == 180 ? normalised(f.x0, f.y0, f.w, f.h) : normalised(f.x0, f.y0, f.h, f.w);
    auto ordered = Road::process(pipeline, std::move(spans), std::move(ctx));
    if (!ordered) return ordered;
    for (auto& o : *ordered) turn_back(Road::box(o), frame.turn, f);
    return ordered;
  }

  std::vector<TextSpan> upright, rotated;
  for (TextSpan& s : spans) (s.rotation_degrees == 0.0f ? upright : rotated).push_back(std::move(s));
  LOG_DEBUG(kTarget, "page {}: {} rotated minority span(s) appended after the horizontal flow", page,
            rotated.size());
  Entries out;
  if (!upright.empty()) {
    auto ordered = Road::process(pipeline, std::move(upright), std::move(ctx));
    if (!ordered) return ordered;
    out = std::move(*ordered);
  }
  Road::append_rotated(out, order_rotated_spans(std::move(rotated)));
  return out;
}

}  // namespace

PdfResult<std::vector<OrderedSpan>> page_order(PdfDocument& doc, std::uint64_t page, bool keep_artifacts) {
  return page_order_by<RecordRoad>(doc, page, keep_artifacts);
}

PdfResult<std::vector<TextSpan>> page_order_spans(PdfDocument& doc, std::uint64_t page, bool keep_artifacts) {
  return page_order_by<SpanRoad>(doc, page, keep_artifacts);
}

std::optional<PageSpanOrder> page_span_order(PdfDocument& doc, std::uint64_t page) {
  std::shared_ptr<const std::vector<TextSpan>> spans = cached_page_spans(doc, page);
  if (!spans) return std::nullopt;
  if (spans->empty()) return PageSpanOrder{std::move(spans), {}};
  if (page_frame(doc, page, *spans).kind != PageFrame::AsTheyStand) return std::nullopt;
  auto order = page_pipeline().span_order(*spans, page_context(doc, page, *spans));
  // Every span once, as the reordered list holds them.
  if (!order || order->size() != spans->size()) return std::nullopt;
  return PageSpanOrder{std::move(spans), std::move(*order)};
}

}  // namespace pdf_kolim
