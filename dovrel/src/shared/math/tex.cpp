/*
 * Builds formula text by appending pieces, while one flag records whether the text ends in a
 * control word and so needs a space before a letter. Math text passes through the styled-letter
 * classification, then the symbol table, then the escapes, and sub-expressions come in as whole
 * writers. finish_formula ends the chain by cleaning up white space and a cut control space.
 */
#include "shared/math/tex.h"

#include "platform/unicode_props.h"
#include "platform/utf8.h"
#include "shared/text_clean.h"
#include "shared/white_space.h"

namespace dovrel::math {
namespace {

bool is_ascii_letter(char32_t c) { return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z'); }

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// The characters TeX escapes with a backslash in math and text mode alike.
bool is_escaped_special(char32_t c) {
  return c == U'#' || c == U'$' || c == U'%' || c == U'&' || c == U'_' || c == U'{' || c == U'}';
}

// Line breaks, tabs and the other white space: one space each.
bool is_spacing(char32_t c) { return (c >= 0x09 && c <= 0x0D) || (c >= 0x85 && is_white_space(c)); }

// Exactly one code point, or a backslash and ASCII letters only.
bool is_single_token(std::string_view t) {
  // Empty text and a lone backslash are no token, so push_argument braces them; \{ is braced too,
  // as its second character is no letter.
  if (t.empty()) return false;
  if (t[0] == '\\') {
    if (t.size() < 2) return false;
    for (std::size_t i = 1; i < t.size(); ++i)
      if (!is_ascii_letter(static_cast<unsigned char>(t[i]))) return false;
    return true;
  }
  std::size_t pos = 0;
  platform::utf8::next_code_point(t, pos);
  return pos == t.size();
}

}  // namespace

void TexWriter::set_flag_from(std::string_view piece) {
  std::size_t start = piece.size();
  while (start > 0 && is_ascii_letter(static_cast<unsigned char>(piece[start - 1]))) --start;
  const std::size_t letters = piece.size() - start;
  // \alpha has 5 trailing letters after its backslash and sets the flag. A bare x is all letters,
  // and the size test then prevents a read before the first character.
  after_control_word_ = letters >= 1 && letters < piece.size() && piece[start - 1] == '\\';
}

void TexWriter::push_text(std::string_view t) {
  if (t.empty()) return;
  if (after_control_word_ && is_ascii_letter(static_cast<unsigned char>(t[0]))) text_ += ' ';
  text_ += t;
  set_flag_from(t);
}

void TexWriter::push_command(std::string_view command) {
  text_ += command;
  set_flag_from(command);
}

void TexWriter::push_char(char32_t c) {
  if (after_control_word_ && is_ascii_letter(c)) text_ += ' ';
  platform::utf8::append_code_point(text_, c);
  after_control_word_ = false;
}

void TexWriter::append(TexWriter&& inner) {
  if (inner.text_.empty()) return;
  // The common case, an empty receiver, takes the child's text over whole.
  if (text_.empty()) text_ = std::move(inner.text_);
  else push_text(inner.text_);
  // Only the string was moved out of inner, so its flag can still be read here.
  after_control_word_ = inner.after_control_word_;
}

void TexWriter::push_braced(TexWriter&& inner) {
  text_ += '{';
  text_ += inner.text_;
  text_ += '}';
  after_control_word_ = false;
}

void TexWriter::push_command_braced(std::string_view command, TexWriter&& inner) {
  push_command(command);
  push_braced(std::move(inner));
}

void TexWriter::push_argument(TexWriter&& inner) {
  if (is_single_token(inner.text_)) append(std::move(inner));
  else push_braced(std::move(inner));
}

void TexWriter::push_script(char32_t op, std::optional<TexWriter> script) {
  // A script that is present but empty still writes its braces, as in _{}; only a missing one
  // writes nothing.
  if (!script) return;
  push_char(op);
  push_braced(std::move(*script));
}

void TexWriter::push_script_pair(std::optional<TexWriter> sub, std::optional<TexWriter> sup) {
  push_script(U'_', std::move(sub));
  push_script(U'^', std::move(sup));
}

void TexWriter::push_math_char(char32_t c) {
  if (const auto entry = math_symbol_command(c)) {
    // An empty entry marks a character that writes nothing. The flag stays as it was, so \sin,
    // U+2061 and x still give \sin x.
    if (entry->empty()) return;
    if ((*entry)[0] == '\\') push_command(*entry);
    else push_text(*entry);
    return;
  }
  if (is_escaped_special(c)) {
    text_ += '\\';
    push_char(c);
    return;
  }
  switch (c) {
    case U' ':
      text_ += ' ';
      after_control_word_ = false;
      return;
    case U'~': push_command("\\sim"); return;
    case U'^': push_text("\\char`^"); return;
    case U'\\': push_command("\\backslash"); return;
    case 0x00A0: push_text("\\ "); return;
    default: break;
  }
  // Spacing has to be tested before controls, since a tab or line feed is both and would be
  // dropped instead of becoming a space.
  if (is_spacing(c)) {
    text_ += ' ';
    after_control_word_ = false;
    return;
  }
  if (is_control(c)) return;
  push_char(c);
}

void TexWriter::flush_font_run(std::optional<FontRun>& run) {
  if (!run) return;
  TexWriter inner;
  for (const char32_t c : run->chars) inner.push_math_char(c);
  push_command_braced(math_font_command(run->font), std::move(inner));
  run.reset();
}

void TexWriter::push_math_text(std::string_view text) {
  // Neighbouring styled letters of one font gather here and share a command: bold A and B give
  // \mathbf{AB}. Any other character flushes the run first, which keeps the text in order, and the
  // flush after the loop writes a run that reaches the end.
  std::optional<FontRun> run;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t c = platform::utf8::next_code_point(text, pos);
    const StyledChar styled = classify_styled_char(c);
    switch (styled.kind) {
      case StyledChar::Kind::Styled:
        // Math letters are italic already: italic ones are written bare.
        if (styled.font == MathFont::Italic) {
          flush_font_run(run);
          push_math_char(styled.base);
        } else if (run && run->font == styled.font) {
          run->chars += styled.base;
        } else {
          flush_font_run(run);
          run.emplace(FontRun{styled.font, std::u32string(1, styled.base)});
        }
        break;
      case StyledChar::Kind::Plain:
        flush_font_run(run);
        push_math_char(styled.base);
        break;
      case StyledChar::Kind::Ordinary:
        flush_font_run(run);
        push_math_char(c);
        break;
    }
  }
  flush_font_run(run);
}

void TexWriter::push_text_mode(std::string_view text) {
  TexWriter inner;
  // The flag of inner is not kept up to date here, because push_braced ends with "}" and clears
  // the receiver's flag without reading it.
  std::string& out = inner.text_;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t c = platform::utf8::next_code_point(text, pos);
    if (is_escaped_special(c)) {
      out += '\\';
      out += static_cast<char>(c);
      continue;
    }
    switch (c) {
      case U'\\': out += "\\textbackslash{}"; continue;
      case U'^': out += "\\textasciicircum{}"; continue;
      case U'~': out += "\\textasciitilde{}"; continue;
      case 0x00A0: out += '~'; continue;
      default: break;
    }
    if (c == U' ' || is_spacing(c)) out += ' ';
    else if (!is_control(c)) platform::utf8::append_code_point(out, c);
  }
  push_command_braced("\\text", std::move(inner));
}

std::string finish_formula(TexWriter&& writer) {
  std::string text = collapse_whitespace_owned(std::move(writer).take_text());
  // Each pass removes one cut control space and the white space before it.
  for (;;) {
    std::size_t backslashes = 0;
    while (backslashes < text.size() && text[text.size() - 1 - backslashes] == '\\') ++backslashes;
    if (backslashes % 2 == 0) break;
    text.pop_back();
    text.resize(platform::unicode::trim_white_space_end(text).size());
  }
  return text;
}

}  // namespace dovrel::math
