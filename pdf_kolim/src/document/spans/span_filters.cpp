#include "document/spans/span_filters.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

namespace pdf_kolim {

namespace {

// One forward pass; `remove` is called once per span, in order (the
// counting filters rely on that), so the standard remove_if, which leaves
// the order of its calls open, is not used.
//
// A survivor is moved by destroying the slot it goes to and constructing
// it there: a span's move constructor does much less than its move
// assignment, which first has to hand back or reuse the slot's strings
// and lists. Both are noexcept, so no slot is left destroyed.
template <typename Remove>
void compact(std::vector<TextSpan>& spans, Remove remove) {
  static_assert(std::is_nothrow_move_constructible_v<TextSpan>);
  TextSpan* const items = spans.data();
  const std::size_t n = spans.size();
  std::size_t kept = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (remove(items[i])) continue;
    if (kept != i) {
      std::destroy_at(items + kept);
      std::construct_at(items + kept, std::move(items[i]));
    }
    ++kept;
  }
  spans.erase(spans.begin() + static_cast<std::ptrdiff_t>(kept), spans.end());
}

bool overlaps(const Rect& b, const Rect& r) {
  return b.x + b.width > r.x && b.x < r.x + r.width && b.y + b.height > r.y && b.y < r.y + r.height;
}

}  // namespace

void remove_spans_in_rects(std::vector<TextSpan>& spans, std::span<const Rect> rects) {
  if (spans.empty() || rects.empty()) return;
  compact(spans, [&](const TextSpan& s) {
    for (const Rect& r : rects) {
      if (overlaps(s.bbox, r)) return true;
    }
    return false;
  });
}

void retain_spans_in_rect(std::vector<TextSpan>& spans, float min_x, float max_x, float min_y, float max_y) {
  compact(spans, [&](const TextSpan& s) {
    const Rect& b = s.bbox;
    return !(b.x + b.width > min_x && b.x < max_x && b.y + b.height > min_y && b.y < max_y);
  });
}

void drop_artifact_spans(std::vector<TextSpan>& spans) {
  compact(spans, [](const TextSpan& s) { return s.artifact_type.has_value(); });
}

void drop_nonfinite_spans(std::vector<TextSpan>& spans) {
  compact(spans, [](const TextSpan& s) { return !has_finite_geometry(s); });
}

void remove_spans_by_index(std::vector<TextSpan>& spans, const std::unordered_set<std::size_t>& positions,
                           std::size_t& position) {
  if (positions.empty()) {
    position += spans.size();
    return;
  }
  const std::size_t n = spans.size();
  if (positions.size() > n) {
    std::size_t next = position;
    compact(spans, [&](const TextSpan&) { return positions.contains(next++); });
    position = next;
    return;
  }
  // A set no larger than the list becomes a bit per span: one walk of the
  // set instead of a hash and a division per span. Numbers wrap as the
  // counter does, so a position matches span k when position - base == k.
  const std::size_t base = position;
  std::vector<std::uint64_t> marked(n / 64 + 1, 0);
  for (const std::size_t p : positions) {
    const std::size_t k = p - base;
    if (k < n) marked[k / 64] |= std::uint64_t{1} << (k % 64);
  }
  std::size_t k = 0;
  compact(spans, [&](const TextSpan&) {
    const bool hit = (marked[k / 64] >> (k % 64)) & 1;
    ++k;
    return hit;
  });
  position = base + n;
}

void remove_flagged_spans(std::vector<TextSpan>& spans, const std::vector<bool>& flags, std::size_t& position) {
  // Counted in a local: through the reference it would be stored back at
  // every span, as the moves may write anywhere.
  std::size_t next = position;
  const std::size_t flagged = flags.size();
  compact(spans, [&](const TextSpan&) {
    const std::size_t i = next++;
    return i < flagged && flags[i];
  });
  position = next;
}

void keep_upright_spans(std::vector<TextSpan>& spans) {
  compact(spans, [](const TextSpan& s) { return s.rotation_degrees != 0.0f; });
}

void drop_empty_spans(std::vector<TextSpan>& spans) {
  compact(spans, [](const TextSpan& s) { return s.text.empty(); });
}

void move_spans_below(std::vector<TextSpan>& spans, std::vector<TextSpan>& below, float a, float b) {
  if (&spans == &below) return;  // moving a list onto itself would change nothing
  const float limit = a - b;
  // Counted first, so that `below` grows once and no span is moved twice;
  // at least doubling, as push_back would, for callers that add a few at a
  // time.
  const auto moving = std::count_if(spans.begin(), spans.end(), [&](const TextSpan& s) { return s.bbox.y < limit; });
  if (moving == 0) return;
  const std::size_t needed = below.size() + static_cast<std::size_t>(moving);
  if (needed > below.capacity()) below.reserve(std::max(needed, 2 * below.capacity()));
  compact(spans, [&](TextSpan& s) {
    if (!(s.bbox.y < limit)) return false;
    below.push_back(std::move(s));
    return true;
  });
}

}  // namespace pdf_kolim
