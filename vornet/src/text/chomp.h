#pragma once
// Splitting rendered inline text into the white space and hard breaks that
// belong outside its Markdown markers and the body between them, and the
// clean-up of rendered link labels.
#include <string>
#include <string_view>

#include "text/cow_text.h"

namespace vornet {

// `prefix` and `suffix` are constant texts (empty, " ", "  \n", "\\\n" or
// "\n\n"); `body` is a view into the input.
struct Chomped {
  std::string_view prefix;
  std::string_view suffix;
  std::string_view body;
};

// For emphasis, code and the other phrasing elements: a leading space or
// tab, a trailing hard break or space / tab, and the trimmed body.
Chomped chomp_inline(std::string_view text);
// Whether the text chomp_inline was given is all white space: its body is
// empty and no backslash break was cut from its end.
inline bool chomped_blank(const Chomped& parts) { return parts.body.empty() && parts.suffix != "\\\n"; }
// For text nodes: any leading white space, a trailing blank line, a
// trailing space / tab, and the trimmed body.
Chomped chomp_text(std::string_view text);
// Only the prefix and suffix of chomp_text; the body is left empty.
Chomped chomp_text_ends(std::string_view text);
// A link label with the white space inside each line collapsed, the hard
// breaks between lines kept, and white space and hard breaks at both ends
// removed.
std::string trim_hard_breaks(std::string_view label);
// The same, borrowing the label when nothing but spaces at its ends would
// change.
CowText trim_hard_breaks_cow(std::string_view label);
// Appends normalize_whitespace_one_line of the segment.
void append_normalized_segment(std::string& out, std::string_view segment);

}  // namespace vornet
