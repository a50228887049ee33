/*
 * Adjusts the tail of an output string in place and classifies short texts by their bytes. The
 * separating helpers look at the characters on both sides of a join and add a space or line feeds
 * only where needed, so they must run once the text before the join is complete. No state is kept
 * between calls.
 */
#include "converter/handler_helpers.h"

#include <cstdint>

#include "platform/byte_lanes.h"

namespace vornet {

void trim_trailing_blanks(std::string& out) {
  std::size_t n = out.size();
  while (n > 0 && (out[n - 1] == ' ' || out[n - 1] == '\t')) --n;
  out.resize(n);
}

void append_with_nbsp_as_space(std::string_view text, std::string& out) {
  std::size_t pos = 0;
  // U+00A0 is the two bytes C2 A0, hence the step of 2. The text between hits is copied in whole
  // pieces, and the tail after the last hit follows the loop.
  for (std::size_t hit; (hit = text.find("\xC2\xA0", pos)) != std::string_view::npos; pos = hit + 2) {
    out.append(text.substr(pos, hit - pos));
    out += ' ';
  }
  out.append(text.substr(pos));
}

void trailing_hard_breaks_to_newlines(std::string& out, std::size_t start) {
  if (start >= out.size()) return;
  while (start > 0 && (static_cast<unsigned char>(out[start]) & 0xC0) == 0x80) --start;
  // Breaks are counted first and the line feeds appended afterwards, so new ones cannot hide an
  // earlier break. With start 2, "ab" plus two backslash breaks shrinks from 6 bytes to 2, then
  // gets two line feeds. The size test leaves a break that begins before start alone.
  std::size_t removed = 0;
  while (out.size() >= start + 2 && out.ends_with("\\\n")) {
    out.resize(out.size() - 2);
    ++removed;
  }
  out.append(removed, '\n');
}

void push_cell_line_break(std::string& cell, bool br) {
  // Trimming first keeps repeated breaks without the flag from piling up spaces.
  trim_trailing_blanks(cell);
  if (br) cell += "<br>";
  else if (!cell.empty()) cell += ' ';
}

bool is_blank_html_text(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  // Most texts asked about are words, settled by their first byte;
  // indentation runs are long: eight bytes a step, then the rest one by one.
  if (!text.empty() && !blank(text[0])) return false;
  using namespace platform::lanes;
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    const std::uint64_t w = load8(text.data() + i);
    // Each comparison marks its matching bytes, so the combined marks equal kHigh only when all
    // eight bytes are blank. For 19 bytes, two such steps leave 3 for the loop below.
    if ((bytes_equal(w, ' ') | bytes_equal(w, '\t') | bytes_equal(w, '\n') | bytes_equal(w, '\r')) != kHigh) return false;
  }
  for (; i < text.size(); ++i)
    if (!blank(text[i])) return false;
  return true;
}

bool has_more_than_one_char(std::string_view text) {
  if (text.empty()) return false;
  const auto lead = static_cast<unsigned char>(text[0]);
  // The lead byte gives the length of the first character: a lead of 0xC3 means 2 bytes, so a
  // 2-byte text is one character and gives false.
  const std::size_t first = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  return text.size() > first;
}

void separate_inline_block(std::string& out, std::size_t start) {
  const auto is_space = [](char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; };
  if (start == 0 || start >= out.size() || is_space(out[start - 1]) || is_space(out[start])) return;
  out.insert(start, 1, ' ');
}

void separate_following_text(std::string& out, NodeId node, const ParsedDocument& doc, const DomContext& dom) {
  const auto is_space = [](char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; };
  if (out.empty() || is_space(out.back())) return;
  // Only the immediate sibling is considered; a comment or an element there means no space is
  // added.
  const NodeId next = dom.next_sibling(node, doc);
  if (next == kNoNode || !doc.is_text(next)) return;
  const std::string_view text = doc.text(next);
  if (text.empty() || is_space(text.front())) return;
  out += ' ';
}

bool ends_with_blank_line(std::string_view out) { return out.ends_with("\n\n"); }

void ensure_blank_line(std::string& out) {
  if (out.empty() || out.ends_with("\n\n")) return;
  out += out.ends_with('\n') ? "\n" : "\n\n";
}

}  // namespace vornet
