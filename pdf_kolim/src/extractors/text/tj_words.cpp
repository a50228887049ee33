// Word-boundary mode of TJ: the array's glyphs are collected (not shown),
// cut into words by the word-boundary detector and made one span per word.
// A TJ without a boundary is shown as usual.
#include <cmath>

#include "pdf_kolim/bidi.h"
#include "pdf_kolim/converters/shared_checks.h"
#include "pdf_kolim/extractors/link_patterns.h"
#include "pdf_kolim/extractors/text_extractor.h"
#include "pdf_kolim/fonts/font_char_map.h"
#include "pdf_kolim/fonts/unicode_decode.h"
#include "pdf_kolim/text/word_boundary.h"
#include "platform/saturate.h"
#include "platform/utf8.h"

namespace pdf_kolim {
namespace {

// The letters a Latin ligature stands for, or an empty view for any other code point, which the
// caller reads as nothing to split.
std::u32string_view ligature_letters(char32_t c) {
  switch (c) {
    case 0xFB00: return U"ff";
    case 0xFB01: return U"fi";
    case 0xFB02: return U"fl";
    case 0xFB03: return U"ffi";
    case 0xFB04: return U"ffl";
    case 0xFB05:
    case 0xFB06: return U"st";
    default: return {};
  }
}

bool has_rtl(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t c = platform::utf8::next_code_point(text, pos);
    // Hebrew, Arabic and their neighbouring blocks, then the Hebrew and Arabic presentation forms.
    if ((c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF)) return true;
  }
  return false;
}

}  // namespace

// Lays the glyphs out along x from the start of the TJ while the text matrix stays put, then cuts
// them into words. Both fallbacks to insert_tj_space_spans come before any word is emitted, so no
// text appears twice.
PdfResult<void> TextExtractor::show_tj_words(const std::vector<TextArrayElement>& elements) {
  const GraphicsState& gs = state_stack_.current();
  const FontInfo* font = current_font_.get();
  const float th = gs.horizontal_scaling / 100.0f;
  const float scale = font ? font->font_matrix_scale : 0.001f;
  glyph_buffer_.clear();
  float x = 0;
  for (const TextArrayElement& el : elements) {
    if (const std::string* bytes = el.as_text()) {
      for (CharCode cc : char_codes(*bytes, font)) {
        TjGlyph g;
        g.glyph_id = cc.code;  // the code, asked of the font for the text
        // Falls back to the raw code when the font gives no text. Of a longer mapping only the
        // first code point is kept here; emit_word_span asks the font again for the full text.
        g.code = cc.code;
        if (font) {
          if (auto text = font_char_map(*font, cc.code); text && !text->empty()) {
            std::size_t pos = 0;
            g.code = platform::utf8::next_code_point(*text, pos);
          }
        }
        const float w0 = font ? font->glyph_width(static_cast<std::uint16_t>(cc.code)) : 500.0f;
        // A width of 500 at scale 0.001 and size 12 with character spacing 0.5 gives 6.5 at 100%
        // scaling. Word spacing applies only to the one-byte code 32, so a two-byte code 32 gets
        // none.
        g.width = (w0 * scale * gs.font_size + gs.char_spacing + (cc.length == 1 && cc.code == 32 ? gs.word_spacing : 0)) *
                  th;
        g.x = x;
        g.font_size = gs.font_size;
        g.is_ligature = g.code >= 0xFB00 && g.code <= 0xFB04;
        x += g.width;
        glyph_buffer_.push_back(g);
      }
      continue;
    }
    const float n = *el.as_adjustment();
    // A number before the first glyph has nothing to attach to and only shifts x. Of several
    // numbers in a row the last is kept on the glyph, while x takes them all.
    if (!glyph_buffer_.empty()) {
      glyph_buffer_.back().tj_offset_after = platform::saturating_cast<std::int32_t>(n);
    }
    x -= n / 1000.0f * gs.font_size * th;
  }
  // Nothing to cut, for instance when the array holds only numbers.
  if (glyph_buffer_.empty()) return insert_tj_space_spans(elements);
  detect_url_patterns(glyph_buffer_);
  WordBoundarySettings settings;
  settings.tj_threshold = -100;
  settings.space_ratio = 0.8f;
  settings.script_class = classify_script_mix(glyph_buffer_);
  const auto boundaries = WordBoundaryDetector::detect_boundaries(
      glyph_buffer_, settings, {gs.font_size, gs.horizontal_scaling, gs.word_spacing, gs.char_spacing});
  if (boundaries.empty()) {
    glyph_buffer_.clear();
    return insert_tj_space_spans(elements);
  }
  // Ligatures at a word's end become their letters.
  std::vector<TjGlyph> expanded;
  std::vector<std::size_t> starts;  // word starts in the expanded list
  std::size_t next_boundary = 0;
  for (std::size_t i = 0; i < glyph_buffer_.size(); ++i) {
    // One cursor walks the boundaries, which relies on them rising. Starts are stored as positions
    // in the expanded list: if glyph 0 splits into two letters, a boundary at glyph 1 becomes
    // start 2.
    if (next_boundary < boundaries.size() && boundaries[next_boundary] == i) {
      starts.push_back(expanded.size());
      ++next_boundary;
    }
    const TjGlyph& g = glyph_buffer_[i];
    const std::u32string_view letters = g.is_ligature ? ligature_letters(g.code) : std::u32string_view{};
    bool split = false;
    if (!letters.empty()) {
      if (i + 1 == glyph_buffer_.size()) {
        split = true;
      } else {
        const TjGlyph& next = glyph_buffer_[i + 1];
        // Inside the array a ligature is split only before a visible gap: a number below -100, or
        // more than half the font size between its end and the next glyph. Otherwise it stays
        // whole and takes its text from the font.
        split = (g.tj_offset_after && *g.tj_offset_after < -100) || next.x - (g.x + g.width) > 0.5f * gs.font_size;
      }
    }
    if (!split) {
      expanded.push_back(g);
      continue;
    }
    // The letters share the width equally: an ffi of width 6 at x = 10 becomes letters of width 2
    // at 10, 12 and 14.
    const float w = g.width / static_cast<float>(letters.size());
    for (std::size_t k = 0; k < letters.size(); ++k) {
      TjGlyph part;
      part.code = letters[k];
      part.glyph_id = 0xFFFFFFFFu;  // a letter of an expanded ligature, not a code
      part.width = w;
      part.x = g.x + w * static_cast<float>(k);
      part.font_size = g.font_size;
      if (k == 0) {
        part.tj_offset_after = g.tj_offset_after;
        part.in_link = g.in_link;
      }
      expanded.push_back(part);
    }
  }
  std::size_t begin = 0;
  for (std::size_t s : starts) {
    // The test skips an empty slice, as a boundary at glyph 0 would give; emit_word_span needs at
    // least one glyph.
    if (s > begin) emit_word_span(std::span<const TjGlyph>(expanded).subspan(begin, s - begin));
    begin = s;
  }
  if (expanded.size() > begin) emit_word_span(std::span<const TjGlyph>(expanded).subspan(begin));
  glyph_buffer_.clear();
  // Has to come last: the glyph positions are relative to the text matrix at the start of the TJ,
  // which emit_word_span reads for each word.
  advance_only(elements);
  return {};
}

// Builds one span from a slice of the expanded glyphs, which must not be empty. Without a font the
// text stays empty.
void TextExtractor::emit_word_span(std::span<const TjGlyph> word) {
  const GraphicsState& gs = state_stack_.current();
  const TjGlyph& first = word.front();
  const TjGlyph& last = word.back();
  const FontInfo* font = nullptr;
  if (gs.font_name) {
    if (auto it = page_fonts_.find(*gs.font_name); it != page_fonts_.end()) font = it->second.get();
  }
  TextSpan span;
  if (font) {
    for (const TjGlyph& g : word) {
      // This id marks a letter from a split ligature, which already carries its code point; every
      // other glyph is looked up in the font by its code.
      if (g.glyph_id == 0xFFFFFFFFu) platform::utf8::append_code_point(span.text, g.code);
      else if (auto text = font_char_map(*font, g.glyph_id)) span.text += *text;
    }
  }
  const Matrix& tm = gs.text_matrix;
  const Matrix& ctm = gs.ctm;
  // Moves the first glyph's offset along the baseline through the text matrix, then through the
  // CTM, to get the word's origin on the page.
  const float tx = first.x * tm.a + tm.e, ty = first.x * tm.b + tm.f;
  const float dx = tx * ctm.a + ty * ctm.c + ctm.e, dy = tx * ctm.b + ty * ctm.d + ctm.f;
  // Negative kerning can put the last glyph's end before the first glyph's start; the width then
  // becomes 0.
  const float w = std::max(last.x + last.width - first.x, 0.0f);
  if (word.size() > 1 && has_rtl(span.text)) {
    std::vector<std::pair<char32_t, float>> positions;
    for (const TjGlyph& g : word) {
      const float gx = g.x * tm.a + tm.e, gy = g.x * tm.b + tm.f;
      positions.emplace_back(g.code, gx * ctm.a + gy * ctm.c + ctm.e);
    }
    // Tells whether the last glyph lies to the right of the first on the page, which helps to tell
    // visual from logical order in right-to-left text.
    const bool forward = positions.back().second > positions.front().second;
    // Render modes 3 and 7 paint no glyphs.
    span.text = apply_bidi_if_needed(span.text, detect_rtl_draw_order(positions), forward,
                                     gs.render_mode == 3 || gs.render_mode == 7);
  }
  span.font_name = gs.font_name ? *gs.font_name : std::string("Unknown");
  // The unscaled width is the lower limit: a word 20 wide under a combined scale of 0.5 keeps 20,
  // under 2 it gets 40. The height likewise never falls below the font size.
  span.bbox = {dx, dy, std::max(std::fabs(ctm.a) * std::fabs(tm.a) * w, w),
               std::fabs(first.font_size) * std::max(std::fabs(tm.d), 1.0f)};
  span.font_size = first.font_size;
  span.color = Color{gs.fill_rgb[0], gs.fill_rgb[1], gs.fill_rgb[2]};
  span.char_spacing = gs.char_spacing;
  span.word_spacing = gs.word_spacing;
  span.horizontal_scaling = gs.horizontal_scaling;
  span.text_rise = gs.font_size > 0 ? gs.text_rise / gs.font_size : 0.0f;
  // Created only for its rotation and mirroring, so that words follow the same rules as runs.
  const TjSpanBuffer run = TjSpanBuffer::create(gs, current_mcid_, nullptr);
  span.rotation_degrees = run.rotation_degrees;
  span.mirrored = run.mirrored;
  if (font) {
    // A weight stated by the font wins over the derived class; 600 and above count as bold.
    const int weight = font->font_weight ? *font->font_weight : font->weight_class();
    span.font_weight = weight >= 600 ? FontWeight::Bold : FontWeight::Normal;
    span.is_italic = is_italic_font_name(*font);
  }
  span.mcid = current_mcid_;
  span.mcid_scope = scope_stack_.back();
  span.primary_detected = true;
  span.wmode = gs.wmode;
  span.sequence = span_sequence_++;
  // Checked after the sequence number is taken, so a suppressed word leaves a gap just as a
  // dropped space does.
  if (text_suppressed()) return;
  spans_.push_back(std::move(span));
}

}  // namespace pdf_kolim
