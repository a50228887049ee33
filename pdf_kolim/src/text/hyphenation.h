#pragma once
// Words broken across a line end by a hyphen: which breaks are word breaks
// to be joined with the next line, and which are real compounds that keep
// their hyphen and their line break. Every output converter runs the pass
// over its finished text.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace pdf_kolim {

struct HyphenationConfig {
  // Fewest bytes of the next line's first word before any join is made.
  std::size_t min_next_word_len = 2;
  // false: every line-end hyphen after a letter is joined.
  bool keep_compounds = true;
};

// The line, trailing white space removed, ends in a letter followed by "-"
// or a soft hyphen.
bool ends_with_letter_hyphen(std::string_view line);

// The line to emit and whether `next` was pulled up into it.
std::pair<std::string, bool> join_hyphenated_pair(std::string_view line, std::string_view next,
                                                  const HyphenationConfig& config);

// One pass over the lines of `text` ("\r\n" read as "\n"); a joined line is
// not tested again against the line after the one it consumed. A final
// "\n" is kept.
std::string join_hyphenated_lines(std::string_view text, const HyphenationConfig& config);

}  // namespace pdf_kolim
