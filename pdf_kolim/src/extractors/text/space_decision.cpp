// Whether a word space goes where two merged spans meet: the TJ signal
// against a font-aware gap threshold, with character rules before and
// after and a per-line threshold learned from the page.
#include <algorithm>
#include <cmath>
#include <limits>

#include "extractors/text/gap_box_index.h"
#include "extractors/text/line_gap_threshold.h"
#include "extractors/text/merge_font_facts.h"
#include "extractors/text/seam_chars.h"
#include "pdf_kolim/converters/shared_checks.h"
#include "pdf_kolim/extractors/span_measurements.h"
#include "pdf_kolim/extractors/span_merging.h"
#include "pdf_kolim/fonts/font_classification.h"
#include "pdf_kolim/fonts/script_rules.h"
#include "pdf_kolim/page_pass_helpers.h"
#include "pdf_kolim/text/word_boundary.h"
#include "platform/log.h"

namespace pdf_kolim {
namespace {

using seam::in;
constexpr const char* kTarget = "pdf_kolim::extractors::text";

bool is_combining_mark(char32_t c) {
  if (c < 0x0901) return false;  // every range below starts above
  return in(c, 0x0901, 0x0903) || in(c, 0x093A, 0x093C) || in(c, 0x093E, 0x0957) || in(c, 0x0962, 0x0963) ||
         is_indic_combining_mark(c) || c == 0x0E31 || in(c, 0x0E34, 0x0E37) || in(c, 0x0E39, 0x0E3A) ||
         in(c, 0x0E48, 0x0E4B) || in(c, 0x17B4, 0x17B5) || in(c, 0x17B7, 0x17BD) || in(c, 0x17BE, 0x17C6) ||
         in(c, 0x17C9, 0x17CC) || c == 0x17D2;
}

bool is_emoji(char32_t c) {
  return in(c, 0x1F000, 0x1F0FF) || in(c, 0x1F300, 0x1FAFF) || in(c, 0x2600, 0x27BF) || c == 0xFE0F;
}

bool is_arabic_letter(char32_t c) {
  return in(c, 0x0621, 0x063A) || in(c, 0x0641, 0x064A) || in(c, 0x0750, 0x076D) || in(c, 0x08A0, 0x08B4) ||
         in(c, 0x08B6, 0x08BD);
}

bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }

// The last up to 64 bytes of `text`, from a character boundary.
std::string_view tail_64(std::string_view text) {
  if (text.size() <= 64) return text;
  std::size_t start = text.size() - 64;
  while (start < text.size() && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) ++start;
  return text.substr(start);
}

bool in_email_context(std::string_view c_text, std::string_view n_text) {
  const std::string_view tail = tail_64(c_text);
  const std::string_view head = platform::unicode::trim_white_space_start(n_text);
  if (head.empty()) return false;
  const unsigned char h = static_cast<unsigned char>(head[0]);
  const bool head_letter = std::isalpha(h) != 0;
  if (const std::size_t at = tail.rfind('@'); at != std::string_view::npos) {
    const std::string_view after = tail.substr(at + 1);
    if (!after.empty() && (head[0] == '.' || (after.back() == '.' && head_letter))) return true;
  }
  return !tail.empty() && tail.back() == '@' && std::isalnum(h) != 0;
}

// A first character that separates two values (amounts, bracketed
// references, ranges) from the last one.
bool separate_values(char32_t last, char32_t first, std::string_view n_text, float g, float t) {
  const bool currency = first == U'$' || first == U'€' || first == U'£';
  if (last < 0x80 && seam::is_ascii_letter(last)) return currency;
  if (is_ascii_digit(last)) {
    return currency || first == U'(' || first == U'[' || (first == U'-' && n_text.size() > 1) ||
           (is_ascii_digit(first) && g > 0.5f * t);
  }
  if (last == U'%' || last == U')' || last == U']') {
    return first == U'$' || first == U'(' || first == U'[' || (first == U'-' && n_text.size() > 1) ||
           is_ascii_digit(first);
  }
  return false;
}

bool is_separated_ligature(std::string_view n_text, std::optional<char32_t> first, std::optional<char32_t> last) {
  if (first && in(*first, 0xFB00, 0xFB06) && seam::char_count(n_text) == 1) return true;
  // "ff", "fi", "fl", "ffi", "ffl"; a glyph's text fails the length test.
  if (n_text.size() >= 2 && n_text.size() <= 3 && n_text[0] == 'f' &&
      (n_text == "ff" || n_text == "fi" || n_text == "fl" || n_text == "ffi" || n_text == "ffl")) {
    return true;
  }
  return last && in(*last, 0xFB00, 0xFB06);
}

// The main rules; the line-threshold override and the Arabic guard come after.
SpaceDecision decide(const TextSpan& c, const TextSpan& n, const SpanMergeSettings& settings,
                     const MergeFontFacts* font) {
  const float size = c.font_size;
  const float raw_gap = n.bbox.x - (c.bbox.x + c.bbox.width);
  float g = raw_gap;
  if (font && font->without_widths && raw_gap < 0 && c.bbox.width > 0 && !c.text.empty()) {
    g = raw_gap + 0.18032789f * c.bbox.width;
  }
  const bool tj = n.split_boundary_before;
  const std::optional<char32_t> last_opt = seam::last_char(c.text);
  const std::optional<char32_t> first_opt = seam::first_char(n.text);
  const char32_t last = last_opt.value_or(0);
  const char32_t first = first_opt.value_or(0);
  const float space_width = font ? font->space_width_em * size : 0.0f;
  // Two ASCII lowercase letters (most seams inside a word) are no white
  // space, combining mark or emoji, and no e-mail seam ends in a letter
  // before a letter: the character rules up to the line break pass.
  const bool lower_pair = last >= 'a' && last <= 'z' && first >= 'a' && first <= 'z';
  if (!lower_pair) {
    if ((last_opt && seam::is_white_space(last)) || (first_opt && seam::is_white_space(first))) {
      return {false, SpaceDecisionSource::AlreadyPresent, 1.0f};
    }
    if (last_opt && first_opt && is_combining_mark(last) &&
        (in(first, 0x0900, 0x0EFF) || in(first, 0x1780, 0x17FF) || in(first, 0x1800, 0x18AF) ||
         in(first, 0x1000, 0x109F))) {
      return {false, SpaceDecisionSource::NoSpace, 0.9f};
    }
    if (g >= 0 && !c.text.empty() && last_opt && first_opt && is_emoji(last) && seam::is_letter(first)) {
      return {true, SpaceDecisionSource::GeometricGap, 0.85f};
    }
  }
  if (!lower_pair && settings.detect_email_context && in_email_context(c.text, n.text)) {
    const float threshold = (font ? 0.5f * space_width : 0.25f * size) * settings.email_gap_factor;
    if (g <= threshold) {
      LOG_DEBUG(kTarget, "Email context detected: gap={:.2f}pt <= {:.2f}pt email threshold - suppressing space", g,
                threshold);
      return {false, SpaceDecisionSource::NoSpace, 1.0f};
    }
    LOG_DEBUG(kTarget, "Email context detected: gap={:.2f}pt > {:.2f}pt email threshold - inserting space", g,
              threshold);
    return {true, SpaceDecisionSource::GeometricGap, 0.85f};
  }
  const float y_diff = std::fabs(c.bbox.y - n.bbox.y);
  if (y_diff > 0.5f * size && std::fabs(c.bbox.x - n.bbox.x) < 2 * size) {
    LOG_DEBUG(kTarget, "Detected line break: y_diff={:.2f}pt > {:.2f}pt threshold, same_column=true", y_diff,
              0.5f * size);
    if (!c.text.empty() && c.text.back() == '-') {
      LOG_DEBUG(kTarget, "Soft hyphen detected: '{}' ends with '-', suppressing space insertion", c.text);
      return {false, SpaceDecisionSource::NoSpace, 1.0f};
    }
    LOG_DEBUG(kTarget, "Hard line break detected: inserting space for word continuation");
    return {true, SpaceDecisionSource::GeometricGap, 0.9f};
  }
  if (settings.detect_citation_context) {
    const float ratio = n.font_size / size;
    if (ratio >= 0.5f && ratio <= 0.75f) {
      const float threshold = font ? 0.5f * space_width : 0.25f * size;
      if (tj || g > threshold) {
        LOG_DEBUG(kTarget, "Citation context detected: using relaxed spacing rules (gap={:.2f}pt, tj={})", g, tj);
        return {true, SpaceDecisionSource::TjOffset, 0.9f};
      }
    }
  }
  float t = 0;
  if (font) {
    const bool mono = font->monospace;
    float factor = mono ? 1.2f : 0.5f;
    if (std::fabs(c.font_size - n.font_size) > 0.5f) factor *= 0.7f;
    t = factor * space_width;
    LOG_DEBUG(kTarget, "Font-aware spacing for '{}' @ {:.1f}pt: space_width={:.1f}pt, threshold={:.1f}pt (mono={})",
              c.font_name, size, space_width, t, mono);
  } else {
    LOG_DEBUG(kTarget, "Font '{}' not found in font map, using default 0.25em threshold for {:.1f}pt", c.font_name,
              size);
    t = 0.25f * size;
  }
  if (is_separated_ligature(n.text, first_opt, last_opt)) t *= 1.5f;
  const bool geo = g > t;
  if (font && g < 1.5f * t && (lower_pair || (last_opt && first_opt && seam::is_lower(last) && seam::is_lower(first)))) {
    // The note's two characters are built only when it is written: the
    // guard decides most pairs of a page drawn a glyph at a time.
    if (platform::log::enabled(platform::log::Level::Debug)) {
      std::string a, b;
      platform::utf8::append_code_point(a, last);
      platform::utf8::append_code_point(b, first);
      LOG_DEBUG(kTarget,
                "intra-word kerning guard: suppressing space between '{}' and '{}' (gap={:.2f}pt < {:.2f}pt, "
                "threshold = 0.75× space-glyph width)",
                a, b, g, 1.5f * t);
    }
    return {false, SpaceDecisionSource::IntraWordKerning, 0.9f};
  }
  if (tj && g > t) {
    LOG_DEBUG(kTarget,
              "Space decision: CONSENSUS - both TJ and geometric signals triggered (gap={:.2f}pt > {:.2f}pt) - "
              "inserting space",
              g, t);
    return {true, SpaceDecisionSource::TjOffset, 1.0f};
  }
  if (tj && g > 0.5f * t) {
    LOG_DEBUG(kTarget,
              "Space decision: TJ + relaxed geometric (gap={:.2f}pt > {:.2f}pt relaxed threshold) - inserting space", g,
              0.5f * t);
    return {true, SpaceDecisionSource::TjOffset, 0.9f};
  }
  if (tj != geo) {
    std::array<TjGlyph, 2> glyphs{};
    const float w1 = c.bbox.width / static_cast<float>(std::max<std::size_t>(c.text.size(), 1));
    glyphs[0].tj_offset_after = tj ? std::optional<std::int32_t>(-200) : std::nullopt;
    glyphs[0].code = last_opt.value_or(U' ');
    glyphs[0].width = w1;
    glyphs[0].x = c.bbox.x + c.bbox.width - w1;
    glyphs[0].font_size = size;
    glyphs[1].code = first;
    glyphs[1].width = n.bbox.width / static_cast<float>(std::max<std::size_t>(n.text.size(), 1));
    glyphs[1].x = n.bbox.x;
    glyphs[1].font_size = size;
    WordBoundarySettings wb;
    wb.tj_threshold = -100;
    wb.space_ratio = 0.5f;
    wb.script_class = classify_script_mix(glyphs);
    wb.language = 0xFF;
    const WordBoundaryTextState state{size, 100.0f, 0.0f, 0.0f};
    const auto boundaries = WordBoundaryDetector::detect_boundaries(glyphs, wb, state);
    if (std::ranges::find(boundaries, std::size_t{1}) != boundaries.end()) {
      LOG_DEBUG(kTarget, "Space decision: WordBoundaryDetector resolved conflict (TJ={}, geo={}) - inserting space",
                tj, geo);
      return {true, SpaceDecisionSource::WordBoundaryAnalysis, 0.85f};
    }
  }
  if (g > t) {
    LOG_DEBUG(kTarget, "Space decision: STRONG GEOMETRIC - gap={:.2f}pt > {:.2f}pt threshold - inserting space", g, t);
    return {true, SpaceDecisionSource::GeometricGap, 0.95f};
  }
  if (g > 0.01f && last_opt && first_opt && separate_values(last, first, n.text, g, t)) {
    std::size_t head = std::min<std::size_t>(n.text.size(), 5);
    while (head > 0 && head < n.text.size() && (static_cast<unsigned char>(n.text[head]) & 0xC0) == 0x80) --head;
    LOG_DEBUG(kTarget,
              "Space decision: SEPARATE VALUES - gap={:.2f}pt > {:.2f}pt min, prev='{}', next='{}' - inserting space",
              g, 0.01f, text_tail_preview(c.text), std::string_view(n.text).substr(0, head));
    return {true, SpaceDecisionSource::GeometricGap, 0.85f};
  }
  LOG_TRACE(kTarget, "Space decision: Insufficient consensus (TJ={}, gap={:.2f}pt <= {:.2f}pt) - no space", tj, g, t);
  return {false, SpaceDecisionSource::NoSpace, 1.0f};
}

}  // namespace

LineGapThreshold line_gap_threshold_at(const std::vector<TextSpan>& spans, std::size_t first) {
  // The line's end and its largest size in one walk.
  // With it, the smallest and largest gap (NaN gaps skipped, as they fail
  // every test below).
  std::size_t last = first;
  float size = spans[first].font_size > 1.0f ? spans[first].font_size : 1.0f;
  float min_gap = std::numeric_limits<float>::infinity();
  float max_gap = -std::numeric_limits<float>::infinity();
  while (last + 1 < spans.size()) {
    const Rect& a = spans[last].bbox;
    const Rect& b = spans[last + 1].bbox;
    const float step = std::fabs(b.y - a.y);
    if (!(step < 1.0f)) break;
    ++last;
    if (spans[last].font_size > size) size = spans[last].font_size;
    const float gap = b.x - (a.x + a.width);
    if (gap < min_gap) min_gap = gap;
    if (gap > max_gap) max_gap = gap;
  }
  if (last == first) return {last, std::nullopt};
  // The gaps of same_line_span_gaps. The split below needs more than two,
  // one under 0.1 x size and one of at least 0.09 x size: the walk's
  // extremes over all the line's pairs (a superset of the gaps within the
  // y tolerance) show whether it can exist, and lines without (a
  // glyph-per-Td line touching throughout) neither collect nor read them.
  const float tolerance = 0.04f * size;
  const std::size_t count = last - first;
  const float low = 0.09f * size, high = 0.1f * size, step = 0.08f * size;
  const bool small = min_gap < high;
  const bool large = max_gap >= low;
  if (!(count > 2 && small && large)) return {last, std::nullopt};
  // The split is the first adjacent pair (a, b) of the sorted gaps with a
  // under `high`, b at least `low` and b - a at least `step`. In sorted
  // order such pairs run from the largest gap under `low` to the smallest
  // at least `high`; pairs inside [low, high) lie closer than `step` (the
  // range is 0.01 x size wide), so only the pair entering the range (or
  // stepping over it) and the pair leaving it can split. Their four ends
  // are the extremes of the three ranges: no sort is needed.
  constexpr float kInf = std::numeric_limits<float>::infinity();
  float below = -kInf, inside_lo = kInf, inside_hi = -kInf, above = kInf;
  bool any_below = false, any_inside = false, any_above = false;
  std::size_t gaps = 0;
  for (std::size_t i = first; i < last; ++i) {
    const Rect& a = spans[i].bbox;
    const Rect& b = spans[i + 1].bbox;
    if (!(std::fabs(a.y - b.y) < tolerance)) continue;
    const float g = b.x - (a.x + a.width);
    ++gaps;
    // A NaN gap sorts last and splits nothing: it falls in no range.
    if (g < low) {
      any_below = true;
      if (g > below) below = g;
    } else if (g < high) {
      any_inside = true;
      if (g < inside_lo) inside_lo = g;
      if (g > inside_hi) inside_hi = g;
    } else if (g >= high) {
      any_above = true;
      if (g < above) above = g;
    }
  }
  if (gaps <= 2) return {last, std::nullopt};
  if (any_below && (any_inside || any_above)) {
    const float a = below, b = any_inside ? inside_lo : above;
    if (b - a >= step) return {last, (a + b) / 2};
  }
  if (any_inside && any_above && above - inside_hi >= step) return {last, (inside_hi + above) / 2};
  return {last, std::nullopt};
}

std::vector<std::optional<float>> line_gap_thresholds(const std::vector<TextSpan>& spans) {
  std::vector<std::optional<float>> out(spans.size());
  std::size_t first = 0;
  while (first < spans.size()) {
    const LineGapThreshold line = line_gap_threshold_at(spans, first);
    if (line.threshold) {
      for (std::size_t k = first; k <= line.last; ++k) out[k] = line.threshold;
    }
    first = line.last + 1;
  }
  return out;
}

MergeFontFacts merge_font_facts(std::string_view resource_name, const FontInfo& font) {
  MergeFontFacts facts;
  facts.space_width_em = font.space_width() / 1000.0f;
  facts.monospace = is_monospace_font_name(resource_name) || is_monospace_font_name(font.base_font);
  facts.without_widths = !font.widths && !font.cid_widths && !font.has_explicit_dw;
  return facts;
}

MergeFontFactsMap merge_font_facts_of(const PageFontMap* fonts) {
  MergeFontFactsMap out;
  if (!fonts) return out;
  for (const auto& [name, font] : *fonts) {
    if (font) out.emplace(name, merge_font_facts(name, *font));
  }
  return out;
}

SpaceDecision decide_merge_space(const TextSpan& c, const TextSpan& n, const SpanMergeSettings& settings,
                                 std::optional<float> line_threshold, const GapBoxIndex& boxes) {
  std::optional<MergeFontFacts> facts;
  if (settings.fonts) {
    if (auto it = settings.fonts->find(c.font_name); it != settings.fonts->end() && it->second) {
      facts = merge_font_facts(c.font_name, *it->second);
    }
  }
  return decide_merge_space_with(c, n, settings, facts ? &*facts : nullptr, line_threshold, boxes);
}

SpaceDecision decide_merge_space_with(const TextSpan& c, const TextSpan& n, const SpanMergeSettings& settings,
                                      const MergeFontFacts* font, std::optional<float> line_threshold,
                                      const GapBoxIndex& boxes) {
  SpaceDecision d = decide(c, n, settings, font);
  const float raw_gap = n.bbox.x - (c.bbox.x + c.bbox.width);
  const float larger = std::max({c.font_size, n.font_size, 1.0f});
  if (d.source == SpaceDecisionSource::IntraWordKerning && !settings.reversed_chars_seen &&
      std::fabs(c.bbox.y - n.bbox.y) < 0.04f * larger) {
    bool covered = false;
    if (raw_gap > 0.5f) {
      const float c_right = c.bbox.x + c.bbox.width;
      const float y_hi = std::max(c.bbox.y + c.bbox.height, n.bbox.y + n.bbox.height);
      const float y_lo = std::min(c.bbox.y, n.bbox.y);
      const float need = 0.35f * raw_gap;
      covered = boxes.any(c_right + need, n.bbox.x - need, y_lo, y_hi, [&](const Rect& r) {
        return std::min(r.x + r.width, n.bbox.x) - std::max(r.x, c_right) > need;
      });
    }
    if (!covered && line_threshold && raw_gap > *line_threshold) d = {true, SpaceDecisionSource::GeometricGap, 0.9f};
  }
  if (settings.reversed_chars_seen && d.insert) {
    const auto last = seam::last_char(c.text);
    const auto first = seam::first_char(n.text);
    if (last && first && is_arabic_letter(*last) && is_arabic_letter(*first)) d.insert = false;
  }
  LOG_DEBUG(kTarget, "Span merge decision: gap={:.2f}pt, decision={}, source={}, confidence={:.2f}, offset_semantic={}",
            raw_gap, d.insert, space_decision_source_name(d.source), d.confidence, n.offset_semantic);
  if (d.insert) {
    LOG_TRACE(kTarget, "Space via {}", space_decision_source_name(d.source));
  } else {
    LOG_TRACE(kTarget, "No space insertion: decision source={}", space_decision_source_name(d.source));
  }
  return d;
}

}  // namespace pdf_kolim
