/*
 * Finds fenced code blocks in Markdown and removes common indentation from text. scan_code_fences
 * splits the text into lines, pairs each opening fence with the first line that closes it, and
 * records the code plus offsets in bytes and code points. The two single-block functions trim
 * their input, scan it and accept the result only when one block spans all of it. dedent_text
 * stands apart and shares no state with the scanner.
 */
#include "text/markdown/code_fences.h"

#include <algorithm>
#include <cstring>

#include "platform/unicode_props.h"
#include "platform/utf8.h"
#include "text/unicode/graphemes.h"
#include "text/unicode/normalize.h"

namespace krel {

namespace {

using platform::unicode::trim_white_space;
using platform::utf8::next_code_point;

std::size_t count_leading(std::string_view t, char c) {
  std::size_t n = 0;
  while (n < t.size() && t[n] == c) ++n;
  return n;
}

struct Line {
  std::string_view text;     // without its line feed
  std::size_t start_byte;
  std::size_t end_byte;      // after the line feed when there is one
  std::uint64_t start_cp;
  std::uint64_t end_cp;
  bool has_lf;
};

// Yields at least one line, which lets the caller use lines.back(). Text ending in a line feed
// gets a last empty line: "a\n" gives "a" at bytes 0 to 2 and "" at 2 to 2.
std::vector<Line> split_lines(std::string_view text) {
  std::vector<Line> lines;
  std::size_t pos = 0;
  std::uint64_t cp = 0;
  while (true) {
    const void* lf = std::memchr(text.data() + pos, '\n', text.size() - pos);
    const std::size_t e = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - text.data()) : text.size();
    Line l{text.substr(pos, e - pos), pos, lf ? e + 1 : e, cp, 0, lf != nullptr};
    cp += count_code_points(l.text) + (lf ? 1 : 0);
    l.end_cp = cp;
    lines.push_back(l);
    if (!lf) break;
    pos = e + 1;
  }
  return lines;
}

}  // namespace

std::optional<OpeningFence> parse_opening_fence(std::string_view line) {
  const std::size_t s = count_leading(line, ' ');
  // Four spaces or more would make it indented code, not a fence.
  if (s >= 4) return std::nullopt;
  std::string_view rest = line.substr(s);
  if (rest.empty() || (rest[0] != '`' && rest[0] != '~')) return std::nullopt;
  const char fc = rest[0];
  const std::size_t run = count_leading(rest, fc);
  if (run < 3) return std::nullopt;
  const std::string_view info = trim_white_space(rest.substr(run));
  // A later backtick means inline code such as ```a``` on one line; tilde fences have no such
  // limit.
  if (fc == '`' && info.find('`') != std::string_view::npos) return std::nullopt;
  OpeningFence f;
  f.fence_char = fc;
  f.fence_length = run;
  f.indentation = s;
  if (!info.empty()) {
    std::size_t i = 0;
    while (i < info.size()) {
      std::size_t j = i;
      // j runs ahead of i by one character, so i stops on the boundary before the first white
      // space: "python title" gives "python".
      if (platform::unicode::is_white_space(next_code_point(info, j))) break;
      i = j;
    }
    f.language = info.substr(0, i);
  }
  return f;
}

bool is_closing_fence(std::string_view line, const OpeningFence& fence) {
  // At most three spaces are skipped; a fourth stays in rest, where it makes the run 0 and so too
  // short to close.
  const std::size_t s = std::min<std::size_t>(count_leading(line, ' '), 3);
  std::string_view rest = line.substr(s);
  if (rest.empty()) return false;
  const std::size_t run = count_leading(rest, fence.fence_char);
  if (run < fence.fence_length) return false;
  // The carriage return is allowed so that a closing fence in CRLF text still counts.
  for (char c : rest.substr(run))
    if (c != ' ' && c != '\t' && c != '\r') return false;
  return true;
}

std::vector<FencedBlock> scan_code_fences(std::string_view text) {
  std::vector<FencedBlock> blocks;
  // No fence character at all: nothing to find.
  if (text.find("``") == std::string_view::npos && text.find("~~") == std::string_view::npos) return blocks;
  const std::vector<Line> lines = split_lines(text);
  const std::uint64_t total_cp = lines.back().end_cp;
  std::size_t j = 0;
  while (j < lines.size()) {
    auto fence = parse_opening_fence(lines[j].text);
    if (!fence) {
      ++j;
      continue;
    }
    // k ends on the closing line, or on lines.size() when the block is never closed and so runs to
    // the end of the text.
    std::size_t k = j + 1;
    while (k < lines.size() && !is_closing_fence(lines[k].text, *fence)) ++k;
    const bool closed = k < lines.size();
    FencedBlock b;
    if (fence->language) b.language = std::string(*fence->language);
    for (std::size_t c = j + 1; c < k; ++c) {
      std::string_view l = lines[c].text;
      // Lines lose no more spaces than the opening fence had: with a fence indented by 2, four
      // spaces become two and a single space becomes none.
      l.remove_prefix(std::min(count_leading(l, ' '), fence->indentation));
      b.code.append(l);
      if (lines[c].has_lf || c + 1 < k) b.code.push_back('\n');
    }
    b.start = lines[j].start_cp;
    b.start_byte = lines[j].start_byte;
    if (j + 1 < lines.size()) {
      b.content_start = lines[j + 1].start_cp;
      b.content_start_byte = lines[j + 1].start_byte;
    } else {
      b.content_start = total_cp;
      b.content_start_byte = text.size();
    }
    if (closed) {
      b.end = lines[k].end_cp;
      b.end_byte = lines[k].end_byte;
      b.content_end = lines[k].start_cp;
      b.content_end_byte = lines[k].start_byte;
    } else {
      b.end = b.content_end = total_cp;
      b.end_byte = b.content_end_byte = text.size();
    }
    blocks.push_back(std::move(b));
    // An unclosed block has taken all remaining lines.
    if (!closed) break;
    j = k + 1;
  }
  return blocks;
}

namespace {

// An unclosed block passes too, as its end_byte is the text's size. The pointer is into blocks and
// lasts only as long as that vector.
const FencedBlock* single_block(std::string_view trimmed, const std::vector<FencedBlock>& blocks) {
  if (blocks.size() != 1) return nullptr;
  const FencedBlock& b = blocks.front();
  if (b.start_byte != 0 || b.end_byte != trimmed.size()) return nullptr;
  return &b;
}

}  // namespace

TextResult strip_code_fences_core(std::string_view text) {
  const std::string_view trimmed = trim_white_space(text);
  auto blocks = scan_code_fences(trimmed);
  const FencedBlock* b = single_block(trimmed, blocks);
  if (!b) return std::nullopt;
  return unless_equal(std::move(blocks.front().code), text);
}

std::optional<std::string_view> single_fenced_block_content(std::string_view text) {
  const std::string_view trimmed = trim_white_space(text);
  // A block that starts the trimmed text opens with its fence at once: no
  // need to scan a long text that cannot be one block.
  if (!trimmed.starts_with("```") && !trimmed.starts_with("~~~")) return std::nullopt;
  const auto blocks = scan_code_fences(trimmed);
  const FencedBlock* b = single_block(trimmed, blocks);
  if (!b) return std::nullopt;
  // The offsets count from the trimmed text. "```\na\n```" gives bytes 4 to 6, "a" with its line
  // feed.
  return trimmed.substr(b->content_start_byte, b->content_end_byte - b->content_start_byte);
}

TextResult dedent_text(std::string_view text) {
  // Lines, with lines made only of interpreter whitespace blanked.
  std::vector<std::string_view> lines;
  std::size_t pos = 0;
  while (true) {
    const std::size_t e = text.find('\n', pos);
    lines.push_back(text.substr(pos, (e == std::string_view::npos ? text.size() : e) - pos));
    if (e == std::string_view::npos) break;
    pos = e + 1;
  }
  // Remembers that a line was emptied, since the text can then change even with a margin of 0.
  bool blanked = false;
  for (auto& l : lines) {
    if (l.empty()) continue;
    bool all_ws = true;
    for (std::size_t i = 0; i < l.size() && all_ws;) all_ws = is_interpreter_whitespace(next_code_point(l, i));
    if (all_ws) {
      l = {};
      blanked = true;
    }
  }
  // The longest run of spaces and tabs that starts each non-blank line; a tab never equals spaces.
  // Space-space-tab against four spaces leaves two spaces.
  std::optional<std::string_view> margin;
  for (const auto& l : lines) {
    if (l.empty()) continue;
    std::size_t k = 0;
    while (k < l.size() && (l[k] == ' ' || l[k] == '\t')) ++k;
    const std::string_view indent = l.substr(0, k);
    if (!margin) {
      margin = indent;
    } else if (indent.starts_with(*margin)) {
      // unchanged
    } else if (margin->starts_with(indent)) {
      margin = indent;
    } else {
      std::size_t c = 0;
      while (c < margin->size() && c < indent.size() && (*margin)[c] == indent[c]) ++c;
      margin = margin->substr(0, c);
    }
  }
  const std::size_t cut = margin ? margin->size() : 0;
  if (cut == 0 && !blanked) return std::nullopt;
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) out.push_back('\n');
    std::string_view l = lines[i];
    // Blanked lines are empty and do not start with the margin, so they pass uncut.
    if (cut && l.starts_with(*margin)) l.remove_prefix(cut);
    out.append(l);
  }
  return unless_equal(std::move(out), text);
}

}  // namespace krel
