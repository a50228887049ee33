#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "converter/block/table/table.h"
#include "converter/walk.h"
#include "platform/byte_lanes.h"
#include "platform/unicode_props.h"
#include "text/whitespace.h"
#include "text/trim.h"

namespace vornet {

namespace {

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

std::uint64_t parse_span(std::string_view v) {
  if (v.starts_with('+')) v.remove_prefix(1);
  if (v.empty()) return 1;
  std::uint64_t n = 0;
  for (char c : v) {
    if (c < '0' || c > '9') return 1;
    const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    if (n > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return 1;
    n = n * 10 + d;
  }
  if (n == 0) return 1;
  return std::min(n, kMaxSpan);
}

// Passes over the columns from `i` still covered by a row span from above.
void skip_covered(std::vector<PendingRowSpan>& pending, std::uint64_t& i) {
  while (i < pending.size() && pending[i].active && pending[i].rows_left > 0) {
    if (--pending[i].rows_left == 0) pending[i].active = false;
    ++i;
  }
}

bool depth_ok(const ConversionContext& ctx, std::uint64_t depth) {
  if (depth < ctx.shared->depth_limit) return true;
  ctx.shared->depth_limit_hit = true;
  return false;
}

// Printable ASCII bytes of a text node that reach the width pass's text
// as they stand: none for a text holding a reference, which decoding
// shortens; a backslash can be taken back with a line break. The count
// stops at `enough`: only whether it gets there matters.
std::uint64_t kept_printable_bytes(std::string_view raw, std::uint64_t enough) {
  if (raw.empty() || std::memchr(raw.data(), '&', raw.size()) != nullptr) return 0;
  // Eight bytes a step: printable ASCII but a space or a backslash.
  using namespace platform::lanes;
  std::uint64_t n = 0;
  std::size_t i = 0;
  for (; i + 8 <= raw.size() && n < enough; i += 8) {
    const std::uint64_t w = load8(raw.data() + i);
    const std::uint64_t counted = kHigh & ~(bytes_unprintable(w) | bytes_equal(w, ' ') | bytes_equal(w, '\\'));
    n += ((counted >> 7) * kOnes) >> 56;
  }
  for (; i < raw.size() && n < enough; ++i) {
    const char c = raw[i];
    n += c > ' ' && c < 0x7F && c != '\\';
  }
  return n;
}

bool is_ascii_blank(std::string_view raw) {
  for (const char c : raw)
    if (!(c == ' ' || (c >= 0x09 && c <= 0x0D))) return false;
  return true;
}

// Whether the width pass would give a cell holding nested tables the
// widest measure, read without rendering it. Only divisions, blank texts
// and comments may sit around the tables, all within the depth limit: the
// pass then writes the bare text of each table between separators, and no
// step after takes back a printable byte, so the tables' kept bytes bound
// the cell's characters from below. Nothing the pass would record is
// lost: no handler there logs, and a depth it reaches the emission
// reaches too. Out of line: the common row has no such cell.
[[gnu::noinline]] bool surely_widest(NodeId cell, const TableState& state, std::uint64_t depth) {
  const ParsedDocument& doc = state.doc;
  const SharedSlots& shared = *state.ctx.shared;
  const NodeId end = doc.subtree_end(cell);
  std::array<NodeId, 64> open_ends;
  std::size_t open = 0;
  std::uint64_t kept = 0;
  for (NodeId n = cell + 1; n < end; ++n) {
    while (open > 0 && open_ends[open - 1] <= n) --open;
    // The pass renders the cell at depth + 1 and each level below one deeper.
    if (depth + 2 + open >= shared.depth_limit) return false;
    if (doc.is_comment(n)) continue;
    if (doc.is_text(n)) {
      if (!is_ascii_blank(doc.text(n))) return false;
      continue;
    }
    const TagInfo* info = state.dom.name_info(n, doc);
    if (!info) return false;
    const NodeId n_end = doc.subtree_end(n);
    if (info->family == TagFamily::Table) {
      for (NodeId t = n + 1; t < n_end && kept < kMaxColumnWidth; ++t)
        if (doc.is_text(t)) kept += kept_printable_bytes(doc.text(t), kMaxColumnWidth - kept);
      n = n_end - 1;
      continue;
    }
    if (info->family != TagFamily::Division) return false;
    if (n_end > n + 1) {
      if (open == open_ends.size()) return false;
      open_ends[open++] = n_end;
    }
  }
  return kept >= kMaxColumnWidth;
}

}  // namespace

std::vector<NodeId> table_rows(NodeId table, const ParsedDocument& doc, const DomContext& dom) {
  std::vector<NodeId> rows;
  for (NodeId c : doc.children(table)) {
    const TablePart part = dom.table_part(c, doc);
    if (part == TablePart::Row || part == TablePart::AltRow) {
      rows.push_back(c);
    } else if (part == TablePart::Section) {
      for (NodeId r : doc.children(c))
        if (dom.table_part(r, doc) == TablePart::Row) rows.push_back(r);
    }
  }
  return rows;
}

CellSpans parse_cell_span_attributes(std::span<const Attribute> attributes) {
  // The first attribute of each name counts, as find_attribute would give.
  CellSpans spans;
  bool seen_col = false, seen_row = false;
  for (const Attribute& a : attributes) {
    if (!seen_col && a.name == "colspan") {
      seen_col = true;
      spans.colspan = parse_span(a.value);
    } else if (!seen_row && a.name == "rowspan") {
      seen_row = true;
      spans.rowspan = parse_span(a.value);
    }
  }
  spans.has_attribute = seen_col || seen_row;
  return spans;
}

std::uint64_t measure_table_row(NodeId row, const TableState& state, std::vector<std::uint64_t>& widths,
                                std::vector<PendingRowSpan>& pending, CellCache* cache, std::uint64_t depth,
                                bool widths_only) {
  ConversionContext cell_ctx = state.ctx;
  cell_ctx.in_table_cell = true;
  // The pass writes nothing in the forms below that a division or a
  // table holds; other forms go the whole way.
  const SharedSlots& shared = *state.ctx.shared;
  const bool may_shortcut = widths_only && cache && cache->passes_over_any() && !cell_ctx.inline_ &&
                            shared.strip_tag_set.empty() &&
                            shared.preserve_tag_set.empty() && shared.excluded_nodes.empty() &&
                            state.options.preprocessing_preset != PreprocessingPreset::Aggressive &&
                            state.options.newline_style == NewlineStyle::Spaces;
  std::uint64_t bytes = 0;
  std::uint64_t i = 0;
  for (NodeId cell : RowCells(row, state.doc, state.dom)) {
    skip_covered(pending, i);
    const auto [colspan, rowspan, has_attribute] = parse_cell_spans(cell, state.doc);
    if (may_shortcut && !cache->keeps(cell, state.doc) && depth_ok(state.ctx, depth + 1) &&
        surely_widest(cell, state, depth)) {
      // A cell holding nested tables is rendered again for the output, so
      // this pass only wants its width, the widest there is.
      if (i < kMaxColumns) {
        if (widths.size() <= i) widths.resize(i + 1, 0);
        widths[i] = kMaxColumnWidth;
      }
    } else if (depth_ok(state.ctx, depth + 1)) {
      std::string storage;
      // A plain cell's text is ASCII: a byte a character.
      const std::optional<std::string_view> plain = plain_cell_text(cell, state.doc, state.options);
      const std::string_view text =
          plain ? *plain : cell_text(cell, state.doc, state.options, cell_ctx, state.dom, depth + 1, storage);
      const std::uint64_t chars = plain ? text.size() : char_count(text);
      const std::uint64_t width = std::min(chars, kMaxColumnWidth);
      bytes += text.size();
      if (cache && cache->keeps(cell, state.doc)) cache->put(cell, text, storage, chars);
      // Columns past the table's width get no measure (they are not written
      // padded), which keeps a wide span from growing the list.
      if (i < kMaxColumns) {
        if (widths.size() <= i) widths.resize(i + 1, 0);
        widths[i] = std::max(widths[i], width);
      }
    }
    if (rowspan > 1 && i < kMaxColumns) {
      if (pending.size() <= i) pending.resize(i + 1);
      pending[i] = PendingRowSpan{true, rowspan - 1};
    }
    i = saturating_add(i, colspan);
  }
  skip_covered(pending, i);
  return bytes;
}

void emit_table_row(NodeId row, const TableState& state, std::string& out, std::uint64_t& row_counter,
                    bool has_span, std::vector<PendingRowSpan>& pending, std::uint64_t columns,
                    std::span<const std::uint64_t> widths, CellCache* cache, std::uint64_t depth) {
  ConversionContext cell_ctx = state.ctx;
  cell_ctx.in_table_cell = true;
  // The cells render into their own strings, so the row goes straight
  // into the output.
  out += '|';
  auto empty_segment = [&](std::uint64_t column) {
    out += ' ';
    if (column < widths.size()) out.append(widths[column], ' ');
    out += " |";
  };
  auto write_cell = [&](NodeId cell, std::uint64_t column, std::uint64_t colspan) {
    std::string storage;
    std::optional<std::string_view> cached;
    std::uint64_t chars = kUncounted;
    if (cache) cached = cache->take(cell, storage, chars);
    std::string_view text;
    if (cached) text = *cached;
    else if (depth_ok(state.ctx, depth + 1))
      text = cell_text(cell, state.doc, state.options, cell_ctx, state.dom, depth + 1, storage);
    const bool pad = column < widths.size();
    append_padded_cell(out, text, pad, pad ? widths[column] : 0, colspan, cached ? chars : kUncounted);
  };
  auto fill_covered = [&](std::uint64_t& g) {
    while (g < columns && g < pending.size() && pending[g].active && pending[g].rows_left > 0) {
      empty_segment(g);
      if (--pending[g].rows_left == 0) pending[g].active = false;
      ++g;
    }
  };

  const RowCells cells(row, state.doc, state.dom);
  std::uint64_t g = 0;
  if (has_span) {
    for (NodeId cell : cells) {
      fill_covered(g);
      const auto [colspan, rowspan, has_attribute] = parse_cell_spans(cell, state.doc);
      write_cell(cell, g, colspan);
      if (g < columns && rowspan > 1) {
        if (pending.size() <= g) pending.resize(g + 1);
        pending[g] = PendingRowSpan{true, rowspan - 1};
      }
      g = saturating_add(g, colspan);
      fill_covered(g);
    }
  } else {
    for (NodeId cell : cells) {
      write_cell(cell, g, parse_cell_spans(cell, state.doc).colspan);
      ++g;
    }
  }
  for (; g < columns; ++g) empty_segment(g);
  out += '\n';

  if (row_counter == 0) {
    out += "| ";
    const std::uint64_t n = std::clamp<std::uint64_t>(columns, 1, kMaxColumns);
    for (std::uint64_t c = 0; c < n; ++c) {
      if (c > 0) out += " | ";
      out.append(c < widths.size() ? std::max<std::uint64_t>(widths[c], 3) : 3, '-');
    }
    out += " |\n";
  }
  ++row_counter;
}

void convert_layout_row(NodeId row, std::string& out, const TableState& state, std::uint64_t depth) {
  const HtmlOptions& options = state.options;
  std::string line;
  for (NodeId cell : RowCells(row, state.doc, state.dom)) {
    if (!depth_ok(state.ctx, depth + 1)) continue;
    ConversionContext cell_ctx = state.ctx;
    cell_ctx.in_layout_cell = true;
    cell_ctx.inline_ = true;
    const auto tag = state.dom.tag_name(cell, state.doc);
    if (tag && state.ctx.shared->inline_image_tag_set.contains(*tag)) cell_ctx.cell_keeps_images = true;
    std::string text;
    walk_children(cell, state.doc, text, options, cell_ctx, depth + 1, state.dom);
    if (CowText normalized = normalize_whitespace_cow(text); !normalized.is_borrowed())
      text = std::move(normalized).into_string();
    const std::string_view trimmed = trim_white_space(text);
    if (trimmed.empty()) continue;
    if (!line.empty()) line += ' ';
    line += trimmed;
  }
  std::string_view body = trim_white_space(line);
  if (body.empty()) return;
  if (!out.empty() && !out.ends_with('\n')) out += '\n';
  const char bullet = options.bullets.empty() ? '*' : options.bullets[state.ctx.bullet_depth % options.bullets.size()];
  auto strip_marker = [&](char m) {
    if (body.size() > 2 && body[0] == m && body[1] == ' ') {
      body = trim_white_space_start(body.substr(2));
      return true;
    }
    return false;
  };
  bool stripped = false;
  for (char m : options.bullets)
    if (!stripped) stripped = strip_marker(m);
  for (char m : std::string_view("-*+"))
    if (!stripped) stripped = strip_marker(m);
  out += bullet;
  out += ' ';
  out += body;
  out += '\n';
}

}  // namespace vornet
