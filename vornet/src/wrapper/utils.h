#pragma once
// Reflow of finished Markdown at a width: paragraphs, block-quote
// paragraphs and list items are broken again at word boundaries; code,
// headings, table rows and other structural lines pass untouched. Widths
// count bytes; words split at Unicode white space and are never cut.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vornet/convert.h"

namespace vornet {

// The input unchanged when wrap is off; otherwise reflowed at wrap_width,
// every written line ending in one line feed.
std::string finalize_markdown(std::string_view markdown, const HtmlOptions& options);

// Lines joined by line feeds, none after the last; a text that fits is
// returned as it is.
std::string wrap_text(std::string_view text, std::uint64_t width);
std::string wrap_with_prefix(std::string_view prefix, std::string_view text, std::uint64_t width);
// Every line ends with a line feed; continuation lines line up under the text.
std::string wrap_list_item(std::string_view indent, std::string_view marker, std::string_view content,
                           std::uint64_t width);

struct ListItemParts {
  std::string_view indent;
  std::string marker;  // the bullet or number followed by one space
  std::string_view content;
};
std::optional<ListItemParts> parse_list_item(std::string_view line);
// "1.", "12)", "3.)" are markers; ".", "a.", "1.2.", "1" are not.
bool is_ordered_marker(std::string_view text);

struct QuoteParts {
  std::string_view prefix;   // leading blanks and the run of ">" markers
  std::string_view content;  // trimmed
};
std::optional<QuoteParts> split_quote_prefix(std::string_view line);

}  // namespace vornet
