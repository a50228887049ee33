#pragma once
// Repairs of span text during page assembly: TeX symbol-font decimal
// points, drop capitals, typographic spaces, glyph runs glued at a run
// boundary, raised and lowered digits, and spacing accents before their
// letter. Each works on the page's list in place and never fails.
#include <vector>

#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

// "3¬14" in a cm* or *symbol* font reads "3.14".
void repair_symbol_font_digits(std::vector<TextSpan>& spans);
// A lone large capital joins the span that continues its word.
void merge_drop_capitals(std::vector<TextSpan>& spans);
// U+2000..U+200A, U+202F, U+205F become blanks; U+200B goes.
void normalize_special_spaces(std::vector<TextSpan>& spans);
// A blank where two glued glyph runs meet ("Figure3" -> "Figure 3").
void insert_glyph_boundary_spaces(std::vector<TextSpan>& spans);
// Small raised or lowered digits and signs between letters become
// superscript or subscript characters.
void apply_script_positions(std::vector<TextSpan>& spans);
// "´e" -> "é" at the start of a span.
void compose_leading_accents(std::vector<TextSpan>& spans);
// A span holding only an accent joins the letter of the next span; the
// accent span is left empty.
void compose_detached_accents(std::vector<TextSpan>& spans);

// The combining mark of a spacing accent; 0 for any other character.
char32_t combining_mark_for(char32_t accent);
// An ASCII letter, or an alphabetic character from U+00AA on.
bool is_repair_letter(char32_t c);

}  // namespace pdf_kolim
