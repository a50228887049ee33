#pragma once
// The graphics state of content interpretation: the transformation, the
// text state, colours and line parameters, kept on a stack that q saves and
// Q restores.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdf_kolim/operator.h"

namespace pdf_kolim {

struct FontInfo;

// A 2-D affine transform (a b c d e f, as cm and Tm write it); a point maps
// to (a·x + c·y + e, b·x + d·y + f).
struct Matrix {
  float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

  static Matrix identity() { return {}; }
  // A × B: A applied first, then B. Inline: glyph runs and space spans
  // multiply per glyph and read only part of the product.
  static Matrix multiply(const Matrix& A, const Matrix& B) {
    return Matrix{A.a * B.a + A.b * B.c,        A.a * B.b + A.b * B.d,        A.c * B.a + A.d * B.c,
                  A.c * B.b + A.d * B.d,        A.e * B.a + A.f * B.c + B.e, A.e * B.b + A.f * B.d + B.f};
  }
  friend bool operator==(const Matrix&, const Matrix&) = default;
};

struct GraphicsState {
  Matrix ctm;
  Matrix text_matrix;
  Matrix text_line_matrix;
  float char_spacing = 0;
  float word_spacing = 0;
  float horizontal_scaling = 100;  // percent
  float leading = 0;
  std::optional<std::string> font_name;
  float font_size = 12;
  float text_rise = 0;
  std::uint8_t render_mode = 0;
  std::uint8_t wmode = 0;  // 0 horizontal, 1 vertical
  std::string fill_color_space = "DeviceGray";
  std::string stroke_color_space = "DeviceGray";
  std::array<float, 3> fill_rgb{0, 0, 0};
  std::array<float, 3> stroke_rgb{0, 0, 0};
  std::optional<std::array<float, 4>> fill_cmyk;
  std::optional<std::array<float, 4>> stroke_cmyk;
  float line_width = 1;
  std::uint8_t line_cap = 0;
  std::uint8_t line_join = 0;
  float miter_limit = 10;
  std::string rendering_intent = "RelativeColorimetric";
  float flatness = 1;

  friend bool operator==(const GraphicsState&, const GraphicsState&) = default;
};

// Never empty: created with one default record; restoring the last record
// does nothing.
class GraphicsStateStack {
 public:
  GraphicsStateStack() : stack_(1) {}
  const GraphicsState& current() const { return stack_.back(); }
  GraphicsState& current_mut() { return stack_.back(); }
  void save() { stack_.push_back(stack_.back()); }
  void restore() {
    if (stack_.size() > 1) stack_.pop_back();
  }
  std::size_t depth() const { return stack_.size(); }
  // q, Q and cm (CTM = M × CTM); every other kind leaves the stack as it is.
  void apply_state_operator(const Operator& operation);

 private:
  std::vector<GraphicsState> stack_;
};

// Moves the current text matrix past the glyphs of `bytes` without making
// characters, and returns the advance in unscaled text space. Without a
// font every byte is 500/1000 em wide.
float text_advance_width(GraphicsStateStack& stack, const FontInfo* font, std::string_view bytes);

}  // namespace pdf_kolim
