/*
 * Finishes inline spans whose content already stands in the current buffer. For emphasis-like
 * spans the opening delimiter was written just before output_start, and it is moved, removed or
 * matched here; a code span has no fence until its end, when its backtick runs are known. Both
 * functions edit the buffer's tail in place, so the span has to be the last thing written.
 */
#include "converter/tier1/scanner/inline.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/unicode_props.h"

namespace vornet::tier1 {

namespace {

bool is_ascii_blank(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

}  // namespace

void wrap_inline_marker_at_edges(ScannerState& state, std::size_t output_start, std::string_view delimiter) {
  std::string& buf = state.current_buffer();
  const std::size_t d = delimiter.size();
  // Moved back to a character boundary, so that no slice below begins inside a UTF-8 sequence.
  const std::size_t s = floor_char_boundary(buf, output_start);
  const std::size_t open_at = output_start >= d ? floor_char_boundary(buf, output_start - d) : 0;
  if (output_start >= buf.size() ||
      std::all_of(buf.begin() + static_cast<std::ptrdiff_t>(s), buf.end(), is_ascii_blank)) {
    // With "a** " and output_start 3, open_at is 1 and only "a" stays: delimiter and blanks both
    // go.
    if (open_at < buf.size()) buf.resize(open_at);
    return;
  }
  // Leading white space goes before the opening delimiter.
  const std::string_view content = std::string_view(buf).substr(s);
  const std::size_t lead = content.size() - platform::unicode::trim_white_space_start(content).size();
  std::size_t content_start = s;
  if (lead > 0) {
    const std::size_t at = std::min(open_at, s);
    // Swaps the opening delimiter with the white space after it without changing the size: "** x"
    // with s 2 and lead 1 becomes " **x", and the content starts at 3.
    std::rotate(buf.begin() + static_cast<std::ptrdiff_t>(at), buf.begin() + static_cast<std::ptrdiff_t>(s),
                buf.begin() + static_cast<std::ptrdiff_t>(s + lead));
    content_start = s + lead;
  }
  const std::string_view rest = std::string_view(buf).substr(content_start);
  const std::size_t trail = rest.size() - platform::unicode::trim_white_space_end(rest).size();
  if (trail == 0) {
    buf.append(delimiter);
    return;
  }
  // Saved before the resize cuts it off, then put back after the delimiter: "**x " becomes "**x**
  // ".
  const std::string run = buf.substr(buf.size() - trail);
  buf.resize(buf.size() - trail);
  buf.append(delimiter);
  buf += run;
}

void close_code_span(ScannerState& state, std::size_t output_start) {
  // Inside code or preformatted text backticks would show up as content, so no fence is written.
  if (!code_span_applies(state.mode)) return;
  std::string& buf = state.current_buffer();
  const std::size_t s = floor_char_boundary(buf, output_start);
  if (s >= buf.size()) return;
  // Most spans hold no backtick and a byte other than a space: a fence of
  // one backtick on each side, no padding.
  const std::string_view written = std::string_view(buf).substr(s);
  if (written.find('`') == std::string_view::npos && written.find_first_not_of(' ') != std::string_view::npos) {
    buf.insert(buf.begin() + static_cast<std::ptrdiff_t>(s), '`');
    buf += '`';
    return;
  }
  const std::string content = buf.substr(s);

  // The smallest fence length that is no backtick run of the content.
  std::vector<std::size_t> runs;
  for (std::size_t i = 0; i < content.size();) {
    if (content[i] != '`') {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < content.size() && content[j] == '`') ++j;
    runs.push_back(j - i);
    i = j;
  }
  std::sort(runs.begin(), runs.end());
  std::size_t fence_len = 1;
  // Sorted runs let one pass find the first gap: runs 1, 2, 4 give a fence of 3, and a single run
  // of 2 gives 1. Equal runs are passed over, as r is then below fence_len.
  for (const std::size_t r : runs) {
    if (r == fence_len) ++fence_len;
    else if (r > fence_len) break;
  }

  const bool has_backtick = !runs.empty();
  const bool only_spaces = content.find_first_not_of(' ') == std::string::npos;
  // A backtick at an edge would merge with the fence, so "`a" is written as "`` `a ``". The
  // content isn't empty here, which front() and back() rely on.
  const bool pad = only_spaces || content.front() == '`' || content.back() == '`' ||
                   (content.front() == ' ' && content.back() == ' ' && has_backtick);
  const std::string fence(fence_len, '`');
  buf.resize(s);
  buf += fence;
  if (pad) buf += ' ';
  buf += content;
  if (pad) buf += ' ';
  buf += fence;
}

}  // namespace vornet::tier1
