/*
 * Walks the parsed tree recursively, appends its reading text to one string and tidies the lines
 * at the end. The walker filters nodes and hands elements to a writer that lays them out by tag
 * and calls the walker again for the children. Each level works on a copy of the context with a
 * greater depth, whereas list state is passed by reference so that numbering carries on from item
 * to item. The line-break helpers look at the end of the output so far, so neighbouring blocks
 * share one break instead of piling them up.
 */
#include "converter/plain_text.h"

#include <vector>

#include "converter/removal.h"
#include "parser/selector.h"
#include "platform/html_unescape.h"
#include "platform/unicode_props.h"
#include "platform/utf8.h"
#include "text/whitespace.h"
#include "text/trim.h"

namespace vornet {

namespace {

std::string_view lower_tag(const ParsedDocument& doc, NodeId id) {
  return doc.element_name(doc.name_id(id)).lowercase;
}

bool is_one_of(std::string_view tag, std::initializer_list<std::string_view> names) {
  for (std::string_view n : names)
    if (tag == n) return true;
  return false;
}

// `text` views either the node's raw bytes or one of the local strings, so it is pointed anew
// after each step that replaces the string behind it.
void append_text_node(std::string_view raw, std::string& out, bool in_pre) {
  std::string owned;
  std::string_view text = raw;
  if (!platform::utf8::is_valid(text)) {
    owned = platform::utf8::decode_lossy(text);
    text = owned;
  }
  if (text.find('&') != std::string_view::npos) {
    // Without a decoded result the text goes on as it stood.
    if (auto decoded = platform::html::html_unescape_unlimited(text)) {
      owned = std::move(*decoded);
      text = owned;
    }
  }
  // Preformatted text has its references decoded but keeps its white space.
  if (in_pre) {
    out += text;
    return;
  }
  // A cheap scan that spares most ASCII text the normalising pass: only a tab or two spaces in a
  // row ask for it. "a b" is appended as it is, "a  b" is not.
  bool ascii = true, simple = true;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) ascii = false;
    if (c == '\t' || (c == ' ' && i + 1 < text.size() && text[i + 1] == ' ')) simple = false;
  }
  std::string normalized;
  if (!ascii) {
    CowText cow = normalize_whitespace_cow(text);
    if (!cow.is_borrowed()) {
      normalized = std::move(cow).into_string();
      text = normalized;
    }
  } else if (!simple) {
    normalized = normalize_whitespace(text);
    text = normalized;
  }
  // A lone space at the start of a line is just the gap between two blocks in the source.
  if (text == " " && out.ends_with('\n')) return;
  out += text;
}

void write_element(NodeId node, std::string_view tag, const ParsedDocument& doc, std::string& out, bool in_pre,
                   PlainListState& list, const PlainTextContext& ctx) {
  PlainTextContext child = ctx;
  child.depth = ctx.depth + 1;
  if (tag == "br") {
    out += '\n';
  } else if (tag == "hr") {
    plain_ensure_blank_line(out);
  } else if (is_one_of(tag, {"p", "h1", "h2", "h3", "h4", "h5", "h6", "div", "blockquote", "section", "article",
                             "aside", "main", "header", "footer", "figure", "figcaption", "nav", "details",
                             "summary", "address", "hgroup", "search"})) {
    plain_ensure_blank_line(out);
    walk_plain_children(node, doc, out, in_pre, list, child);
    plain_ensure_blank_line(out);
  } else if (tag == "pre") {
    plain_ensure_blank_line(out);
    walk_plain_children(node, doc, out, true, list, child);
    plain_ensure_blank_line(out);
  } else if (tag == "ul" || tag == "ol") {
    plain_ensure_newline(out);
    // A nested list counts in its own state, so the outer list goes on with its own next number
    // afterwards.
    PlainListState fresh;
    fresh.kind = tag == "ul" ? PlainListState::Kind::Unordered : PlainListState::Kind::Ordered;
    if (tag == "ol") {
      const Attribute* start = doc.find_attribute(node, "start");
      if (start && start->has_value)
        if (auto n = parse_plain_list_start(start->value)) fresh.next_number = *n;
    }
    walk_plain_children(node, doc, out, false, fresh, child);
    plain_ensure_newline(out);
  } else if (tag == "li") {
    plain_ensure_newline(out);
    // An ordered list with start 3 gives "3. " and then "4. ". An item outside a list meets the
    // kind None and gets a dash.
    if (list.kind == PlainListState::Kind::Ordered) {
      out += std::to_string(list.next_number);
      out += ". ";
      ++list.next_number;
    } else {
      out += "- ";
    }
    walk_plain_children(node, doc, out, false, list, child);
    plain_ensure_newline(out);
  } else if (tag == "img") {
    if (ctx.options->skip_images) return;
    const Attribute* alt = doc.find_attribute(node, "alt");
    if (alt && !alt->value.empty()) out += platform::utf8::decode_lossy(alt->value);
  } else if (tag == "table") {
    plain_ensure_blank_line(out);
    write_plain_table(node, doc, out, child);
    plain_ensure_blank_line(out);
  } else {
    // Other tags add no layout; their children are written in the surrounding flow.
    walk_plain_children(node, doc, out, in_pre, list, child);
  }
}

// Collects rows in document order through wrappers such as tbody. It does not descend into a row,
// so the rows of a table nested in a cell are left to the walk of that cell.
void find_rows(NodeId node, const ParsedDocument& doc, std::vector<NodeId>& rows) {
  for (NodeId c : doc.children(node)) {
    if (!doc.is_element(c)) continue;
    if (lower_tag(doc, c) == "tr") {
      rows.push_back(c);
    } else {
      find_rows(c, doc, rows);
    }
  }
}

// Lines without trailing white space, runs of blank lines as one, exactly
// one final line feed.
std::string clean_lines(std::string_view text) {
  // "a  ", two blank lines and "b" become "a", one blank line and "b", with a line feed at the
  // end.
  std::string out;
  out.reserve(text.size() + 1);
  bool previous_empty = false, first = true;
  while (!text.empty()) {
    const std::size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    line = trim_white_space_end(line);
    if (!line.empty()) {
      out += line;
      out += '\n';
      previous_empty = false;
    } else if (first || !previous_empty) {
      out += '\n';
      previous_empty = true;
    }
    first = false;
    text = lf == std::string_view::npos ? std::string_view() : text.substr(lf + 1);
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  // Text made of blank lines alone ends up empty, not as a single line feed.
  if (!out.empty()) out += '\n';
  return out;
}

}  // namespace

std::string convert_to_plain_text(const ParsedDocument& doc, const HtmlOptions& options) {
  std::string out;
  out.reserve(1024);
  std::unordered_set<NodeId> excluded;
  for (const std::string& text : options.exclude_selectors) {
    const auto selectors = SelectorList::parse(text);
    // A selector that does not parse is passed over; the others still apply.
    if (!selectors) continue;
    for (NodeId id : select_all(doc, *selectors)) excluded.insert(id);
  }
  PlainTextContext ctx;
  // The context only points at the options and the set, so both must outlive the walk.
  ctx.options = &options;
  ctx.excluded = &excluded;
  ctx.depth_limit = effective_depth_limit(options);
  PlainListState list;
  for (NodeId top : doc.roots()) plain_text_walk(top, doc, out, false, list, ctx);
  return clean_lines(out);
}

void plain_text_walk(NodeId node, const ParsedDocument& doc, std::string& out, bool in_pre, PlainListState& list,
                     const PlainTextContext& ctx) {
  // The limit is exclusive: with 64, nodes at depths 0 to 63 are written, and a deeper node is
  // dropped with its subtree.
  if (ctx.depth >= ctx.depth_limit || !doc.contains(node)) return;
  switch (doc.kind(node)) {
    case NodeKind::Comment: return;
    case NodeKind::Text: return append_text_node(doc.text(node), out, in_pre);
    case NodeKind::Element: break;
  }
  // The tests from here on drop the element together with its subtree, before a break or marker is
  // written for it.
  if (ctx.excluded && ctx.excluded->contains(node)) return;
  const std::string_view tag = lower_tag(doc, node);
  if (is_one_of(tag, {"script", "style", "head", "math", "svg", "template", "noscript"})) return;
  if (is_removable_by_preprocessing(tag, doc, node, *ctx.options)) return;
  write_element(node, tag, doc, out, in_pre, list, ctx);
}

void walk_plain_children(NodeId element, const ParsedDocument& doc, std::string& out, bool in_pre,
                         PlainListState& list, const PlainTextContext& ctx) {
  for (NodeId c : doc.children(element)) plain_text_walk(c, doc, out, in_pre, list, ctx);
}

// Writes one line feed between rows and one tab between cells, with none at the end; the caller
// adds the blank lines around the table.
void write_plain_table(NodeId table, const ParsedDocument& doc, std::string& out, const PlainTextContext& ctx) {
  std::vector<NodeId> rows;
  find_rows(table, doc, rows);
  PlainTextContext cell_ctx = ctx;
  cell_ctx.depth = ctx.depth + 1;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (r > 0) out += '\n';
    bool first_cell = true;
    for (NodeId cell : doc.children(rows[r])) {
      if (!doc.is_element(cell)) continue;
      const std::string_view tag = lower_tag(doc, cell);
      if (tag != "td" && tag != "th") continue;
      if (!first_cell) out += '\t';
      first_cell = false;
      // Each cell is built in its own string, so its block breaks are judged against the cell's
      // text and not the row, and the trim cannot eat the tabs. The list state is new as well, so
      // numbering does not leak between cells.
      std::string text;
      PlainListState cell_list;
      for (NodeId c : doc.children(cell)) plain_text_walk(c, doc, text, false, cell_list, cell_ctx);
      out += trim_white_space(text);
    }
  }
}

void plain_ensure_newline(std::string& out) {
  if (!out.empty() && !out.ends_with('\n')) out += '\n';
}

void plain_ensure_blank_line(std::string& out) {
  // Nothing precedes the first block, so the output does not open with blank lines.
  if (out.empty()) return;
  while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
  // Trailing spaces are gone by now, so the feeds behind them count: "a" gains two, "a" with one
  // feed gains one, and with two or more nothing is added.
  std::size_t feeds = 0;
  while (feeds < out.size() && out[out.size() - 1 - feeds] == '\n') ++feeds;
  if (feeds >= 2) return;
  out += feeds == 1 ? "\n" : "\n\n";
}

std::expected<std::uint32_t, std::string_view> parse_plain_list_start(std::string_view value) {
  // Drops a single sign: "+5" gives 5, while "++5" and "-1" fail at the digit test.
  if (value.starts_with('+')) value.remove_prefix(1);
  if (value.empty()) return std::unexpected("empty");
  std::uint64_t n = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return std::unexpected("not a decimal number");
    n = n * 10 + static_cast<unsigned>(c - '0');
    // Tested after every digit, so the 64-bit value cannot overflow however long the input is.
    // 4294967295 passes, 4294967296 fails.
    if (n > 0xFFFFFFFFu) return std::unexpected("above 32 bits");
  }
  return static_cast<std::uint32_t>(n);
}

}  // namespace vornet
