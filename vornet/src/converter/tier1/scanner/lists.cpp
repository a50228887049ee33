/*
 * Sets the spacing around lists and definition lists, writes code blocks, and reads attributes for
 * other parts of the scanner. Opening a list raises the depth counters in the ScannerState and
 * separates the list from the text before it. A code block passes through two steps:
 * open_preformatted stores its language in the state, and close_preformatted takes that back, cuts
 * the code out of the output and writes it again fenced or indented. The sum of list_marker_widths
 * decides how far a block inside list items is indented.
 */
#include "converter/tier1/scanner/lists.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <numeric>

#include "converter/handler_helpers.h"
#include "platform/unicode_props.h"
#include "platform/utf8.h"
#include "text/ascii.h"

namespace vornet::tier1 {

namespace {

std::uint16_t saturating_inc(std::uint16_t v) {
  // Stays at the maximum of 65535 instead of wrapping to 0, which would read as being outside
  // every list.
  return v == std::numeric_limits<std::uint16_t>::max() ? v : static_cast<std::uint16_t>(v + 1);
}

bool is_line_blank(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

// Leading White_Space characters of a line, counted in characters.
std::size_t leading_white_space_chars(std::string_view line, std::size_t& bytes) {
  std::size_t count = 0;
  std::size_t pos = 0;
  while (pos < line.size()) {
    std::size_t next = pos;
    const char32_t cp = platform::utf8::next_code_point(line, next);
    if (!platform::unicode::is_white_space(cp)) break;
    // pos moves on only after the character proved to be white space, so `bytes` doesn't include
    // the one that ends the run.
    pos = next;
    ++count;
  }
  bytes = pos;
  return count;
}

// The byte offset after `chars` characters.
std::size_t skip_chars(std::string_view line, std::size_t chars) {
  // Counts characters, not bytes, to match leading_white_space_chars: a no-break space is one
  // character but two bytes. It stops at the end of a shorter line.
  std::size_t pos = 0;
  for (std::size_t i = 0; i < chars && pos < line.size(); ++i) platform::utf8::next_code_point(line, pos);
  return pos;
}

}  // namespace

const TagAttribute* first_attribute(std::span<const TagAttribute> attributes, std::string_view lower_name) {
  // With duplicate names the first one wins. The pointer refers into the caller's span and is null
  // when the name is absent.
  for (const TagAttribute& a : attributes)
    if (ascii::iequals(a.name, lower_name)) return &a;
  return nullptr;
}

std::uint16_t open_list(ScannerState& state, bool ordered, bool br_in_table_cells) {
  std::string& buf = state.current_buffer();
  // A table cell has to stay on one line, so the list is set off by "<br>" or a space, and by
  // nothing where a separator already stands.
  if (state.in_cell()) {
    if (!buf.empty() && !buf.ends_with(' ') && !buf.ends_with('|') && !buf.ends_with("<br>"))
      buf += br_in_table_cells ? "<br>" : " ";
  } else if (state.list_depth > 0) {
    // A nested list needs only a new line. After a bare marker such as "- " it starts on the
    // marker's own line, and a break would leave that item empty.
    if (!buf.empty() && !buf.ends_with('\n') && !is_bare_list_marker_line(buf)) {
      trim_trailing_blanks(buf);
      buf += '\n';
    }
  } else if (!buf.empty() && !(buf.size() >= 2 && buf.ends_with("\n\n")) && !is_bare_list_marker_line(buf)) {
    // Outside every element but containers (which keep their content as it
    // is), one line feed more makes the blank line after one, as after a
    // list before this one: the final tidy would collapse a third, and then
    // move the whole rest of the output.
    const bool top_level = &buf == &state.output && (state.open_kinds() & ~kind_bit(TagKind::Container)) == 0;
    // "text" gets two line feeds in every case. "text\n" gets one at top level, which completes
    // the blank line, and two elsewhere.
    buf += top_level && buf.back() == '\n' ? "\n" : "\n\n";
  }
  state.list_depth = saturating_inc(state.list_depth);
  if (!ordered) state.unordered_depth = saturating_inc(state.unordered_depth);
  // The depth returned already counts the list just opened.
  return state.list_depth;
}

void close_definition_term(ScannerState& state) {
  if (state.in_cell()) return;
  std::string& buf = state.current_buffer();
  trim_trailing_blanks(buf);
  // A single line feed, so that the description follows on the next line without a blank one.
  if (!buf.empty() && !buf.ends_with('\n')) buf += '\n';
}

void close_definition_description(ScannerState& state) {
  if (state.in_cell()) return;
  std::string& buf = state.current_buffer();
  trim_trailing_blanks(buf);
  // Adds just what is lacking for a blank line: one line feed after an existing one, otherwise
  // two.
  if (!buf.empty() && !buf.ends_with("\n\n")) buf += buf.ends_with('\n') ? "\n" : "\n\n";
}

void close_definition_list(ScannerState& state, std::size_t output_start) {
  if (state.in_cell()) return;
  std::string& buf = state.current_buffer();
  // Keeps the trimming below from eating into text before the list, and stays in range if the
  // buffer has become shorter than output_start.
  const std::size_t floor = std::min(output_start, buf.size());
  std::size_t end = buf.size();
  while (end > floor && is_line_blank(buf[end - 1])) --end;
  buf.resize(end);
  // A list that wrote nothing visible gets no blank line of its own.
  if (end > floor) buf += "\n\n";
}

void open_preformatted(ScannerState& state, std::span<const TagAttribute> attributes) {
  state.ensure_output_blank_line();
  // When the class names no language, state.code_language stays as it was.
  if (auto language = code_language_from_class(attributes)) state.code_language = std::move(language);
}

void close_preformatted(ScannerState& state, std::size_t output_start, const ScanSettings& settings) {
  if (state.in_cell()) return;
  std::string& out = state.output;
  // Works on state.output itself rather than on the current buffer; output_start is clamped, then
  // moved back to a character boundary.
  const std::size_t start = floor_char_boundary(out, std::min(output_start, out.size()));
  std::string code = out.substr(start);
  out.resize(start);
  std::optional<std::string> language = std::move(state.code_language);
  // Moving from an optional leaves it engaged, so without the reset the next block would seem to
  // have a language.
  state.code_language.reset();

  std::string block;
  if (settings.code_block_style == CodeBlockStyle::Backticks) {
    std::size_t longest = 0, run = 0;
    // Most code holds no backtick.
    for (std::size_t i = code.find('`'); i != std::string::npos && i < code.size(); ++i) {
      run = code[i] == '`' ? run + 1 : 0;
      longest = std::max(longest, run);
    }
    // One backtick longer than the longest run in the code, so no line of it can close the block:
    // a run of 3 gives a fence of 4. Three is the minimum.
    const std::string fence(std::max<std::size_t>(3, longest + 1), '`');
    std::string_view body = code;
    // Drops one line feed at the start but all of them at the end, since the fence lines bring
    // their own.
    if (body.starts_with('\n')) body.remove_prefix(1);
    while (body.ends_with('\n')) body.remove_suffix(1);
    // A language from the class takes precedence over the default, even when it is an empty
    // string, as from a bare "lang-".
    const std::string_view info = language ? std::string_view(*language) : settings.default_code_language;
    if (state.list_marker_widths.empty() ||
        std::accumulate(state.list_marker_widths.begin(), state.list_marker_widths.end(), std::size_t{0}) == 0) {
      // Outside list items the fenced block goes straight to the output.
      out += fence;
      out += info;
      out += '\n';
      out += body;
      out += '\n';
      out += fence;
      out += "\n\n";
      return;
    }
    // Inside a list item the block is built apart first, because each of its lines still needs the
    // indentation.
    block.reserve(body.size() + 2 * fence.size() + 16);
    block += fence;
    if (language) block += *language;
    else block += settings.default_code_language;
    block += '\n';
    block += body;
    block += '\n';
    block += fence;
    block += "\n\n";
  } else {
    block = indent_code_block(code);
  }
  append_block_in_list(state, block);
}

void append_block_in_list(ScannerState& state, std::string_view block) {
  // Nested items add up: marker widths 2 and 3 give an indent of 5.
  const std::size_t indent = std::accumulate(state.list_marker_widths.begin(), state.list_marker_widths.end(),
                                             std::size_t{0});
  std::string& out = state.output;
  if (indent == 0) {
    out += block;
    return;
  }
  // Right after a bare marker the first line already stands in the item's content column.
  // Indenting it there would shift the opening fence away from the rest.
  const bool first_indented = !out.empty() && !is_bare_list_marker_line(out);
  std::size_t pos = 0;
  bool first = true;
  while (pos < block.size()) {
    const std::size_t lf = block.find('\n', pos);
    // The piece includes its line feed, so the block is copied unchanged but for the indentation.
    const std::size_t end = lf == std::string_view::npos ? block.size() : lf + 1;
    const std::string_view piece = block.substr(pos, end - pos);
    // Empty lines stay empty instead of becoming lines of trailing spaces.
    if ((!first || first_indented) && piece != "\n") out.append(indent, ' ');
    out += piece;
    first = false;
    pos = end;
  }
}

std::optional<std::string> code_language_from_class(std::span<const TagAttribute> attributes) {
  const TagAttribute* cls = first_attribute(attributes, "class");
  if (!cls || !cls->value) return std::nullopt;
  const std::string_view value = *cls->value;
  std::optional<std::string_view> lang_short;
  std::size_t pos = 0;
  while (pos < value.size()) {
    while (pos < value.size() && ascii::is_html_space(static_cast<unsigned char>(value[pos]))) ++pos;
    std::size_t end = pos;
    while (end < value.size() && !ascii::is_html_space(static_cast<unsigned char>(value[end]))) ++end;
    const std::string_view token = value.substr(pos, end - pos);
    // Ends the search at once, whereas "lang-" is only remembered: "lang-a language-b" gives "b".
    // Prefixes are compared with case.
    if (token.starts_with("language-")) return std::string(token.substr(9));
    if (!lang_short && token.starts_with("lang-")) lang_short = token.substr(5);
    pos = end;
  }
  if (lang_short) return std::string(*lang_short);
  return std::nullopt;
}

bool is_bare_list_marker_line(std::string_view text) {
#if defined(__GLIBC__)
  // The last line may be long: a byte search from the back.
  const void* hit = text.empty() ? nullptr : memrchr(text.data(), '\n', text.size());
  const std::size_t lf = hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - text.data()) : std::string_view::npos;
#else
  const std::size_t lf = text.rfind('\n');
#endif
  // Only the text after the last line feed counts; without a line feed it is the whole text.
  std::string_view line = lf == std::string_view::npos ? text : text.substr(lf + 1);
  std::size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  // White space alone is no marker.
  if (i == line.size()) return false;
  // Takes one marker per round, as nested items can open on the same line. For "- 1. " i goes 0,
  // 2, 5, reaches the end and the answer is true; "- a" fails in the second round.
  while (true) {
    std::size_t digits = 0;
    while (i + digits < line.size() && ascii::is_digit(static_cast<unsigned char>(line[i + digits]))) ++digits;
    // The dot and the space are both required, and the size test comes first so that neither index
    // leaves the line.
    if (digits > 0 && i + digits + 1 < line.size() && line[i + digits] == '.' && line[i + digits + 1] == ' ') {
      i += digits + 2;
    } else if (i + 1 < line.size() && (line[i] == '*' || line[i] == '+' || line[i] == '-') && line[i + 1] == ' ') {
      i += 2;
    } else {
      return false;
    }
    if (i == line.size()) return true;
  }
}

bool is_structural_wrapper(std::string_view lower_name) {
  return lower_name == "html" || lower_name == "body" || lower_name == "base" || lower_name == "col" ||
         lower_name == "colgroup";
}

// Tells only whether the name is there; an attribute without a value counts too.
bool find_attribute(std::span<const TagAttribute> attributes, std::string_view lower_name) {
  for (const TagAttribute& a : attributes)
    if (a.name.size() == lower_name.size() && ascii::iequals(a.name, lower_name)) return true;
  return false;
}

std::string indent_code_block(std::string_view text) {
  if (text.starts_with('\n')) text.remove_prefix(1);
  while (text.ends_with('\n')) text.remove_suffix(1);
  // Code made of line feeds alone gives no block at all.
  if (text.empty()) return {};
  std::vector<std::string_view> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t lf = text.find('\n', pos);
    if (lf == std::string_view::npos) lf = text.size();
    std::string_view line = text.substr(pos, lf - pos);
    // Lines that ended in "\r\n" come out with "\n" only.
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    pos = lf + 1;
  }
  const auto blank = [](std::string_view line) { return platform::unicode::trim_white_space(line).empty(); };
  std::size_t common = std::numeric_limits<std::size_t>::max();
  for (const std::string_view line : lines) {
    // A blank line says nothing about the indentation; counting it would often bring the common
    // part down to 0.
    if (blank(line)) continue;
    std::size_t bytes = 0;
    common = std::min(common, leading_white_space_chars(line, bytes));
  }
  std::string out;
  out.reserve(text.size() + 4 * lines.size());
  for (const std::string_view line : lines) {
    if (!blank(line)) {
      out += "    ";
      // Removes the shared indentation and keeps the relative one: lines indented by 2 and 6 come
      // out with 4 and 8 spaces. If every line is blank, common still holds its start value, but
      // this line is then not reached.
      out += line.substr(skip_chars(line, common));
    }
    out += '\n';
  }
  return out;
}

}  // namespace vornet::tier1
