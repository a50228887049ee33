/*
 * Turns the shape tree of a slide part into document blocks. pptx_shapes_to_blocks walks the
 * nodes, descending into groups and alternate content, and sends text shapes to convert_shape,
 * which picks the title path or the body path. Both paths work paragraph by paragraph: the
 * effective style is settled first, then pptx_runs_to_inlines builds the inlines with that style
 * as defaults. Blocks are appended to a caller's vector in document order, so list items held back
 * in the body path must be flushed before any other block is added. The shared PptxContext
 * supplies relationships, slide anchors and the counter that gives each text body its list id.
 */
#include <charconv>
#include <limits>

#include "formats/pptx/context.h"
#include "model/text_measures.h"
#include "render/markdown/labels.h"
#include "shared/blockstyle.h"
#include "shared/lists.h"
#include "shared/math/omml.h"
#include "shared/text_clean.h"
#include "shared/uri.h"
#include "package/paths.h"

namespace dovrel::pptx {
namespace {

// Namespaces offered to resolve_alternate_content when it picks a branch. The a14 entry goes with
// the a14:m equations that pptx_runs_to_inlines reads.
constexpr std::string_view kUnderstood[] = {kPresentationNs, kDrawingNs, kRelNs, kMarkupCompatibilityNs, kA14Ns};

bool is_title(std::string_view type) { return type == "title" || type == "ctrTitle"; }

// `lvl` of the paragraph's a:pPr: unsigned decimal, anything else 0.
std::uint64_t paragraph_level(const XmlElement* properties) {
  if (!properties) return 0;
  std::string_view text = properties->attr(kDrawingNs, "lvl").value_or("");
  // from_chars rejects a leading plus, so one is dropped by hand: "+3" gives 3, while "++3" still
  // fails and gives 0.
  if (text.starts_with('+')) text.remove_prefix(1);
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be consumed, so "2x" gives 0 rather than 2, and a value too large for 64
  // bits gives 0 as well. No upper limit is applied to the level here; callers that index by it
  // must clamp it.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return 0;
  return value;
}

// Whether the paragraph may hold anything that becomes an inline; when not,
// its style is never needed. Asked only while inherited styles are unread.
bool may_show_text(const XmlElement& paragraph) {
  // These tests mirror the elements pptx_runs_to_inlines accepts. An element kind added there must
  // be added here too, or paragraphs holding only that kind are dropped while this check is in
  // use.
  for (const XmlNode& node : paragraph.children) {
    const XmlElement* e = node.element();
    if (!e) continue;
    if (e->matches(kA14Ns, "m")) return true;
    if (!e->ns.is(kDrawingNs)) continue;
    if (e->local_name == "br") return true;
    if (e->local_name != "r" && e->local_name != "fld") continue;
    // Any child of a:t counts, even text that cleaning later empties. A wrong yes only costs a
    // style look-up, since callers test the finished inlines again.
    if (const XmlElement* t = e->child(kDrawingNs, "t"); t && !t->children.empty()) return true;
  }
  return false;
}

// The paragraph's effective style: the inherited chain, then its own a:pPr.
ListLevelStyle paragraph_style(const XmlElement& paragraph, PptxContext& context,
                               const PlaceholderInfo* placeholder, const ListStyle& own, std::uint64_t& level) {
  // `level` is an output: it is set before the style is resolved, because the inherited chain is
  // looked up by level.
  const XmlElement* properties = paragraph.child(kDrawingNs, "pPr");
  level = paragraph_level(properties);
  load_inherited_styles(context);
  ListLevelStyle style = resolve_level_style(context, placeholder, own, level);
  if (properties) style = merge_list_level_style(style, parse_level_properties(*properties));
  return style;
}

// The cleaned text of an a:t: its one text node read in place, without the
// joined copy.
std::string run_text(const XmlElement& t) {
  if (t.children.size() == 1)
    if (const XmlString* only = t.children[0].text()) return clean_text(only->view());
  return clean_text(t.text_content());
}

// An empty list counts as blank.
bool all_blank(const std::vector<Inline>& inlines) {
  for (const Inline& in : inlines)
    if (!inline_is_blank(in)) return false;
  return true;
}

ListStyle own_list_style(const XmlElement& body) { return parse_list_style(body.child(kDrawingNs, "lstStyle")); }

// External targets are used as they stand. Internal ones are resolved against the current part,
// and a path found in slide_anchors becomes a fragment link to that slide's anchor. Anything else
// falls back to the relationship's raw target.
LinkTarget hyperlink_target(const PptxContext& context, const Relationship& relationship) {
  if (relationship.external) return make_link_target(true, relationship.target);
  if (auto resolved = resolve_part_path(context.part_path, relationship.target)) {
    const auto hit = context.slide_anchors.find(resolved->path);
    if (hit != context.slide_anchors.end()) return LinkTarget{LinkTarget::Kind::Fragment, hit->second};
  }
  return make_link_target(false, relationship.target);
}

// All paragraphs of the title shape end up in one level 2 heading, with a line break between those
// that show text. A title with nothing visible adds no block.
void convert_title(const XmlElement& body, PptxContext& context, const PlaceholderInfo& placeholder,
                   std::vector<Block>& out) {
  const ListStyle own = own_list_style(body);
  std::vector<Inline> title;
  for (const XmlNode& node : body.children) {
    const XmlElement* paragraph = node.element();
    if (!paragraph || !paragraph->matches(kDrawingNs, "p")) continue;
    if (context.load_inherited && !may_show_text(*paragraph)) continue;
    std::uint64_t level = 0;
    const ListLevelStyle style = paragraph_style(*paragraph, context, &placeholder, own, level);
    std::vector<Inline> inlines = pptx_runs_to_inlines(*paragraph, context, style);
    if (inlines.empty() || all_blank(inlines)) continue;
    // The style differs from paragraph to paragraph, so this runs on each paragraph's inlines
    // before they join the title. Flags the style leaves unset are passed as false.
    clear_inline_styles(inlines, InlineStyleFlags{style.bold.value_or(false), style.italic.value_or(false),
                                                  style.strikethrough.value_or(false)});
    if (!title.empty()) title.emplace_back(LineBreak{});
    std::move(inlines.begin(), inlines.end(), std::back_inserter(title));
  }
  if (title.empty() || all_blank(title)) return;
  // The id is taken from the text before the heading is built, since the title is moved from in
  // the next statement.
  std::string id = plain_text(title);
  out.emplace_back(Heading{std::move(title), std::move(id), 2});
}

DocResult<void> convert_shape(const XmlElement& shape, PptxContext& context, std::vector<Block>& out) {
  // Date, footer and slide number placeholders yield no blocks, and neither do shapes without a
  // text body; both count as success.
  const auto placeholder = placeholder_of(shape);
  if (placeholder && (placeholder->type == "dt" || placeholder->type == "ftr" || placeholder->type == "sldNum"))
    return {};
  const XmlElement* body = shape.child(kPresentationNs, "txBody");
  if (!body) return {};
  if (placeholder && is_title(placeholder->type))
    convert_title(*body, context, *placeholder, out);
  else
    pptx_text_body_to_blocks(*body, context, placeholder ? &*placeholder : nullptr, out);
  return {};
}

}  // namespace

// No label is returned for a period, which leaves the item's label unset. For a number formatted
// as 3 the others give "3)", "(3)" and "3".
std::optional<std::string> autonumber_label(NumberDelimiter delimiter, ListKind format, std::uint64_t number) {
  switch (delimiter) {
    case NumberDelimiter::Period: return std::nullopt;
    case NumberDelimiter::ParenRight: return markdown::format_list_label(format, number) + ")";
    case NumberDelimiter::ParenBoth: return "(" + markdown::format_list_label(format, number) + ")";
    case NumberDelimiter::NoDelimiter: return markdown::format_list_label(format, number);
  }
  return std::nullopt;
}

std::vector<Inline> pptx_runs_to_inlines(const XmlElement& paragraph, const PptxContext& context,
                                         const ListLevelStyle& defaults) {
  std::vector<Inline> out;
  for (const XmlNode& node : paragraph.children) {
    const XmlElement* e = node.element();
    if (!e) continue;
    if (e->matches(kA14Ns, "m")) {
      // The equation may be wrapped in oMathPara; without it the a14:m element itself is
      // converted. One element can give several formulas, which are separated by line breaks:
      // three formulas make five inlines.
      const XmlElement* math = e->child(kMathNs, "oMathPara");
      bool first = true;
      for (std::string& tex : math::omml_element_to_math(math ? *math : *e)) {
        if (!first) out.emplace_back(LineBreak{});
        first = false;
        out.emplace_back(Math{std::move(tex)});
      }
      continue;
    }
    if (!e->ns.is(kDrawingNs)) continue;
    if (e->local_name == "br") {
      out.emplace_back(LineBreak{});
      continue;
    }
    if (e->local_name != "r" && e->local_name != "fld") continue;
    const XmlElement* t = e->child(kDrawingNs, "t");
    if (!t) continue;
    std::string text = run_text(*t);
    if (text.empty()) continue;
    // The run starts from the paragraph's defaults. Its own rPr then overrides bold, italic and
    // strikethrough only where it sets them, so an explicit false switches off an inherited bold.
    // The code flag comes from the defaults alone.
    Text run{std::move(text), defaults.bold.value_or(false), defaults.italic.value_or(false),
             defaults.strikethrough.value_or(false), defaults.code.value_or(false)};
    const XmlElement* properties = e->child(kDrawingNs, "rPr");
    if (!properties) {
      out.emplace_back(std::move(run));
      continue;
    }
    const RunFlags flags = parse_default_run_flags(*properties);
    run.bold = flags.bold.value_or(run.bold);
    run.italic = flags.italic.value_or(run.italic);
    run.strikethrough = flags.strikethrough.value_or(run.strikethrough);
    const XmlElement* click = properties->child(kDrawingNs, "hlinkClick");
    const auto id = click ? click->attr_ns(kRelNs, "id") : std::nullopt;
    // A missing hlinkClick, a missing id and an unknown id all end up at end(), so in each case
    // the run is kept as plain text without a link.
    const auto hit = id ? context.relationships.find(*id) : context.relationships.end();
    if (hit == context.relationships.end()) {
      out.emplace_back(std::move(run));
      continue;
    }
    std::vector<Inline> children;
    children.emplace_back(std::move(run));
    out.emplace_back(Link{hyperlink_target(context, hit->second), std::move(children)});
  }
  return out;
}

void pptx_text_body_to_blocks(const XmlElement& body, PptxContext& context, const PlaceholderInfo* placeholder,
                              std::vector<Block>& out) {
  const ListStyle own = own_list_style(body);
  // Counted up for each body, with or without lists, so items from two bodies converted with the
  // same context carry different list ids.
  const std::uint64_t list_id = ++context.text_body_counter;
  // One counter for each of the levels 0 to 8. They live as long as the body, so a blank or
  // unbulleted paragraph ends the pending list but not the numbering: after items 1 and 2 and a
  // blank paragraph, the next item at that level is 3.
  std::array<std::uint64_t, 9> counters{};
  std::array<bool, 9> started{};
  std::vector<PendingListItem> pending;
  for (const XmlNode& node : body.children) {
    const XmlElement* paragraph = node.element();
    if (!paragraph || !paragraph->matches(kDrawingNs, "p")) continue;
    if (context.load_inherited && !may_show_text(*paragraph)) {
      flush_pending_list_items(out, pending);
      continue;
    }
    std::uint64_t level = 0;
    const ListLevelStyle style = paragraph_style(*paragraph, context, placeholder, own, level);
    std::vector<Inline> inlines = pptx_runs_to_inlines(*paragraph, context, style);
    if (inlines.empty() || all_blank(inlines)) {
      flush_pending_list_items(out, pending);
      continue;
    }
    if (style.bullet == BulletStyle::Inherit || style.bullet == BulletStyle::NoBullet) {
      // Waiting items come earlier in the document, so they must go out before this paragraph's
      // block.
      flush_pending_list_items(out, pending);
      if (auto math = display_math_of_paragraph(inlines)) {
        for (std::string& tex : *math) out.emplace_back(MathBlock{std::move(tex)});
      } else {
        out.emplace_back(Paragraph{std::move(inlines)});
      }
      continue;
    }
    PendingListItem item;
    item.item.blocks.emplace_back(Paragraph{std::move(inlines)});
    item.list_id = list_id;
    item.level = level;
    if (style.bullet == BulletStyle::AutoNumber) {
      // Levels above 8 share the last slot, which keeps the index in range; item.level keeps the
      // unclamped value.
      const std::size_t l = static_cast<std::size_t>(std::min<std::uint64_t>(level, 8));
      // start_number counts only for the first item after a level starts or restarts. Later items
      // add one, and a counter at the largest value stays there instead of wrapping to 0.
      const std::uint64_t number =
          started[l] ? (counters[l] == std::numeric_limits<std::uint64_t>::max() ? counters[l] : counters[l] + 1)
                     : style.start_number;
      started[l] = true;
      counters[l] = number;
      // A numbered item restarts the levels below it. With every start at 1, items at levels 0, 1,
      // 1, 0, 1 are numbered 1, 1, 2, 2, 1. Bulleted items leave the counters alone.
      if (level < 8)
        for (std::size_t k = l + 1; k < 9; ++k) started[k] = false;
      item.item.label = autonumber_label(style.delimiter, style.scheme, number);
      item.kind = style.scheme;
      item.number = number;
    } else {
      item.kind = ListKind::Bullet;
    }
    pending.push_back(std::move(item));
  }
  // A list that runs to the end of the body is still waiting here.
  flush_pending_list_items(out, pending);
}

DocResult<void> pptx_shapes_to_blocks(std::span<const XmlNode> nodes, PptxContext& context,
                                      std::vector<Block>& out) {
  // The first failure stops the walk and is returned; blocks added before it stay in `out`.
  for (const XmlNode& node : nodes) {
    const XmlElement* e = node.element();
    if (!e) continue;
    if (e->matches(kMarkupCompatibilityNs, "AlternateContent")) {
      // The chosen branch's children are converted as if they stood in place of the wrapper.
      // Without a usable branch the element adds nothing.
      if (const XmlElement* branch = resolve_alternate_content(*e, kUnderstood))
        if (auto r = pptx_shapes_to_blocks(branch->children, context, out); !r) return r;
      continue;
    }
    if (!e->ns.is(kPresentationNs)) continue;
    // Starts out as success, so elements with other names are passed over without an error.
    DocResult<void> r;
    if (e->local_name == "sp" || e->local_name == "cxnSp")
      r = convert_shape(*e, context, out);
    else if (e->local_name == "grpSp")
      r = pptx_shapes_to_blocks(e->children, context, out);
    else if (e->local_name == "pic")
      r = pptx_picture_to_blocks(*e, context, out);
    else if (e->local_name == "graphicFrame")
      r = pptx_graphic_frame_to_blocks(*e, context, out);
    if (!r) return r;
  }
  return {};
}

}  // namespace dovrel::pptx
