/*
 * Converts a document tree by recursion: walk_node settles texts, comments and the elements that
 * options remove, strip or preserve, and passes the rest to dispatch_element, which picks a
 * handler by tag family. walk_children goes one level down through walk_child, which leads back to
 * walk_node for elements. One string, `out`, travels through the calls and holds the output so
 * far, so a later element can still trim or rewrite the end of what came before it.
 */
#include "converter/walk.h"

#include <string_view>

#include "converter/block/block_handlers.h"
#include "converter/block/table/table.h"
#include "converter/block/text_blocks.h"
#include "converter/handler_helpers.h"
#include "converter/handlers/code_block.h"
#include "converter/handlers/image.h"
#include "converter/handlers/link.h"
#include "converter/inline/inline_handlers.h"
#include "converter/list/list_handlers.h"
#include "converter/media/embedded.h"
#include "converter/preserve.h"
#include "converter/removal.h"
#include "converter/tag_family.h"
#include "converter/text_node.h"
#include "platform/utf8.h"
#include "text/cow_text.h"
#include "text/table_cell_escape.h"
#include "text/tag_tests.h"

namespace vornet {

namespace {

// The element with its family's handler.
void dispatch_element(TagFamily family, std::string_view tag, NodeId node, const ParsedDocument& doc,
                      std::string& out, const HtmlOptions& options, const ConversionContext& ctx,
                      std::uint64_t depth, const DomContext& dom) {
  switch (family) {
    case TagFamily::Paragraph:
      handle_paragraph(node, doc, out, options, ctx, depth, dom);
      return;
    case TagFamily::Heading:
      handle_heading(tag, node, doc, out, options, ctx, depth, dom);
      return;
    case TagFamily::LineBreak:
      handle_line_break(node, doc, out, options, ctx);
      return;
    case TagFamily::Link:
      handle_link(node, doc, out, options, ctx, depth, dom);
      return;
    case TagFamily::InlineFormat:
      handle_inline_format(tag, node, doc, out, options, ctx, depth, dom);
      return;
    case TagFamily::Code:
      handle_inline_code(node, doc, out, options, ctx, depth, dom);
      return;
    case TagFamily::Embedded:
      handle_embedded(tag, node, doc, out, options, ctx, depth, dom);
      return;
    case TagFamily::Image:
      handle_image(node, doc, out, options, ctx, depth, dom);
      return;
    case TagFamily::Graphic:
      handle_graphic(node, doc, out, options, ctx);
      return;
    case TagFamily::Pre:
      handle_pre(node, doc, out, options, ctx, depth, dom);
      return;
    case TagFamily::Container:
      walk_children(node, doc, out, options, ctx, depth, dom);
      return;
    case TagFamily::FormControl:
      render_form_control(tag, node, doc, out, options, ctx, depth, dom);
      return;
    case TagFamily::Unknown:
      handle_unknown_element(node, doc, out, options, ctx, depth, dom);
      return;
    case TagFamily::SectionElement:
      handle_section_element(tag, node, doc, out, options, ctx, depth, dom);
      return;
    case TagFamily::Division:
      handle_div(node, doc, out, options, ctx, depth, dom);
      return;
    case TagFamily::Caption:
      handle_caption(node, doc, out, options, ctx, depth, dom);
      return;
    case TagFamily::Blockquote:
      handle_blockquote(node, doc, out, options, ctx, depth, dom);
      return;
    case TagFamily::ListElement:
      handle_list_element(tag, node, doc, out, options, ctx, depth, dom);
      return;
    case TagFamily::Table:
      // In this mode the table gets no layout: its text content stands in for it.
      if (ctx.table_as_text) {
        if (!ctx.table_inside_cell_child) {
          append_text_content(out, doc, node);
          return;
        }
        // Measured as it is written: with its pipes escaped.
        std::string text;
        // Collected apart from `out`, so that the escaping touches this table's text and not what
        // was written before it.
        append_text_content(text, doc, node);
        out += text.find('|') == std::string::npos ? text : escape_table_cell_pipes(text);
        return;
      }
      // handle_table takes `dom` before `depth`, unlike the other handlers.
      handle_table(node, doc, out, options, ctx, dom, depth);
      return;
    case TagFamily::HorizontalRule:
      handle_horizontal_rule(node, doc, out, ctx, dom);
      return;
    case TagFamily::ScriptStyleHead:
      handle_script_style_head(tag, node, doc, out, options, ctx, depth, dom);
      return;
    // Neither the element nor its children write anything, and `out` is not trimmed as it is for a
    // removed element.
    case TagFamily::Dropped:
      return;
  }
}

}  // namespace

void walk_children(NodeId node, const ParsedDocument& doc, std::string& out, const HtmlOptions& options,
                   const ConversionContext& ctx, std::uint64_t depth, const DomContext& dom) {
  // One answer serves all the children, since they share a depth. With a depth limit of 5 and a
  // node at depth 4 it is false, so texts too go through walk_node, which records the hit limit.
  const bool texts_direct = texts_go_direct(ctx, depth + 1);
  for (NodeId child : doc.children(node)) walk_child(child, texts_direct, doc, out, options, ctx, depth + 1, dom);
}

// The first test that applies ends the visit. texts_go_direct and list_elements_go_direct let
// callers skip tests made here, so a new test or option must be reflected in them.
void walk_node(NodeId node, const ParsedDocument& doc, std::string& out, const HtmlOptions& options,
               const ConversionContext& ctx, std::uint64_t depth, const DomContext& dom) {
  // Has to come before doc.kind, which indexes the arena unchecked.
  if (!doc.contains(node)) return;
  SharedSlots& shared = *ctx.shared;
  // A limit of 3 converts depths 0 to 2; a deeper node is left out with its subtree, and the flag
  // is the trace of it.
  if (depth >= shared.depth_limit) {
    shared.depth_limit_hit = true;
    return;
  }
  switch (doc.kind(node)) {
    case NodeKind::Text: {
      const std::string_view raw = doc.text(node);
      if (shared.source_is_utf8 || platform::utf8::is_valid(raw)) {
        handle_text_node(raw, node, doc, out, options, ctx, dom);
      } else {
        // Holds the repaired bytes during the call; doc.text(node) still gives the raw ones.
        const std::string fixed = platform::utf8::decode_lossy(raw);
        handle_text_node(fixed, node, doc, out, options, ctx, dom);
      }
      return;
    }
    case NodeKind::Comment:
      return;
    case NodeKind::Element:
      break;
  }

  // Declared out here because `tag` may view into it until the function ends.
  CowText tag_storage;
  std::string_view tag;
  const TagInfo* info = dom.name_info(node, doc);
  if (info) {
    tag = info->name;
  } else {
    tag_storage = ascii_lowercase_cow(CowText::owned(platform::utf8::decode_lossy(doc.tag_name(node))));
    tag = tag_storage.view();
  }

  // Outside the aggressive preset only forms, noscript and the navigation
  // sections can be removed, so other families skip the name tests.
  const bool may_remove = !info || options.preprocessing_preset == PreprocessingPreset::Aggressive ||
                          info->family == TagFamily::FormControl || info->family == TagFamily::SectionElement ||
                          info->family == TagFamily::Dropped;
  // Exclusion is asked for every family, whatever `may_remove` says.
  if ((may_remove && is_removable_by_preprocessing(tag, doc, node, options)) || shared.is_excluded(node)) {
    trim_trailing_blanks(out);
    return;
  }
  // Tested before preserving: a tag in both sets loses its markup and keeps its children.
  if (shared.strip_tag_set.contains(tag)) {
    walk_children(node, doc, out, options, ctx, depth, dom);
    return;
  }
  if (shared.preserve_tag_set.contains(tag)) {
    out += write_preserved_html(node, doc);
    return;
  }
  // Works on output already written, so it must run before the handler appends the block.
  if (options.newline_style == NewlineStyle::Backslash && is_block_element(tag))
    trailing_hard_breaks_to_newlines(out, ctx.block_start);

  dispatch_element(info ? info->family : classify_tag(tag), tag, node, doc, out, options, ctx, depth, dom);
}

}  // namespace vornet
