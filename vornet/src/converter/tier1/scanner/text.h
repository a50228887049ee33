#pragma once
// Text runs of the one-pass scanner: everything between two tags, written
// under the scanner's white-space, no-break-space and backslash rules, and
// the small spacing operations the runs and element ends share.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "converter/tier1/scanner/run_bytes.h"
#include "converter/tier1/scanner/state.h"
#include "converter/tier1/tier2_reason.h"

namespace vornet::tier1 {

// What the tag after a run is: the first word of its lowered name
// (TagName::first_word), zero when no start tag follows. Passed in a
// register and asked only by the few runs whose output depends on it.
struct NextTag {
  std::uint64_t word = 0;

  bool is_list() const { return word == TagName::word_of("ul") || word == TagName::word_of("ol"); }
  bool is_image() const { return word == TagName::word_of("img"); }
  bool is_span() const { return word == TagName::word_of("span"); }
};

// `shape`: what the search for the run's end found of it (find_markup);
// `readable`: how many bytes may be read from the run's start, the run's
// and those after it (0: the run's own).
std::expected<void, Tier2Reason> emit_text_run(ScannerState& state, std::string_view text, NextTag next = {},
                                               RunShape shape = RunShape::Unknown, std::size_t readable = 0);

// For a run of one line feed, the most common run between block tags: when
// emit_text_run would write nothing (outside pre: loose in a table, or after
// nothing, a line feed or a space unless a custom element just closed),
// clears the flags it would clear and says yes, so that no call is made.
inline bool skip_lone_line_feed(ScannerState& state) {
  if (state.mode & mode_bit::kPre) return false;
  const bool loose_in_table = !state.tables.empty() && !state.tables.back().in_cell && !state.tables.back().in_caption;
  if (!loose_in_table) {
    const std::string& buf = state.current_buffer();
    if (!buf.empty() && buf.back() != '\n' && !(buf.back() == ' ' && !state.custom_element_closed)) return false;
  }
  state.custom_element_closed = false;
  state.image_emitted = false;
  return true;
}

// Doubles, from `start` on, each backslash that would escape what follows it
// (ASCII punctuation, a line break, or the end; the end without trailing
// white space unless `keep_trailing`).
void escape_backslashes_from(std::string& text, std::size_t start, bool keep_trailing);

bool ends_with_word_char(std::string_view buffer);
bool ends_with_inline_closer(std::string_view buffer);
bool contains_newline(std::string_view text);
void trim_trailing_blanks_current(ScannerState& state);
// "", " " or "\n": what a run of only line breaks stands for.
std::string_view pending_block_break(const ScannerState& state, bool next_is_span);
// Continuation indent after a single line feed inside list items.
void indent_continuation_line(ScannerState& state);
// Appends while collapsing white space; references decoded when asked.
void append_collapsed_text(std::string& out, std::string_view text, bool decode_refs, bool single_line);

}  // namespace vornet::tier1
