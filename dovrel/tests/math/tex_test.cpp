/*
 * Exercises the TeX writer and the lookup tables behind both math converters. The writer builds up
 * text and remembers whether it ends in a control word, so that a letter written next is kept
 * apart by a space; the tests follow that flag through plain text, single characters, appended
 * writers and arguments. Further tests cover escaping and the folding of styled Unicode letters
 * into font commands. The table tests pin sizes and sample rows, so that a lost, added or shifted
 * row is noticed.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/utf8.h"
#include "shared/math/tex.h"

namespace dovrel::math {
namespace {

// Lets the cases give one code point per character, while the writer takes its text as UTF-8.
std::string utf8(std::u32string_view chars) {
  std::string out;
  for (const char32_t c : chars) platform::utf8::append_code_point(out, c);
  return out;
}

// The returned writer carries the control word flag along with the text, which append and
// push_argument depend on.
TexWriter writer_of(std::string_view text) {
  TexWriter w;
  w.push_text(text);
  return w;
}

TEST(TexWriter, ControlWordsStayApartFromLetters) {
  struct Case {
    std::string_view first, second, expected;
  };
  // Without the space \alpha and x would read as the unknown command \alphax. A digit, a backslash
  // or a non-ASCII letter ends the command by itself, so nothing is inserted before 2, \beta or é.
  // What counts is how the first piece ends: x\le needs the space, whereas \alpha{}, the control
  // symbol \, and plain lim do not.
  for (const Case& c : {
           Case{"\\alpha", "x", "\\alpha x"},
           Case{"\\alpha", "2", "\\alpha2"},
           Case{"\\alpha", "\\beta", "\\alpha\\beta"},
           Case{"\\alpha{}", "x", "\\alpha{}x"},
           Case{"x\\le", "y", "x\\le y"},
           Case{"\\not\\equiv", "b", "\\not\\equiv b"},
           Case{"^{\\circ}", "C", "^{\\circ}C"},
           Case{"\\,", "x", "\\,x"},
           Case{"\\{", "x", "\\{x"},
           Case{"lim", "x", "limx"},
           Case{"\\alpha", "é", "\\alphaé"},
       }) {
    TexWriter w;
    w.push_text(c.first);
    w.push_text(c.second);
    EXPECT_EQ(w.text(), c.expected) << c.first << " then " << c.second;
  }

  TexWriter w;
  w.push_command("\\alpha");
  w.push_text("");  // an empty piece keeps the flag
  EXPECT_TRUE(w.after_control_word());
  w.push_char(U'x');
  EXPECT_EQ(w.text(), "\\alpha x");
  // The letter x ends the control word, so the next piece needs no space.
  EXPECT_FALSE(w.after_control_word());

  // A sub-expression's flag carries across the seam.
  TexWriter parent = writer_of("a");
  // If append took over the text alone, the c would be glued on as \betac.
  parent.append(writer_of("\\beta"));
  parent.push_text("c");
  EXPECT_EQ(parent.text(), "a\\beta c");
}

TEST(TexWriter, ArgumentsAreBareOnlyForOneToken) {
  struct Case {
    std::string_view inner, expected;
  };
  // One character or one control word may stand without braces. Length is counted in characters,
  // not bytes, so é stays bare although it takes two bytes. An empty argument must become {}, or
  // TeX would take whatever follows as the argument. The control symbol \, is braced as well.
  for (const Case& c : {
           Case{"x", "x"},
           Case{"\\alpha", "\\alpha"},
           Case{"x+1", "{x+1}"},
           Case{"", "{}"},
           Case{"\\mathbf{x}", "{\\mathbf{x}}"},
           Case{"\\,", "{\\,}"},
           Case{"é", "é"},
       }) {
    TexWriter w;
    w.push_argument(writer_of(c.inner));
    EXPECT_EQ(w.text(), c.expected) << c.inner;
  }
  // A bare control word keeps separating what follows.
  TexWriter w;
  w.push_argument(writer_of("\\alpha"));
  w.push_text("x");
  EXPECT_EQ(w.text(), "\\alpha x");
}

TEST(TexWriter, MathCharacters) {
  struct Case {
    char32_t c;
    std::string_view expected;
  };
  // Tab, next line (0x0085) and line separator (0x2028) become a space, while other control
  // characters vanish, as do the invisible times sign and the byte order mark. Characters without
  // a command, such as < and é, pass through unchanged.
  for (const Case& c : {
           Case{U'#', "\\#"},
           Case{U'_', "\\_"},
           Case{U'{', "\\{"},
           Case{U'\\', "\\backslash"},
           Case{U'^', "\\char`^"},
           Case{U'~', "\\sim"},
           Case{0x00A0, "\\ "},
           Case{U'\t', " "},
           Case{0x2028, " "},
           Case{0x0085, " "},
           Case{0x0007, ""},
           Case{0x009F, ""},
           Case{U'<', "<"},
           Case{U'é', "é"},
           Case{0x2211, "\\sum"},
           Case{0x2062, ""},
           Case{0xFEFF, ""},
           Case{0x2009, "\\,"},
           Case{0x00B0, "^{\\circ}"},
       }) {
    TexWriter w;
    w.push_math_char(c.c);
    // The cast makes the code point print as a hex number; a char32_t has no stream output to a
    // narrow stream in C++20.
    EXPECT_EQ(w.text(), c.expected) << std::hex << static_cast<unsigned>(c.c);
  }
  // A Greek capital that looks Latin is a letter after a control word.
  TexWriter w;
  w.push_math_char(0x03B1);
  w.push_math_char(0x0391);
  EXPECT_EQ(w.text(), "\\alpha A");
}

TEST(TexWriter, MathTextFoldsStyledLetters) {
  struct Case {
    std::u32string_view text;
    std::string_view expected;
  };
  // Neighbouring letters of one font share a command, and a plain character such as + ends the
  // run. Italic is the default in math, so it adds no command. Combined styles keep one font:
  // sans-serif bold italic becomes \mathsf, and bold script joins script in one \mathcal.
  // Characters without a mapping stay as they are.
  for (const Case& c : {
           Case{U"\U0001D400\U0001D401", "\\mathbf{AB}"},  // bold A, bold B
           Case{U"\U0001D400\U0001D435", "\\mathbf{A}B"},  // bold A, italic B
           Case{U"\u211D", "\\mathbb{R}"},
           Case{U"\u210E", "h"},
           Case{U"\U0001D7D9", "\\mathbb{1}"},
           Case{U"\U0001D6C2", "\\mathbf{\\alpha}"},
           Case{U"\U0001D6C1", "\\mathbf{\\nabla}"},
           Case{U"\U0001D63C", "\\mathsf{A}"},  // sans-serif bold italic
           Case{U"\U0001D465", "x"},            // italic x
           Case{U"\U0001D6FC", "\\alpha"},      // italic alpha
           Case{U"\U0001D6A4", "\U0001D6A4"},   // italic dotless i stays
           Case{U"\U0001D7CA", "\U0001D7CA"},
           Case{U"\U0001D4D0\U0001D49C", "\\mathcal{AA}"},  // bold script, script: one run
           Case{U"\U0001D400+\U0001D401", "\\mathbf{A}+\\mathbf{B}"},
           Case{U"\U0001D6B9", "\\mathbf{\\Theta}"},  // bold U+03F4
           Case{U"x_1", "x\\_1"},
       }) {
    TexWriter w;
    w.push_math_text(utf8(c.text));
    EXPECT_EQ(w.text(), c.expected) << utf8(c.text);
  }
}

TEST(TexWriter, TextMode) {
  struct Case {
    std::string_view text, expected;
  };
  // The escapes differ from math mode. The trailing {} after \textbackslash keeps a following
  // letter or space out of the command. In the case with \x01 the z ends the hex escape, which a
  // letter from a to f would have extended. Empty text still gets its wrapper, so leaving out
  // blank text is up to the caller.
  for (const Case& c : {
           Case{"a b", "\\text{a b}"},
           Case{"50%", "\\text{50\\%}"},
           Case{"\\", "\\text{\\textbackslash{}}"},
           Case{"^~", "\\text{\\textasciicircum{}\\textasciitilde{}}"},
           Case{"\u00A0", "\\text{~}"},
           Case{"\t", "\\text{ }"},
           Case{"a\x01z", "\\text{az}"},
           Case{"", "\\text{}"},
           Case{"\u2003", "\\text{ }"},
       }) {
    TexWriter w;
    w.push_text_mode(c.text);
    EXPECT_EQ(w.text(), c.expected) << c.text;
  }
}

TEST(TexTables, OperatorNamesAndFonts) {
  // Names are trimmed but case counts, so Pr is known and pr is not. Unknown ASCII letters are
  // wrapped in \operatorname. A digit, a Greek letter or an empty name gives nullopt, which leaves
  // the form to the caller.
  EXPECT_EQ(operator_name_command("sin"), "\\sin");
  EXPECT_EQ(operator_name_command(" cos "), "\\cos");
  EXPECT_EQ(operator_name_command("Pr"), "\\Pr");
  EXPECT_EQ(operator_name_command("pr"), "\\operatorname{pr}");
  EXPECT_EQ(operator_name_command("sin2"), std::nullopt);
  EXPECT_EQ(operator_name_command(""), std::nullopt);
  EXPECT_EQ(operator_name_command("\u03b1\u03b2"), std::nullopt);

  // Combined variants drop the weight or slant, and italic and normal have no font command.
  // Variant names are matched with case.
  EXPECT_EQ(mathvariant_font("bold-script"), MathFont::Script);
  EXPECT_EQ(mathvariant_font("sans-serif-bold-italic"), MathFont::SansSerif);
  EXPECT_EQ(mathvariant_font("double-struck"), MathFont::DoubleStruck);
  EXPECT_EQ(mathvariant_font("italic"), std::nullopt);
  EXPECT_EQ(mathvariant_font("normal"), std::nullopt);
  EXPECT_EQ(mathvariant_font("Bold"), std::nullopt);
  EXPECT_EQ(math_font_command(MathFont::BoldItalic), "\\boldsymbol");
}

TEST(TexTables, SizesAndSampleRows) {
  EXPECT_EQ(symbol_table().size(), 245u);
  EXPECT_EQ(operator_names().size(), 32u);
  EXPECT_EQ(mathvariant_table().size(), 12u);
  EXPECT_EQ(latin_block_fonts().size(), 13u);
  EXPECT_EQ(greek_block_fonts().size(), 5u);
  EXPECT_EQ(greek_block_letters().size(), 58u);
  EXPECT_EQ(digit_block_fonts().size(), 5u);
  EXPECT_EQ(letterlike_table().size(), 23u);
  EXPECT_EQ(delimiter_table().size(), 28u);
  EXPECT_EQ(mathml_accent_table().size(), 43u);
  EXPECT_EQ(omml_accent_table().size(), 43u);

  std::size_t vanishing = 0;
  for (const SymbolEntry& e : symbol_table()) {
    // ASCII characters must stay out of this table, which is why the lookup of + below finds
    // nothing.
    EXPECT_GE(e.ch, 0x80u);
    if (e.tex.empty()) ++vanishing;
  }
  EXPECT_EQ(vanishing, 6u);

  EXPECT_EQ(math_symbol_command(0x00AC), "\\neg");
  EXPECT_EQ(math_symbol_command(0x0397), "H");
  // The names run against intuition: the ordinary Greek letter is \varepsilon and the lunate
  // symbol U+03F5 is \epsilon.
  EXPECT_EQ(math_symbol_command(0x03B5), "\\varepsilon");
  EXPECT_EQ(math_symbol_command(0x03F5), "\\epsilon");
  EXPECT_EQ(math_symbol_command(0x2057), "''''");
  EXPECT_EQ(math_symbol_command(0x220C), "\\not\\ni");
  EXPECT_EQ(math_symbol_command(0x225D), "\\overset{\\mathrm{def}}{=}");
  EXPECT_EQ(math_symbol_command(0x22F0), "\\iddots");
  EXPECT_EQ(math_symbol_command(0x2A0C), "\\iiiint");
  EXPECT_EQ(math_symbol_command(0x3009), "\\rangle");
  EXPECT_EQ(math_symbol_command(U'+'), std::nullopt);
  EXPECT_EQ(math_symbol_command(0x03A2), std::nullopt);

  const std::set<std::string_view> names(operator_names().begin(), operator_names().end());
  EXPECT_TRUE(names.contains("limsup"));
  EXPECT_TRUE(names.contains("hom"));
  EXPECT_FALSE(names.contains("sgn"));

  EXPECT_EQ(latin_block_fonts()[7], MathFont::Fraktur);  // bold fraktur
  // The tables are indexed by offset into the Unicode block. The bold Greek letters start at
  // U+1D6A8, so U+1D6B9 has offset 17 and lands on this entry, the capital theta symbol.
  EXPECT_EQ(greek_block_letters()[17], U'ϴ');
  EXPECT_EQ(greek_block_letters()[25], U'∇');
  EXPECT_EQ(greek_block_letters()[43], U'ς');
  EXPECT_EQ(greek_block_letters()[57], U'ϖ');
  EXPECT_EQ(digit_block_fonts()[1], MathFont::DoubleStruck);

  // This letter lies outside the contiguous styled blocks and is covered by the letterlike table.
  const StyledChar fraktur_h = classify_styled_char(0x210C);
  EXPECT_EQ(fraktur_h.kind, StyledChar::Kind::Styled);
  EXPECT_EQ(fraktur_h.font, MathFont::Fraktur);
  EXPECT_EQ(fraktur_h.base, U'H');
  // Plain means a base letter without a font, here h; Ordinary means the character is no styled
  // letter at all.
  EXPECT_EQ(classify_styled_char(0x210E).kind, StyledChar::Kind::Plain);
  EXPECT_EQ(classify_styled_char(0x2103).kind, StyledChar::Kind::Ordinary);
  // The Latin block holds 13 fonts of 52 letters, 676 in all, so it runs from U+1D400 to U+1D6A3.
  const StyledChar mono_z = classify_styled_char(0x1D6A3);  // last Latin letter
  EXPECT_EQ(mono_z.font, MathFont::Monospace);
  EXPECT_EQ(mono_z.base, U'z');
  // Five fonts of ten digits starting at U+1D7CE end exactly here; the next code point is already
  // ordinary.
  const StyledChar mono_9 = classify_styled_char(0x1D7FF);
  EXPECT_EQ(mono_9.font, MathFont::Monospace);
  EXPECT_EQ(mono_9.base, U'9');
  EXPECT_EQ(classify_styled_char(0x1D800).kind, StyledChar::Kind::Ordinary);

  EXPECT_EQ(delimiter_command(U'{'), "\\{");
  EXPECT_EQ(delimiter_command(0x2223), "|");
  EXPECT_EQ(delimiter_command(0x3008), "\\langle");
  // An unsupported character and no character both give the null delimiter, so that a \left or
  // \right can still be written.
  EXPECT_EQ(delimiter_command(U'<'), ".");
  EXPECT_EQ(delimiter_command(std::nullopt), ".");

  // The flag says whether the mark stands over the base. It matters for _ and the bottom brace,
  // while an arrow gives \vec on either side. The OMML lookup below has no such flag and treats
  // both marks as lying under the base.
  EXPECT_EQ(mathml_accent_command(U'_', true), "\\overline");
  EXPECT_EQ(mathml_accent_command(U'_', false), "\\underline");
  EXPECT_EQ(mathml_accent_command(0x23DF, true), "\\overbrace");
  EXPECT_EQ(mathml_accent_command(0x2192, false), "\\vec");
  EXPECT_EQ(mathml_accent_command(U'x', true), std::nullopt);
  EXPECT_EQ(omml_accent_command(U'_'), "\\underline");
  EXPECT_EQ(omml_accent_command(0x23DF), "\\underbrace");
  EXPECT_EQ(omml_accent_command(0x20DC), "\\ddddot");
  EXPECT_EQ(omml_accent_command(U'x'), std::nullopt);
}

}  // namespace
}  // namespace dovrel::math
