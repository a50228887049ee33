// Plain-text rendering of tables.
#include "structure/table_extractor.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "document/spans/table_helpers.h"
#include "structure/cell_text_trim.h"
#include "platform/unicode_props.h"
#include "platform/utf8.h"
#include "pdf_kolim/text_span.h"

namespace pdf_kolim {
namespace {


// `lower` must already be in lower case, as only `text` is folded. Bytes outside A to Z are
// compared as they are.
bool equals_ignoring_ascii_case(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The text without the currency, sign, grouping and bracket marks a number
// column carries, into a buffer reused across cells.
void strip_number_marks(std::string_view text, std::string& out) {
  out.clear();
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const auto b = static_cast<unsigned char>(text[pos]);
    // Both branches move `pos` past the character, so the default case can copy its bytes whole.
    // "$1,234.50" leaves "1234.50" and "(5%)" leaves "5".
    const char32_t c = b < 0x80 ? (++pos, char32_t{b}) : platform::utf8::next_code_point(text, pos);
    switch (c) {
      case U' ': case U'$': case U'%': case U'(': case U')': case U'+': case U',': case U'-':
      case U'\u00A3': case U'\u20AC':
        break;
      default:
        out.append(text.substr(start, pos - start));
    }
  }
}

// Holds a pointer and a view into the table, so it is valid only while the table's cells stay
// unchanged.
struct Placed {
  const TableCell* cell;
  std::uint64_t column;
  std::string_view text;  // trimmed
  std::size_t chars;      // characters of text
};

void pad_to(std::string& line, const Placed& p, std::size_t width, bool right) {
  const std::string_view text = p.text;
  const std::size_t n = p.chars;
  // The test guards the unsigned subtraction. A text longer than the width is written uncut and
  // pushes the rest of its line to the right.
  const std::size_t fill = n < width ? width - n : 0;
  if (right) line.append(fill, ' ');
  line.append(text);
  if (!right) line.append(fill, ' ');
}

}  // namespace

// Takes no sign, since strip_number_marks has removed it. "1." and ".5" pass; "." fails for want
// of a digit and "1e" for want of an exponent.
bool is_decimal_number_text(std::string_view s) {
  if (equals_ignoring_ascii_case(s, "inf") || equals_ignoring_ascii_case(s, "infinity") ||
      equals_ignoring_ascii_case(s, "nan"))
    return true;
  std::size_t i = 0;
  std::size_t digits = 0;
  while (i < s.size() && is_digit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && is_digit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exp = 0;
    while (i < s.size() && is_digit(s[i])) ++i, ++exp;
    if (exp == 0) return false;
  }
  return i == s.size();
}

std::string render_table_text(const ExtractedTable& table) {
  if (table.col_count == 0 || table.rows.empty()) return {};
  const std::uint64_t cols = table.col_count;

  // Each cell with its starting column and trimmed text, in one list; row
  // r is [starts[r], starts[r + 1]).
  std::size_t cell_total = 0;
  for (const TableRow& row : table.rows) cell_total += row.cells.size();
  std::vector<Placed> placed;
  placed.reserve(cell_total);
  std::vector<std::size_t> starts;
  starts.reserve(table.rows.size() + 1);
  for (const TableRow& row : table.rows) {
    starts.push_back(placed.size());
    std::uint64_t column = 0;
    for (const TableCell& cell : row.cells) {
      const std::string_view text = trim_cell_text(cell.text);
      placed.push_back({&cell, column, text, platform::utf8::code_point_count(text)});
      // The column stops at the largest value instead of wrapping round, which would put a late
      // cell back among the first columns.
      column = column > UINT64_MAX - cell.colspan ? UINT64_MAX : column + cell.colspan;
    }
  }
  // The closing entry gives the last row its end, as row_at reads starts[r + 1].
  starts.push_back(placed.size());
  const std::span<const Placed> all(placed);
  const auto row_at = [&](std::size_t r) { return all.subspan(starts[r], starts[r + 1] - starts[r]); };

  // Widths are only tracked for columns that can hold text; a column count
  // far beyond the cells present would otherwise allocate for nothing.
  std::uint64_t reach = 0;
  for (const Placed& p : all) {
    // With five columns and text only in column 0 and in a cell of colspan 2 at column 1, the
    // reach is 3, and columns 3 and 4 are not rendered.
    if (p.text.empty() || p.column >= cols || p.cell->colspan == 0) continue;
    reach = std::max(reach, std::min<std::uint64_t>(p.column + p.cell->colspan, cols));
  }
  // Rendered column count: the last column some row fills with text.
  const std::uint64_t c = reach;
  if (c == 0) return {};

  // Only single-column cells set widths, each counted up to kMaxRenderedColumnWidth, so one long
  // merged title does not widen the columns under it.
  std::vector<std::size_t> widths(c, 0);
  for (const Placed& p : all)
    if (p.cell->colspan == 1 && p.column < c)
      widths[p.column] = std::max(widths[p.column], std::min(p.chars, kMaxRenderedColumnWidth));
  for (std::size_t& w : widths) w = std::max<std::size_t>(w, 2);

  std::vector<bool> numeric(c, false);
  // Needed beside `numeric` so that one failure is final: for "12", "n/a", "7" the last cell would
  // otherwise turn the column numeric again. A worded heading fails its column too.
  std::vector<bool> failed(c, false);
  std::string bare;
  for (const Placed& p : all) {
    if (p.column >= c || p.cell->colspan != 1 || p.text.empty() || failed[p.column]) continue;
    strip_number_marks(p.text, bare);
    // A cell holding only marks, such as "-", is empty after stripping and fails the column.
    if (!bare.empty() && is_decimal_number_text(bare)) {
      numeric[p.column] = true;
    } else {
      numeric[p.column] = false;
      failed[p.column] = true;
    }
  }

  // Lines are mostly their padded widths: reserving that once spares the
  // doubling copies of a long table's text.
  std::size_t line_width = 0;
  for (const std::size_t w : widths) line_width += w + 2;
  std::string out;
  // Widths 4 and 6 give 8 + 6 + 1 = 15 bytes per row with the newline. The reservation stops at 16
  // MiB; longer output still grows as needed.
  out.reserve(std::min<std::size_t>(table.rows.size() * (line_width + 1), std::size_t{1} << 24));
  std::string line;
  for (std::size_t r = 0; r + 1 < starts.size(); ++r) {
    line.clear();
    bool first = true;
    for (const Placed& p : row_at(r)) {
      if (!first) line.append("  ");
      first = false;
      // Such a cell has no entry in `widths` or `numeric`, so this test must precede the branches
      // that index them. Its text is written without padding.
      if (p.column >= c) {
        line.append(p.text);
      } else if (p.cell->colspan == 1 && numeric[p.column]) {
        pad_to(line, p, widths[p.column], true);
      } else if (p.cell->colspan >= 2) {
        const std::uint64_t end = std::min<std::uint64_t>(c, p.column + p.cell->colspan);
        std::size_t width = 0;
        for (std::uint64_t k = p.column; k < end; ++k) width += widths[k];
        // Adds the two-space gaps the merged cell covers: over widths 4 and 6 it is padded to 4 +
        // 6 + 2 = 12, so the next column still lines up.
        width += 2 * static_cast<std::size_t>(end - p.column - 1);
        pad_to(line, p, width, false);
      } else {
        pad_to(line, p, widths[p.column], false);
      }
    }
    // Padding after the last text is cut, but the newline is always written, so a row without text
    // still takes a line.
    out.append(trim_cell_text_end(line));
    out.push_back('\n');
  }
  return out;
}

}  // namespace pdf_kolim

namespace pdf_kolim {

std::string split_merged_decimal(const TextSpan& span) { return word_text_from_span(span); }

// The results are views into `text`, which must outlive them. "a\n\n b " gives "a" and "b".
std::vector<std::string_view> trimmed_nonempty_lines(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  // A start equal to the size is still a valid, empty piece; the step to end + 1 then passes the
  // size and ends the loop.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = platform::unicode::trim_white_space(text.substr(start, end - start));
    if (!line.empty()) out.push_back(line);
    start = end + 1;
  }
  return out;
}

// The views point into the cells' own strings, so `cells` must stay alive and unchanged while they
// are used.
std::vector<std::string_view> trimmed_nonempty_texts(const std::vector<TableCell>& cells) {
  std::vector<std::string_view> out;
  for (const TableCell& cell : cells)
    if (const std::string_view t = platform::unicode::trim_white_space(cell.text); !t.empty()) out.push_back(t);
  return out;
}

}  // namespace pdf_kolim
