// Character mode: one positioned record per character of every shown code.
#include <array>
#include <cmath>
#include <cstring>

#include "pdf_kolim/extractors/text_extractor.h"
#include "pdf_kolim/fonts/font_char_map.h"
#include "pdf_kolim/fonts/font_classification.h"
#include "pdf_kolim/fonts/single_char_table.h"
#include "pdf_kolim/fonts/unicode_decode.h"
#include "platform/log.h"
#include "platform/utf8.h"

namespace pdf_kolim {
namespace {

constexpr const char* kTarget = "pdf_kolim::extractors::text";

FontWeight weight_of(const FontInfo* font) {
  if (!font) return FontWeight::Normal;
  const int weight = font->font_weight ? *font->font_weight : font->weight_class();
  return weight >= 600 ? FontWeight::Bold : FontWeight::Normal;
}

// Origins only, of a simple font's horizontal one-byte codes that map to
// one character each (the usual glyph): what every such code shares, worked
// out once as the general loop works it out per code, and the loop placing
// them. Held in locals of the show, so that writing the records never
// makes the compiler read these again.
struct SimpleOrigins {
  const FontInfo& font;
  bool table_widths;
  const std::array<float, 256>& width_table;
  // What each code gives, worked out at its first show under these inputs.
  OriginCodeMemo& memo;
  Matrix ctm;
  float ta, tb;
  float font_size, scale, th, spacing, word, scale_x, s, height;
  bool below;

  // For the font of a show with rendering matrix `m` and size `s`, at the
  // state `gs`; `memo_for(inputs)` is the font's memo under the inputs.
  template <typename MemoFor>
  static SimpleOrigins of(const FontInfo& font, bool table_widths, const std::array<float, 256>& width_table,
                          const Matrix& m, float s, const GraphicsState& gs, MemoFor&& memo_for) {
    const float th = gs.horizontal_scaling / 100.0f;
    const float spacing = gs.char_spacing * th, word = gs.word_spacing * th, scale_x = std::fabs(m.a);
    return {.font = font,
            .table_widths = table_widths,
            .width_table = width_table,
            .memo = memo_for(std::array<float, 5>{gs.font_size, th, spacing, word, scale_x}),
            .ctm = gs.ctm,
            .ta = gs.text_matrix.a,
            .tb = gs.text_matrix.b,
            .font_size = gs.font_size,
            .scale = font.font_matrix_scale,
            .th = th,
            .spacing = spacing,
            .word = word,
            .scale_x = scale_x,
            .s = s,
            .height = std::fabs(s),
            .below = s < 0};
  }

  // Places the codes of `bytes` from the origin (te, tf), each record's
  // fields handed to `put`, up to the first other code; returns how many it
  // took.
  template <typename Put>
  [[gnu::always_inline]] std::size_t place(std::string_view bytes, float& te, float& tf, Put&& put) const {
    // Copied, the font and table as plain pointers too, so that no record
    // or list end written can alias them and make them read again for
    // every code.
    const Matrix ctm = this->ctm;
    const float ta = this->ta, tb = this->tb;
    const float font_size = this->font_size, scale = this->scale, th = this->th;
    const float spacing = this->spacing, word = this->word, scale_x = this->scale_x, s = this->s, height = this->height;
    const bool below = this->below, table_widths = this->table_widths;
    const FontInfo* const font = &this->font;
    const float* const width_table = this->width_table.data();
    OriginCodeMemo::Code* const codes = memo.codes.data();
    std::uint32_t* const stamps = memo.stamps.data();
    const std::uint32_t generation = memo.generation;
    float x = te, y = tf;
    std::size_t at = 0;
    for (; at < bytes.size(); ++at) {
      const auto code = static_cast<std::uint8_t>(bytes[at]);
      OriginCodeMemo::Code& k = codes[code];
      if (stamps[code] != generation) {
        char32_t c = font->single_chars.get(code);
        if (c == SingleCharTable::kUnknown) c = simple_font_char(*font, code);
        k = {c, false, 0.0f, 0.0f};
        if (c != 0) {
          // A code /Widths covers has its entry in the table too.
          const float glyph = table_widths || font->widths_cover(code) ? width_table[code] : font->glyph_width(code);
          const float g = glyph * font_size * scale * th;
          k.shown = !((c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D) || (c >= 0x7F && c <= 0x9F));
          k.full = g + spacing + (code == 32 ? word : 0.0f);
          k.advance = g * scale_x;
        }
        stamps[code] = generation;
      }
      if (k.ch == 0) break;
      const float x0 = x * ctm.a + y * ctm.c + ctm.e;
      const float y0 = x * ctm.b + y * ctm.d + ctm.f;
      if (k.shown) {
        // As the general loop places a code's first character.
        const float advance = k.advance;
        const float ox = x0 + 0.0f * advance;
        const Rect box{advance < 0 ? ox + advance : ox, below ? y0 + s : y0, std::fabs(advance), height};
        put(k.ch, box, ox, y0, advance);
      }
      x += k.full * ta;
      y += k.full * tb;
    }
    te = x;
    tf = y;
    return at;
  }
};

// The origins-only record of a space `tx` wide at the text origin (e, f).
PlacedChar space_origin(const Matrix& ctm, float e, float f, float s, float tx) {
  const float x = ctm.e + e * ctm.a + f * ctm.c;
  const float y = ctm.f + e * ctm.b + f * ctm.d;
  return {U' ', Rect{x, s < 0 ? y + s : y, std::fabs(tx), std::fabs(s)}, {x, y}, std::fabs(tx)};
}

}  // namespace

// What placing a string's characters reads of the state besides the text
// origin: a TJ array moves only the origin between its strings, so all of
// it holds for the whole array.
struct TextExtractor::CharShow {
  const FontInfo* font;
  // A simple font's codes that map to one character come from the font's
  // table (no lock per code).
  bool simple;
  // Without /Widths a simple font's widths are its table's (built once).
  bool table_widths;
  // A simple font's table, which holds the /Widths entries it covers.
  const std::array<float, 256>* width_table;
  // Showing a string moves only the text origin (the matrices' e and f), so
  // the rendering matrix's other parts and the size hold for every code.
  Matrix m;
  float s;
  // Marked-content and ink state do not change while strings are shown.
  bool suppressed;
  // Codes of a simple font, horizontal, origins only and shown: placed by
  // SimpleOrigins up to the first other code.
  bool simple_origins;
};

TextExtractor::CharShow TextExtractor::char_show() const {
  CharShow show;
  show.font = current_font_.get();
  show.simple = show.font && !show.font->is_type0();
  show.table_widths = show.simple && !show.font->widths;
  // The table is built on first use (by the span run mostly); looked up
  // once per show, not per code.
  show.width_table = show.simple ? &show.font->simple_widths() : nullptr;
  const GraphicsState& gs = state_stack_.current();
  show.m = Matrix::multiply(gs.ctm, gs.text_matrix);
  show.s = gs.font_size * std::sqrt(show.m.b * show.m.b + show.m.d * show.m.d);
  show.suppressed = text_suppressed();
  show.simple_origins = show.simple && gs.wmode == 0 && char_positions_only_ && !show.suppressed;
  return show;
}

OriginCodeMemo& TextExtractor::origin_code_memo(const std::array<float, 5>& inputs) {
  OriginCodeMemo& memo = origin_codes_;
  if (memo.generation == 0 || memo.font != current_font_ ||
      std::memcmp(memo.inputs.data(), inputs.data(), sizeof inputs) != 0) {
    memo.font = current_font_;
    memo.inputs = inputs;
    // Stamps of a generation gone stand for none; when the count comes
    // round they are cleared.
    if (++memo.generation == 0) {
      memo.stamps.fill(0);
      memo.generation = 1;
    }
  }
  return memo;
}

void TextExtractor::show_text_chars(std::string_view bytes) { show_chars(char_show(), bytes); }

void TextExtractor::show_text_array_chars(const std::vector<TextArrayElement>& elements) {
  // Worked out once for the array, not once per string and space.
  const CharShow show = char_show();
  if (show.simple_origins) {
    show_simple_array_origins(show, elements);
    return;
  }
  for (const TextArrayElement& el : elements) {
    if (const std::string* bytes = el.as_text()) {
      show_chars(show, *bytes);
      continue;
    }
    tj_adjustment_chars(show, *el.as_adjustment());
  }
}

float TextExtractor::tj_char_shift(float n) const {
  const GraphicsState& gs = state_stack_.current();
  return (-n / 1000.0f) * gs.font_size * gs.horizontal_scaling / 100.0f;
}

void TextExtractor::tj_adjustment_chars(const CharShow& show, float n) {
  const float tx = tj_char_shift(n);
  if (n < tj_threshold()) emit_space_char(show, tx);
  move_text_origin(tx);
}

// Flattened: left to itself, g++ 12 keeps the record append out of line, a
// call for every code.
[[gnu::flatten]] void TextExtractor::show_simple_array_origins(const CharShow& show,
                                                               const std::vector<TextArrayElement>& elements) {
  // The strings' codes and the numbers' spaces are appended from an origin
  // kept in locals; only a string's rest from another code goes to the
  // general steps, with the origin written back around them.
  Matrix& tm = state_stack_.current_mut().text_matrix;
  const SimpleOrigins codes =
      SimpleOrigins::of(*show.font, show.table_widths, *show.width_table, show.m, show.s, state_stack_.current(),
                        [this](const std::array<float, 5>& inputs) -> OriginCodeMemo& { return origin_code_memo(inputs); });
  const Matrix ctm = state_stack_.current().ctm;
  // The show is horizontal; a copy, which no record written can alias.
  const Matrix text_matrix = tm;
  float te = tm.e, tf = tm.f;
  for (const TextArrayElement& el : elements) {
    const std::string* bytes = el.as_text();
    if (!bytes) {
      const float n = *el.as_adjustment();
      const float tx = tj_char_shift(n);
      // As tj_adjustment_chars, on the locals.
      if (n < tj_threshold()) placed_chars_.push_back(space_origin(ctm, te, tf, show.s, tx));
      move_origin(te, tf, text_matrix, true, tx);
      continue;
    }
    std::string_view rest = *bytes;
    // An overlong string goes to the general steps whole, which cut it.
    if (rest.size() <= kMaxShownStringBytes) {
      const std::size_t at = codes.place(rest, te, tf, [this](char32_t c, Rect box, float x, float y, float w) {
        placed_chars_.push_back({c, box, {x, y}, w});
      });
      if (at == rest.size()) continue;
      rest = rest.substr(at);
    }
    tm.e = te;
    tm.f = tf;
    show_chars(show, rest);
    te = tm.e;
    tf = tm.f;
  }
  tm.e = te;
  tm.f = tf;
}

// Flattened for the record appends, as the array's strings are.
[[gnu::flatten]] void TextExtractor::show_chars(const CharShow& show, std::string_view bytes) {
  if (bytes.size() > kMaxShownStringBytes) {
    LOG_WARN(kTarget, "String exceeds PDF spec limit: {} bytes (max 32,767), truncating", bytes.size());
    bytes = bytes.substr(0, kMaxShownStringBytes);
  }
  const FontInfo* font = show.font;
  const bool simple = show.simple;
  GraphicsState& gs = state_stack_.current_mut();
  Matrix& tm = gs.text_matrix;
  if (show.simple_origins) {
    // Those codes in a loop of their own, appended from the origin; the
    // first other code hands the rest over. Nothing the steps below set up
    // is made unless they run.
    const SimpleOrigins codes =
        SimpleOrigins::of(*font, show.table_widths, *show.width_table, show.m, show.s, gs,
                          [this](const std::array<float, 5>& inputs) -> OriginCodeMemo& { return origin_code_memo(inputs); });
    float x = tm.e, y = tm.f;
    const std::size_t at = codes.place(bytes, x, y, [this](char32_t c, Rect box, float ox, float oy, float w) {
      placed_chars_.push_back({c, box, {ox, oy}, w});
    });
    tm.e = x;
    tm.f = y;
    bytes = bytes.substr(at);
    // Mostly every code was placed: the general loop has none to read.
    if (bytes.empty()) return;
  }
  const bool table_widths = show.table_widths;
  const std::array<float, 256>* width_table = show.width_table;
  const Matrix& m = show.m;
  const float s = show.s;
  const bool suppressed = show.suppressed;
  // The text origin, the one state that moves, is kept in locals while the
  // codes are placed and written back at the end.
  const Matrix ctm = gs.ctm;
  const float ta = tm.a, tb = tm.b, tc = tm.c, td = tm.d;
  float te = tm.e, tf = tm.f;
  const float font_size = gs.font_size;
  const float char_spacing = gs.char_spacing, word_spacing = gs.word_spacing;
  const float th = gs.horizontal_scaling / 100.0f;
  const float scale = font ? font->font_matrix_scale : 0.001f;
  const bool horizontal = gs.wmode == 0;
  for (CharCode cc : char_codes(bytes, font)) {
    // A code mapped to more than 8 characters keeps its first one only.
    // Only the first `count` entries are written and read.
    std::array<char32_t, 8> chars;
    std::size_t count = 0;
    char32_t single = 0;
    if (simple && cc.code < 256) {
      // Codes already worked out are read from the font's table in place.
      const auto code = static_cast<std::uint8_t>(cc.code);
      single = font->single_chars.get(code);
      if (single == SingleCharTable::kUnknown) single = simple_font_char(*font, code);
    }
    if (single != 0) {
      chars[0] = single;
      count = 1;
    } else {
      std::string text;
      if (font) {
        if (auto mapped = font_char_map(*font, cc.code)) text = std::move(*mapped);
        else text = decode_unicode_code(cc.code);
      } else {
        text = cc.code < 0x80 ? std::string(1, static_cast<char>(cc.code)) : std::string("?");
      }
      for (std::size_t pos = 0; pos < text.size(); ++count) {
        const char32_t c = platform::utf8::next_code_point(text, pos);
        if (count < chars.size()) chars[count] = c;
      }
      if (count > chars.size()) count = 1;
    }

    const float x0 = te * ctm.a + tf * ctm.c + ctm.e;
    const float y0 = te * ctm.b + tf * ctm.d + ctm.f;
    const bool space = cc.length == 1 && cc.code == 32;
    const float glyph = !font ? 0.0f
                        : table_widths && cc.code < 256 ? (*width_table)[static_cast<std::uint8_t>(cc.code)]
                                                        : font->glyph_width(static_cast<std::uint16_t>(cc.code));
    const float g = font ? glyph * font_size * scale * th : font_size * (0.001f * 500.0f) * th;
    float full;
    if (horizontal) {
      full = g + char_spacing * th + (space ? word_spacing * th : 0.0f);
    } else {
      float v = -font_size;
      if (font) {
        auto it = font->vertical_metrics.find(static_cast<std::uint16_t>(cc.code));
        const float w1y = it != font->vertical_metrics.end() ? it->second.w1y : font->default_vertical_metrics.w1y;
        v = w1y * font_size * scale;
      }
      full = v + char_spacing + (space ? word_spacing : 0.0f);
    }
    const float n = count == 0 ? 1.0f : static_cast<float>(count);
    const float advance = g * std::fabs(m.a) / n;
    if (!suppressed) {
      for (std::size_t i = 0; i < count; ++i) {
        const char32_t c = chars[i];
        if (c == 0 || (c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D) || (c >= 0x7F && c <= 0x9F)) continue;
        const float ox = x0 + static_cast<float>(i) * advance;
        const Rect box{advance < 0 ? ox + advance : ox, s < 0 ? y0 + s : y0, std::fabs(advance), std::fabs(s)};
        if (char_positions_only_) {
          placed_chars_.push_back({c, box, {ox, y0}, advance});
          continue;
        }
        // Built in place in the list.
        TextChar& out = chars_.emplace_back();
        out.ch = c;
        out.bbox = box;
        out.font_size = s;
        out.origin = {ox, y0};
        out.glyph_width = advance;
        out.font_name = font ? font->base_font : std::string();
        out.mcid = current_mcid_;
        const float me = te * ctm.a + tf * ctm.c + ctm.e;
        const float mf = te * ctm.b + tf * ctm.d + ctm.f;
        out.matrix = std::array<float, 6>{m.a, m.b, m.c, m.d, me + static_cast<float>(i) * g / n, mf};
        out.color = Color{gs.fill_rgb[0], gs.fill_rgb[1], gs.fill_rgb[2]};
        out.rotation_degrees = std::atan2(m.b, m.a) * 57.29578f;
        out.advance_width = full * std::fabs(m.a) / n;
        out.ascent = font ? font->ascent * s : 0.95f * s;
        out.descent = font ? font->descent * s : -0.35f * s;
        out.font_weight = weight_of(font);
        out.is_italic = font && is_italic_font_name(*font);
      }
    }
    // move_text_origin(full) on the locals.
    if (horizontal) {
      te += full * ta;
      tf += full * tb;
    } else {
      te += full * tc;
      tf += full * td;
    }
  }
  tm.e = te;
  tm.f = tf;
}

void TextExtractor::emit_space_char(const CharShow& show, float tx) {
  if (show.suppressed) return;
  const GraphicsState& gs = state_stack_.current();
  const Matrix& tm = gs.text_matrix;
  const Matrix& ctm = gs.ctm;
  const float s = show.s;
  const PlacedChar placed = space_origin(ctm, tm.e, tm.f, s, tx);
  if (char_positions_only_) {
    placed_chars_.push_back(placed);
    return;
  }
  const float x = placed.origin[0], y = placed.origin[1];
  // The whole product, its origin part too.
  const Matrix m = Matrix::multiply(ctm, tm);
  TextChar out;
  out.ch = U' ';
  out.bbox = Rect{x, s < 0 ? y + s : y, std::fabs(tx), std::fabs(s)};
  out.font_size = s;
  out.origin = {x, y};
  out.glyph_width = out.advance_width = std::fabs(tx);
  out.font_name = gs.font_name.value_or(std::string());
  out.mcid = current_mcid_;
  out.matrix = std::array<float, 6>{m.a, m.b, m.c, m.d, m.e, m.f};
  out.color = Color{gs.fill_rgb[0], gs.fill_rgb[1], gs.fill_rgb[2]};
  out.rotation_degrees = std::atan2(m.b, m.a) * 57.29578f;
  const FontInfo* font = nullptr;
  if (gs.font_name) {
    if (auto it = page_fonts_.find(*gs.font_name); it != page_fonts_.end()) font = it->second.get();
  }
  out.ascent = font ? font->ascent * s : 0.95f * s;
  out.descent = font ? font->descent * s : -0.35f * s;
  out.font_weight = weight_of(font);
  out.is_italic = font && is_italic_font_name(*font);
  chars_.push_back(std::move(out));
}

}  // namespace pdf_kolim
