#pragma once
// Right-to-left text turned from drawing order into reading order: the
// Hebrew points and Arabic marks that stay behind their base letter, the
// reversal by such clusters, and the number runs that must read left to
// right after it.
#include <string>
#include <string_view>

namespace pdf_kolim {

// Arabic harakat and Quranic marks (U+064B-U+0658, U+06D6-U+06ED without
// the signs and small letters among them) and the Hebrew points
// (U+05B0-U+05C7 without maqaf, paseq, sof pasuq and nun hafukha).
bool is_rtl_combining_mark(char32_t c);

// The clusters (a character and the marks after it; a mark at the very
// start stands alone) from last to first, each in its own order.
std::string reverse_rtl_clusters(std::string_view text);
inline std::string reverse_char_clusters(std::string_view text) { return reverse_rtl_clusters(text); }

// Prepares a visually ordered Arabic text for reverse_rtl_clusters: each
// number run (ASCII, Arabic-Indic or extended digits, single separators
// . , : / U+066B U+066C between digits) is reversed in place so that it
// reads left to right again after the whole text is reversed. A text
// without a blank (white space or U+F8FF) or whose letters are not mostly
// Arabic comes back unchanged.
std::string reorder_arabic_words(std::string_view text);

// U+F8FF, the word break placed inside rebuilt right-to-left lines.
inline constexpr std::string_view kWordBreakPlaceholder = "\xEF\xA3\xBF";

// The text with every word-break placeholder turned into one space.
std::string replace_word_break_placeholders(std::string_view text);

}  // namespace pdf_kolim
