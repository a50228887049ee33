// Run creation and string decoding into the pending run.
#include <array>
#include <cmath>
#include <cstring>

#include <unicode/unistr.h>

#include "pdf_kolim/extractors/text_extractor.h"
#include "pdf_kolim/fonts/font_char_map.h"
#include "pdf_kolim/fonts/font_classification.h"
#include "pdf_kolim/fonts/single_char_table.h"
#include "pdf_kolim/fonts/unicode_decode.h"
#include "platform/utf8.h"

namespace pdf_kolim {
namespace {

std::string full_upper(std::string_view name) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<std::int32_t>(name.size())))
      .toUpper()
      .toUTF8String(out);
  return out;
}

}  // namespace

float run_rotation_degrees(const Matrix& m) {
  const float a = m.a, b = m.b, c = m.c, d = m.d;
  if (std::fabs(b) < 0.0001f && std::fabs(c) < 0.0001f) return a < 0 ? 180.0f : 0.0f;
  float r = std::atan2(b, a) * 57.29578f;
  while (r > 180.0f) r -= 360.0f;
  while (r <= -180.0f) r += 360.0f;
  if (a * d - b * c < 0) return std::fabs(r) < 5.0f ? 0.0f : r;
  for (float target : {0.0f, 90.0f, 180.0f, -90.0f}) {
    if (std::fabs(r - target) <= 5.0f) return target;
  }
  return r;
}

bool run_font_is_monospace(const FontInfo* font, std::uint8_t render_mode) {
  if (!font || render_mode == 3 || render_mode == 7) return false;
  // Upper-casing the name is costly and runs start often: once per font.
  const std::uint8_t by_name = font->cached_pitch_by_name.get_or_init([&]() -> std::uint8_t {
    const std::string upper = full_upper(font->base_font);
    if (upper.find("GLYPHLESS") != std::string::npos) return 1;
    for (const char* key : {"COURIER", "CONSOLAS", "MONO", "FIXED"}) {
      if (upper.find(key) != std::string::npos) return 2;
    }
    return 0;
  });
  if (by_name == 1) return false;
  if (font->flags && (*font->flags & 1u)) return true;
  return by_name == 2;
}

namespace {

// The style part of a run: from the a-d parts of both matrices (the
// product's a-d need no more), the font size, render mode and font.
void compute_run_style(const GraphicsState& state, const SharedFontInfo& font, RunStyleMemo& out) {
  const Matrix m = Matrix::multiply(state.ctm, state.text_matrix);
  out.font_size = state.font_size * std::sqrt(m.b * m.b + m.d * m.d);
  out.x_scale = std::sqrt(m.a * m.a + m.c * m.c);
  out.mirrored = m.a * m.d - m.b * m.c < 0;
  out.rotation_degrees = run_rotation_degrees(m);
  out.font_weight = 400;
  out.is_italic = false;
  if (font) {
    // A /FontWeight the font states is compared as given (599 stays
    // Normal); the class the loader derives stands in otherwise.
    const int weight = font->font_weight ? *font->font_weight : font->weight_class();
    out.font_weight = weight >= 600 ? 700 : 400;
    out.is_italic = is_italic_font_name(*font);
  }
  out.is_monospace = run_font_is_monospace(font.get(), state.render_mode);
}

// The text origin in page space.
std::array<float, 2> run_origin(const GraphicsState& state) {
  const Matrix& ctm = state.ctm;
  const Matrix& tm = state.text_matrix;
  return {ctm.e + tm.e * ctm.a + tm.f * ctm.c, ctm.f + tm.e * ctm.b + tm.f * ctm.d};
}

void start_run_with(TjSpanBuffer& run, const GraphicsState& state, std::optional<std::uint32_t> mcid,
                    const RunStyleMemo& style) {
  run.font_name = state.font_name;
  run.mcid = mcid;
  run.start_matrix = state.text_matrix;
  run.color = state.fill_rgb;
  run.char_spacing = state.char_spacing;
  run.word_spacing = state.word_spacing;
  run.horizontal_scaling = state.horizontal_scaling;
  run.wmode = state.wmode;
  run.render_mode = state.render_mode;
  run.font_size = style.font_size;
  run.origin = run_origin(state);
  run.x_scale = style.x_scale;
  run.mirrored = style.mirrored;
  run.rotation_degrees = style.rotation_degrees;
  run.text_rise = state.font_size > 0 ? state.text_rise / state.font_size : 0.0f;
  run.font_weight = style.font_weight;
  run.is_italic = style.is_italic;
  run.is_monospace = style.is_monospace;
}

}  // namespace

TjSpanBuffer TjSpanBuffer::create(const GraphicsState& state, std::optional<std::uint32_t> mcid,
                                  const SharedFontInfo& font) {
  RunStyleMemo style;
  compute_run_style(state, font, style);
  TjSpanBuffer run;
  start_run_with(run, state, mcid, style);
  return run;
}

void TextExtractor::start_run(TjSpanBuffer& run) {
  const GraphicsState& state = state_stack_.current();
  const Matrix& ctm = state.ctm;
  const Matrix& tm = state.text_matrix;
  const std::array<float, 9> inputs{ctm.a, ctm.b, ctm.c, ctm.d, tm.a, tm.b, tm.c, tm.d, state.font_size};
  RunStyleMemo& memo = run_style_;
  if (!memo.valid || memo.font != current_font_ || memo.render_mode != state.render_mode ||
      std::memcmp(memo.inputs.data(), inputs.data(), sizeof inputs) != 0) {
    compute_run_style(state, current_font_, memo);
    memo.inputs = inputs;
    memo.font = current_font_;
    memo.render_mode = state.render_mode;
    memo.valid = true;
  }
  start_run_with(run, state, current_mcid_, memo);
}

void TextExtractor::restart_run(TjSpanBuffer& run) {
  // The rest of the run, its style and the memo's inputs, hold as they were.
  const GraphicsState& state = state_stack_.current();
  run.text.clear();
  run.char_widths.clear();
  run.advance = 0;
  run.font_name = state.font_name;
  run.start_matrix = state.text_matrix;
  run.origin = run_origin(state);
}

namespace {

// Bounds of the per-page code text caches.
constexpr std::size_t kMaxGlyphTextFonts = 64;
constexpr std::size_t kMaxGlyphTextCodes = 8192;

}  // namespace

void TextExtractor::switch_glyph_cache_font(const SharedFontInfo& font) {
  glyph_cache_font_ = font;
  glyph_cache_index_.reset();
  if (font->is_type0() && std::holds_alternative<font_encoding::Identity>(font->encoding)) {
    for (std::size_t i = 0; i < glyph_text_caches_.size(); ++i) {
      if (glyph_text_caches_[i].font == font) glyph_cache_index_ = i;
    }
    if (!glyph_cache_index_ && glyph_text_caches_.size() < kMaxGlyphTextFonts) {
      glyph_text_caches_.emplace_back(font, code_width_mode(font.get()), preserve_unmapped_glyphs());
      glyph_cache_index_ = glyph_text_caches_.size() - 1;
    }
  }
}

// Inline in append_string, the font switch apart: it is asked once a string.
inline TextExtractor::GlyphTextCache* TextExtractor::glyph_text_cache(const SharedFontInfo& font) {
  if (!font) return nullptr;
  // Strings of one font follow each other: the last lookup is kept (its
  // font held, so the pointer names no other font).
  if (font != glyph_cache_font_) [[unlikely]]
    switch_glyph_cache_font(font);
  if (!glyph_cache_index_) return nullptr;
  GlyphTextCache& cache = glyph_text_caches_[*glyph_cache_index_];
  if (const bool preserve = preserve_unmapped_glyphs(); cache.preserve_unmapped != preserve) {
    cache.clear();
    cache.preserve_unmapped = preserve;
  }
  return &cache;
}

PdfResult<float> TextExtractor::append_string(TjSpanBuffer& run, std::string_view bytes) {
  if (bytes.size() > kMaxShownStringBytes) bytes = bytes.substr(0, kMaxShownStringBytes);
  const GraphicsState& gs = state_stack_.current();
  const float th = gs.horizontal_scaling / 100.0f;
  const FontInfo* font = current_font_.get();
  const float s = gs.font_size * (font ? font->font_matrix_scale : 0.001f);
  const float tc = gs.char_spacing * th;
  const float tw = gs.word_spacing * th;
  float total = 0;
  // A string adds at most one width per byte; room for them at once spares
  // the list its regrowth on long strings.
  run.char_widths.reserve(run.char_widths.size() + bytes.size());
  if (!font) {
    if (auto r = decode_glyph_codes(run.text, current_font_, bytes); !r) return std::unexpected(std::move(r.error()));
    for (char ch : bytes) {
      float w = gs.font_size * (0.001f * 500.0f) * th + tc;
      if (ch == ' ') w += tw;
      run.char_widths.push_back(w);
      total += w;
    }
  } else if (GlyphTextCache* cache = glyph_text_cache(current_font_); cache || font->is_type0()) {
    if (!cache) {
      if (auto r = decode_glyph_codes(run.text, current_font_, bytes); !r) return std::unexpected(std::move(r.error()));
    }
    const bool vertical = gs.wmode != 0;
    std::size_t at = 0;
    if (cache && !vertical && cache->mode == CodeWidthMode::TwoByte) {
      // Horizontal two-byte codes already decoded, the usual glyph: its text
      // and width straight from the cache (a two-byte code is never the
      // word-spacing byte). The steps below take over at the first code not
      // yet cached and at a lone last byte.
      for (; bytes.size() - at >= 2; at += 2) {
        const std::uint32_t code = static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at])) << 8 |
                                   static_cast<std::uint8_t>(bytes[at + 1]);
        const GlyphCode* hit = cache->find(code);
        if (!hit) break;
        const std::string& t = hit->text;
        if (t.size() == 1) run.text.push_back(t[0]);
        else run.text += t;
        const float w = hit->width * s * th + tc;
        run.char_widths.push_back(w);
        total += w;
      }
      if (at > 0) bytes = bytes.substr(at);
      at = 0;
    }
    for (CharCode cc : CharCodes(bytes, cache ? cache->mode : code_width_mode(font))) {
      std::optional<float> known_width;
      if (cache) {
        // A code decoded alone gives the text it adds to the whole string:
        // codes decode independently and control removal is per byte.
        if (const GlyphCode* hit = cache->find(cc.code)) {
          // Most codes give one byte: pushed without the library append.
          const std::string& t = hit->text;
          if (t.size() == 1) run.text.push_back(t[0]);
          else run.text += t;
          known_width = hit->width;
        } else {
          // Cached fonts take the Identity encoding: two-byte codes, no UTF-8 CMap.
          bool mapped = false;
          std::string text = decode_composite_code(*font, cc.code, cache->preserve_unmapped, mapped);
          run.text += text;
          // Codes the font does not map fall back with a note each time.
          if (cache->text.size() < kMaxGlyphTextCodes && mapped) {
            const float width = font->glyph_width(static_cast<std::uint16_t>(cc.code));
            cache->text.emplace(cc.code, GlyphCode{std::move(text), width});
            known_width = width;
          }
        }
        at += cc.length;
      }
      const bool space = cc.length == 1 && cc.code == 32;
      float w;
      if (!vertical) {
        const float glyph = known_width ? *known_width : font->glyph_width(static_cast<std::uint16_t>(cc.code));
        w = glyph * s * th + tc;
        if (space) w += tw;
      } else {
        auto it = font->vertical_metrics.find(static_cast<std::uint16_t>(cc.code));
        const float v = it != font->vertical_metrics.end() ? it->second.w1y : font->default_vertical_metrics.w1y;
        w = v * s + gs.char_spacing;
        if (space) w += gs.word_spacing;
      }
      run.char_widths.push_back(w);
      total += w;
    }
  } else {
    // The width table is built on first use; looked up once per string.
    const std::array<float, 256>& widths = font->simple_widths();
    auto byte_width = [&](std::uint8_t b) {
      float w = widths[b] * s * th + tc;
      if (b == 32) w += tw;
      return w;
    };
    bool as_utf8 = false;
    // The scan for high bytes waits for the cheaper tests.
    if (!font->to_unicode && bytes.size() > 1 && platform::utf8::first_non_ascii(bytes) < bytes.size() &&
        platform::utf8::is_valid(bytes)) {
      std::size_t pos = 0;
      while (pos < bytes.size()) as_utf8 |= platform::utf8::next_code_point(bytes, pos) > 0xFF;
    }
    if (as_utf8) {
      for (char ch : bytes) total += byte_width(static_cast<std::uint8_t>(ch));
      std::size_t count = 0, pos = 0;
      while (pos < bytes.size()) {
        platform::utf8::next_code_point(bytes, pos);
        ++count;
      }
      run.text.append(bytes);
      for (std::size_t i = 0; i < count; ++i) run.char_widths.push_back(total / static_cast<float>(count));
    } else {
      // The lead of codes already worked out to one ASCII character each
      // (the usual string whole) is written straight into room made for
      // it, its text and widths as the loop below adds them; that loop
      // takes over at the first other code.
      const std::size_t widths_at = run.char_widths.size();
      run.char_widths.resize(widths_at + bytes.size());
      float* const lead_widths = run.char_widths.data() + widths_at;
      std::size_t lead = 0;
      // The size handed to the writer may exceed the one asked for: the
      // place and length are counted from the text's own length.
      const std::size_t text_at = run.text.size();
      run.text.resize_and_overwrite(text_at + bytes.size(), [&](char* text, std::size_t) {
        char* const out = text + text_at;
        for (; lead < bytes.size(); ++lead) {
          const auto b = static_cast<std::uint8_t>(bytes[lead]);
          const char32_t single = font->single_chars.get(b);
          if (single == 0 || single >= 0x80) break;
          out[lead] = static_cast<char>(single);
          const float w = byte_width(b);
          total += w;
          lead_widths[lead] = w;
        }
        return text_at + lead;
      });
      run.char_widths.resize(widths_at + lead);
      // ASCII characters are gathered and appended a block at a time (a
      // string push per byte is a library call per byte); anything else
      // first writes out what is gathered, so the order stays.
      char ascii[64];
      std::size_t held = 0;
      const auto flush = [&] {
        run.text.append(ascii, held);
        held = 0;
      };
      for (char ch : bytes.substr(lead)) {
        const auto b = static_cast<std::uint8_t>(ch);
        std::size_t added = 0;
        // Codes already worked out are read from the font's table in place,
        // and an ASCII character is taken as its byte.
        char32_t single = font->single_chars.get(b);
        if (single == SingleCharTable::kUnknown) single = simple_font_char(*font, b);
        if (single != 0 && single < 0x80) {
          if (held == sizeof ascii) flush();
          ascii[held++] = static_cast<char>(single);
          added = 1;
        } else if (single != 0) {
          flush();
          platform::utf8::append_code_point(run.text, single);
          added = 1;
        } else {
          flush();
          std::string decoded;
          if (auto mapped = font_char_map(*font, b)) decoded = std::move(*mapped);
          else decoded = decode_unicode_code(b);
          if (!decoded.empty() && !(decoded == "\xEF\xBF\xBD" && !preserve_unmapped_glyphs())) {
            std::size_t pos = 0;
            while (pos < decoded.size()) {
              const char32_t c = platform::utf8::next_code_point(decoded, pos);
              if (c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D) continue;
              platform::utf8::append_code_point(run.text, c);
              ++added;
            }
          }
        }
        const float w = byte_width(b);
        total += w;
        // One character, the usual case, takes the whole width.
        if (added == 1) run.char_widths.push_back(w);
        else
          for (std::size_t i = 0; i < added; ++i) run.char_widths.push_back(w / static_cast<float>(added));
      }
      flush();
    }
  }
  return total;
}

}  // namespace pdf_kolim
