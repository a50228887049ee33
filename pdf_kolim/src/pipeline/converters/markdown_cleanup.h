#pragma once
// Whole-text passes over a page's Markdown after its blocks are written.
#include <string>
#include <string_view>

namespace pdf_kolim {

// Blocks trimmed, empty ones dropped, one blank line between; a final line
// feed is kept.
std::string normalize_blocks(std::string_view text);
// A line starting with '|' that is not part of a pipe table with a
// separator line gets that '|' escaped.
std::string protect_table_lines(std::string_view text);
// Bold words split by a drop capital are rejoined.
std::string repair_drop_capitals(std::string_view text);
// Paragraphs marked with NUL at both ends become fenced code blocks; every
// other NUL is removed.
std::string fence_code_blocks(std::string_view text);
// Blank lines between two list lines are dropped.
std::string tighten_lists(std::string_view text);

// Heading repairs for pages without structure tags: runs of figure
// headings become a list, runs of short headings of one level one heading,
// and headings that do not read as headings plain text.
std::string list_figure_headings(std::string_view text);
std::string merge_heading_runs(std::string_view text);
std::string demote_weak_headings(std::string_view text);

// The passes above for a chain that runs them one after another: each
// writes its result into `out` (never the storage of `text`) and returns
// true, or returns false when the text would come back unchanged, with
// `out` then holding anything. The chain swaps buffers instead of copying
// the page's text once per pass.
bool normalize_blocks_into(std::string_view text, std::string& out);
bool protect_table_lines_into(std::string_view text, std::string& out);
bool repair_drop_capitals_into(std::string_view text, std::string& out);
bool fence_code_blocks_into(std::string_view text, std::string& out);
bool tighten_lists_into(std::string_view text, std::string& out);
bool list_figure_headings_into(std::string_view text, std::string& out);
bool merge_heading_runs_into(std::string_view text, std::string& out);
bool demote_weak_headings_into(std::string_view text, std::string& out);

// False when join_hyphenated_lines would give the text back unchanged, by
// a test of the bytes around its line feeds (true may still leave it so).
bool hyphen_join_may_change(std::string_view text);

// Emphasis markers leave right-to-left runs, then every line holding a
// right-to-left letter is put into visual order; the trailing line feeds
// are kept as they are.
std::string visual_order_rtl_lines(std::string_view text);

// Length of a section number such as "1.2" or "1.2.3" at the start of the
// text (digits and dots each followed by a digit) and its dot count; 0 when
// there is no dot.
struct SectionNumber {
  std::size_t length = 0;
  std::size_t dots = 0;
};
SectionNumber read_section_number(std::string_view text);

}  // namespace pdf_kolim
