#include "pipeline/reading_order/xycut/order_memo.h"

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>

namespace pdf_kolim::xycut {

namespace {

// Bounds what a thread keeps after its pages are done.
constexpr std::size_t kMaxKeptSpans = 1 << 14;
constexpr std::size_t kMaxKeptTextBytes = 1 << 20;

struct KeptSpan {
  std::uint32_t x, y, width, height, font_size, rotation;  // float bits: NaN and -0 compare exactly
  FontWeight font_weight;
  std::uint64_t sequence;
  std::size_t text_end;  // end of the span's text in the joined texts
};

struct Memo {
  bool held = false;
  XYCutParameters params;
  std::string texts;
  std::vector<KeptSpan> spans;
  std::vector<std::size_t> order;
};

thread_local Memo memo;

KeptSpan kept_fields(const TextSpan& s, std::size_t text_end) {
  return {std::bit_cast<std::uint32_t>(s.bbox.x),      std::bit_cast<std::uint32_t>(s.bbox.y),
          std::bit_cast<std::uint32_t>(s.bbox.width),  std::bit_cast<std::uint32_t>(s.bbox.height),
          std::bit_cast<std::uint32_t>(s.font_size),   std::bit_cast<std::uint32_t>(s.rotation_degrees),
          s.font_weight,                               s.sequence,
          text_end};
}

bool same_fields(const KeptSpan& a, const KeptSpan& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height && a.font_size == b.font_size &&
         a.rotation == b.rotation && a.font_weight == b.font_weight && a.sequence == b.sequence &&
         a.text_end == b.text_end;
}

// Parameters by bits as well: -0 and 0 are not taken for one another.
bool same_params(const XYCutParameters& a, const XYCutParameters& b) {
  return a.min_region_spans == b.min_region_spans &&
         std::bit_cast<std::uint32_t>(a.valley_ratio) == std::bit_cast<std::uint32_t>(b.valley_ratio) &&
         std::bit_cast<std::uint32_t>(a.min_gap) == std::bit_cast<std::uint32_t>(b.min_gap) &&
         a.columns_first == b.columns_first;
}

void forget() {
  // Released, not only cleared: the page was too large to hold on to.
  memo = Memo{};
}

}  // namespace

void remember_order(const XYCutParameters& params, std::span<const TextSpan> spans, std::span<const std::size_t> order) {
  memo.held = false;
  std::size_t bytes = 0;
  for (const TextSpan& s : spans) bytes += s.text.size();
  if (spans.size() > kMaxKeptSpans || bytes > kMaxKeptTextBytes) return forget();
  // Assigned into the kept lists: their room serves page after page.
  memo.params = params;
  memo.texts.clear();
  memo.texts.reserve(bytes);
  memo.spans.clear();
  memo.spans.reserve(spans.size());
  for (const TextSpan& s : spans) {
    memo.texts += s.text;
    memo.spans.push_back(kept_fields(s, memo.texts.size()));
  }
  memo.order.assign(order.begin(), order.end());
  memo.held = true;
}

std::optional<std::vector<std::size_t>> remembered_order(const XYCutParameters& params,
                                                         std::span<const TextSpan> spans) {
  if (!memo.held || !same_params(memo.params, params) || memo.spans.size() != spans.size()) return std::nullopt;
  const std::string_view texts = memo.texts;
  std::size_t begin = 0;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const TextSpan& s = spans[i];
    const std::size_t end = begin + s.text.size();
    if (!same_fields(memo.spans[i], kept_fields(s, end))) return std::nullopt;
    if (texts.substr(begin, s.text.size()) != s.text) return std::nullopt;
    begin = end;
  }
  return memo.order;
}

}  // namespace pdf_kolim::xycut
