#include "pipeline/text_pipeline.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>
#include <utility>

#include "document/reading_order_elements.h"
#include "layout/span_compare.h"
#include "pdf_kolim/fonts/script_rules.h"
#include "pipeline/reading_order/tategaki.h"
#include "platform/log.h"
#include "platform/unicode_props.h"
#include "platform/utf8.h"

namespace pdf_kolim {

namespace {

constexpr auto kLogTarget = "pdf_kolim::pipeline";
// Spans of one right-to-left run lie on one line: their baselines differ by
// less than this.
constexpr float kRunLineTolerance = 2.0f;

bool is_ascii_letter(char32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Hebrew or Arabic-script text with no Latin letter in it.
bool is_right_to_left(std::string_view text) {
  // ASCII text holds no right-to-left letter: decode only past the first
  // other byte (a Latin letter before it settles the answer too).
  std::size_t ascii = 0;
  while (ascii < text.size() && static_cast<unsigned char>(text[ascii]) < 0x80) {
    if (is_ascii_letter(static_cast<unsigned char>(text[ascii]))) return false;
    ++ascii;
  }
  if (ascii == text.size()) return false;
  bool rtl = false;
  for (std::size_t pos = ascii; pos < text.size();) {
    const char32_t c = platform::utf8::next_code_point(text, pos);
    if (is_ascii_letter(c)) return false;
    rtl = rtl || is_rtl_script_char(c);
  }
  return rtl;
}

bool is_blank(std::string_view text) { return platform::unicode::is_white_space_only(text); }

const TextSpan& span_of(const OrderedSpan& o) { return o.span; }
const TextSpan& span_of(const TextSpan& s) { return s; }

// Reverses every run of right-to-left spans that share a line (blank spans
// inside the run go with it; trailing blank spans stay where they are),
// each entry's span read through `span_of`. Returns whether anything moved.
template <typename Entry, typename SpanOf>
bool reverse_right_to_left_runs(std::vector<Entry>& spans, SpanOf span_of) {
  const std::size_t n = spans.size();
  // Most pages hold no right-to-left span: the tests run only on a run's
  // neighbours, each at most once.
  // A span that starts with a Latin letter is not right-to-left: told
  // here, without the call.
  // The text's first byte is read without a length test: an empty text
  // holds its terminating 0 there, which is no letter.
  const auto starts_latin = [](const std::string& text) {
    return is_ascii_letter(static_cast<unsigned char>(*text.c_str()));
  };
  const auto starts_latin_at = [&](std::size_t k) { return starts_latin(span_of(spans[k]).text); };
  // Whether the four spans from k all start with one, each tested: a
  // branch per span cost more than the tests.
  const auto four_start_latin = [&](std::size_t k) {
    bool all = starts_latin_at(k);
    all &= starts_latin_at(k + 1);
    all &= starts_latin_at(k + 2);
    all &= starts_latin_at(k + 3);
    return all;
  };
  std::size_t i = 0;
  while (i + 4 <= n && four_start_latin(i)) i += 4;
  while (i < n && (starts_latin(span_of(spans[i]).text) || !is_right_to_left(span_of(spans[i]).text))) ++i;
  if (i == n) return false;
  enum : char { kUnknown, kRtl, kBlank, kOther };
  std::vector<char> kind(n, kUnknown);
  kind[i] = kRtl;
  const auto kind_of = [&](std::size_t k) {
    if (kind[k] == kUnknown) {
      const std::string& text = span_of(spans[k]).text;
      kind[k] = is_right_to_left(text) ? kRtl : is_blank(text) ? kBlank : kOther;
    }
    return kind[k];
  };
  bool changed = false;
  while (i < n) {
    if (kind_of(i) != kRtl) {
      ++i;
      continue;
    }
    const float y = span_of(spans[i]).bbox.y;
    std::size_t j = i + 1;
    while (j < n && std::fabs(span_of(spans[j]).bbox.y - y) < kRunLineTolerance && kind_of(j) != kOther) ++j;
    std::size_t e = j;
    while (e > i + 1 && kind[e - 1] == kBlank) --e;
    if (e - i >= 2) {
      std::reverse(spans.begin() + static_cast<std::ptrdiff_t>(i), spans.begin() + static_cast<std::ptrdiff_t>(e));
      changed = true;
    }
    i = j;
  }
  return changed;
}

template <typename Entry>
bool reverse_right_to_left_runs(std::vector<Entry>& spans) {
  return reverse_right_to_left_runs(spans, [](const Entry& e) -> const TextSpan& { return span_of(e); });
}

}  // namespace

TextPipeline::TextPipeline(std::unique_ptr<ReadingOrderStrategy> strategy) : strategy_(std::move(strategy)) {
  if (!strategy_) throw std::logic_error("TextPipeline needs a reading-order strategy");
}

namespace {

enum class Road { CallerOrder, Vertical, Strategy };

// Which order a page takes; the choice is logged.
Road choose_road(std::span<const TextSpan> spans, const ReadingOrderContext& context) {
  if (context.keep_caller_order && !context.structure_order) {
    LOG_TRACE(kLogTarget,
              "TextPipeline: preserving caller-supplied order for {} spans (reading-order strategy skipped).",
              spans.size());
    return Road::CallerOrder;
  }
  // Counted only until the spans written across pass half: the majority
  // is settled then, and most pages are written across.
  const std::size_t half = spans.size() / 2;
  std::size_t across = 0;
  for (const TextSpan& s : spans)
    if (s.wmode != 1 && ++across > half) return Road::Strategy;
  const std::size_t vertical = spans.size() - across;
  if (!spans.empty() && 2 * vertical >= spans.size()) {
    LOG_TRACE(kLogTarget,
              "TextPipeline: vertical-majority page detected ({}/{} spans wmode=1) \u2014 routing through "
              "TategakiStrategy regardless of configured strategy.",
              vertical, spans.size());
    return Road::Vertical;
  }
  return Road::Strategy;
}

}  // namespace

PdfResult<std::vector<OrderedSpan>> TextPipeline::process(std::vector<TextSpan> spans,
                                                          ReadingOrderContext context) const {
  std::vector<OrderedSpan> ordered;
  switch (choose_road(spans, context)) {
    case Road::CallerOrder:
      ordered = ordered_spans_from_spans(std::move(spans), 0);
      break;
    case Road::Vertical:
      ordered = TategakiStrategy{}.order(std::move(spans), context);
      break;
    case Road::Strategy: {
      auto result = strategy_->order(std::move(spans), context);
      if (!result) return std::unexpected(std::move(result.error()));
      ordered = std::move(*result);
      break;
    }
  }

  if (!std::is_sorted(ordered.begin(), ordered.end(),
                      [](const OrderedSpan& a, const OrderedSpan& b) { return a.order < b.order; }))
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const OrderedSpan& a, const OrderedSpan& b) { return a.order < b.order; });

  if (reverse_right_to_left_runs(ordered))
    for (std::size_t i = 0; i < ordered.size(); ++i) ordered[i].order = i;
  return ordered;
}

PdfResult<std::vector<TextSpan>> TextPipeline::process_spans(std::vector<TextSpan> spans,
                                                             ReadingOrderContext context) const {
  // Each road hands its spans back in its records' order.
  switch (choose_road(spans, context)) {
    case Road::CallerOrder:
      break;
    case Road::Vertical:
      spans = order_spans_in_groups(std::move(spans));
      break;
    case Road::Strategy: {
      auto result = strategy_->order_spans(std::move(spans), context);
      if (!result) return std::unexpected(std::move(result.error()));
      spans = std::move(*result);
      break;
    }
  }
  reverse_right_to_left_runs(spans);
  return spans;
}

std::optional<std::vector<std::size_t>> TextPipeline::span_order(std::span<const TextSpan> spans,
                                                                 const ReadingOrderContext& context) const {
  std::vector<std::size_t> order;
  switch (choose_road(spans, context)) {
    case Road::CallerOrder:
      order.resize(spans.size());
      std::iota(order.begin(), order.end(), std::size_t{0});
      break;
    case Road::Vertical:
      return std::nullopt;
    case Road::Strategy: {
      auto given = strategy_->span_order(spans, context);
      if (!given) return std::nullopt;
      order = std::move(*given);
      break;
    }
  }
  reverse_right_to_left_runs(order, [&](std::size_t i) -> const TextSpan& { return spans[i]; });
  return order;
}

}  // namespace pdf_kolim
