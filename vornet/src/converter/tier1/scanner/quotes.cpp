/*
 * Cuts the Markdown written since the quote opened off the end of the output, prefixes its lines
 * and appends it again. An inner quote closes first, so its "> a" becomes "> > a" here.
 */
#include "converter/tier1/scanner/quotes.h"

#include <algorithm>
#include <string>

#include "converter/handler_helpers.h"
#include "converter/tier1/scanner/lists.h"
#include "platform/unicode_props.h"
#include "text/lines.h"

namespace vornet::tier1 {

void close_blockquote(ScannerState& state, std::size_t start, std::uint8_t saved_mode) {
  if (state.in_cell()) return;
  std::string& out = state.output;
  // The output may be shorter than `start` by now, and substr throws on a position past the end.
  start = floor_char_boundary(out, std::min(start, out.size()));
  std::string content = out.substr(start);
  trim_trailing_blanks(content);
  std::string_view body = platform::unicode::trim_white_space_start(content);
  while (body.ends_with('\n')) body.remove_suffix(1);

  std::string quote;
  if (!body.empty()) {
    quote.reserve(body.size() + body.size() / 16 + 8);
    bool first = true;
    for (const std::string_view line : split_at_line_feeds(body)) {
      if (!first) quote += '\n';
      first = false;
      // A blank line gets no trailing space: "a\n\nb" becomes "> a\n>\n> b\n".
      if (line.empty()) quote += '>';
      else {
        quote += "> ";
        quote += line;
      }
    }
    quote += '\n';
  }
  out.resize(start);
  // The mode saved at the start tag tells of an enclosing quote, not this one.
  if (saved_mode & mode_bit::kBlockquote) {
    if (out.ends_with("\n\n")) out.pop_back();
  } else if (!out.empty()) {
    if (out.ends_with("\n\n")) out.pop_back();
    else if (out.ends_with('\n')) out += '\n';
    else out += "\n\n";
  }
  append_block_in_list(state, quote);
  if (!state.has_open(TagKind::ListItem)) state.ensure_output_blank_line();
}

}  // namespace vornet::tier1
