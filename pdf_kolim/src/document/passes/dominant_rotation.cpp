#include "document/passes/dominant_rotation.h"

#include <cmath>
#include <cstddef>

#include "document/resolve.h"
#include "document/spans/span_text.h"
#include "pdf_kolim/document.h"
#include "platform/log.h"
#include "platform/read_ahead.h"

namespace pdf_kolim {

namespace {

struct RotationBucket {
  float angle;  // the first angle that opened the bucket
  std::size_t count;
};

constexpr float kAngleTolerance = 0.5f;
// The frame used when the media box cannot be read: US Letter.
constexpr float kDefaultPageWidth = 612.0f;
constexpr float kDefaultPageHeight = 792.0f;

}  // namespace

std::optional<float> dominant_span_rotation(std::span<const TextSpan> spans) {
  // Upright spans only count, and the count matters only once a turned one
  // votes: the vote reads the angles and the turned spans' texts, and the
  // count reads the texts afterwards, on a page that has votes.
  // Most pages are upright throughout: a walk that reads the angles alone
  // finds the first turned span, if there is one, and the vote starts there.
  std::size_t first = 0;
  for (; first < spans.size(); ++first) {
    platform::read_ahead<&TextSpan::rotation_degrees>(spans, first);
    if (spans[first].rotation_degrees != 0.0f) break;  // NaN too
  }
  if (first == spans.size()) return std::nullopt;
  std::vector<RotationBucket> buckets;
  for (std::size_t i = first; i < spans.size(); ++i) {
    platform::read_ahead<&TextSpan::rotation_degrees>(spans, i);
    const TextSpan& span = spans[i];
    const float angle = span.rotation_degrees;
    if (angle == 0.0f) continue;  // NaN is not 0 and opens its own buckets
    if (spans::is_blank_text(span.text)) continue;
    bool placed = false;
    for (RotationBucket& b : buckets) {
      if (std::fabs(b.angle - angle) < kAngleTolerance) {
        ++b.count;
        placed = true;
        break;
      }
    }
    if (!placed) buckets.push_back({angle, 1});
  }
  if (buckets.empty()) return std::nullopt;
  std::size_t counted = 0;
  for (const TextSpan& span : spans) counted += !spans::is_blank_text(span.text);
  const RotationBucket* best = &buckets.front();
  for (const RotationBucket& b : buckets) {
    if (b.count >= best->count) best = &b;  // a later bucket wins a tie
  }
  if (best->count * 2 < counted) return std::nullopt;
  return best->angle;
}

std::optional<std::uint16_t> frame_rotation_for(float angle) {
  if (std::fabs(angle - 90.0f) < kAngleTolerance) return 90;
  if (std::fabs(angle - 180.0f) < kAngleTolerance) return 180;
  if (std::fabs(angle + 90.0f) < kAngleTolerance) return 270;
  return std::nullopt;
}

void move_spans_into_frame(std::vector<TextSpan>& spans, const RotatedFrame& frame) {
  const float x0 = frame.origin_x;
  const float y0 = frame.origin_y;
  for (TextSpan& span : spans) {
    const float dx = span.bbox.x - x0;
    const float dy = span.bbox.y - y0;
    switch (frame.rotation) {
      case 90:
        span.bbox.x = x0 + dy;
        span.bbox.y = y0 + frame.width - dx;
        break;
      case 180:
        span.bbox.x = x0 + frame.width - dx;
        span.bbox.y = y0 + frame.height - dy;
        break;
      case 270:
        span.bbox.x = x0 + frame.height - dy;
        span.bbox.y = y0 + dx;
        break;
      default: break;
    }
    span.rotation_degrees = 0.0f;
  }
}

RotatedSpans PdfDocument::apply_dominant_rotation(std::uint64_t page_index, std::vector<TextSpan> spans) {
  // Pages turned by /Rotate are brought upright by the callers' own pass.
  if (auto rotate = page_rotation(page_index); rotate && *rotate != 0) return {std::move(spans), std::nullopt};
  const std::optional<float> angle = dominant_span_rotation(spans);
  if (!angle) return {std::move(spans), std::nullopt};
  const std::optional<std::uint16_t> turn = frame_rotation_for(*angle);
  if (!turn) return {std::move(spans), std::nullopt};
  LOG_DEBUG(document_detail::kDocumentTarget, "page {}: dominant text rotation {}° — assembling text in rotated frame",
            page_index, *angle);
  RotatedFrame frame{0.0f, 0.0f, kDefaultPageWidth, kDefaultPageHeight, *turn};
  if (auto media = page_media_box(page_index)) {
    const auto& m = *media;
    frame.origin_x = m[0];
    frame.origin_y = m[1];
    frame.width = m[2] - m[0];
    frame.height = m[3] - m[1];
  }
  move_spans_into_frame(spans, frame);
  return {std::move(spans), frame};
}

}  // namespace pdf_kolim
