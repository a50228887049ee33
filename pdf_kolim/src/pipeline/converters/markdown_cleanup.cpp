#include "pipeline/converters/markdown_cleanup.h"

#include <re2/re2.h>

#include <vector>

#include "converters/regex_replace.h"
#include "pdf_kolim/bidi.h"
#include "pipeline/converters/bidi_lines.h"
#include "pipeline/converters/converter_text.h"
#include "pipeline/converters/heading_candidate.h"
#include "pipeline/converters/list_markers.h"
#include "pipeline/converters/markdown_patterns.h"
#include "pipeline/converters/markdown_writing.h"
#include "platform/unicode_props.h"
#include "platform/utf8.h"

namespace pdf_kolim {
namespace {

using platform::unicode::trim_white_space;
using platform::unicode::trim_white_space_end;
using platform::unicode::trim_white_space_start;

std::vector<std::string_view> split_all(std::string_view text, std::string_view sep) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(sep, start);
    if (at == std::string_view::npos) break;
    out.push_back(text.substr(start, at - start));
    start = at + sep.size();
  }
  out.push_back(text.substr(start));
  return out;
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::size_t total = 0;
  for (const auto& p : parts) total += p.size() + sep.size();
  std::string out;
  out.reserve(total);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out.append(sep);
    out.append(parts[i]);
  }
  return out;
}

// Lines joined by '\n' as they are produced, without a list of them first.
struct JoinedLines {
  std::string& text;
  bool first = true;

  JoinedLines(std::string& into, std::size_t size_hint) : text(into) {
    text.clear();
    text.reserve(size_hint);
  }
  void add(std::string_view line) {
    if (!first) text.push_back('\n');
    first = false;
    text.append(line);
  }
};

// Calls `f(start, line)` for each '\n'-separated line of the text, the last
// one included even when empty; stops early when `f` returns true and
// tells whether it did.
template <class F>
bool any_line(std::string_view text, F f) {
  for (std::size_t start = 0;;) {
    const std::size_t nl = text.find('\n', start);
    const std::size_t end = nl == std::string_view::npos ? text.size() : nl;
    if (f(start, text.substr(start, end - start))) return true;
    if (nl == std::string_view::npos) return false;
    start = nl + 1;
  }
}

bool is_blank_line(std::string_view line) { return trim_white_space(line).empty(); }

bool is_separator_line(std::string_view line) {
  const std::string_view t = trim_white_space(line);
  if (t.size() < 2 || t.front() != '|' || t.back() != '|') return false;
  // Two cells or more, each of '-' and ':' only; read in place.
  const std::string_view inner = t.substr(1, t.size() - 2);
  if (inner.find('|') == std::string_view::npos) return false;
  for (std::size_t start = 0;;) {
    const std::size_t bar = inner.find('|', start);
    const std::string_view c = trim_white_space(inner.substr(start, bar == std::string_view::npos ? bar : bar - start));
    if (c.empty() || c.find_first_not_of("-:") != std::string_view::npos) return false;
    if (bar == std::string_view::npos) return true;
    start = bar + 1;
  }
}

// Number of leading '#' (1 to 6) followed by a space, else 0.
std::size_t heading_hashes(std::string_view line) {
  std::size_t k = 0;
  while (k < line.size() && line[k] == '#') ++k;
  if (k == 0 || k > 6 || k >= line.size() || line[k] != ' ') return 0;
  return k;
}

std::size_t hash_count(std::string_view line) {
  const std::string_view t = trim_white_space_start(line);
  std::size_t k = 0;
  while (k < t.size() && t[k] == '#') ++k;
  return k;
}

std::size_t word_count(std::string_view text) {
  std::size_t words = 0;
  bool in_word = false;
  for (std::size_t pos = 0; pos < text.size();) {
    const bool ws = platform::unicode::is_white_space(platform::utf8::next_code_point(text, pos));
    if (!ws && !in_word) ++words;
    in_word = !ws;
  }
  return words;
}

bool is_lower_start(std::string_view text) {
  if (text.empty()) return false;
  std::size_t pos = 0;
  const char32_t c = platform::utf8::next_code_point(text, pos);
  return (c >= 'a' && c <= 'z') || (c >= 0xAA && platform::unicode::is_lowercase(c));
}

// Whether the items from `from` on merge; `small_from[i]` tells whether
// every item from i on has at most two words.
bool should_merge(const std::vector<std::string_view>& items, const std::vector<bool>& small_from, std::size_t from) {
  const std::size_t count = items.size() - from;
  if (count >= 3) return small_from[from];
  if (count != 2) return false;
  const std::string_view first = trim_white_space_end(items[from]);
  if (!first.empty()) {
    const char32_t last = [&] {
      std::size_t p = platform::utf8::previous_boundary(first, first.size());
      return platform::utf8::next_code_point(first, p);
    }();
    switch (last) {
      case '.': case '!': case '?': case 0x061F: case 0xFF01: case 0xFF1F: case 0x3002: return false;
      case ',': case ';': case 0xB7: case 0x3001: case 0xFF1B: return true;
      default: break;
    }
  }
  return is_lower_start(items[from + 1]);
}

// The heading text reads as a heading; a leading section number is read
// past, since the candidate test turns down any text starting with a digit.
// The figure-heading pattern opens with one or two '#', white space, then
// '$', a pound or euro sign or a decimal digit: a line whose first byte
// past the ASCII white space is another ASCII character cannot match.
bool may_be_figure_heading(std::string_view line) {
  std::size_t k = 0;
  while (k < line.size() && line[k] == '#') ++k;
  if (k == 0 || k > 2) return false;
  std::size_t p = k;
  while (p < line.size() && platform::unicode::is_ascii_white_space(static_cast<unsigned char>(line[p]))) ++p;
  if (p == line.size()) return false;
  const auto b = static_cast<unsigned char>(line[p]);
  if (b >= 0x80) return true;
  return p > k && (b == '$' || (b >= '0' && b <= '9'));
}

bool heading_text_holds(std::string_view rest) {
  const SectionNumber n = read_section_number(rest);
  if (n.dots > 0) return is_heading_candidate(trim_white_space(rest.substr(n.length)));
  return is_heading_candidate(rest);
}

}  // namespace

SectionNumber read_section_number(std::string_view text) {
  SectionNumber out;
  std::size_t i = 0, dots = 0, last_digit_end = 0;
  bool digit = false;
  while (i < text.size()) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      digit = true;
      last_digit_end = ++i;
    } else if (c == '.' && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9') {
      ++dots;
      ++i;
    } else {
      break;
    }
  }
  if (!digit || dots == 0) return out;
  out.length = last_digit_end;
  out.dots = dots;
  return out;
}

bool normalize_blocks_into(std::string_view text, std::string& out) {
  out.clear();
  out.reserve(text.size());
  // The pieces between "\n\n" marks, read in place.
  for (std::size_t start = 0;;) {
    const std::size_t at = text.find("\n\n", start);
    const std::string_view t =
        trim_white_space(text.substr(start, at == std::string_view::npos ? at : at - start));
    if (!t.empty()) {
      if (!out.empty()) out.append("\n\n");
      out.append(t);
    }
    if (at == std::string_view::npos) break;
    start = at + 2;
  }
  if (!text.empty() && text.back() == '\n' && (out.empty() || out.back() != '\n')) out.push_back('\n');
  return true;
}

bool protect_table_lines_into(std::string_view text, std::string& out) {
  // Lines opening with a pipe, taken a run of them at a time: before the
  // run's first separator line, all but the line just above it are no
  // table and get their pipe escaped; so do all of a run without one.
  // Only those lines differ from the text: it is copied up to each.
  out.clear();
  std::size_t copied = 0;
  std::vector<std::pair<std::size_t, std::string_view>> run;  // the pipe's offset, the line
  const auto close_run = [&] {
    std::size_t separator = run.size();
    for (std::size_t k = 0; k < run.size() && separator == run.size(); ++k)
      if (is_separator_line(run[k].second)) separator = k;
    const std::size_t escaped = separator == run.size() ? run.size() : separator == 0 ? 0 : separator - 1;
    for (std::size_t k = 0; k < escaped; ++k) {
      if (out.empty()) out.reserve(text.size() + 16);
      const std::size_t at = run[k].first;
      out.append(text.substr(copied, at - copied));
      out.append("\\|");
      copied = at + 1;
    }
    run.clear();
  };
  any_line(text, [&](std::size_t start, std::string_view line) {
    // A line opening with an ASCII character that is no space needs no trim.
    const auto b = line.empty() ? 0 : static_cast<unsigned char>(line[0]);
    const std::string_view rest = b > 0x20 && b < 0x80 ? line : trim_white_space_start(line);
    if (!rest.empty() && rest.front() == '|') {
      if (run.capacity() == 0) run.reserve(16);  // a table's lines, without regrowing
      run.emplace_back(start + (line.size() - rest.size()), line);
    }
    else if (!run.empty()) close_run();
    return false;
  });
  if (!run.empty()) close_run();
  if (copied == 0) return false;
  out.append(text.substr(copied));
  return true;
}

namespace {

// Both drop-capital patterns open with "**", an upper-case letter and white
// space: a page without that start keeps its text and never builds them.
bool has_drop_capital_start(std::string_view text) {
  for (std::size_t at = text.find("**"); at != std::string_view::npos; at = text.find("**", at + 1)) {
    std::size_t pos = at + 2;
    if (pos >= text.size()) return false;
    if (!platform::unicode::is_uppercase(platform::utf8::next_code_point(text, pos))) continue;
    if (pos < text.size() && platform::unicode::is_white_space(platform::utf8::next_code_point(text, pos))) return true;
  }
  return false;
}

}  // namespace

bool repair_drop_capitals_into(std::string_view text, std::string& out) {
  if (!has_drop_capital_start(text)) return false;
  out.assign(text);
  global_replace(out, DROP_CAP_INNER_RE(), "**\\1\\2\\3**");
  global_replace(out, DROP_CAP_SPLIT_RE(), "**\\1\\2\\3**");
  return true;
}

bool fence_code_blocks_into(std::string_view text, std::string& out) {
  if (text.find('\0') == std::string_view::npos) return false;
  std::vector<std::string> blocks, code;
  for (const std::string_view piece : split_all(text, "\n\n")) {
    const std::string_view t = trim_white_space(piece);
    if (t.size() >= 2 && t.front() == '\0' && t.back() == '\0') {
      code.emplace_back(t.substr(1, t.size() - 2));
      continue;
    }
    flush_code_block(code, blocks);
    std::string kept;
    kept.reserve(piece.size());
    for (const char c : piece)
      if (c != '\0') kept.push_back(c);
    blocks.push_back(std::move(kept));
  }
  flush_code_block(code, blocks);
  out = join(blocks, "\n\n");
  // A NUL inside a marked piece is no mark of ours either.
  std::erase(out, '\0');
  return true;
}

bool tighten_lists_into(std::string_view text, std::string& out) {
  // Only blank lines between two list lines go, so the text is copied up
  // to each such run and resumes at the list line after it.
  out.clear();
  std::size_t copied = 0;
  std::size_t list_end = 0;  // past the line feed of the last list line
  bool after_list = false, blank = false;
  any_line(text, [&](std::size_t start, std::string_view line) {
    // Most lines open with an ASCII character that is no space, list mark
    // or digit: neither blank nor a list line.
    if (const auto c = line.empty() ? 0 : static_cast<unsigned char>(line[0]);
        c > 0x20 && c < 0x80 && c != '-' && c != '*' && c != '+' && (c < '0' || c > '9')) {
      after_list = blank = false;
      return false;
    }
    if (is_blank_line(line)) {
      blank = true;
      return false;
    }
    const bool list = is_markdown_list_line(line);
    if (list && after_list && blank) {
      if (out.empty()) out.reserve(text.size());
      out.append(text.substr(copied, list_end - copied));
      copied = start;
    }
    if (list) list_end = start + line.size() + 1;
    after_list = list;
    blank = false;
    return false;
  });
  if (copied == 0) return false;
  out.append(text.substr(copied));
  return true;
}

bool list_figure_headings_into(std::string_view text, std::string& into) {
  // Only lines opening with '#' are rewritten, and only when one can match.
  if (!text.starts_with('#') && text.find("\n#") == std::string_view::npos) return false;
  if (!any_line(text, [](std::size_t, std::string_view line) { return may_be_figure_heading(line); }))
    return false;
  const auto lines = split_all(text, "\n");
  const RE2& re = NUMERIC_HEADING_RE();
  const auto figure = [&](std::string_view line, std::string* value) {
    // The pattern opens with '#': other lines are not matched at all.
    if (!may_be_figure_heading(line)) return false;
    std::string_view marker, v;
    if (!full_match_groups(line, re, marker, v)) return false;
    if (value != nullptr) *value = std::string(trim_white_space(v));
    return true;
  };
  JoinedLines out(into, text.size());
  for (std::size_t i = 0; i < lines.size();) {
    if (!figure(lines[i], nullptr)) {
      out.add(lines[i++]);
      continue;
    }
    const std::size_t k = hash_count(lines[i]);
    std::vector<std::string> values;
    std::size_t last = i;
    for (std::size_t j = i; j < lines.size(); ++j) {
      if (trim_white_space(lines[j]).empty()) continue;
      std::string value;
      if (hash_count(lines[j]) != k || !figure(lines[j], &value) || platform::utf8::code_point_count(value) >= 21) break;
      values.push_back(std::move(value));
      last = j;
    }
    if (values.size() < 2) {
      out.add(lines[i++]);
      continue;
    }
    for (const auto& v : values) out.add("- " + v);
    out.add("");
    i = last + 1;
  }
  return true;
}

bool merge_heading_runs_into(std::string_view text, std::string& into) {
  if (text.find('#') == std::string_view::npos) return false;
  // A merge needs two headings of one level with only blank lines between.
  std::size_t level = 0;
  const bool run = any_line(text, [&](std::size_t, std::string_view line) {
    if (is_blank_line(line)) return false;
    const std::size_t k = heading_hashes(trim_white_space_start(line));
    if (k != 0 && k == level) return true;
    level = k;
    return false;
  });
  if (!run) return false;
  const auto lines = split_all(text, "\n");
  JoinedLines out(into, text.size());
  for (std::size_t i = 0; i < lines.size();) {
    const std::string_view start = trim_white_space_start(lines[i]);
    const std::size_t k = heading_hashes(start);
    if (k == 0) {
      out.add(lines[i++]);
      continue;
    }
    std::vector<std::string_view> items{trim_white_space(start.substr(k + 1))};
    std::vector<std::size_t> at{i};
    for (std::size_t j = i + 1; j < lines.size(); ++j) {
      if (trim_white_space(lines[j]).empty()) continue;
      const std::string_view s = trim_white_space_start(lines[j]);
      if (heading_hashes(s) != k) break;
      const std::string_view item = trim_white_space(s.substr(k + 1));
      if (word_count(item) >= 16) break;
      items.push_back(item);
      at.push_back(j);
    }
    // A run that does not merge is tried again from each later item; those
    // runs end where this one ends, so one look at the items decides them all.
    std::vector<bool> small_from(items.size() + 1, true);
    for (std::size_t n = items.size(); n-- > 0;) small_from[n] = small_from[n + 1] && word_count(items[n]) <= 2;
    std::size_t from = 0;
    while (from < items.size() && !should_merge(items, small_from, from)) ++from;
    const std::size_t keep_to = from < items.size() ? at[from] : at.back() + 1;
    for (; i < keep_to; ++i) out.add(lines[i]);
    if (from == items.size()) continue;
    std::string merged(k, '#');
    for (std::size_t n = from; n < items.size(); ++n) {
      merged.push_back(' ');
      merged.append(items[n]);
    }
    out.add(merged);
    i = at.back() + 1;
  }
  return true;
}

bool demote_weak_headings_into(std::string_view text, std::string& out) {
  if (text.find('#') == std::string_view::npos) return false;
  // Only demoted lines differ from the text: it is copied up to each.
  out.clear();
  std::size_t copied = 0;
  bool changed = false;
  any_line(text, [&](std::size_t start, std::string_view line) {
    const std::size_t k = heading_hashes(line);
    if (k == 0) return false;
    const std::string_view rest = line.substr(k + 1);
    if (heading_text_holds(trim_white_space(rest))) return false;
    if (!changed) out.reserve(text.size());
    changed = true;
    out.append(text.substr(copied, start - copied));
    out.append(trim_white_space_start(rest));
    copied = start + line.size();
    return false;
  });
  if (!changed) return false;
  out.append(text.substr(copied));
  return true;
}

// join_hyphenated_lines pulls a line up only after a line that ends, past
// ASCII white space, in a hyphen (a soft hyphen, and white space past
// ASCII, end in a byte beyond ASCII); besides, "\r\n" loses its '\r' and
// a run of line feeds at the end loses one.
bool hyphen_join_may_change(std::string_view t) {
  if (t.ends_with("\n\n")) return true;
  for (std::size_t start = 0, nl = t.find('\n'); nl != std::string_view::npos; start = nl + 1, nl = t.find('\n', start)) {
    if (nl > start && t[nl - 1] == '\r') return true;
    std::size_t k = nl;
    while (k > start && platform::unicode::is_ascii_white_space(static_cast<unsigned char>(t[k - 1]))) --k;
    if (k > start && (t[k - 1] == '-' || static_cast<unsigned char>(t[k - 1]) >= 0x80)) return true;
  }
  return false;
}

namespace {

std::string changed_or_copy(std::string_view text, bool (*pass)(std::string_view, std::string&)) {
  std::string out;
  if (!pass(text, out)) out.assign(text);
  return out;
}

}  // namespace

std::string normalize_blocks(std::string_view text) { return changed_or_copy(text, normalize_blocks_into); }
std::string protect_table_lines(std::string_view text) { return changed_or_copy(text, protect_table_lines_into); }
std::string repair_drop_capitals(std::string_view text) { return changed_or_copy(text, repair_drop_capitals_into); }
std::string fence_code_blocks(std::string_view text) { return changed_or_copy(text, fence_code_blocks_into); }
std::string tighten_lists(std::string_view text) { return changed_or_copy(text, tighten_lists_into); }
std::string list_figure_headings(std::string_view text) { return changed_or_copy(text, list_figure_headings_into); }
std::string merge_heading_runs(std::string_view text) { return changed_or_copy(text, merge_heading_runs_into); }
std::string demote_weak_headings(std::string_view text) { return changed_or_copy(text, demote_weak_headings_into); }

std::string visual_order_rtl_lines(std::string_view text) {
  if (!contains_rtl_chars(text)) return std::string(text);
  const std::string tail = trailing_newlines(text);
  const std::string_view body = text.substr(0, text.size() - tail.size());
  std::vector<std::string> lines;
  for (const std::string_view l : split_all(body, "\n")) lines.push_back(strip_rtl_emphasis(l));
  for (auto& l : lines)
    if (contains_rtl_chars(l)) l = bidi_reorder_line(l, bidi_paragraph_level(l));
  std::string out = join(lines, "\n");
  out.append(tail);
  return out;
}

}  // namespace pdf_kolim
