#include "document/spans/measurement_lists.h"

#include <limits>

#include "document/spans/index_selections.h"
#include "document/spans/result_lists.h"
#include "document/spans/span_text.h"
#include "pipeline/converters/list_markers.h"
#include "platform/unicode_props.h"
#include "platform/utf8.h"

namespace pdf_kolim {

using spans::at_position;

namespace {

template <typename Get, typename Pred>
std::vector<float> gather(std::span<const TextSpan> spans, Pred pred, Get get) {
  std::vector<float> out;
  for (std::size_t k = 0; k < spans.size(); ++k) {
    if (pred(spans[k])) spans::append_result(out, get(spans[k]), spans.size() - k);
  }
  return out;
}

bool holds_more_than_one_char(std::string_view text) {
  if (text.empty()) return false;
  std::size_t first = 0;
  platform::utf8::next_code_point(text, first);
  return first != text.size();
}

bool is_list_item_text(std::string_view text) {
  return is_bullet_only(text) || starts_with_bullet(text) || parse_list_marker(text).is_marker;
}

}  // namespace

std::vector<std::int32_t> row_keys_by_position(std::span<const TextSpan> spans,
                                               std::span<const std::size_t> positions) {
  std::vector<std::int32_t> out;
  out.reserve(positions.size());
  for (const std::size_t i : positions) out.push_back(span_row_key(at_position(spans, i)));
  return out;
}

std::vector<std::uint32_t> keys_seen_more_than_twice(std::unordered_map<std::uint32_t, std::size_t> counts) {
  std::vector<std::uint32_t> out;
  for (const auto& [key, count] : counts) {
    if (count > 2) out.push_back(key);
  }
  return out;
}

std::vector<float> multi_char_font_sizes(std::span<const TextSpan> spans) {
  return gather(
      spans, [](const TextSpan& s) { return s.font_size > 0.0f && holds_more_than_one_char(s.text); },
      [](const TextSpan& s) { return s.font_size; });
}

std::vector<float> positive_font_sizes(std::span<const TextSpan> spans) {
  return gather(
      spans, [](const TextSpan& s) { return s.font_size > 0.0f; }, [](const TextSpan& s) { return s.font_size; });
}

std::vector<float> non_blank_span_ys(std::span<const TextSpan> spans) {
  return gather(
      spans, [](const TextSpan& s) { return !spans::is_blank_text(s.text); },
      [](const TextSpan& s) { return s.bbox.y; });
}

std::vector<SpanInterval> span_x_intervals(std::span<const TextSpan* const> spans) {
  std::vector<SpanInterval> out;
  for (std::size_t k = 0; k < spans.size(); ++k) {
    const TextSpan* s = spans[k];
    if (is_measurable_span(*s))
      spans::append_result(out, SpanInterval(s->bbox.x, s->bbox.x + s->bbox.width), spans.size() - k);
  }
  return out;
}

std::vector<SpanBox> text_span_boxes(std::span<const TextSpan> spans) {
  std::vector<SpanBox> out;
  for (std::size_t k = 0; k < spans.size(); ++k) {
    const TextSpan& s = spans[k];
    const Rect& b = s.bbox;
    if (is_measurable_span(s) && std::isfinite(b.y) && std::isfinite(b.height)) {
      spans::append_result(out, SpanBox{b.x, b.x + b.width, b.y, b.y + b.height}, spans.size() - k);
    }
  }
  return out;
}

std::vector<SpanInterval> rect_x_intervals(std::span<const Rect> rects) {
  std::vector<SpanInterval> out;
  out.reserve(rects.size());
  for (const Rect& r : rects) out.emplace_back(r.x, r.x + r.width);
  return out;
}

std::vector<float> list_marker_xs(std::span<const OrderedSpan* const> spans) {
  std::vector<float> out;
  for (const OrderedSpan* o : spans) {
    if (is_list_item_text(o->span.text)) out.push_back(o->span.bbox.x);
  }
  return out;
}

std::vector<float> ordered_span_ys(std::span<const OrderedSpan* const> spans) {
  std::vector<float> out;
  out.reserve(spans.size());
  for (const OrderedSpan* o : spans) out.push_back(o->span.bbox.y);
  return out;
}

std::vector<float> char_anchor_ys(std::span<const TextChar> chars, std::span<const std::uint32_t> positions) {
  std::vector<float> out;
  out.reserve(positions.size());
  for (const std::uint32_t i : positions) out.push_back(char_anchor_y(at_position(chars, i)));
  return out;
}

std::vector<std::uint32_t> chars_near_y(std::span<const TextChar> chars, std::span<const std::uint32_t> positions,
                                        float y, float tolerance) {
  std::vector<std::uint32_t> out;
  for (const std::uint32_t i : positions) {
    if (std::fabs(char_anchor_y(at_position(chars, i)) - y) <= tolerance) out.push_back(i);
  }
  return out;
}

std::vector<const TextChar*> char_refs_by_position(std::span<const TextChar> chars,
                                                   std::span<const std::uint32_t> positions) {
  std::vector<const TextChar*> out;
  out.reserve(positions.size());
  for (const std::uint32_t i : positions) out.push_back(&at_position(chars, i));
  return out;
}

}  // namespace pdf_kolim
