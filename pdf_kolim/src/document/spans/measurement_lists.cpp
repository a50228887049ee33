/*
 * Gathers numbers, boxes, positions or pointers from spans, ordered spans, rectangles and
 * characters. Several lists hold only the elements that pass a test, so their indices do not match
 * the input, while the unfiltered ones keep one result per input element. Lists of span pointers
 * are dereferenced without a null test, so they must hold no null.
 */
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
  return spans::select_results<float>(
      spans.size(), [&](std::size_t k) { return pred(spans[k]); }, [&](std::size_t k) { return get(spans[k]); });
}

// Decodes one code point and checks whether it ended the text: a two-byte "é" moves `first` to 2,
// the full size, and gives false, while "ab" stops at 1 and gives true. White space is not
// trimmed, so "a " counts as two characters.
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
  std::vector<std::int32_t> out(positions.size());
  std::int32_t* const o = out.data();
  // For example y = 100 gives 33 and y = 101 gives 34, so spans one unit apart can still land in
  // different rows.
  for (std::size_t k = 0; k < positions.size(); ++k) o[k] = span_row_key(at_position(spans, positions[k]));
  return out;
}

std::vector<std::uint32_t> keys_seen_more_than_twice(std::unordered_map<std::uint32_t, std::size_t> counts) {
  std::vector<std::uint32_t> out;
  for (const auto& [key, count] : counts) {
    // A count of 2 is dropped and 3 is kept. The map has no defined order, so callers that need
    // one must sort.
    if (count > 2) out.push_back(key);
  }
  return out;
}

std::vector<float> multi_char_font_sizes(std::span<const TextSpan> spans) {
  // The size comparison comes first and is also false for NaN, so text is decoded only for spans
  // with a usable size.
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
  return spans::select_results<SpanInterval>(
      spans.size(), [&](std::size_t k) { return is_measurable_span(*spans[k]); },
      [&](std::size_t k) {
        const Rect& b = spans[k]->bbox;
        return SpanInterval(b.x, b.x + b.width);
      });
}

std::vector<SpanBox> text_span_boxes(std::span<const TextSpan> spans) {
  return spans::select_results<SpanBox>(
      spans.size(),
      [&](std::size_t k) {
        const TextSpan& s = spans[k];
        // is_measurable_span covers text, x and width, so y and height are checked here. The two
        // cheap float tests are joined without a branch and run before the text is looked at.
        return (std::isfinite(s.bbox.y) & std::isfinite(s.bbox.height)) && is_measurable_span(s);
      },
      [&](std::size_t k) {
        const Rect& b = spans[k].bbox;
        return SpanBox{b.x, b.x + b.width, b.y, b.y + b.height};
      });
}

std::vector<SpanInterval> rect_x_intervals(std::span<const Rect> rects) {
  std::vector<SpanInterval> out;
  out.reserve(rects.size());
  // Rectangles are not filtered or normalised: x = 50 with width -10 gives the reversed pair (50,
  // 40).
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
    // The tolerance is inclusive: with y = 700 and tolerance 2, an anchor at 702 stays and one at
    // 702.5 goes. A NaN anchor fails.
    if (std::fabs(char_anchor_y(at_position(chars, i)) - y) <= tolerance) out.push_back(i);
  }
  return out;
}

std::vector<const TextChar*> char_refs_by_position(std::span<const TextChar> chars,
                                                   std::span<const std::uint32_t> positions) {
  std::vector<const TextChar*> out;
  out.reserve(positions.size());
  // These point into the caller's characters and go stale once that storage moves.
  for (const std::uint32_t i : positions) out.push_back(&at_position(chars, i));
  return out;
}

}  // namespace pdf_kolim
