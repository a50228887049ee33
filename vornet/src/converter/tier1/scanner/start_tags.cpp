/*
 * Decides what one HTML start tag does to the Markdown output and to the stack of open elements.
 * scan_start_tag finds the tag's end, refuses hidden elements, skips some elements with their
 * content, and hands a kept tag to write_void, open_bare_inline or open_element. The last two
 * write any opening text first and finish in push_element, so the recorded output start lies
 * behind the delimiter. A refusal travels up as an unexpected Tier2Reason; the state may be partly
 * changed by then, so the scan cannot go on after one. An opening step sees attributes just for
 * the kinds that attributes_read accepts.
 */
#include "converter/tier1/scanner/start_tags.h"

#include <cstring>
#include <limits>
#include <numeric>

#include "converter/handler_helpers.h"
#include "converter/tier1/parse.h"
#include "converter/tier1/scanner/blocks.h"
#include "converter/tier1/scanner/char_refs.h"
#include "converter/tier1/scanner/images.h"
#include "converter/tier1/scanner/implied_ends.h"
#include "converter/tier1/scanner/inline.h"
#include "converter/tier1/scanner/lists.h"
#include "converter/tier1/scanner/navigation.h"
#include "converter/tier1/scanner/tables.h"
#include "converter/utility/preprocessing/hidden_tests.h"
#include "platform/unicode_props.h"
#include "text/ascii.h"
#include "text/byte_search.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vornet::tier1 {

namespace {

using Kind = Tier2Reason::Kind;

// The offset travels in `a`, the same field that nesting_too_deep uses for a count, so its meaning
// depends on the kind.
Tier2Reason at_offset(Kind kind, std::size_t offset) {
  Tier2Reason r = Tier2Reason::of(kind);
  r.a = offset;
  return r;
}

// The end of input inside an element the scan skips: the tree path converts
// the page rather than the rest of it being lost.
Tier2Reason unterminated_skip() { return Tier2Reason::of(Kind::ClassifierForced); }

// What may follow a name for the name to be complete: with "script", "</script >" matches and
// "</scripts>" does not.
bool is_end_delimiter(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '/' || c == '>'; }

// The offset of "</name" followed by a delimiter, from `from` on.
std::size_t find_end_tag(std::string_view input, std::size_t from, std::string_view lower_name) {
  // A failed candidate moves the search on by the two bytes of "</" alone, so an end tag that
  // begins right behind it is still found. A name that runs up to the end of input has no
  // delimiter and does not count.
  std::size_t pos = from;
  while (true) {
    const std::size_t lt = input.find("</", pos);
    if (lt == std::string_view::npos) return std::string_view::npos;
    const std::size_t after = lt + 2 + lower_name.size();
    if (ascii::iequals_at(input, lt + 2, lower_name) && after < input.size() && is_end_delimiter(input[after]))
      return lt;
    pos = lt + 2;
  }
}

// An unsigned 16-bit decimal with an optional '+'; none when invalid.
std::optional<std::uint16_t> parse_u16(std::string_view v) {
  // Drops one sign only: "+7" gives 7, while "+" and "++7" give none.
  if (v.starts_with('+')) v.remove_prefix(1);
  if (v.empty()) return std::nullopt;
  unsigned value = 0;
  for (const char c : v) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    // Tested after each digit, so `value` is at most 65535 before the next multiplication and
    // cannot overflow, however many digits follow. "65535" passes; "65536" fails on its last
    // digit.
    if (value > std::numeric_limits<std::uint16_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

// Gates the attribute parse in scan_start_tag: for other tags the opening step receives an empty
// list even if the tag has attributes. A kind that starts to use an attribute in open_element or
// write_void has to be added here. Lists count only with variant 1, `ol`, for its "start"; `abbr`
// is tested by name because it shares its kind with many inline tags.
bool attributes_read(const TagDescriptor& d, std::string_view lower_name) {
  switch (d.kind) {
    case TagKind::Preformatted:
    case TagKind::Code:
    case TagKind::Anchor:
    case TagKind::ImageElement:
    case TagKind::Table:
    case TagKind::CellElement: return true;
    case TagKind::List: return d.variant == 1;
    default: return lower_name == "abbr";
  }
}

// Whether the start tag `next` ends the still open `top` without an end tag. The groups come from
// the tag table: 0 is `li`, 1 `p`, 2 `dt` and `dd`, 3 `tr`, 4 `td` and `th`, 5 `option`. Elements
// outside these groups stay open until something else closes them.
bool closes_on(const TagDescriptor& top, const TagDescriptor& next) {
  switch (top.implied_end_group) {
    case 0:
    case 5: return next.kind == top.kind;
    case 1: return next.is_block;
    case 2: return next.kind == TagKind::DefinitionTerm || next.kind == TagKind::DefinitionDescription;
    case 3: return next.kind == TagKind::RowElement;
    case 4: return next.kind == TagKind::CellElement;
    default: return false;
  }
}

// Asked only about block tags, so inline tags need no entry. A block kind that is absent, such as
// a button, a row or a table section, makes open_element refuse the page when it opens inside a
// cell.
bool allowed_in_cell(TagKind kind) {
  switch (kind) {
    case TagKind::Container:
    case TagKind::Paragraph:
    case TagKind::Heading:
    case TagKind::Blockquote:
    case TagKind::Preformatted:
    case TagKind::List:
    case TagKind::ListItem:
    case TagKind::DefinitionTerm:
    case TagKind::DefinitionDescription:
    case TagKind::Table:
    case TagKind::Summary:
    case TagKind::FigureCaption: return true;
    default: return false;
  }
}

// Blocks that cannot be written inside the brackets of a link label; open_element refuses the page
// when one of them opens under an anchor.
bool opens_block_in_link(TagKind kind) {
  switch (kind) {
    case TagKind::Container:
    case TagKind::Paragraph:
    case TagKind::Heading:
    case TagKind::Blockquote:
    case TagKind::Preformatted:
    case TagKind::List:
    case TagKind::Table: return true;
    default: return false;
  }
}

// Searches from the top of the stack down, null when no such element is open. The pointer goes
// into the vector of open elements, so it must not be kept across a push, which may move them.
const OpenElement* innermost_of(const ScannerState& state, TagKind kind) {
  for (auto it = state.open_elements.rbegin(); it != state.open_elements.rend(); ++it)
    if (it->kind() == kind) return &*it;
  return nullptr;
}

// Stays at 65535 instead of wrapping to 0, so a very long list does not begin its count again.
std::uint16_t saturating_inc(std::uint16_t v) {
  return v == std::numeric_limits<std::uint16_t>::max() ? v : static_cast<std::uint16_t>(v + 1);
}

// Writes the start of an item for the innermost open list, or a bullet when no list is open.
// Outside a cell it also records the marker's width, which open_element later reads to tell that
// it is inside an item.
void open_list_item(ScannerState& state, const ScanSettings& settings) {
  OpenElement* list = nullptr;
  for (auto it = state.open_elements.rbegin(); it != state.open_elements.rend(); ++it)
    if (it->kind() == TagKind::List) {
      list = &*it;
      break;
    }
  const bool ordered = list && list->descriptor->variant == 1;
  // A table cell holds one line, so items there get a separator instead of a marker, and no width
  // is recorded. Nothing is added at the start of the cell or where a separator already stands.
  // The count of an ordered list advances all the same.
  if (state.in_cell()) {
    if (ordered) list->item_count = saturating_inc(list->item_count);
    std::string& buf = state.current_buffer();
    if (!buf.empty() && !buf.ends_with(' ') && !buf.ends_with('|') && !buf.ends_with("<br>"))
      buf += settings.br_in_table_cells ? "<br>" : " ";
    return;
  }
  std::string& out = state.output;
  // Nested items are indented by two spaces a level, at the start of a line only: depth 2 gives 2
  // spaces, depth 3 gives 4.
  if (state.list_depth >= 2 && (out.empty() || out.ends_with('\n'))) out.append(2u * (state.list_depth - 1u), ' ');
  if (ordered) {
    list->item_count = saturating_inc(list->item_count);
    // The base is one less than the start because the count was raised first: with start 5 the
    // base is 4, and the first item becomes 4 + 1 = 5. The test for zero keeps the subtraction
    // from wrapping.
    const std::uint16_t base = list->list_start > 0 ? static_cast<std::uint16_t>(list->list_start - 1) : 0;
    const auto number = static_cast<std::uint16_t>(base + list->item_count);
    std::string marker = std::to_string(number);
    marker += ". ";
    // The width includes the dot and the space and grows with the number: "9. " is 3, "10. " is 4.
    state.list_marker_widths.push_back(marker.size());
    out += marker;
  } else {
    state.list_marker_widths.push_back(2);
    static constexpr std::string_view kBullets[] = {"- ", "* ", "+ "};
    // The bullet changes with the depth of unordered lists and repeats after three: depths 1, 2, 3
    // and 4 give "- ", "* ", "+ " and "- ".
    const unsigned level = state.unordered_depth > 0 ? state.unordered_depth - 1u : 0u;
    out += kBullets[level % 3];
  }
}

// The refusal of one more open element at the depth limit.
Tier2Reason nesting_too_deep(const ScannerState& state, const ScanSettings& settings) {
  Tier2Reason r = Tier2Reason::of(Kind::NestingDepth);
  r.a = state.open_elements.size();
  r.b = settings.depth_limit;
  return r;
}

// Opens `d` at the current output position, its content starting at
// `content_start`. Every element opens here: inline, as a call would save
// and restore more registers than the push takes.
[[gnu::always_inline]] inline void push_element(ScannerState& state, const TagDescriptor& d, std::size_t content_start,
                                                std::size_t name_end, std::uint16_t list_start, std::size_t name_length) {
  OpenElement e;
  e.descriptor = &d;
  // Taken after the caller has written the opening text, so everything from here on in the buffer
  // belongs to the element's content. The line break case in write_void relies on this to see
  // whether a link label is still empty.
  e.output_start = state.current_buffer().size();
  e.content_start = content_start;
  e.name_end = name_end;
  // A name longer than 8 bytes is stored as length 0: "strong" keeps 6, "blockquote" gets 0.
  e.name_length = name_length <= 8 ? static_cast<std::uint8_t>(name_length) : 0;
  e.list_start = list_start;
  // Saved before the element's own bits are added, so the mode outside the element can be told
  // from the mode inside it.
  e.saved_mode = state.mode;
  state.push_open(e);
  state.mode |= mode_bits_of(d.kind);
}

// Step 2: an element that is neither void nor self-closed.
std::expected<void, Tier2Reason> open_element(ScannerState& state, const TagDescriptor& d, std::string_view lower_name,
                                              std::span<const TagAttribute> attributes, std::size_t content_start,
                                              std::size_t name_end, std::size_t name_length,
                                              const ScanSettings& settings, std::vector<TableMeta>& table_meta) {
  // Runs before all other checks, since closing changes the stack and the buffers they look at.
  // One tag may end several elements: with `li` and `p` open, a new `li` ends the `p` because it
  // is a block, then the outer `li` because the kinds are equal.
  while (!state.open_elements.empty() && closes_on(*state.open_elements.back().descriptor, d)) {
    if (auto r = close_element(state, settings, table_meta); !r) return r;
  }
  // Read after the implied ends: a `td` that follows an unclosed `td` has closed it by now. Read
  // earlier, the new cell would count as a block inside the old one and be refused.
  const bool cell = state.in_cell();
  if (cell && d.is_block && !allowed_in_cell(d.kind)) return std::unexpected(Tier2Reason::of(Kind::BlockInTableCell));
  // Variant 1 is `ol`, 0 is `ul` and 2 is `dl`, which is exempt here. An `ol` within any list is
  // refused, and so is a `ul` whose innermost list is an `ol`; a `ul` within a `ul` goes on.
  if (d.kind == TagKind::List && d.variant != 2 && state.list_depth > 0) {
    const OpenElement* list = innermost_of(state, TagKind::List);
    if (d.variant == 1 || (list && list->descriptor->variant == 1))
      return std::unexpected(Tier2Reason::of(Kind::OrderedListNesting));
  }
  // Only these kinds can be refused inside a list item: most tags there are
  // inline, and skip the marker widths and the bare-line test.
  const bool may_refuse = (d.kind == TagKind::Container && lower_name == "div") || d.kind == TagKind::Paragraph ||
                          d.kind == TagKind::Preformatted || d.kind == TagKind::Blockquote ||
                          d.kind == TagKind::Table || (d.kind == TagKind::List && d.variant == 2);
  // A sum other than zero means that some open item has a marker in the output, so a block here
  // would have to fit that item's layout.
  if (may_refuse && !cell &&
      std::accumulate(state.list_marker_widths.begin(), state.list_marker_widths.end(), std::size_t{0}) != 0) {
    const bool bare = is_bare_list_marker_line(state.output);
    // A paragraph is accepted only right after the marker, where its text can continue that line,
    // and a `pre` only when the line already holds something else. The other kinds, `div`,
    // blockquote, table and `dl`, are refused in both cases.
    const bool refused = (d.kind == TagKind::Paragraph && !bare) || (d.kind == TagKind::Preformatted && bare) ||
                         (d.kind != TagKind::Paragraph && d.kind != TagKind::Preformatted);
    if (refused) return std::unexpected(Tier2Reason::of(Kind::ListItemBlockShape));
  }
  // The first "start" that has a value decides, even if it is unusable: "+5" gives 5, while "-3"
  // and "70000" fall back to 1.
  std::uint16_t list_start = 1;
  if (d.kind == TagKind::List && d.variant == 1) {
    for (const TagAttribute& a : attributes)
      if (a.value && ascii::iequals(a.name, "start")) {
        list_start = parse_u16(*a.value).value_or(1);
        break;
      }
  }
  if (d.kind == TagKind::Anchor) {
    // Made in place: a failure below ends the scan, so a half-made link is never read.
    PendingLink& link = state.links.emplace_back();
    // The first of each name, in one walk of the attributes.
    const TagAttribute* href = nullptr;
    // Comparing lengths first spares the case-insensitive comparison for most names.
    const TagAttribute* title = nullptr;
    for (const TagAttribute& a : attributes) {
      if (a.name.size() == 4 && !href && ascii::iequals(a.name, "href")) href = &a;
      else if (a.name.size() == 5 && !title && ascii::iequals(a.name, "title")) title = &a;
    }
    // Targets of all pending links share one string, and each link keeps its offset and length
    // there. An empty href sets has_target with length 0, which keeps it apart from an anchor with
    // no href value.
    link.target_start = state.link_targets.size();
    if (href && href->value) {
      // Decoded after the open links' targets; a failure ends the scan.
      if (!append_attribute_value(state.link_targets, *href->value))
        return std::unexpected(Tier2Reason::of(Kind::ClassifierForced));
      link.target_length = state.link_targets.size() - link.target_start;
      link.has_target = true;
    }
    if (title && title->value) link.title = decode_link_title(*title->value);
  }
  if (d.kind == TagKind::TransparentInline && lower_name == "abbr") {
    std::optional<std::string> title;
    if (const TagAttribute* t = first_attribute(attributes, "title"); t && t->value) {
      const std::string_view trimmed = platform::unicode::trim_white_space(*t->value);
      if (!trimmed.empty()) title.emplace(trimmed);
    }
    // Pushed for every `abbr`, with or without a usable title, so the entries stay in step with
    // the open `abbr` elements. A title of white space alone counts as none.
    state.abbr_titles.push_back(std::move(title));
  }
  // Tested after the implied ends, so elements that this tag closes do not count. With a limit of
  // 64, the element that would be the 65th on the stack is refused.
  if (state.open_elements.size() >= settings.depth_limit) return std::unexpected(nesting_too_deep(state, settings));
  // open_bare_inline and write_void clear the same two flags. Here it happens before the opening
  // step, so whatever that step sets stays in place.
  state.custom_element_closed = false;
  state.image_emitted = false;
  if (opens_block_in_link(d.kind) && state.has_open(TagKind::Anchor))
    return std::unexpected(Tier2Reason::of(Kind::ClassifierForced));

  // The table around this tag, null outside of one, so stray section, row and cell tags have
  // nothing to update. It must not be used after open_table, which may add to the vector it points
  // into.
  TableState* table = state.tables.empty() ? nullptr : &state.tables.back();
  // Writes each kind's opening text. state.mode still describes the surrounding elements, because
  // push_element adds this element's bits at the end.
  switch (d.kind) {
    case TagKind::Container:
      // Structural wrappers leave no trace in the output. Other containers start on a new line in
      // a cell and after a blank line elsewhere, unless the text is empty or already ends in such
      // a break.
      if (is_structural_wrapper(lower_name)) break;
      if (cell) {
        std::string& buf = state.current_buffer();
        if (!buf.empty() && !buf.ends_with('|') && !buf.ends_with("<br>") && !buf.ends_with("  \n"))
          push_cell_line_break(buf, settings.br_in_table_cells);
      } else if (!state.output.empty() && !state.output.ends_with("\n\n")) {
        trim_trailing_blanks(state.output);
        state.output += "\n\n";
      }
      break;
    case TagKind::Paragraph: open_paragraph(state); break;
    case TagKind::Heading: ensure_blank_line_current(state); break;
    case TagKind::Blockquote:
      // The bit can only come from an outer blockquote, so this blank line is for nested quotes.
      if (state.mode & mode_bit::kBlockquote) state.ensure_output_blank_line();
      break;
    case TagKind::Preformatted: open_preformatted(state, attributes); break;
    case TagKind::Strong:
    case TagKind::Emphasis:
    case TagKind::Strikethrough:
    case TagKind::Inserted: state.current_buffer() += inline_delimiter(state, d.kind, state.mode); break;
    case TagKind::Code:
      // The class is consulted only inside a `pre`, and a language that is already set wins over
      // it.
      if ((state.mode & mode_bit::kPre) && !state.code_language)
        if (auto language = code_language_from_class(attributes)) state.code_language = std::move(language);
      break;
    case TagKind::Anchor:
      if (table) ++table->link_count;
      state.current_buffer() += '[';
      break;
    case TagKind::List:
      // A `dl` writes no markers, so a blank line before it is enough, and in a cell not even
      // that.
      if (d.variant == 2) {
        if (!cell) state.ensure_output_blank_line();
      } else {
        open_list(state, d.variant == 1, settings.br_in_table_cells);
      }
      break;
    case TagKind::ListItem: open_list_item(state, settings); break;
    case TagKind::Table: open_table(state, attributes, table_meta); break;
    case TagKind::TableHead:
      if (table) {
        // The head has to come before the body and the foot, and the body before the foot. Another
        // order is refused, since rows are taken in the order they arrive.
        if (table->body_seen || table->foot_seen) return std::unexpected(Tier2Reason::of(Kind::TableSectionOrder));
        table->in_head = true;
      }
      break;
    case TagKind::TableBody:
      if (table && table->foot_seen) return std::unexpected(Tier2Reason::of(Kind::TableSectionOrder));
      break;
    case TagKind::TableFoot:
      if (table) table->foot_seen = true;
      break;
    case TagKind::RowElement:
      if (table) table->clear_current_row();
      break;
    case TagKind::CellElement: {
      // Most cells are bare of attributes.
      const bool spanned =
          !attributes.empty() && (find_attribute(attributes, "colspan") || find_attribute(attributes, "rowspan"));
      // Noted for a rowspan as well, though only the colspan's number is read below.
      if (spanned && !table_meta.empty()) table_meta.back().has_span = true;
      // The first "colspan" decides, even without a value. A missing, invalid or zero value counts
      // as one column, so the number kept for the cell is at least 1.
      std::uint16_t colspan = 1;
      for (const TagAttribute& a : attributes)
        if (ascii::iequals(a.name, "colspan")) {
          colspan = a.value ? parse_u16(*a.value).value_or(1) : 1;
          if (colspan == 0) colspan = 1;
          break;
        }
      // Each spanned column is written out; the tree path clamps spans.
      if (colspan > kMaxColspan) return std::unexpected(Tier2Reason::of(Kind::CellSpan));
      if (table) {
        // Reset before push_element measures the current buffer, so text of the previous cell
        // cannot shift this cell's start.
        table->cell_text.clear();
        table->in_cell = true;
        table->colspan = colspan;
        if (d.variant == 1) table->has_header_cell = true;
      }
      break;
    }
    case TagKind::Caption:
      if (table) {
        table->caption_text.clear();
        table->in_caption = true;
      }
      break;
    // The capture is created before push_element runs, so the element's start is taken with the
    // capture in place.
    case TagKind::Summary: state.push_capture(CaptureKind::Summary); break;
    case TagKind::FigureCaption: state.push_capture(CaptureKind::FigureCaption); break;
    default: break;
  }

  push_element(state, d, content_start, name_end, list_start, name_length);
  return {};
}

// Kinds whose start tag, bare of attributes, only writes their opening
// delimiter: none of them is a block, so no open element ends before them,
// and no check of the block paths concerns them.
bool is_bare_inline_kind(TagKind kind) {
  return kind == TagKind::Strong || kind == TagKind::Emphasis || kind == TagKind::Code ||
         kind == TagKind::Strikethrough || kind == TagKind::Inserted;
}

// open_element for those kinds without attributes.
std::expected<void, Tier2Reason> open_bare_inline(ScannerState& state, const TagDescriptor& d, std::size_t content_start,
                                                  std::size_t name_end, std::size_t name_length,
                                                  const ScanSettings& settings) {
  // The same limit as in open_element. Nothing has been written yet, and no implied end can free a
  // place first, because these kinds end no open element.
  if (state.open_elements.size() >= settings.depth_limit) return std::unexpected(nesting_too_deep(state, settings));
  state.custom_element_closed = false;
  state.image_emitted = false;
  // A bare code tag names no language.
  if (d.kind != TagKind::Code) state.current_buffer() += inline_delimiter(state, d.kind, state.mode);
  // The 1 is the list start that open_element also gives to anything but an ordered list.
  push_element(state, d, content_start, name_end, 1, name_length);
  return {};
}

// Step 3: void elements and self-closed tags.
std::expected<void, Tier2Reason> write_void(ScannerState& state, const TagDescriptor& d,
                                            std::span<const TagAttribute> attributes, std::string_view input,
                                            const ScanSettings& settings) {
  // Nothing is pushed here, so the depth limit does not apply and no end tag is awaited. Any
  // non-void tag written with "/>" also arrives here and counts as an empty element.
  state.custom_element_closed = false;
  state.image_emitted = false;
  switch (d.kind) {
    case TagKind::ImageElement: return write_image(state, attributes, input);
    case TagKind::LineBreak: {
      std::string& buf = state.current_buffer();
      // Inside a link the break is written only when the label already has text, as its start was
      // recorded right after the '['. The anchor is tested before the cell, so a link within a
      // cell follows this rule too.
      if (const OpenElement* anchor = innermost_of(state, TagKind::Anchor)) {
        if (buf.size() > anchor->output_start) buf += "  \n";
      } else if (state.in_cell()) {
        // A raw newline would end the table row, so the helper picks the break according to the
        // option.
        push_cell_line_break(buf, settings.br_in_table_cells);
      } else if (!state.open_elements.empty()) {
        // Two spaces and a newline make a hard break in Markdown. Blanks already there are removed
        // first, so exactly two remain. With no element open, the tag writes nothing.
        trim_trailing_blanks(buf);
        buf += "  \n";
      }
      return {};
    }
    case TagKind::Rule: {
      std::string& buf = state.current_buffer();
      // The blank line is needed because "---" directly under a line of text would turn that text
      // into a heading. "text" gets two newlines, "text\n" one more.
      if (!buf.empty() && !buf.ends_with("\n\n")) buf += buf.ends_with('\n') ? "\n" : "\n\n";
      buf += "---\n";
      return {};
    }
    default: return {};
  }
}

// Whether a tag's text may name a "hidden" or "style" attribute: each such
// name holds "dd" or 'y' in some case, which most tags lack.
bool may_name_hidden_marker(std::string_view tag) {
  // A true result merely leads to the full search, so a chance hit such as class="add" costs time
  // and nothing else. A false result skips that search, so it must never be wrong.
  const auto* p = reinterpret_cast<const unsigned char*>(tag.data());
  const std::size_t n = tag.size();
  std::size_t i = 0;
#if defined(__SSE2__)
  // Each block and the block one byte on, so that "dd" across blocks counts.
  const __m128i fold = _mm_set1_epi8(0x20), y = _mm_set1_epi8('y'), d = _mm_set1_epi8('d');
  // Setting bit 0x20 folds ASCII case: 'Y' (0x59) becomes 'y' (0x79), and no other byte folds to
  // 'y' or 'd'. A 'd' counts only when the next byte is one as well.
  const auto block_hit = [&](std::size_t at) {
    const __m128i c = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at)), fold);
    const __m128i next = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at + 1)), fold);
    const __m128i hit =
        _mm_or_si128(_mm_cmpeq_epi8(c, y), _mm_and_si128(_mm_cmpeq_epi8(c, d), _mm_cmpeq_epi8(next, d)));
    return _mm_movemask_epi8(hit) != 0;
  };
  // Needs 17 bytes because the second load reads one byte further. With 40 bytes the blocks start
  // at 0 and 16; the rest is then asked from offset 23, whose second load ends at byte 39, the
  // last one.
  for (; i + 17 <= n; i += 16)
    if (block_hit(i)) return true;
  // The rest as one block ending a byte before the end, overlapping bytes
  // already asked about (an "any" question), and the last byte alone.
  if (i < n && n >= 17) return block_hit(n - 17) || (p[n - 1] | 0x20) == 'y';
#endif
  // Byte by byte for tags under 17 bytes, or for the whole tag where SSE2 is not available.
  bool previous_d = false;
  for (; i < n; ++i) {
    const unsigned char l = p[i] | 0x20;
    if (l == 'y') return true;
    const bool is_d = l == 'd';
    if (is_d && previous_d) return true;
    previous_d = is_d;
  }
  return false;
}

// For an `a` tag whose name ends at `name_end` and is followed by exactly
// ` href="`, a target without '"' and `">`: the offset of that closing '"';
// else 0. The tag's end then lies after it, as the quote-aware search finds.
std::size_t plain_link_target_end(std::string_view input, const TagName& tag, std::size_t name_end) {
  // Nine bytes are the shortest possible match, ` href="` and `">` around an empty target, so the
  // comparison below stays within the input.
  if (tag.length != 1 || tag.lower[0] != 'a' || input.size() - name_end < 9) return 0;
  if (std::memcmp(input.data() + name_end, " href=\"", 7) != 0) return 0;
  const std::size_t close = bytes::find_near(input, '"', name_end + 7);
  // In `<a href="/x">` the name ends at 2, the target starts at 9 and the closing quote is at 11.
  // Since a match lies at least 7 bytes after the name, 0 is free to mean none. Other spellings,
  // such as upper case or a second attribute, take the general path.
  if (close == bytes::npos || close + 1 >= input.size() || input[close + 1] != '>') return 0;
  return close;
}

// Skips an element with its content: after "/>", else after its matching
// end tag.
std::expected<std::size_t, Tier2Reason> skip_element(std::string_view input, std::size_t tag_end,
                                                     std::string_view lower_name) {
  // `tag_end` is one past the '>', so the byte two before it is the '/' of a self-closed tag,
  // which has no content to skip.
  if (input[tag_end - 2] == '/') return tag_end;
  const auto [found, after] = find_matching_close_tag(input, tag_end, lower_name);
  if (!found) return std::unexpected(unterminated_skip());
  return after;
}

}  // namespace

std::expected<std::size_t, Tier2Reason> scan_start_tag(ScannerState& state, std::string_view input, std::size_t lt,
                                                       const TagName& tag, const ScanSettings& settings,
                                                       std::vector<TableMeta>& table_meta) {
  const std::size_t n = input.size();
  const std::size_t name_end = tag.end;
  const std::string_view name = input.substr(lt + 1, name_end - lt - 1);
  // Most tags end right after their name: no attributes, nothing hidden.
  // Most links are `<a href="target">`, whose target ends at the first '"':
  // the one attribute is read from there, and names no hidden marker.
  const std::size_t link_close = plain_link_target_end(input, tag, name_end);
  // Three ways to one past the '>', cheapest first. For `<b>` it is the byte after the name, for a
  // plain link the second byte after the closing quote. The general search gives none when the
  // input ends inside the tag.
  const std::optional<std::size_t> tag_end =
      name_end < n && input[name_end] == '>' ? std::optional<std::size_t>(name_end + 1)
      : link_close != 0                      ? std::optional<std::size_t>(link_close + 2)
                                             : quote_aware_tag_end(input, name_end);
  const std::string_view tag_text = input.substr(lt, tag_end.value_or(n) - lt);
  // Runs before any skip or output, so a hidden element is refused whatever its name is. An
  // unfinished tag is examined up to the end of the input.
  if ((!tag_end || *tag_end != name_end + 1) && link_close == 0 && may_name_hidden_marker(tag_text)) {
    const HiddenMarkers hidden = find_hidden_markers(tag_text);
    if (hidden.hidden_attribute) return std::unexpected(at_offset(Kind::HiddenElement, lt));
    if (hidden.style) {
      const InlineStyleVisibility v = parse_inline_style_visibility(*hidden.style);
      if (v.display_none || v.visibility_hidden || v.font_size == FontSizeState::Zero)
        return std::unexpected(at_offset(Kind::HiddenElement, lt));
    }
  }

  const std::string_view lower = tag.lowered();
  // "template" and "svg" are not in the tag table, so both must be handled before the lookup,
  // which would refuse them as unknown.
  if (tag.is("template")) {
    if (!tag_end) return std::unexpected(unterminated_skip());
    return skip_element(input, *tag_end, "template");
  }
  if (tag.is("svg")) return write_inline_svg(state, input, lt, name_end, settings);

  // A dash in the name settles it without the table. A name that is neither dashed nor listed is
  // refused, with its spelling as in the input.
  const TagDescriptor* d = tag.has_dash ? &custom_element_descriptor() : tag.known();
  if (!d) {
    Tier2Reason r = at_offset(Kind::UnknownCustomElement, lt);
    r.tag = std::string(name);
    return std::unexpected(std::move(r));
  }

  if (tag_end && *tag_end == name_end + 1 && is_bare_inline_kind(d->kind)) {
    // Any tag inside a pending link marks its label as more than plain text. The general path does
    // the same before it writes or opens anything.
    for (PendingLink& link : state.links) link.label_has_tag = true;
    if (auto r = open_bare_inline(state, *d, *tag_end, name_end, tag.length, settings); !r)
      return std::unexpected(std::move(r.error()));
    return *tag_end;
  }
  // These elements write none of their content. `link` and `meta` have no end tag, so scanning
  // resumes right after them; for the others everything through the end tag is skipped, even if
  // the start tag ends in "/>".
  if (d->kind == TagKind::HeadContent) {
    const std::size_t end = tag_end.value_or(n);
    if (lower == "link" || lower == "meta") return end;
    if (lower == "head") {
      const std::size_t close = find_end_tag(input, end, "head");
      if (close == std::string_view::npos) return std::unexpected(unterminated_skip());
      // Only the first `head` is recorded, as the range between its start tag and its end tag.
      // Later ones are skipped in the same way.
      if (!state.head_range) state.head_range = std::make_pair(end, close);
      const std::size_t gt = input.find('>', close);
      if (gt == std::string_view::npos) return std::unexpected(unterminated_skip());
      return gt + 1;
    }
    // script, style
    const std::size_t close = find_end_tag(input, end, lower);
    if (close == std::string_view::npos) return std::unexpected(unterminated_skip());
    const std::size_t gt = input.find('>', close);
    if (gt == std::string_view::npos) return std::unexpected(unterminated_skip());
    const std::size_t after = gt + 1;
    if (after < n) {
      // The delimiter test keeps `<styled-box>` from passing for `<style`.
      const auto adjacent = [&](std::string_view tag) {
        return ascii::iequals_at(input, after, tag) && after + tag.size() < n &&
               is_end_delimiter(input[after + tag.size()]);
      };
      if (adjacent("<script") || adjacent("<style"))
        return std::unexpected(at_offset(Kind::AdjacentScriptStyle, after));
      // Removing the element would join the text on both sides: "a", a script and "b" become "a
      // b". No space is added if one follows in the input or if the buffer is empty or already
      // ends in a separator.
      if (!ascii::is_html_space(static_cast<unsigned char>(input[after]))) {
        std::string& buf = state.current_buffer();
        if (!buf.empty() && !buf.ends_with('\t') && !buf.ends_with('\n') && !buf.ends_with(' ') &&
            !buf.ends_with('<') && !buf.ends_with("<br>"))
          buf += ' ';
      }
    }
    return after;
  }
  // Covers the raw text kinds such as `textarea`, `iframe` and `noscript`. A `title` inside `head`
  // does not get here, because the whole head was skipped above.
  if (d->kind == TagKind::RawTextElement) return std::unexpected(Tier2Reason::of(Kind::ClassifierForced));

  if (settings.preprocessing_active && d->kind == TagKind::Container &&
      (lower == "form" || lower == "nav" || lower == "header" || lower == "footer" || lower == "aside")) {
    if (!tag_end) return std::unexpected(at_offset(Kind::LiteralLessThan, lt));
    // Forms and `nav` depend on their options alone. `header`, `footer` and `aside` go only when
    // navigation is removed and their attributes mark them as navigation.
    bool drop = (lower == "form" && settings.remove_forms) || (lower == "nav" && settings.remove_navigation);
    if (!drop && settings.remove_navigation && lower != "form" && lower != "nav") {
      const std::size_t attr_end = input[*tag_end - 2] == '/' ? *tag_end - 2 : *tag_end - 1;
      const auto attributes = parse_tag_attributes(input, name_end, std::max(attr_end, name_end));
      drop = is_navigation_landmark(attributes);
    }
    // Nothing has been written or pushed yet, so the skip leaves no trace. An element that is kept
    // continues below as an ordinary container.
    if (drop) return skip_element(input, *tag_end, lower);
  }
  if (d->kind == TagKind::Preformatted && settings.code_block_style == CodeBlockStyle::Tildes)
    return std::unexpected(Tier2Reason::of(Kind::ClassifierForced));

  if (!tag_end) return std::unexpected(at_offset(Kind::LiteralLessThan, lt));
  // The second test makes sure that the '/' lies behind the name.
  const bool self_closed = input[*tag_end - 2] == '/' && *tag_end - 2 >= name_end;
  // The list lives in the state, kept from tag to tag; only this function
  // fills it, once per tag, and nothing reads it after the tag.
  std::span<const TagAttribute> attributes;
  if (link_close != 0) {
    // What the attribute parser reads from it.
    state.attribute_storage.clear();
    state.attribute_storage.push_back(
        TagAttribute{input.substr(name_end + 1, 4), input.substr(name_end + 7, link_close - name_end - 7)});
    attributes = state.attribute_storage;
  } else if (*tag_end - 1 > name_end && attributes_read(*d, lower)) {
    const std::size_t attr_end = self_closed ? *tag_end - 2 : *tag_end - 1;
    parse_tag_attributes_into(state.attribute_storage, input, name_end, std::max(attr_end, name_end));
    attributes = state.attribute_storage;
  }
  for (PendingLink& link : state.links) link.label_has_tag = true;

  if (d->is_void || self_closed) {
    if (auto r = write_void(state, *d, attributes, input, settings); !r) return std::unexpected(std::move(r.error()));
    return *tag_end;
  }
  if (auto r = open_element(state, *d, lower, attributes, *tag_end, name_end, tag.length, settings, table_meta); !r)
    return std::unexpected(std::move(r.error()));
  // Scanning goes on right after the start tag; the content is not consumed here.
  return *tag_end;
}

}  // namespace vornet::tier1
