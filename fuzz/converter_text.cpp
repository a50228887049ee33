// Fuzz target: the converters' text passes over page text, and the
// right-to-left span append of the page-text writers. The first byte
// picks the hyphenation settings and the file-name length; the rest is the
// text. No pass grows its text beyond what it promises, valid UTF-8 stays
// valid, file names are never empty and hold no separator, and a table
// built from the text's lines renders one output line per row plus the
// separator.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "converters/file_name.h"
#include "converters/whitespace.h"
#include "document/spans/span_text_joining.h"
#include "pipeline/converters/heading_candidate.h"
#include "pipeline/converters/label_value_lines.h"
#include "pipeline/converters/list_markers.h"
#include "pipeline/converters/markdown_table.h"
#include "pipeline/converters/markdown_writing.h"
#include "pipeline/converters/text_tests.h"
#include "platform/utf8.h"
#include "text/hyphenation.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

void check_text(const std::string& out, std::size_t limit, bool valid) {
  check(out.size() <= limit);
  if (valid) check(platform::utf8::is_valid(out));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t control = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const bool valid = platform::utf8::is_valid(text);
  const std::size_t n = text.size();

  const pdf_kolim::HyphenationConfig config{static_cast<std::size_t>(control % 4), (control & 4) != 0};
  check_text(pdf_kolim::join_hyphenated_lines(text, config), n, valid);
  check_text(pdf_kolim::normalize_whitespace(text), n, valid);
  check_text(pdf_kolim::strip_rtl_emphasis(text), n, valid);
  check_text(pdf_kolim::join_label_value_lines(text), n, valid);
  check_text(pdf_kolim::remove_asterisks(text), n, valid);

  pdf_kolim::TextSpan span;
  span.text = std::string(text);
  span.font_size = 10;
  span.rtl_draw_logical = (control & 32) != 0;
  std::string appended;
  pdf_kolim::append_span_text_bidi(appended, span, (control & 64) != 0);
  check_text(appended, n + 1, valid);

  const std::string stem = pdf_kolim::sanitize_file_name(text, control % 100);
  check(!stem.empty() && platform::utf8::is_valid(stem));
  check(stem.size() <= std::max<std::size_t>(control % 100 == 0 ? 80 : control % 100, 8));
  check(stem.find_first_of("\"*/:<>?\\|") == std::string::npos);

  (void)pdf_kolim::is_heading_candidate(text);
  (void)pdf_kolim::is_sentence_fragment(text);
  (void)pdf_kolim::is_rtl_or_neutral_text(text);
  (void)pdf_kolim::is_markdown_list_line(text);

  pdf_kolim::ExtractedTable table;
  table.has_header = (control & 8) != 0;
  for (const std::string_view line : pdf_kolim::split_trimmed_nonempty(text, "\n")) {
    pdf_kolim::TableRow row;
    row.is_header = (control & 16) != 0;
    for (const std::string_view cell : pdf_kolim::split_trimmed_nonempty(line, "\t")) {
      pdf_kolim::TableCell c;
      c.text = std::string(cell);
      c.colspan = static_cast<std::uint32_t>(cell.size() % 3);
      row.cells.push_back(std::move(c));
    }
    table.rows.push_back(std::move(row));
  }
  const std::string markdown = pdf_kolim::render_markdown_table(table, {});
  const auto lines = static_cast<std::size_t>(std::count(markdown.begin(), markdown.end(), '\n'));
  check(table.rows.empty() ? markdown.empty() : lines >= table.rows.size() && lines <= table.rows.size() + 1);
  return 0;
}
