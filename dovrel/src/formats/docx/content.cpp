/*
 * Turns the block-level children of a DOCX container into model blocks in document order. The walk
 * goes down through wrapper elements, and each paragraph is first classified as heading, list
 * item, styled block or plain text, with its content split into inline and block segments. List
 * items and styled paragraphs wait in a shared walk state, so that neighbours can be joined, until
 * something else forces a flush. List counters live in the context instead, so numbering carries
 * on from one container to the next.
 */
#include <fmt/format.h>

#include "formats/docx/context.h"
#include "formats/docx/names.h"
#include "formats/docx/paragraph.h"
#include "model/text_measures.h"
#include "platform/log.h"
#include "render/markdown/labels.h"
#include "shared/blockstyle.h"
#include "shared/lists.h"
#include "shared/math/omml.h"
#include "shared/plain_text.h"

namespace dovrel::docx {
namespace {

constexpr std::string_view kTarget = "dovrel::formats::docx::content";

// Paragraphs held back until their run ends. Each branch that adds to one buffer flushes the other
// first, so at most one holds content and the order of the two flushes cannot reorder the output.
struct WalkState {
  BlockStyleState block_style;
  std::vector<PendingListItem> pending;
};

// The prefix is the list number with its trailing space, the flags are the formatting the whole
// paragraph starts from, and the level counts from 1.
struct HeadingKind {
  std::optional<std::string> prefix;
  StyleFlags flags;
  std::uint8_t level = 1;
};
// Bullets carry no label and a counter of 0.
struct ListItemKind {
  std::optional<std::string> label;
  std::uint64_t list_id = 0;
  LevelKind kind = LevelKind::Bullet;
  std::uint64_t level = 0;
  std::uint64_t counter = 0;
};
struct StyledKind {
  BlockStyleKind kind;
};
struct PlainKind {};
using ParagraphKind = std::variant<HeadingKind, ListItemKind, StyledKind, PlainKind>;

struct ReadParagraph {
  ParagraphKind kind;
  std::vector<ContentSegment> segments;
};

// Number formats without a case of their own are shown as decimal.
ListKind list_kind_of(LevelKind kind) {
  switch (kind) {
    case LevelKind::LowerLetter: return ListKind::LowerLetter;
    case LevelKind::UpperLetter: return ListKind::UpperLetter;
    case LevelKind::LowerRoman: return ListKind::LowerRoman;
    case LevelKind::UpperRoman: return ListKind::UpperRoman;
    case LevelKind::Bullet: return ListKind::Bullet;
    default: return ListKind::Decimal;
  }
}

DocResult<ReadParagraph> read_docx_paragraph(const XmlElement& p, DocxContext& context) {
  const XmlElement* ppr = w_child(p, "pPr");
  std::optional<std::string_view> style_id;
  std::optional<HeadingAnswer> outline;  // from the paragraph itself
  const XmlElement* num_pr = nullptr;
  if (ppr) {
    style_id = w_child_val(*ppr, "pStyle");
    // The stored level counts from 0, so 0 gives heading 1 and 8 gives heading 9. A value of 9 or
    // more says explicitly that this is not a heading, which also overrides a heading style. An
    // unreadable value leaves the choice to the style.
    if (const auto v = w_child_val(*ppr, "outlineLvl"))
      if (const auto level = parse_u8(*v))
        outline = *level < 9 ? HeadingAnswer{HeadingAnswer::Kind::Level, static_cast<std::uint8_t>(*level + 1)}
                             : HeadingAnswer{HeadingAnswer::Kind::NotHeading, 0};
    num_pr = w_child(*ppr, "numPr");
  }

  HeadingAnswer heading = outline.value_or(HeadingAnswer{});
  BlockStyleKind block_kind = BlockStyleKind::None;
  if (style_id) {
    auto style_heading = context.styles.heading_level(*style_id);
    if (!style_heading) return std::unexpected(std::move(style_heading.error()));
    auto kind = context.styles.block_kind(*style_id);
    if (!kind) return std::unexpected(std::move(kind.error()));
    if (!outline) heading = *style_heading;
    block_kind = *kind;
  }

  std::optional<std::uint64_t> num_id;
  std::optional<std::uint64_t> ilvl;
  if (num_pr) {
    if (const auto v = w_child_val(*num_pr, "numId")) num_id = parse_u64(*v);
    if (const auto v = w_child_val(*num_pr, "ilvl")) ilvl = parse_u64(*v);
  }
  // A numId of 0 on the paragraph counts as present, so the style is not asked, and the test below
  // then leaves the paragraph unnumbered. This is how a paragraph opts out of its style's list.
  if (!num_id && style_id) {
    auto from_style = context.styles.num_id(*style_id);
    if (!from_style) return std::unexpected(std::move(from_style.error()));
    num_id = *from_style;
  }

  std::optional<ListItemKind> list_item;
  if (num_id && *num_id != 0) {
    auto found = context.numbering.find(*num_id);
    // An undefined instance is not an error: the paragraph keeps its text and is classified as if
    // it had no numbering.
    if (found == context.numbering.end()) {
      LOG_DEBUG(kTarget, "paragraph references undefined numbering instance {}", *num_id);
    } else {
      const NumInstance& instance = found->second;
      std::uint64_t level = 0;
      // The paragraph's own level wins, then the level bound to its style, then 0.
      if (ilvl) {
        level = *ilvl;
      } else if (style_id) {
        auto bound = context.styles.list_level(*style_id, *num_id, instance);
        if (!bound) return std::unexpected(std::move(bound.error()));
        level = bound->value_or(0);
      }
      const LevelDef& def = instance.levels[std::min<std::uint64_t>(level, kLevels - 1)];
      if (def.kind == LevelKind::Bullet) {
        list_item = ListItemKind{std::nullopt, *num_id, def.kind, level, 0};
      } else if (def.kind != LevelKind::None) {
        // The counter must advance before the label is built, because the label reads the updated
        // counters. This happens even if the paragraph ends up as a heading, so later items keep
        // the right number.
        const std::uint64_t counter = advance_counter(context.counters, *num_id, instance, level);
        auto label = build_level_label(def, def.kind, counter, instance, context.counters[*num_id]);
        list_item = ListItemKind{std::move(label), *num_id, def.kind, level, counter};
      }
    }
  }

  StyleFlags base = context.styles.defaults;
  if (style_id) {
    auto toggles = context.styles.run_toggles(*style_id);
    if (!toggles) return std::unexpected(std::move(toggles.error()));
    // Toggles combine by exclusive or: a bold style over bold defaults gives text that is not
    // bold, while either one alone gives bold.
    base.bold = toggles->bold != base.bold;
    base.italic = toggles->italic != base.italic;
    base.strikethrough = toggles->strikethrough != base.strikethrough;
  }

  ReadParagraph out{PlainKind{}, {}};
  // Heading wins over list item, and list item over block style. A numbered heading keeps its
  // number as text, so label "2.1" becomes the prefix "2.1 ", while a bullet is dropped.
  if (heading.kind == HeadingAnswer::Kind::Level) {
    HeadingKind h{std::nullopt, base, heading.level};
    if (list_item && list_item->kind != LevelKind::Bullet)
      h.prefix = list_item->label.value_or(markdown::list_label(list_kind_of(list_item->kind), list_item->counter)) + " ";
    out.kind = std::move(h);
  } else if (list_item) {
    out.kind = std::move(*list_item);
  } else if (block_kind != BlockStyleKind::None) {
    out.kind = StyledKind{block_kind};
  }

  // Content is read after this paragraph's number is taken, so anything inside it that uses the
  // shared counters counts after it.
  ParagraphContent content(context, base);
  if (auto r = read_paragraph_content(p, content); !r) return std::unexpected(std::move(r.error()));
  out.segments = finish_paragraph_content(content);
  return out;
}

void flush_all(std::vector<Block>& out, WalkState& state) {
  state.block_style.flush(out);
  flush_pending_list_items(out, state.pending);
}

// The first inline segment that is not blank becomes the heading and later ones become paragraphs,
// with block segments kept in place. For example, block, "Intro", block, "More" gives block,
// heading, block, paragraph. If all inline text is blank, no heading is made and the prefix is
// dropped.
void emit_heading(HeadingKind& h, std::vector<ContentSegment>& segments, std::vector<Block>& out) {
  bool made = false;
  for (ContentSegment& s : segments) {
    if (auto* b = std::get_if<BlockSegment>(&s)) {
      std::move(b->blocks.begin(), b->blocks.end(), std::back_inserter(out));
      continue;
    }
    auto& inlines = std::get<InlineSegment>(s).inlines;
    if (std::all_of(inlines.begin(), inlines.end(), [](const Inline& in) { return inline_is_blank(in); })) continue;
    if (made) {
      out.emplace_back(Paragraph{std::move(inlines)});
      continue;
    }
    // Clears formatting that applies to the whole heading. The prefix goes in afterwards, as plain
    // text.
    clear_inline_styles(inlines, InlineStyleFlags{h.flags.bold, h.flags.italic, h.flags.strikethrough});
    if (h.prefix) inlines.insert(inlines.begin(), Inline(Text{*h.prefix}));
    out.emplace_back(Heading{std::move(inlines), std::nullopt, h.level});
    made = true;
  }
}

// Nested calls share the same state and do not flush on return, so a list can run across the edge
// of a wrapper. The outermost caller must flush.
DocResult<void> walk_docx_blocks(const XmlElement& element, DocxContext& context, std::vector<Block>& out,
                                 WalkState& state) {
  for (const XmlNode& n : element.children) {
    const XmlElement* e = n.element();
    if (!e) continue;
    // Only one branch is read, since the branches are alternatives for the same content. This test
    // has to come before the Word namespace filter, which would skip the element.
    if (e->matches(kMarkupCompatibilityNs, "AlternateContent")) {
      if (const XmlElement* branch = resolve_alternate_content(*e, kUnderstoodNamespaces))
        if (auto r = walk_docx_blocks(*branch, context, out, state); !r) return r;
      continue;
    }
    if (e->matches(kMathNs, "oMathPara") || e->matches(kMathNs, "oMath")) {
      flush_all(out, state);
      for (Block& b : math_blocks_from_tex(math::omml_element_to_math(*e))) out.push_back(std::move(b));
      continue;
    }
    if (!e->ns.is(kWordNs)) continue;
    const std::string_view name = e->local_name;
    if (same_name(name, "customXml")) {
      if (auto r = walk_docx_blocks(*e, context, out, state); !r) return r;
    } else if (same_name(name, "sdt")) {
      if (const XmlElement* inner = w_child(*e, "sdtContent"))
        if (auto r = walk_docx_blocks(*inner, context, out, state); !r) return r;
    } else if (same_name(name, "tbl")) {
      // Waiting paragraphs come before the table in the document, so they must be written out
      // first.
      flush_all(out, state);
      auto table = read_docx_table(*e, context);
      if (!table) return std::unexpected(std::move(table.error()));
      for (Block& b : *table) out.push_back(std::move(b));
    } else if (same_name(name, "p")) {
      auto paragraph = read_docx_paragraph(*e, context);
      if (!paragraph) return std::unexpected(std::move(paragraph.error()));
      auto& segments = paragraph->segments;
      if (auto* h = std::get_if<HeadingKind>(&paragraph->kind)) {
        flush_all(out, state);
        emit_heading(*h, segments, out);
      } else if (auto* item = std::get_if<ListItemKind>(&paragraph->kind)) {
        state.block_style.flush(out);
        PendingListItem pending;
        pending.item.blocks = segments_to_blocks(std::move(segments));
        pending.item.label = std::move(item->label);
        pending.list_id = item->list_id;
        pending.kind = list_kind_of(item->kind);
        pending.level = item->level;
        pending.number = item->counter;
        state.pending.push_back(std::move(pending));
      } else if (auto* styled = std::get_if<StyledKind>(&paragraph->kind)) {
        flush_pending_list_items(out, state.pending);
        for (ContentSegment& s : segments) {
          if (auto* i = std::get_if<InlineSegment>(&s)) {
            state.block_style.push(styled->kind, std::move(i->inlines), out);
          } else {
            // A block segment splits the styled run: the text before it is flushed first to keep
            // the order, and text after it starts a new run.
            state.block_style.flush(out);
            auto& blocks = std::get<BlockSegment>(s).blocks;
            std::move(blocks.begin(), blocks.end(), std::back_inserter(out));
          }
        }
      } else {
        flush_all(out, state);
        for (Block& b : segments_to_blocks(std::move(segments))) out.push_back(std::move(b));
      }
    }
  }
  return {};
}

}  // namespace

// Each container gets a fresh state, so runs never join across containers. On failure the blocks
// gathered so far are discarded.
DocResult<std::vector<Block>> read_docx_body(const XmlElement& container, DocxContext& context) {
  std::vector<Block> out;
  WalkState state;
  if (auto r = walk_docx_blocks(container, context, out, state); !r) return std::unexpected(std::move(r.error()));
  // Without this last flush, a list or styled run that ends the container would be lost.
  state.block_style.flush(out);
  flush_pending_list_items(out, state.pending);
  return out;
}

}  // namespace dovrel::docx
