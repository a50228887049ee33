// XHTML lists (HTML numbering) and tables (spans, header rows).
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>

#include "model/table_builder.h"
#include "model/text_measures.h"
#include "shared/html/blocks.h"

namespace dovrel::html {
namespace {

// Signed decimal with an optional sign; none when unusable.
std::optional<std::int64_t> parse_i64(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  std::string_view t = *text;
  bool negative = false;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    negative = t[0] == '-';
    t.remove_prefix(1);
  }
  if (t.empty() || t[0] < '0' || t[0] > '9') return std::nullopt;
  std::uint64_t magnitude = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), magnitude);
  // Trailing characters make the whole value unusable, so "5." is not read as 5.
  if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  constexpr std::uint64_t kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (negative) {
    // The smallest 64-bit value has a magnitude one above the largest. It is accepted but returned
    // by name, since its magnitude does not fit the signed type to be negated.
    if (magnitude > kMax + 1) return std::nullopt;
    return magnitude == kMax + 1 ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(magnitude);
  }
  if (magnitude > kMax) return std::nullopt;
  return static_cast<std::int64_t>(magnitude);
}

// Unsigned 32-bit decimal with an optional "+"; none when unusable.
std::optional<std::uint32_t> parse_u32(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  std::string_view t = *text;
  if (t.starts_with('+')) t.remove_prefix(1);
  if (t.empty() || t[0] < '0' || t[0] > '9') return std::nullopt;
  std::uint32_t n = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
  // "2px" and numbers beyond 32 bits yield none, which the span attributes then treat as 1.
  if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  return n;
}

ListKind ordered_kind(std::optional<std::string_view> type) {
  // Only a single letter selects a kind, and its case matters; a missing or longer type means
  // decimal.
  if (!type || type->size() != 1) return ListKind::Decimal;
  switch ((*type)[0]) {
    case 'a': return ListKind::LowerLetter;
    case 'A': return ListKind::UpperLetter;
    case 'i': return ListKind::LowerRoman;
    case 'I': return ListKind::UpperRoman;
    default: return ListKind::Decimal;
  }
}

// Stays at the limit instead of stepping past it, as signed overflow is undefined.
std::int64_t step(std::int64_t n, bool down) {
  if (down) return n == std::numeric_limits<std::int64_t>::min() ? n : n - 1;
  return n == std::numeric_limits<std::int64_t>::max() ? n : n + 1;
}

// One table row found in the first pass. tr points into the element tree, and group numbers the
// section the row belongs to, which bounds a rowspan of 0.
struct RowRecord {
  const XmlElement* tr;
  bool header_section;
  std::size_t group;
};

}  // namespace

// Converts all items first, then numbers them. A ul becomes one list; an ol can become several,
// since a List stores only its first number and a jump has to start a new one.
DocResult<void> convert_html_list(HtmlContext& ctx, const XmlElement& list, StyleFlags flags) {
  std::vector<ListItem> items;
  std::vector<const XmlElement*> lis;
  for (const XmlNode& node : list.children)
    if (const XmlElement* li = node.element(); li && li->local_name == "li") lis.push_back(li);
  if (lis.empty()) return {};
  for (const XmlElement* li : lis) {
    auto blocks = element_blocks(ctx, *li, flags, true);
    if (!blocks) return std::unexpected(std::move(blocks.error()));
    items.push_back(ListItem{std::move(*blocks), std::nullopt});
  }
  if (list.local_name == "ul") {
    ctx.blocks.emplace_back(List{std::move(items), 1, ListKind::Bullet});
    return {};
  }
  const ListKind kind = ordered_kind(list.attr_local("type"));
  const bool down = list.attr_local("reversed").has_value();
  // A reversed list without a usable start counts down from its number of items, so three items
  // get 3, 2, 1.
  std::int64_t running = parse_i64(list.attr_local("start"))
                             .value_or(down ? static_cast<std::int64_t>(items.size()) : std::int64_t{1});
  std::vector<std::int64_t> numbers;
  numbers.reserve(lis.size());
  for (const XmlElement* li : lis) {
    // A value attribute also resets the count for the items after it: with 5 on the second of
    // three items the numbers are 1, 5, 6.
    const std::int64_t number = parse_i64(li->attr_local("value")).value_or(running);
    numbers.push_back(number);
    running = step(number, down);
  }
  // A list's start is unsigned and cannot hold zero or less. Such a list stays in one piece, and
  // each item carries its number as a literal label, such as "-1.".
  if (std::any_of(numbers.begin(), numbers.end(), [](std::int64_t n) { return n <= 0; })) {
    for (std::size_t i = 0; i < items.size(); ++i) items[i].label = std::to_string(numbers[i]) + ".";
    ctx.blocks.emplace_back(List{std::move(items), 1, kind});
    return {};
  }
  std::size_t begin = 0;
  // Runs one past the end so the last run is closed too. Numbers 1, 2, 5, 6 give two lists
  // starting at 1 and 5; a descending 3, 2, 1 gives three lists of one item.
  for (std::size_t i = 1; i <= items.size(); ++i) {
    // Checked first because adding 1 to the largest value would overflow.
    if (i < items.size() && numbers[i - 1] != std::numeric_limits<std::int64_t>::max() &&
        numbers[i] == numbers[i - 1] + 1)
      continue;
    List run{{}, static_cast<std::uint64_t>(numbers[begin]), kind};
    for (std::size_t k = begin; k < i; ++k) run.items.push_back(std::move(items[k]));
    ctx.blocks.emplace_back(std::move(run));
    begin = i;
  }
  return {};
}

// Works in two passes: the first collects the rows and their sections, the second builds the
// cells. A rowspan of 0 reaches to the end of its section, which is known only once all rows are
// collected.
DocResult<void> convert_html_table(HtmlContext& ctx, const XmlElement& table, StyleFlags flags) {
  std::vector<RowRecord> rows;
  bool caption_seen = false;
  std::size_t groups = 0;
  bool implicit_open = false;
  for (const XmlNode& node : table.children) {
    const XmlElement* child = node.element();
    if (!child) continue;
    const std::string_view name = child->local_name;
    if (name == "caption" && !caption_seen) {
      caption_seen = true;
      auto inlines = element_inlines(ctx, *child, flags, true);
      if (!inlines) return std::unexpected(std::move(inlines.error()));
      // The first caption becomes a paragraph ahead of the table, and it is kept even if the table
      // turns out to have no rows.
      if (std::any_of(inlines->begin(), inlines->end(),
                      [](const Inline& in) { return in.get_if<Anchor>() || !inline_is_blank(in); }))
        ctx.blocks.emplace_back(Paragraph{std::move(*inlines)});
    } else if (name == "tr") {
      // Rows directly under the table share one group until a section element closes it: tr, tr,
      // tbody, tr gives the loose rows groups 0, 0 and 2, and the tbody group 1.
      if (!implicit_open) ++groups;
      implicit_open = true;
      rows.push_back({child, false, groups - 1});
    } else if (name == "thead" || name == "tbody" || name == "tfoot") {
      implicit_open = false;
      const std::size_t group = groups++;
      for (const XmlNode& row : child->children)
        if (const XmlElement* tr = row.element(); tr && tr->local_name == "tr")
          rows.push_back({tr, name == "thead", group});
    }
  }
  if (rows.empty()) return {};
  std::vector<std::size_t> last_row(groups, 0);
  // Rows are in ascending order, so the last write for each group is its last row. A section
  // without rows keeps 0, which is not read.
  for (std::size_t i = 0; i < rows.size(); ++i) last_row[rows[i].group] = i;

  TableBuilder builder;
  std::uint64_t header_rows = 0;
  bool counting_headers = true;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    builder.start_row();
    std::size_t cells = 0, th_cells = 0;
    for (const XmlNode& node : rows[i].tr->children) {
      const XmlElement* cell = node.element();
      if (!cell || (cell->local_name != "td" && cell->local_name != "th")) continue;
      ++cells;
      if (cell->local_name == "th") ++th_cells;
      std::uint32_t colspan = parse_u32(cell->attr_local("colspan")).value_or(1);
      colspan = colspan == 0 ? 1 : std::min<std::uint32_t>(colspan, 1000);
      std::uint32_t rowspan = parse_u32(cell->attr_local("rowspan")).value_or(1);
      if (rowspan == 0) {
        // Counts this row as well: in row 2 of a section ending with row 4 the span is 3.
        const std::size_t to_end = last_row[rows[i].group] - i + 1;
        rowspan = static_cast<std::uint32_t>(std::clamp<std::size_t>(to_end, 1, 65534));
      }
      rowspan = std::min<std::uint32_t>(rowspan, 65534);
      // Each cell is converted in its own context, so it can hold lists or further tables.
      auto blocks = element_blocks(ctx, *cell, flags, true);
      if (!blocks) return std::unexpected(std::move(blocks.error()));
      if (auto placed = builder.push_cell(std::move(*blocks), colspan, rowspan); !placed)
        return std::unexpected(std::move(placed.error()));
    }
    // Only an unbroken stretch of header rows at the top counts. Outside thead a row qualifies if
    // it has cells and all are th; the first row that fails ends the count for good.
    if (counting_headers && (rows[i].header_section || (cells > 0 && th_cells == cells)))
      ++header_rows;
    else
      counting_headers = false;
  }
  Table grid = std::move(builder).finish();
  // A table whose rows produced nothing in the grid adds no block.
  if (grid.rows.empty()) return {};
  grid.header_rows = header_row_count(grid, header_rows);
  ctx.blocks.emplace_back(std::move(grid));
  return {};
}

}  // namespace dovrel::html
