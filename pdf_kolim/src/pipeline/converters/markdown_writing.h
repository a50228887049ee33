#pragma once
// How the Markdown converter writes list bullets, code blocks, paragraph
// blocks and emphasis markers, so that every place writes them one way;
// and the text filters and splits it applies on the way.
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace pdf_kolim {

// On an empty line: two spaces per list indent that the item lies more than
// 3 units right of; then "- ".
void push_list_bullet(std::string& line, float item_x, std::span<const float> list_indents);

// The collected lines as one fenced block unless they are all blank; the
// line buffer is emptied either way.
void flush_code_block(std::vector<std::string>& code_lines, std::vector<std::string>& blocks);

// The text (between NUL marks when `mark` is set and the text is not
// empty), then a blank line. Marked paragraphs become fenced code later.
void push_block(std::string& output, std::string_view text, bool mark);

// Closes the open markers (italic inside bold) before the line's trailing
// white space and clears the flags.
void close_open_emphasis(std::string& line, bool& bold_open, bool& italic_open);

std::string remove_asterisks(std::string_view text);

// Markers around stretches that hold right-to-left letters are dropped
// (renderers misplace them); markers around other text and unmatched
// markers stay. Linear in the text.
std::string strip_rtl_emphasis(std::string_view text);

using TextPiece = std::variant<std::string_view, char32_t>;
std::string text_piece_to_string(const TextPiece& piece);

// The item's text without white space is not empty and does not occur in
// `reference` (which the caller stripped of white space the same way).
bool is_new_text(std::string_view reference, std::string_view item);

// The trimmed non-empty pieces between occurrences of `separator` (an empty
// separator splits between characters).
std::vector<std::string_view> split_trimmed_nonempty(std::string_view text, std::string_view separator);

}  // namespace pdf_kolim
