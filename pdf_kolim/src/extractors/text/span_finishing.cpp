// Finishing runs into spans: the pending run at flush points, and the runs
// a TJ array or an ActualText makes for itself. One core serves both.
#include <cmath>

#include "document/spans/span_text.h"
#include "pdf_kolim/bidi.h"
#include "pdf_kolim/extractors/text_extractor.h"
#include "platform/log.h"
#include "platform/unicode_props.h"
#include "platform/utf8.h"

namespace pdf_kolim {
namespace {

constexpr const char* kTarget = "pdf_kolim::extractors::text";

bool has_ascii_letter(std::string_view text) {
  for (char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  }
  return false;
}

// The run's text in logical order; the run's own string is taken when it
// needs no reordering.
std::string logical_text(TjSpanBuffer& run) {
  if (run.text.size() < 2 || !contains_rtl_chars(run.text)) return std::move(run.text);
  std::vector<std::pair<char32_t, float>> placed;
  std::size_t pos = 0;
  float sum = 0;
  std::size_t i = 0;
  bool paired = true;
  while (pos < run.text.size()) {
    const char32_t c = platform::utf8::next_code_point(run.text, pos);
    if (i >= run.char_widths.size()) {
      paired = false;
      break;
    }
    placed.emplace_back(c, run.origin[0] + run.x_scale * sum);
    sum += run.char_widths[i++];
  }
  paired = paired && i == run.char_widths.size() && i > 0;
  DrawOrder order = paired ? detect_rtl_draw_order(placed) : DrawOrder::Unknown;
  // Characters and advances that differ in number (one code giving several
  // characters) say nothing of draw order; a run holding Latin letters is
  // then more likely logical than reversed.
  if (!paired && has_ascii_letter(run.text)) return run.text;
  const bool invisible = run.render_mode == 3 || run.render_mode == 7;
  return apply_bidi_if_needed(run.text, order, run.advance > 0, invisible);
}

std::string trace_preview(std::string_view text) {
  bool all_space = true;
  std::size_t pos = 0;
  while (pos < text.size()) all_space &= platform::unicode::is_white_space(platform::utf8::next_code_point(text, pos));
  if (all_space) return "<space-only>";
  if (text.size() <= 20) return std::string(text);
  return std::string(text.substr(0, platform::utf8::previous_boundary(text, 20)));
}

void trace_flushed(const TextSpan& span) {
  if (platform::log::enabled(platform::log::Level::Trace)) {
    LOG_TRACE(kTarget,
              "FLUSH_TJ_SPAN_BUFFER creating span: text='{}', offset_semantic={} (space-only spans marked as "
              "offset_semantic)",
              trace_preview(span.text), span.offset_semantic);
  }
}

// ASCII is never right-to-left: most runs are told without the call.
bool may_hold_rtl_chars(std::string_view text) { return !spans::is_ascii_text(text) && contains_rtl_chars(text); }

}  // namespace

void TextExtractor::fill_span(TextSpan& span, TjSpanBuffer& run, bool flushed) {
  // Most runs need no reordering: their text moves straight into the span.
  if (run.text.size() < 2 || !may_hold_rtl_chars(run.text)) span.text = std::move(run.text);
  else span.text = logical_text(run);
  if (run.font_name) span.font_name = std::move(*run.font_name);
  else span.font_name = "Unknown";
  span.char_widths = std::move(run.char_widths);
  // An unscaled run (the usual one) keeps its widths as they are: a
  // computed width times one is itself.
  if (run.x_scale != 1.0f)
    for (float& w : span.char_widths) w *= run.x_scale;
  span.mcid = run.mcid;
  span.bbox = Rect{run.origin[0], run.origin[1], run.advance * run.x_scale, run.font_size};
  span.sequence = span_sequence_++;
  if (!scope_stack_.empty()) span.mcid_scope = scope_stack_.back();
  span.font_size = run.font_size;
  span.color = Color{run.color[0], run.color[1], run.color[2]};
  if (flushed) {
    span.char_spacing = 0;
    span.word_spacing = 0;
    span.horizontal_scaling = 100;
  } else {
    span.char_spacing = run.char_spacing;
    span.word_spacing = run.word_spacing;
    span.horizontal_scaling = run.horizontal_scaling;
  }
  span.rotation_degrees = run.rotation_degrees;
  span.text_rise = run.text_rise;
  span.font_weight = static_cast<FontWeight>(run.font_weight);
  span.is_italic = run.is_italic;
  span.is_monospace = run.is_monospace;
  span.wmode = run.wmode;
  span.mirrored = run.mirrored;
  span.artifact_type = innermost_artifact_type();
}

TextSpan TextExtractor::make_span(TjSpanBuffer& run, bool flushed) {
  TextSpan span;
  fill_span(span, run, flushed);
  return span;
}

void TextExtractor::flush_span_buffer() {
  if (!tj_span_buffer_) return;
  TjSpanBuffer& run = *tj_span_buffer_;
  if (run.text.empty()) {
    tj_span_buffer_.reset();
    return;
  }
  // A kept span is built in its slot of the list: a page drawn one glyph
  // at a time flushes a run per glyph.
  if (text_suppressed()) [[unlikely]] {
    TextSpan dropped;
    fill_span(dropped, run, true);
    tj_span_buffer_.reset();
    trace_flushed(dropped);
    return;
  }
  TextSpan& span = spans_.emplace_back();
  fill_span(span, run, true);
  tj_span_buffer_.reset();
  trace_flushed(span);
}

void TextExtractor::finish_span_buffer(TjSpanBuffer&& run) {
  if (run.text.empty()) return;
  // Built in its slot; a suppressed run still takes its sequence number.
  if (text_suppressed()) [[unlikely]] {
    TextSpan dropped;
    fill_span(dropped, run, false);
    return;
  }
  fill_span(spans_.emplace_back(), run, false);
}

}  // namespace pdf_kolim
