// The header vote: does the first row of a table label the rows below it?
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <functional>
#include <optional>

#include "model/text_measures.h"
#include "model/table_builder.h"
#include "platform/parse_number.h"
#include "platform/unicode_props.h"

namespace dovrel {
namespace {

using platform::unicode::trim_white_space;

constexpr std::size_t kMaxBareHeaderChars = 64;

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Whether two ASCII texts are equal once lowered.
bool ascii_equal_lowered(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if ((x >= 'A' && x <= 'Z' ? x + 32 : x) != (y >= 'A' && y <= 'Z' ? y + 32 : y)) return false;
  }
  return true;
}

std::string lowered(std::string_view text) {
  // ASCII lowers to ASCII letter by letter; only other text needs ICU.
  if (is_ascii(text)) {
    std::string out(text);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

// Paragraph cells give their plain text, a line per paragraph; covered
// slots and cells holding other blocks give nothing. Built in `scratch`
// (whose room is reused from cell to cell) when it is not one text run.
std::string_view slot_text(const TableSlot& slot, std::string& scratch) {
  scratch.clear();
  const auto* cell = std::get_if<TableSlot::Cell>(&slot.value);
  if (!cell) return {};
  // A paragraph of one text run is that text: read where it is.
  if (cell->blocks.size() == 1) {
    const Paragraph* p = cell->blocks[0].get_if<Paragraph>();
    if (p && p->inlines.size() == 1)
      if (const Text* t = p->inlines[0].get_if<Text>()) return t->text;
  }
  for (std::size_t i = 0; i < cell->blocks.size(); ++i) {
    const Paragraph* p = cell->blocks[i].get_if<Paragraph>();
    if (!p) {
      scratch.clear();
      return {};
    }
    if (i > 0) scratch += '\n';
    append_plain_text(p->inlines, scratch);
  }
  return scratch;
}

bool is_number(std::string_view text) {
  if (text.ends_with('%')) text.remove_suffix(1);
  // A cell without a digit is no number: most are words, checked at once.
  if (std::none_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  // The parse below reads what is left once the separators go: most texts
  // (words with a digit among them) fail at their first character, found
  // here without copying them.
  {
    std::size_t i = 0;
    const auto next_kept = [&]() -> int {
      while (i < text.size()) {
        const char c = text[i];
        if (c == ' ' || c == ',' || c == '_') {
          ++i;
        } else if (c == '\xC2' && i + 1 < text.size() && text[i + 1] == '\xA0') {
          i += 2;
        } else {
          ++i;
          return static_cast<unsigned char>(c);
        }
      }
      return -1;
    };
    int first = next_kept();
    if (first == '+') {
      const int second = next_kept();
      // "+" then a sign stays, and no parse starts with "+".
      if (second == -1 || second == '+' || second == '-') return false;
      first = second;
    }
    const bool may_start = (first >= '0' && first <= '9') || first == '.' || first == '-' || first == 'i' ||
                           first == 'I' || first == 'n' || first == 'N';
    if (!may_start) return false;
  }
  std::string digits;
  digits.reserve(text.size());
  bool has_digit = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ' ' || c == ',' || c == '_') continue;
    if (c == '\xC2' && i + 1 < text.size() && text[i + 1] == '\xA0') {
      ++i;
      continue;
    }
    has_digit |= c >= '0' && c <= '9';
    digits += c;
  }
  if (!has_digit) return false;
  std::string_view rest = digits;
  if (rest.starts_with('+') && rest.size() > 1 && rest[1] != '+' && rest[1] != '-') rest.remove_prefix(1);
  double value;
  const auto [end, ec] = platform::from_chars_double(rest.data(), rest.data() + rest.size(), value);
  // A number beyond the range of a double is still a number.
  return end == rest.data() + rest.size() && (ec == std::errc() || ec == std::errc::result_out_of_range);
}

bool all_short_digit_runs(std::string_view part, char separator, std::size_t& pieces) {
  pieces = 0;
  std::size_t start = 0;
  for (;;) {
    const std::size_t cut = part.find(separator, start);
    const std::string_view piece = part.substr(start, cut == std::string_view::npos ? std::string_view::npos : cut - start);
    if (piece.empty() || piece.size() > 4 ||
        !std::all_of(piece.begin(), piece.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return false;
    ++pieces;
    if (cut == std::string_view::npos) return true;
    start = cut + 1;
  }
}

// How many pieces of 1 to 4 digits `part` splits into at the first of
// `separators` that it holds; 0 when a piece is anything else.
std::size_t piece_count(std::string_view part, std::string_view separators) {
  for (char sep : separators) {
    if (part.find(sep) == std::string_view::npos) continue;
    std::size_t pieces;
    return all_short_digit_runs(part, sep, pieces) ? pieces : 0;
  }
  const bool digits = !part.empty() && part.size() <= 4 &&
                      std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
  return digits ? 1 : 0;
}

bool is_date(std::string_view text) {
  // One pass over the text; find_first_of searches the set per character.
  const auto at = std::find_if(text.begin(), text.end(), [](char c) { return c == 'T' || c == ' '; });
  const std::size_t split = at == text.end() ? std::string_view::npos : static_cast<std::size_t>(at - text.begin());
  std::string_view date = text, time;
  if (split != std::string_view::npos) {
    date = text.substr(0, split);
    time = text.substr(split + 1);
    while (time.ends_with('Z')) time.remove_suffix(1);
    if (const std::size_t dot = time.find('.'); dot != std::string_view::npos) time = time.substr(0, dot);
  }
  const std::size_t date_pieces = piece_count(date, "-/.");
  if (date_pieces == 3) {
    if (time.empty()) return true;
    const std::size_t time_pieces = piece_count(time, ":");
    if (time_pieces == 2 || time_pieces == 3) return true;
  }
  if (time.empty()) {
    const std::size_t bare = piece_count(date, ":");
    return bare == 2 || bare == 3;
  }
  return false;
}

std::size_t code_points(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

namespace {

// The kind of a text already trimmed, as the vote passes it.
CellTextKind trimmed_text_kind(std::string_view text) {
  if (text.empty()) return CellTextKind::Empty;
  if (is_number(text)) return CellTextKind::Number;
  // Only ASCII lowers to these words (and keeps its length doing so).
  if (text.size() <= 5 && is_ascii(text)) {
    const std::string lower = lowered(text);
    if (lower == "yes" || lower == "no" || lower == "true" || lower == "false") return CellTextKind::Boolean;
  }
  if (is_date(text)) return CellTextKind::Date;
  return CellTextKind::Text;
}

}  // namespace

CellTextKind cell_text_kind(std::string_view text) { return trimmed_text_kind(trim_white_space(text)); }

namespace {

// The vote over rows of 1 x 1 cells: `row_size(r)` slots in row r,
// `text(r, j, scratch)` the plain text of slot j, held in `scratch` when the
// source does not hold it.
template <typename RowSize, typename SlotText>
std::uint64_t vote(std::size_t row_count, RowSize&& row_size, SlotText&& text) {
  const std::size_t data_end = std::min<std::size_t>(row_count, header_vote_rows);

  // At most header_vote_rows widths: sorted on the stack, counted by runs.
  std::array<std::size_t, header_vote_rows> widths;
  std::size_t width_count = 0;
  for (std::size_t r = 1; r < data_end; ++r) widths[width_count++] = row_size(r);
  std::sort(widths.begin(), widths.begin() + width_count);
  std::size_t usual = 0, best = 0;
  for (std::size_t i = 0; i < width_count;) {
    std::size_t k = i + 1;
    while (k < width_count && widths[k] == widths[i]) ++k;
    if (k - i >= best) usual = widths[i], best = k - i;  // ascending widths: ties go to the wider
    i = k;
  }
  const std::size_t head_size = row_size(0);
  if (usual != head_size) return 0;

  std::vector<std::string> header(head_size);
  // Each label trimmed once; the checks below read it several times.
  std::vector<std::string_view> heads;
  heads.reserve(head_size);
  for (std::size_t j = 0; j < head_size; ++j) heads.push_back(trim_white_space(text(0, j, header[j])));
  std::size_t n = heads.size();
  while (n > 0 && heads[n - 1].empty()) --n;
  if (n == 0) return 0;

  // Any repeat rejects the row, so the lowered labels are sorted and
  // checked side by side rather than kept in a set.
  std::size_t empties = 0;
  std::vector<std::string> labels;
  labels.reserve(n);
  for (std::size_t j = 0; j < n; ++j) {
    const std::string_view trimmed = heads[j];
    if (trimmed.empty()) {
      if (++empties > 1) return 0;
    } else if (trimmed.find('\n') != std::string_view::npos) {
      return 0;
    }
    labels.push_back(lowered(trimmed));
  }
  std::sort(labels.begin(), labels.end());
  if (std::adjacent_find(labels.begin(), labels.end()) != labels.end()) return 0;

  std::size_t votes_for = 0, votes_against = 0;
  // A data row's scratch text and a column's non-empty texts trimmed: kept
  // across columns for their room.
  std::vector<std::string> scratch(data_end - 1);
  std::vector<std::string_view> texts;
  for (std::size_t j = 0; j < n; ++j) {
    texts.clear();
    for (std::size_t r = 1; r < data_end; ++r) {
      if (j >= row_size(r)) continue;
      const std::string_view trimmed = trim_white_space(text(r, j, scratch[r - 1]));
      if (!trimmed.empty()) texts.push_back(trimmed);
    }
    if (texts.empty()) continue;
    std::size_t numbers = 0, booleans = 0, dates = 0;
    for (const std::string_view t : texts) {
      switch (trimmed_text_kind(t)) {
        case CellTextKind::Number: ++numbers; break;
        case CellTextKind::Boolean: ++booleans; break;
        case CellTextKind::Date: ++dates; break;
        default: break;
      }
    }
    const std::size_t total = texts.size();
    const std::string_view head = heads[j];
    if (numbers * 10 >= total * 9 || booleans * 10 >= total * 9 || dates * 10 >= total * 9) {
      (trimmed_text_kind(head) == CellTextKind::Text ? votes_for : votes_against) += 1;
      continue;
    }
    // The head is lowered through ICU only once a non-ASCII pair needs it.
    const bool head_ascii = is_ascii(head);
    std::optional<std::string> head_lower;
    if (std::any_of(texts.begin(), texts.end(), [&](const std::string_view t) {
          if (head_ascii && is_ascii(t)) return ascii_equal_lowered(t, head);
          if (!head_lower) head_lower = lowered(head);
          return lowered(t) == *head_lower;
        }))
      ++votes_against;
  }
  if (votes_for + votes_against > 0) return votes_for > votes_against ? 1 : 0;
  for (std::size_t j = 0; j < n; ++j)
    if (code_points(heads[j]) > kMaxBareHeaderChars) return 0;
  return 1;
}

}  // namespace

std::uint64_t header_row_count(const Table& table, std::uint64_t declared) {
  const auto& rows = table.rows;
  if (declared > 0) return std::min<std::uint64_t>(declared, rows.size());
  if (rows.size() < 2) return 0;
  for (const TableSlot& slot : rows[0]) {
    const auto* cell = std::get_if<TableSlot::Cell>(&slot.value);
    // Filler cells carry spans of 0, which count as 1.
    if (!cell || std::max<std::uint32_t>(cell->colspan, 1) != 1 || std::max<std::uint32_t>(cell->rowspan, 1) != 1)
      return 0;
  }
  return vote(
      rows.size(), [&](std::size_t r) { return rows[r].size(); },
      [&](std::size_t r, std::size_t j, std::string& scratch) { return slot_text(rows[r][j], scratch); });
}

std::uint64_t plain_header_row_count(std::size_t row_count, const std::function<std::size_t(std::size_t)>& row_size,
                                     const std::function<std::string_view(std::size_t, std::size_t)>& text) {
  if (row_count < 2) return 0;
  return vote(row_count, row_size, [&](std::size_t r, std::size_t j, std::string&) { return text(r, j); });
}

}  // namespace dovrel
