/*
 * Begins and ends blocks by editing the tail of the current output buffer, mostly by trimming
 * trailing blanks and then adding newlines or Markdown marks. Closers that take a start offset
 * compare it with the buffer to learn what the element wrote since it opened. Summary and caption
 * text collects in a capture of its own and reaches the output only when that capture is popped.
 * List depths and marker widths live in the shared state and are taken down here, so a close has
 * to match its open.
 */
#include "converter/tier1/scanner/blocks.h"

#include <algorithm>

#include "converter/handler_helpers.h"
#include "converter/tier1/scanner/lists.h"
#include "platform/unicode_props.h"

namespace vornet::tier1 {

namespace {

constexpr std::string_view kHeadingPrefixes[] = {"# ", "## ", "### ", "#### ", "##### ", "###### "};

bool is_collapsible(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

bool only_white_space(std::string_view text) { return platform::unicode::trim_white_space(text).empty(); }

// The list marker that a list item wrote last: "- ", "* ", "+ " or digits
// followed by ". " or ") ".
bool ends_with_list_marker(std::string_view buf) {
  if (buf.ends_with("- ") || buf.ends_with("* ") || buf.ends_with("+ ")) return true;
  // The shortest numbered marker, "1. ", has three bytes. For "12. " the walk starts at the '.'
  // and steps back over two digits.
  if (buf.size() < 3 || !buf.ends_with(' ')) return false;
  const char mark = buf[buf.size() - 2];
  if (mark != '.' && mark != ')') return false;
  std::size_t i = buf.size() - 2;
  std::size_t digits = 0;
  while (i > 0 && buf[i - 1] >= '0' && buf[i - 1] <= '9') {
    --i;
    ++digits;
  }
  return digits > 0;
}

void close_capture(ScannerState& state, CaptureKind kind) {
  if (state.captures.empty()) return;
  // The capture is popped before the target is looked up, so that its text does not land in
  // itself. It is moved into a local because the trimmed view below points into it.
  Capture capture = std::move(state.captures.back());
  state.captures.pop_back();
  const std::string_view text = platform::unicode::trim_white_space(capture.text);
  if (text.empty()) return;
  const bool cell = state.in_cell();
  std::string& target = state.current_buffer();
  if (!cell) {
    if (kind == CaptureKind::FigureCaption) trim_trailing_blanks(target);
    // A buffer "Intro" gets two newlines and "Intro\n" gets one, so the marked text starts a
    // paragraph of its own.
    if (!target.empty() && !target.ends_with("\n\n")) target += target.ends_with('\n') ? "\n" : "\n\n";
  }
  const std::string_view mark = kind == CaptureKind::Summary ? "**" : "*";
  target += mark;
  target += text;
  target += mark;
  target += "\n\n";
}

}  // namespace

// With no capture open, a table must be open, since back() on an empty vector is undefined.
std::string& cell_target(ScannerState& state) {
  if (!state.captures.empty()) return state.captures.back().text;
  return state.tables.back().cell_text;
}

bool in_caption(const ScannerState& state) { return !state.tables.empty() && state.tables.back().in_caption; }

void ensure_blank_line(std::string& text) {
  if (text.empty()) return;
  trim_trailing_blanks(text);
  if (text.ends_with("\n\n")) return;
  text += text.ends_with('\n') ? "\n" : "\n\n";
}

void ensure_blank_line_current(ScannerState& state) {
  if (state.in_cell()) return;
  ensure_blank_line(state.current_buffer());
}

void open_paragraph(ScannerState& state) {
  if (state.in_cell()) {
    std::string& target = cell_target(state);
    if (!target.empty() && !target.ends_with("<br>")) target += "<br>";
    return;
  }
  std::string& buf = state.current_buffer();
  // The first paragraph of a list item stays on the marker's line. This is tested before the trim,
  // which would take away the space that ends the marker.
  if (state.has_open(TagKind::ListItem) && ends_with_list_marker(buf)) return;
  trim_trailing_blanks(buf);
  if (buf.empty() || buf.ends_with("\n\n")) return;
  buf += "\n\n";
}

void close_paragraph(ScannerState& state) {
  if (state.in_cell()) return;
  std::string& buf = state.current_buffer();
  trim_trailing_blanks(buf);
  buf += "\n\n";
}

// The heading's text is already in the buffer from `start` on, so the prefix can go in only by
// cutting that text off and writing it back behind the marks. An empty heading vanishes unless
// `implicit` is set: at level 2 in an empty buffer it then leaves "##\n\n".
void close_heading(ScannerState& state, std::size_t start, std::uint8_t level, bool implicit) {
  // The buffer may have been cut below the recorded start since (trailing
  // blanks at the end of input, a code block taken out), so the start is
  // moved down to a character boundary before anything is inserted there.
  if (state.in_cell()) {
    trim_trailing_blanks(cell_target(state));
    std::string& b = state.current_buffer();
    start = floor_char_boundary(b, start);
    if (!implicit && only_white_space(std::string_view(b).substr(start))) b.resize(start);
    return;
  }
  std::string& buf = state.current_buffer();
  trim_trailing_blanks(buf);
  start = floor_char_boundary(buf, start);
  if (!implicit && only_white_space(std::string_view(buf).substr(start))) {
    // Drops the blank heading along with the newlines before it, then leaves exactly one line end.
    buf.resize(start);
    while (buf.ends_with('\n')) buf.pop_back();
    buf += '\n';
    return;
  }
  std::string content = buf.substr(start);
  // A Markdown heading has to fit on one line, so "A\n  B" becomes "A B". Text without a newline
  // keeps its inner runs of spaces.
  if (content.find('\n') != std::string::npos) {
    std::string collapsed;
    collapsed.reserve(content.size());
    for (std::size_t i = 0; i < content.size();) {
      if (is_collapsible(content[i])) {
        while (i < content.size() && is_collapsible(content[i])) ++i;
        collapsed += ' ';
      } else {
        collapsed += content[i++];
      }
    }
    content.assign(platform::unicode::trim_white_space_end(collapsed));
  }
  const std::string_view trimmed = platform::unicode::trim_white_space_start(content);
  // Level 0 counts as 1 and levels above 6 count as 6, which keeps the index within the six
  // prefixes.
  const std::size_t index = std::clamp<std::size_t>(level == 0 ? 1 : level, 1, 6) - 1;
  buf.resize(start);
  buf += kHeadingPrefixes[index];
  buf += trimmed;
  ensure_blank_line(buf);
}

void close_container(ScannerState& state, std::size_t start, std::string_view lower_name) {
  if (is_structural_wrapper(lower_name) || state.in_cell()) return;
  std::string& buf = state.current_buffer();
  // The buffer has not grown since the element opened, so an empty container adds no gap.
  if (buf.size() <= start) return;
  ensure_blank_line(buf);
}

void close_button(ScannerState& state, std::size_t start) {
  if (state.in_cell()) return;
  std::string& buf = state.current_buffer();
  if (buf.size() <= start) return;
  ensure_blank_line(buf);
}

void close_summary(ScannerState& state) { close_capture(state, CaptureKind::Summary); }
void close_figure_caption(ScannerState& state) { close_capture(state, CaptureKind::FigureCaption); }

void close_list(ScannerState& state, std::uint8_t variant) {
  // The depths are lowered before the cell test, so lists closed inside a cell are counted too.
  // The checks against 0 keep an unmatched close from wrapping the counters.
  if (state.list_depth > 0) --state.list_depth;
  if (variant == 0 && state.unordered_depth > 0) --state.unordered_depth;
  if (state.in_cell()) return;
  std::string& buf = state.current_buffer();
  if (buf.empty() || !buf.ends_with('\n')) buf += '\n';
}

void close_list_item(ScannerState& state, std::size_t start) {
  if (state.in_cell()) {
    trim_trailing_blanks(cell_target(state));
    return;
  }
  if (!state.list_marker_widths.empty()) state.list_marker_widths.pop_back();
  std::string& buf = state.current_buffer();
  trim_trailing_blanks(buf);
  // The trim may have cut the buffer below `start`, and substr would throw there.
  start = std::min(start, buf.size());
  // An item with a blank line inside ends with a blank line as well; a simple one such as "- a"
  // ends with a single newline, so the next item follows directly.
  if (std::string_view(buf).substr(start).find("\n\n") != std::string_view::npos) {
    if (!buf.ends_with("\n\n")) buf += buf.ends_with('\n') ? "\n" : "\n\n";
  } else if (!buf.empty() && !buf.ends_with('\n')) {
    buf += '\n';
  }
}

}  // namespace vornet::tier1
