#pragma once
// Backslash escaping of text that must not turn into Markdown syntax.
#include <array>
#include <string>
#include <string_view>

#include "text/cow_text.h"

namespace vornet {

// The text with a backslash before each character the flags select, and
// before every backslash that would otherwise escape what follows it; the
// input itself when a quick test finds nothing to escape.
CowText escape_markdown(std::string_view text, bool symbols, bool stars, bool underscores, bool all_punctuation);
// The escaping pass of escape_markdown, appended to `out`.
void escape_markdown_into(std::string& out, std::string_view text, bool symbols, bool stars, bool underscores,
                          bool all_punctuation);

// Per combination of the flags, whether escaping may put a backslash before
// a byte (what follows decides for some): a caller that reads a text in its
// own pass learns from it whether escaping can change the text at all.
using EscapeCandidates = std::array<bool, 256>;
extern const std::array<EscapeCandidates, 16> kEscapeCandidates;
// The index of a combination of the flags in such tables.
inline std::size_t escape_flags_index(bool symbols, bool stars, bool underscores, bool all_punctuation) {
  return (symbols ? 1 : 0) | (stars ? 2 : 0) | (underscores ? 4 : 0) | (all_punctuation ? 8 : 0);
}
inline const EscapeCandidates& escape_candidates(bool symbols, bool stars, bool underscores, bool all_punctuation) {
  return kEscapeCandidates[escape_flags_index(symbols, stars, underscores, all_punctuation)];
}

bool is_ascii_punctuation(unsigned char c);

}  // namespace vornet
