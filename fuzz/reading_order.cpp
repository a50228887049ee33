// Fuzz target: span lists decoded from the bytes (raw float bits, so NaN,
// infinities and huge values are common, or small integers, so ties and
// overlaps are) go through the line keys, every reading-order strategy
// (the structure-tree order with a structure order and article beads made
// from the same bytes) and the text pipeline. Every order must return each
// span exactly once, numbered 0..n-1, the span-only orders the same spans
// in the same order, and every line key must be the y of a listed span.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <vector>

#include "layout/line_keys.h"
#include "pdf_kolim/reading_order.h"
#include "pipeline/text_pipeline.h"

namespace {

using pdf_kolim::OrderedSpan;
using pdf_kolim::TextSpan;

void check(bool ok) {
  if (!ok) std::abort();
}

constexpr std::size_t kRecordBytes = 26;
constexpr std::size_t kMaxSpans = 4096;

std::vector<TextSpan> decode(const std::uint8_t* data, std::size_t size, bool raw) {
  std::vector<TextSpan> spans;
  for (std::size_t at = 0; at + kRecordBytes <= size && spans.size() < kMaxSpans; at += kRecordBytes) {
    float v[6];
    if (raw) {
      std::memcpy(v, data + at, sizeof v);
    } else {
      for (int k = 0; k < 6; ++k) v[k] = static_cast<float>(static_cast<std::int8_t>(data[at + 4 * k])) * 0.5f;
    }
    TextSpan s;
    s.bbox = {v[0], v[1], v[2], v[3]};
    s.font_size = v[4];
    s.rotation_degrees = raw ? v[5] : 90.0f * static_cast<float>(data[at + 20] % 4);
    static const char* const kTexts[] = {"w", " ", "", "\u05E9", "\u0633a"};
    s.text = kTexts[data[at + 24] % 5];
    s.wmode = data[at + 25] & 1;
    // Marked content: bit 1 gives an mcid (bits 2-5), bit 6 a form scope.
    if (data[at + 25] & 2) s.mcid = (data[at + 25] >> 2) & 0x0F;
    if (data[at + 25] & 0x40) s.mcid_scope = pdf_kolim::McidScope{pdf_kolim::McidScope::Form{pdf_kolim::ObjectRef(7, 0)}};
    s.sequence = spans.size();
    spans.push_back(std::move(s));
  }
  return spans;
}

void check_permutation(const std::vector<OrderedSpan>& ordered, std::size_t n) {
  check(ordered.size() == n);
  std::vector<bool> seen(n, false);
  for (std::size_t i = 0; i < n; ++i) {
    check(ordered[i].order == i);
    const auto id = ordered[i].span.sequence;
    check(id < n && !seen[id]);
    seen[id] = true;
  }
}

void check_same_order(const std::vector<TextSpan>& spans, const std::vector<OrderedSpan>& ordered) {
  check(spans.size() == ordered.size());
  for (std::size_t i = 0; i < spans.size(); ++i) check(spans[i].sequence == ordered[i].span.sequence);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const auto spans = decode(data + 1, size - 1, (data[0] & 1) != 0);
  const std::size_t n = spans.size();

  std::vector<std::size_t> all(n);
  std::iota(all.begin(), all.end(), std::size_t{0});
  const auto keys = pdf_kolim::order_spans_by_rotation(spans, all);
  check(keys.size() == n);
  for (const float key : keys) {
    const bool listed = std::any_of(spans.begin(), spans.end(), [key](const TextSpan& s) {
      return std::memcmp(&s.bbox.y, &key, sizeof key) == 0;
    });
    check(listed);
  }

  // The marked content in reverse drawing order, each key listed twice
  // now and then; with bit 1 of the first byte, the boxes of the first
  // spans as article beads; with bit 2, a suspect tree.
  pdf_kolim::ReadingOrderContext context;
  std::vector<pdf_kolim::McidKey> order;
  for (std::size_t i = n; i-- > 0;) {
    if (!spans[i].mcid) continue;
    const bool form = spans[i].mcid_scope.has_value();
    order.push_back(pdf_kolim::McidKey{form ? 1 : 0, form ? 7u : 0u, 0, *spans[i].mcid});
    if (i % 5 == 0) order.push_back(order.back());
  }
  context.structure_order = std::move(order);
  context.has_structure_order = true;
  context.structure_suspect = (data[0] & 4) != 0;
  if (data[0] & 2) {
    std::vector<pdf_kolim::Rect> beads;
    for (std::size_t i = 0; i < n && i < 4; ++i) beads.push_back(spans[i].bbox);
    context.article_beads = std::move(beads);
  }

  for (auto kind : {pdf_kolim::ReadingOrderKind::Simple, pdf_kolim::ReadingOrderKind::Geometric,
                    pdf_kolim::ReadingOrderKind::XYCut, pdf_kolim::ReadingOrderKind::StructureTree}) {
    const auto strategy = pdf_kolim::create_reading_order_strategy(kind);
    auto ordered = strategy->order(spans, context);
    check(ordered.has_value());
    check_permutation(*ordered, n);
    const pdf_kolim::TextPipeline pipeline(pdf_kolim::create_reading_order_strategy(kind));
    auto processed = pipeline.process(spans, context);
    check(processed.has_value());
    check_permutation(*processed, n);
    // The span-only roads: the records' spans in the records' order.
    check_same_order(*strategy->order_spans(spans, context), *ordered);
    check_same_order(*pipeline.process_spans(spans, context), *processed);
  }
  return 0;
}
