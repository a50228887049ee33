// Matrix products, the state stack and the text advance of a string.
#include "pdf_kolim/content/graphics_state.h"

#include "pdf_kolim/fonts/font_info.h"
#include "pdf_kolim/fonts/unicode_decode.h"

namespace pdf_kolim {

// Acts on q, Q and cm alone; for any other operator the stack is left as it was.
void GraphicsStateStack::apply_state_operator(const Operator& operation) {
  if (operation.get_if<op::SaveState>()) {
    save();
  } else if (operation.get_if<op::RestoreState>()) {
    restore();
  } else if (const auto* m = operation.get_if<op::ConcatMatrix>()) {
    Matrix& ctm = current_mut().ctm;
    // The operand matrix is the left factor and the current one the right; the product does not
    // commute, so the order matters.
    ctm = Matrix::multiply(Matrix{m->a, m->b, m->c, m->d, m->e, m->f}, ctm);
  }
}

// Sums the advances, moves the text matrix by the sum and returns it, so two calls for one string
// move the matrix twice.
float text_advance_width(GraphicsStateStack& stack, const FontInfo* font, std::string_view bytes) {
  GraphicsState& gs = stack.current_mut();
  const float tc = gs.char_spacing;
  const float tw = gs.word_spacing;
  const float th = gs.horizontal_scaling / 100.0f;
  const float tfs = gs.font_size;
  float t = 0;
  bool vertical = false;
  if (!font) {
    for (char c : bytes) {
      // Without a font each byte counts as half the font size: 6 at size 12 and scaling 100, plus
      // the spacing.
      t += tfs * 0.001f * 500.0f * th + tc * th;
      if (c == ' ') t += tw * th;
    }
  } else if (!font->is_type0()) {
    const float s = tfs * font->font_matrix_scale;
    for (char c : bytes) {
      const auto code = static_cast<std::uint8_t>(c);
      t += font->simple_width(code) * s * th + tc * th;
      if (code == 32) t += tw * th;
    }
  } else {
    const float s = tfs * font->font_matrix_scale;
    vertical = gs.wmode != 0;
    for (CharCode cc : char_codes(bytes, font)) {
      // Word spacing goes to a one-byte code 32, not to a longer code of the same value.
      const bool space = cc.length == 1 && cc.code == 32;
      if (!vertical) {
        t += font->glyph_width(static_cast<std::uint16_t>(cc.code)) * s * th + tc * th;
        if (space) t += tw * th;
      } else {
        auto it = font->vertical_metrics.find(static_cast<std::uint16_t>(cc.code));
        const float v = it != font->vertical_metrics.end() ? it->second.w1y : font->default_vertical_metrics.w1y;
        // Horizontal scaling has no part in vertical writing.
        t += v * s + tc;
        if (space) t += tw;
      }
    }
  }
  Matrix& tm = gs.text_matrix;
  if (!vertical) {
    tm.e += t * tm.a;
    tm.f += t * tm.b;
  } else {
    tm.e += t * tm.c;
    tm.f += t * tm.d;
  }
  return t;
}

}  // namespace pdf_kolim
