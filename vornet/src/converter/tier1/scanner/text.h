#pragma once
// Text runs of the one-pass scanner: everything between two tags, written
// under the scanner's white-space, no-break-space and backslash rules, and
// the small spacing operations the runs and element ends share.
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "converter/tier1/scanner/state.h"
#include "converter/tier1/tier2_reason.h"

namespace vornet::tier1 {

// What the tag after a run is. One byte of bits: built and passed in a
// register (three bools went through the stack and a wider reload).
struct NextTag {
  bool is_list : 1 = false;   // a "ul" or "ol" start tag
  bool is_image : 1 = false;  // an "img" start tag
  bool is_span : 1 = false;   // a "span" start tag
};

std::expected<void, Tier2Reason> emit_text_run(ScannerState& state, std::string_view text, NextTag next = {});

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
