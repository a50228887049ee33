// TJ arrays in span mode: numbers below the threshold end the run and
// stand for a word space; others are kerning inside the run.
#include <cmath>
#include <optional>

#include "pdf_kolim/extractors/text_extractor.h"
#include "pdf_kolim/fonts/font_classification.h"
#include "platform/log.h"
#include "platform/unicode_props.h"
#include "platform/utf8.h"

namespace pdf_kolim {
namespace {

constexpr const char* kTarget = "pdf_kolim::extractors::text";
constexpr std::size_t kMaxTjOffsetHistory = 10000;

bool ends_in_white_space(std::string_view text) {
  if (text.empty()) return false;
  const std::size_t start = platform::utf8::previous_boundary(text, text.size());
  std::size_t pos = start;
  return platform::unicode::is_white_space(platform::utf8::next_code_point(text, pos));
}

}  // namespace

// Starts from the configured margin ratio and triples it when the recorded offsets vary widely.
// With positive size and space width the result is negative, and a larger ratio moves it further
// from zero, so fewer numbers count as word spaces.
float TextExtractor::adaptive_tj_threshold() const {
  const GraphicsState& gs = state_stack_.current();
  // This width stands when no font is set, its name is not among the page's fonts, or the entry
  // there is null.
  float w = 250.0f;
  if (gs.font_name) {
    if (auto it = page_fonts_.find(*gs.font_name); it != page_fonts_.end() && it->second) w = it->second->space_width();
  }
  float ratio = config_.margin_ratio;
  const std::size_t n = tj_offset_history_.size();
  bool justified = false;
  float cv = 0;
  if (n > 0) {
    double sum = tj_offset_sum_, sum_sq = tj_offset_sum_sq_;
    // The running sums are used only while their count matches the history; otherwise both are
    // rebuilt from the stored values.
    if (tj_offset_stats_count_ != n) {
      sum = sum_sq = 0;
      for (float v : tj_offset_history_) {
        sum += v;
        sum_sq += static_cast<double>(v) * static_cast<double>(v);
      }
    }
    const double mean = sum / static_cast<double>(n);
    const double variance = sum_sq / static_cast<double>(n) - mean * mean;
    // Rounding can push the variance of near-equal values slightly below zero, which would make
    // the square root NaN.
    const double std_dev = std::sqrt(std::max(variance, 0.0));
    // Offsets -50 and -350 have mean -200 and deviation 150, so cv is 0.75 and the text counts as
    // justified. A mean near zero gives cv 0 instead of a division by almost nothing.
    cv = static_cast<float>(std::fabs(mean) > 0.001 ? std_dev / std::fabs(mean) : 0.0);
    justified = cv > 0.5f;
    LOG_DEBUG(kTarget, "TJ distribution analysis: mean={:.2}, std_dev={:.2}, cv={:.2}, justified={}", mean, std_dev,
              cv, justified);
    if (justified) ratio = config_.margin_ratio * 3;
  }
  const float threshold = gs.font_size * w * ratio / -1000.0f;
  LOG_DEBUG(kTarget, "TJ threshold: {} (justified={}, cv={:.2}, margin_ratio={:.3}, ISO 32000-1 §9.4.4)", threshold,
            justified, cv, ratio);
  return threshold;
}

void TextExtractor::record_tj_offset(float n) {
  // Only the adaptive threshold reads them.
  if (!config_.adaptive_tj_threshold || tj_offset_history_.size() >= kMaxTjOffsetHistory) return;
  // Once the history is full, later numbers are ignored and the statistics stay as they are.
  tj_offset_history_.push_back(n);
  tj_offset_sum_ += n;
  tj_offset_sum_sq_ += static_cast<double>(n) * static_cast<double>(n);
  // Marks the sums as covering the whole history; without it the threshold would add everything up
  // again on each call.
  tj_offset_stats_count_ = tj_offset_history_.size();
}

// What the space spans of one TJ have in common. The position is left out because it moves with
// each element.
struct TextExtractor::SpaceShape {
  float font_size;
  Rect extent;  // the box's width and height
  float rotation_degrees;
  float text_rise;
  bool italic;
  bool mirrored;
};

TextExtractor::SpaceShape TextExtractor::space_shape() const {
  const GraphicsState& gs = state_stack_.current();
  const Matrix m = Matrix::multiply(gs.ctm, gs.text_matrix);
  SpaceShape shape;
  // The font size times the length of the matrix's second column: size 10 with b = 0 and d = 2
  // gives 20.
  shape.font_size = gs.font_size * std::sqrt(m.b * m.b + m.d * m.d);
  const float s = shape.font_size;
  // A quarter em plus the word spacing: size 12 and spacing 1 give 4, which 50% horizontal scaling
  // cuts to 2. Vertical writing uses the value as the height instead, without that scaling.
  const float base = gs.font_size * 250.0f / 1000.0f + gs.word_spacing;
  if (gs.wmode == 0) shape.extent = Rect{0, 0, base * gs.horizontal_scaling / 100.0f, s};
  else shape.extent = Rect{0, 0, s, std::fabs(base)};
  // The same rotation rule as runs.
  shape.rotation_degrees = run_rotation_degrees(m);
  // Kept as a fraction of the font size; a size of zero or less gives 0 rather than a division by
  // it.
  shape.text_rise = gs.font_size > 0 ? gs.text_rise / gs.font_size : 0.0f;
  shape.italic = false;
  if (gs.font_name) {
    if (auto it = page_fonts_.find(*gs.font_name); it != page_fonts_.end() && it->second) {
      shape.italic = is_italic_font_name(*it->second);
    }
  }
  // True when the determinant is negative, as with a = -1, d = 1 and no shear.
  shape.mirrored = m.a * m.d < m.b * m.c;
  return shape;
}

void TextExtractor::emit_space_span(const SpaceShape& shape) {
  // Built in its slot of the list; a suppressed one is built and dropped.
  if (text_suppressed()) [[unlikely]] {
    TextSpan dropped;
    // Filling the dropped span still takes a sequence number, so suppressed spaces leave a gap in
    // the numbering.
    fill_space_span(dropped, shape);
    return;
  }
  fill_space_span(spans_.emplace_back(), shape);
}

// Expects a newly made span, since the text and width are appended. Position, colour and spacing
// come from the current state, the rest of the geometry from the shared shape.
void TextExtractor::fill_space_span(TextSpan& span, const SpaceShape& shape) {
  const GraphicsState& gs = state_stack_.current();
  const Matrix& tm = gs.text_matrix;
  const Matrix& ctm = gs.ctm;
  span.text.push_back(' ');  // fresh, as its width below
  if (gs.font_name) span.font_name = *gs.font_name;
  else span.font_name = "Unknown";
  span.font_size = shape.font_size;
  // The current text origin taken through the CTM. It is read here because it has moved since the
  // shape was worked out.
  const float x = tm.e * ctm.a + tm.f * ctm.c + ctm.e;
  const float y = tm.e * ctm.b + tm.f * ctm.d + ctm.f;
  span.bbox = Rect{x, y, shape.extent.width, shape.extent.height};
  span.char_widths.push_back(span.bbox.width);
  span.mcid = current_mcid_;
  if (!scope_stack_.empty()) span.mcid_scope = scope_stack_.back();
  span.sequence = span_sequence_++;
  span.color = Color{gs.fill_rgb[0], gs.fill_rgb[1], gs.fill_rgb[2]};
  span.char_spacing = gs.char_spacing;
  span.word_spacing = gs.word_spacing;
  span.horizontal_scaling = gs.horizontal_scaling;
  span.rotation_degrees = shape.rotation_degrees;
  span.text_rise = shape.text_rise;
  span.is_italic = shape.italic;
  span.offset_semantic = true;
  span.artifact_type = innermost_artifact_type();
  span.wmode = gs.wmode;
  span.mirrored = shape.mirrored;
  LOG_TRACE(kTarget, "Inserting space span from TJ offset (offset_semantic=true) at position ({:.2}, {:.2})", x, y);
  LOG_TRACE(kTarget, "PUSH space span with offset_semantic={}", span.offset_semantic);
}

// Strings gather in one run until a number falls below the threshold; then the run is finished, a
// space may be emitted and a new run begins behind the gap.
PdfResult<void> TextExtractor::insert_tj_space_spans(const std::vector<TextArrayElement>& elements) {
  TjSpanBuffer run;
  start_run(run);
  // Strings and numbers move only the text origin: what the spaces share is
  // worked out at the first.
  std::optional<SpaceShape> space;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const TextArrayElement& el = elements[i];
    if (const std::string* bytes = el.as_text()) {
      auto total = append_string(run, *bytes);
      // Space spans emitted before the failure stay in the list; the open run is not finished
      // here.
      if (!total) return std::unexpected(std::move(total.error()));
      run.advance += *total;
      move_text_origin(*total);
      continue;
    }
    const float n = *el.as_adjustment();
    // Recorded before the comparison, so the history already holds this number when the threshold
    // is asked for.
    record_tj_offset(n);
    const GraphicsState& gs = state_stack_.current();
    // Numbers are thousandths of an em and are subtracted: -250 at size 12 moves the origin
    // forward by 3.
    float shift = -n / 1000.0f * gs.font_size;
    if (gs.wmode == 0) shift *= gs.horizontal_scaling / 100.0f;
    if (n < tj_threshold()) {
      // Has to be read before the run is moved away on the next line.
      const bool trailing_space = ends_in_white_space(run.text);
      finish_span_buffer(std::move(run));
      bool next_starts_with_space = false;
      if (i + 1 < elements.size()) {
        if (const std::string* next = elements[i + 1].as_text(); next && !next->empty()) {
          // Looks at the raw first byte, not the decoded text. A space on either side of the gap
          // suppresses the inserted one, so words are not parted twice.
          const char c = (*next)[0];
          next_starts_with_space = c == '\t' || c == '\n' || c == '\r' || c == ' ';
        }
      }
      if (!next_starts_with_space && !trailing_space) {
        if (!space) space = space_shape();
        // Emitted before the origin moves, so the space sits where the gap begins.
        emit_space_span(*space);
      }
      move_text_origin(shift);
      restart_run(run);
    } else {
      move_text_origin(shift);
      // Kerning is added to the last glyph's width and to the advance alike, which keeps the two
      // in step. With no glyph in the run yet, only the origin moves.
      if (!run.char_widths.empty()) {
        run.char_widths.back() += shift;
        run.advance += shift;
      }
    }
  }
  finish_span_buffer(std::move(run));
  return {};
}

}  // namespace pdf_kolim
