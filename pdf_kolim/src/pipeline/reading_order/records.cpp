#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <utility>

#include "layout/stable_sort_unless_sorted.h"
#include "pdf_kolim/reading_order.h"
#include "pipeline/reading_order/records.h"

namespace pdf_kolim {

float order_source_confidence(OrderSource source) {
  switch (source) {
    case OrderSource::StructureTree: return 1.0f;
    case OrderSource::XYCut: return 0.9f;
    case OrderSource::ArticleThread: return 0.95f;
    case OrderSource::Geometric: return 0.85f;
    case OrderSource::Simple: return 0.75f;
    case OrderSource::StructureFallback: return 0.65f;
  }
  return 0.0f;
}

namespace {

// Every field given: with some left to their defaults the compiler clears
// the whole record with a string instruction before filling it, which
// costs more than the span's move.
constexpr std::array<std::uint8_t, 2> kNoRole{255, 0};
// The longest text a string holds in its own buffer.
constexpr std::size_t kShortText = std::string().capacity();

}  // namespace

OrderedSpan make_ordered_span(TextSpan span, std::uint64_t order, OrderSource source,
                              std::optional<std::uint64_t> group) {
  return OrderedSpan{group, std::move(span), std::nullopt, order_source_confidence(source), source, order, nullptr,
                     nullptr, kNoRole, false};
}

// Out of line: the record loops below take it only for long texts.
[[gnu::noinline]] void append_ordered_span(std::vector<OrderedSpan>& out, TextSpan&& span, std::uint64_t order,
                                           OrderSource source, std::optional<std::uint64_t> group) {
  out.emplace_back(group, std::move(span), std::nullopt, order_source_confidence(source), source, order, nullptr,
                   nullptr, kNoRole, false);
}

std::vector<OrderedSpan> records_in_order(std::vector<TextSpan>& spans, std::span<const std::size_t> order,
                                          OrderSource source, std::span<const std::uint64_t> group_of) {
  std::vector<OrderedSpan> out;
  append_records_in_order(out, spans, order, source, group_of);
  return out;
}

void append_records_in_order(std::vector<OrderedSpan>& out, std::vector<TextSpan>& spans,
                             std::span<const std::size_t> order, OrderSource source,
                             std::span<const std::uint64_t> group_of) {
  const float confidence = order_source_confidence(source);
  out.reserve(out.size() + order.size());
  const std::size_t base = out.size();
  // Each record is built in place: an optional group handed through a call
  // per span costs a stalled reload of its flag. The spans and groups are
  // read through local pointers and numbered by a running count, which
  // keeps the loop's values out of the registers the string copies' calls
  // clobber.
  TextSpan* const from = spans.data();
  std::uint64_t number = base;
  // A text short enough for the string's own buffer, as span texts mostly
  // are, moves by a copy of at most that buffer: told its length is that
  // short, the compiler copies it inline, where otherwise it calls memcpy.
  // Longer texts take the general path.
  const auto append = [&](TextSpan& span, const auto group) {
    if (span.text.size() > kShortText) {
      append_ordered_span(out, std::move(span), number++, source, group);
      return;
    }
    if (span.text.size() > kShortText) __builtin_unreachable();
    out.emplace_back(group, std::move(span), std::nullopt, confidence, source, number++, nullptr, nullptr, kNoRole,
                     false);
  };
  if (group_of.empty()) {
    for (const std::size_t i : order) append(from[i], std::nullopt);
  } else {
    const std::uint64_t* const group = group_of.data();
    for (const std::size_t i : order) append(from[i], group[i]);
  }
}

PdfResult<std::vector<TextSpan>> ReadingOrderStrategy::order_spans(std::vector<TextSpan> spans,
                                                                   const ReadingOrderContext& context) const {
  auto ordered = order(std::move(spans), context);
  if (!ordered) return std::unexpected(std::move(ordered.error()));
  const auto by_order = [](const OrderedSpan& a, const OrderedSpan& b) { return a.order < b.order; };
  stable_sort_unless_sorted(ordered->begin(), ordered->end(), by_order);
  std::vector<TextSpan> out;
  out.reserve(ordered->size());
  for (OrderedSpan& o : *ordered) out.push_back(std::move(o.span));
  return out;
}

std::size_t McidKeyHash::operator()(const McidKey& key) const noexcept {
  // Consistent with the equality: the generation only counts outside page content.
  std::uint64_t h = static_cast<std::uint32_t>(key.kind);
  h = h * 0x9E3779B97F4A7C15ULL ^ key.id;
  h = h * 0x9E3779B97F4A7C15ULL ^ key.mcid;
  if (key.kind != 0) h = h * 0x9E3779B97F4A7C15ULL ^ key.generation;
  return std::hash<std::uint64_t>{}(h);
}

}  // namespace pdf_kolim
