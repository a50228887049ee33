#pragma once
// The last stage of every page text: leaked colour-space dictionary lines
// dropped, CJK radicals and Arabic presentation forms folded, white space
// normalised, UTF-8 read as Latin-1 repaired, ligatures expanded on request,
// and spaces between CJK characters and before primes removed.
#include <string>
#include <string_view>

namespace pdf_kolim {

std::string clean_page_text(std::string_view text, bool expand_ligatures);

// Lines that begin with WhitePoint, BlackPoint, Gamma, Matrix, CalRGB or
// CalGray followed by nothing or by "/", "<" or "[" are dropped.
std::string drop_color_space_lines(std::string_view text);

// Runs of two or more U+0080..U+00FF characters whose bytes decode as UTF-8
// to some character above U+00FF are replaced by the decoded text.
std::string repair_latin1_read_utf8(std::string_view text);

}  // namespace pdf_kolim
