// Paragraph ends: table cell content, headings, list items with their
// labels, quote and code runs, display equations or plain paragraphs.
#include <algorithm>
#include <charconv>
#include <limits>

#include "formats/rtf/state.h"
#include "model/text_measures.h"
#include "render/markdown/labels.h"
#include "shared/blockstyle.h"
#include "shared/text_clean.h"

namespace dovrel::rtf {
namespace {

// Turns the inlines gathered for a paragraph into output when the paragraph ends. finish_paragraph
// takes the per-paragraph state out of `s` and tries the routes in a fixed order: table cell,
// styled run, blank, heading, list item, display equation, plain paragraph. Tables, styled runs
// and list items are held back in `s` and flushed when other content follows. detect_list works
// out list membership and advances s.counters, which last from one paragraph to the next;
// numbering from the older `pn` state is counted there under this key.
constexpr std::int64_t kOldStyleKey = 2147483647;

void push_math_blocks(std::vector<Block>& blocks, std::vector<std::string> texts) {
  for (std::string& tex : texts) blocks.push_back(MathBlock{std::move(tex)});
}

// `kind` 0 is an item without a number, whose `number` stays 0. `list_id` is the `ls` value
// widened with its sign, or -1 for items from `pn` and -2 for items known only by their list text,
// both as unsigned. `label` is set only when there is a text to use in place of the default one.
struct ListItemInfo {
  std::uint64_t list_id = 0;
  std::uint8_t kind = 0;
  std::uint64_t level = 0;
  std::uint64_t number = 0;
  std::optional<std::string> label;
};

// Sources are tried in order: `ls`, then `pn`, then bare list text. Numbered items change
// s.counters, so this must run just once per paragraph; a second call would skip a number.
std::optional<ListItemInfo> detect_list(RtfBodyState& s, const GroupState& g, const std::optional<std::string>& list_text) {
  // Levels and counters have nine entries, 0 to 8. Only the indexing is clamped: the item itself
  // reports g.ilvl unchanged.
  const std::size_t L = std::min<std::size_t>(g.ilvl, 8);
  const auto trimmed_text = [&]() -> std::string {
    return list_text ? collapse_whitespace_owned(*list_text) : std::string();
  };
  if (g.ls) {
    const auto it = s.header.overrides.find(*g.ls);
    const auto id = static_cast<std::uint64_t>(static_cast<std::int64_t>(*g.ls));
    // An `ls` without an override still makes an item, unnumbered and labelled with the
    // paragraph's own list text if that is not blank.
    if (it == s.header.overrides.end()) {
      ListItemInfo item{id, 0, g.ilvl, 0, std::nullopt};
      if (std::string label = trimmed_text(); !label.empty()) item.label = std::move(label);
      return item;
    }
    const RtfListLevels& levels = it->second;
    const RtfListLevel& level = levels[L];
    // Kind 255 means no list item at all, and `pn` and the list text are not tried either. Neither
    // this case nor kind 0 touches the counters.
    if (level.kind == 255) return std::nullopt;
    if (level.kind == 0) return ListItemInfo{id, 0, g.ilvl, 0, std::nullopt};
    auto& counters = s.counters[*g.ls];
    auto& c = counters[L];
    // The first item at a level takes its start value and later ones add one, so a start of 3
    // gives 3, 4, 5. At the largest value the count stays put instead of wrapping to 0.
    c = c ? (*c == std::numeric_limits<std::uint64_t>::max() ? *c : *c + 1) : level.start;
    // Deeper levels start over under a new item: after 1, 1.1, 1.2 and 2, the next sub-item is 2.1
    // and not 2.3 (with starts of 1).
    for (std::size_t k = L + 1; k < 9; ++k) counters[k].reset();
    // Called after the update, since the template reads this level's number from `counters`.
    return ListItemInfo{id, level.kind, g.ilvl, *c, expand_rtf_list_label(L, level.kind, *c, levels, counters)};
  }
  if (g.pn == PnKind::Bullet) return ListItemInfo{static_cast<std::uint64_t>(-1), 0, g.ilvl, 0, std::nullopt};
  if (g.pn == PnKind::Numbered) {
    auto& counters = s.counters[kOldStyleKey];
    auto& c = counters[L];
    std::optional<std::uint64_t> given;
    if (list_text) {
      // The number written in the list text wins over counting: "12." sets the counter to 12, and
      // a next item without digits gets 13. The text is not trimmed here, so a leading space means
      // no digits.
      const std::string_view digits = leading_ascii_digits(*list_text);
      std::uint64_t v = 0;
      const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
      if (!digits.empty() && ec == std::errc()) given = std::min<std::uint64_t>(v, 4294967295u);
      else if (!digits.empty() && ec == std::errc::result_out_of_range) given = 4294967295u;
    }
    c = given ? *given : c ? (*c == std::numeric_limits<std::uint64_t>::max() ? *c : *c + 1) : 1;
    for (std::size_t k = L + 1; k < 9; ++k) counters[k].reset();
    return ListItemInfo{static_cast<std::uint64_t>(-1), 1, g.ilvl, *c, std::nullopt};
  }
  if (std::string label = trimmed_text(); !label.empty())
    return ListItemInfo{static_cast<std::uint64_t>(-2), 0, g.ilvl, 0, std::move(label)};
  return std::nullopt;
}

}  // namespace

// True for an empty list as well. In the quick test the subtraction is unsigned, so bytes below
// 0x21 wrap to large values and one compare covers 0x21 to 0x7E.
bool all_blank(std::span<const Inline> inlines) {
  for (const Inline& in : inlines) {
    // Most texts start with a visible ASCII character: not blank, seen at
    // once.
    if (const auto* text = in.get_if<Text>();
        text != nullptr && !text->text.empty() && static_cast<unsigned char>(text->text[0]) - 0x21u < 0x5Eu)
      return false;
    if (!inline_is_blank(in)) return false;
  }
  return true;
}

std::vector<Inline> take_inlines(RtfBodyState& s) {
  // Most paragraphs hold one or two runs: sized to them, their arrays come
  // from the small-block cache instead of the general allocator.
  std::vector<Inline> out(std::make_move_iterator(s.inlines.begin()), std::make_move_iterator(s.inlines.end()));
  // The moved-from entries still count as elements until cleared, and would otherwise turn up in
  // the next paragraph.
  s.inlines.clear();
  return out;
}

std::string_view leading_ascii_digits(std::string_view text) {
  std::size_t n = 0;
  while (n < text.size() && text[n] >= '0' && text[n] <= '9') ++n;
  return text.substr(0, n);
}

// Fills in the level's label template. For a template of level 0, ".", level 1 and ")", with
// counters at 2 and 3, the values formatted are 2 and 3, with "." between them and ")" at the end.
// Returns nothing when there is no template or the result equals the default label, so a label
// that is returned always differs from the default.
std::optional<std::string> expand_rtf_list_label(std::size_t level, std::uint8_t kind, std::uint64_t number,
                                                 const RtfListLevels& levels,
                                                 const std::array<std::optional<std::uint64_t>, 9>& counters) {
  const RtfListLevel& lv = levels[level];
  if (lv.label_template.empty()) return std::nullopt;
  std::string out;
  for (const LabelPart& part : lv.label_template) {
    if (!part.is_level) {
      out += part.text;
      continue;
    }
    const std::size_t k = std::min<std::size_t>(part.level, 8);
    // `legal` on the item's own level forces kind 1 on every level number in the label, whatever
    // kinds those levels have.
    std::uint8_t style = lv.legal ? 1 : levels[k].kind;
    if (style == 255) style = 1;
    // A level that has not counted yet shows its start value, as when a list begins directly at a
    // deeper level.
    const std::uint64_t value = counters[k] ? *counters[k] : levels[k].start;
    out += markdown::format_list_label(static_cast<ListKind>(std::min<std::uint8_t>(style, 5)), value);
  }
  if (out == markdown::list_label(static_cast<ListKind>(std::min<std::uint8_t>(kind, 5)), number)) return std::nullopt;
  return out;
}

DocResult<void> flush_pending_table(RtfBodyState& s) {
  // finish_paragraph calls this for every paragraph outside a table, so it must return before the
  // flushes when no rows wait; otherwise each list item would end the list before it.
  if (s.tables.levels.empty() || s.tables.levels[0].rows.empty()) return {};
  s.styled_run.flush(s.blocks);
  flush_pending_list_items(s.blocks, s.list_items);
  auto table = take_level_table(s, 1);
  if (!table) return std::unexpected(std::move(table.error()));
  if (*table) s.blocks.push_back(std::move(**table));
  return {};
}

DocResult<void> finish_paragraph(RtfBodyState& s) {
  std::vector<Inline> inlines = take_inlines(s);
  std::optional<std::string> list_text = std::move(s.list_text);
  // Moving from an optional leaves it engaged; without the reset the next paragraph would seem to
  // have list text.
  s.list_text.reset();
  const bool display_math = s.display_math;
  s.display_math = false;
  const GroupState& g = s.group;

  if (g.in_table) {
    // A nesting level of 0 counts as 1. Cell paragraphs leave before detect_list, so they never
    // advance a list counter.
    add_cell_paragraph(s, std::max<std::size_t>(g.itap, 1), g.block_kind, std::move(inlines));
    return {};
  }
  if (auto r = flush_pending_table(s); !r) return r;
  if (g.block_kind != BlockStyleKind::None) {
    flush_pending_list_items(s.blocks, s.list_items);
    s.styled_run.push(g.block_kind, std::move(inlines), s.blocks);
    return {};
  }
  // A blank paragraph adds no block of its own but ends the open run and list. It is tested before
  // detect_list so that it uses up no number.
  if (all_blank(inlines)) {
    s.styled_run.flush(s.blocks);
    flush_pending_list_items(s.blocks, s.list_items);
    return {};
  }
  // Runs before the heading test so that numbered headings advance the same counters as list
  // items.
  std::optional<ListItemInfo> item = detect_list(s, g, list_text);
  if (g.outline) {
    s.styled_run.flush(s.blocks);
    flush_pending_list_items(s.blocks, s.list_items);
    clear_inline_styles(inlines, InlineStyleFlags{g.style_bold, g.style_italic, g.style_strike});
    // A heading is not a list item, so its number is written into the text: label "2.1" puts "2.1
    // " in front. Items of kind 0 add nothing, even if they carry a label.
    if (item && item->kind != 0) {
      const auto kind = static_cast<ListKind>(std::min<std::uint8_t>(item->kind, 5));
      std::string label = item->label ? *item->label : markdown::list_label(kind, item->number);
      inlines.insert(inlines.begin(), dovrel::Text{label + " "});
    }
    s.blocks.emplace_back(std::in_place_type<Heading>, std::move(inlines), std::nullopt, *g.outline);
    return {};
  }
  if (item) {
    PendingListItem pending;
    pending.item.blocks.push_back(Paragraph{std::move(inlines)});
    pending.item.label = std::move(item->label);
    pending.list_id = item->list_id;
    pending.kind = static_cast<ListKind>(std::min<std::uint8_t>(item->kind, 5));
    pending.level = item->level;
    pending.number = item->number;
    // Held back instead of written out, so that the items that follow can join it before the list
    // is flushed.
    s.list_items.push_back(std::move(pending));
    return {};
  }
  s.styled_run.flush(s.blocks);
  flush_pending_list_items(s.blocks, s.list_items);
  if (display_math) {
    // The flag alone does not decide: if the inlines give no display equations, the paragraph is
    // kept as a plain one below.
    if (auto texts = display_math_of_paragraph(inlines)) {
      push_math_blocks(s.blocks, std::move(*texts));
      return {};
    }
  }
  s.blocks.emplace_back(std::in_place_type<Paragraph>, std::move(inlines));
  return {};
}

}  // namespace dovrel::rtf
