#pragma once
// Fenced code blocks (the fenced-block grammar of CommonMark, fences
// indented by at most three spaces, no indented code blocks) and dedent.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/text_result.h"

namespace krel {

struct OpeningFence {
  std::optional<std::string_view> language;  // first word of the info string
  char fence_char = '`';                      // '`' or '~'
  std::size_t fence_length = 0;               // 3 or more
  std::size_t indentation = 0;                // 0 to 3 spaces
};

struct FencedBlock {
  std::string code;
  std::optional<std::string> language;
  // Code-point offsets: the opening fence line's start, just past the
  // closing fence line (or the text's end), the first content line, the
  // closing fence line's start (or the text's end).
  std::uint64_t start = 0, end = 0, content_start = 0, content_end = 0;
  // The same four as byte offsets.
  std::size_t start_byte = 0, end_byte = 0, content_start_byte = 0, content_end_byte = 0;
};

// `line` without its line feed.
std::optional<OpeningFence> parse_opening_fence(std::string_view line);
bool is_closing_fence(std::string_view line, const OpeningFence& fence);

std::vector<FencedBlock> scan_code_fences(std::string_view text);

// The code of the single block that the trimmed text is, else unchanged.
TextResult strip_code_fences_core(std::string_view text);

// The raw content slice of that single block (indentation kept), else nothing.
std::optional<std::string_view> single_fenced_block_content(std::string_view text);

// Python's textwrap.dedent, with every line of interpreter whitespace blanked.
TextResult dedent_text(std::string_view text);

}  // namespace krel
