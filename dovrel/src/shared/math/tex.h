#pragma once
// The TeX body of one formula (no "$" delimiters), written piece by piece.
// The writer remembers whether its text ends with a control word so that a
// following ASCII letter is kept apart from it: "\alpha" then "x" gives
// "\alpha x", while "\alpha" then "2" gives "\alpha2".
#include <optional>
#include <string>
#include <string_view>

#include "shared/math/tex_tables.h"

namespace dovrel::math {

class TexWriter {
 public:
  const std::string& text() const { return text_; }
  std::string take_text() && { return std::move(text_); }
  bool empty() const { return text_.empty(); }
  bool after_control_word() const { return after_control_word_; }

  // Appends `t` under the spacing rule; the flag then follows `t` alone.
  // An empty text changes nothing.
  void push_text(std::string_view t);
  // Appends a command (a text starting with a backslash) as it is.
  void push_command(std::string_view command);
  // Appends one character; the flag ends false.
  void push_char(char32_t c);
  // Appends a sub-expression's TeX under the spacing rule and takes over its
  // flag, so spacing carries across the seam. An empty one changes nothing.
  void append(TexWriter&& inner);
  // "{", the inner TeX, "}".
  void push_braced(TexWriter&& inner);
  void push_command_braced(std::string_view command, TexWriter&& inner);
  // A base or argument: bare when it is one character or one control word,
  // else braced ("{}" when empty).
  void push_argument(TexWriter&& inner);
  // `op` and the script braced; nothing without a script.
  void push_script(char32_t op, std::optional<TexWriter> script);
  // "_" and the subscript, then "^" and the superscript, each when present.
  void push_script_pair(std::optional<TexWriter> sub, std::optional<TexWriter> sup);

  // One character in math mode: the symbol table, then the escapes.
  void push_math_char(char32_t c);
  // A text in math mode; styled letters (bold, double-struck, ...) become
  // font commands around runs of plain letters.
  void push_math_text(std::string_view text);
  // "\text{...}" with the text-mode escapes.
  void push_text_mode(std::string_view text);

 private:
  struct FontRun {
    MathFont font;
    std::u32string chars;
  };
  void flush_font_run(std::optional<FontRun>& run);
  void set_flag_from(std::string_view piece);

  std::string text_;
  bool after_control_word_ = false;
};

// A finished formula: the writer's text trimmed at both ends with runs of
// spaces merged. A control space (backslash, space) at the very end would
// lose its space to the trim and leave a dangling backslash, so it is
// dropped whole.
std::string finish_formula(TexWriter&& writer);

}  // namespace dovrel::math
