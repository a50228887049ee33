/*
 * Renders ol and ul through one routine and routes list tags to their handlers. The routine parts
 * the list from earlier output, works out its looseness, depth and first number, and then walks
 * the children with a copied context that carries these to the items. The structure collector is
 * told of the list before its items are walked and again after, so that what they record falls
 * inside it.
 */
#include <limits>

#include "converter/list/list_handlers.h"
#include "converter/list/utils.h"
#include "converter/walk.h"
#include "structure/collector.h"
#include "platform/unicode_props.h"
#include "text/trim.h"

namespace vornet {

namespace {

// ol and ul differ only in the ordered flag and the start number.
void handle_list(bool ordered, NodeId node, const ParsedDocument& doc, std::string& out, const HtmlOptions& options,
                 const ConversionContext& ctx, std::uint64_t depth, const DomContext& dom) {
  // Found only when the siblings just before the list, blank text aside, are a comment and, before
  // that, a list of the same tag. Writing it out keeps the two lists from running together.
  const auto comment = list_separating_comment(node, ordered ? "ol" : "ul", doc, dom);
  separate_before_list(out, ctx, options);
  if (comment) {
    out += *comment;
    out += "\n\n";
  }
  const bool loose = list_is_loose(node, doc, dom);
  std::int64_t start = 1;
  if (ordered) {
    const Attribute* attr = doc.find_attribute(node, "start");
    if (attr && attr->has_value) start = parse_ol_start(attr->value);
  }
  // An item has already raised the depth for its children, so only a list placed directly inside
  // another list adds a level here.
  const std::uint64_t child_list_depth = ctx.list_depth + (ctx.in_list && !ctx.in_list_item ? 1 : 0);
  // One flag guards both push and pop, so the collector's calls stay paired.
  const bool records = ctx.structure && !ctx.in_table_cell;
  if (records) ctx.structure->push_list(ordered);
  walk_list_children(node, doc, out, options, ctx, depth, dom, ordered, loose, child_list_depth, start);
  if (records) ctx.structure->pop_list();
  finish_nested_list(out, ctx);
}

}  // namespace

void handle_ordered_list(NodeId node, const ParsedDocument& doc, std::string& out, const HtmlOptions& options,
                         const ConversionContext& ctx, std::uint64_t depth, const DomContext& dom) {
  handle_list(true, node, doc, out, options, ctx, depth, dom);
}

void handle_unordered_list(NodeId node, const ParsedDocument& doc, std::string& out, const HtmlOptions& options,
                           const ConversionContext& ctx, std::uint64_t depth, const DomContext& dom) {
  handle_list(false, node, doc, out, options, ctx, depth, dom);
}

void walk_list_children(NodeId list, const ParsedDocument& doc, std::string& out, const HtmlOptions& options,
                        const ConversionContext& ctx, std::uint64_t depth, const DomContext& dom, bool ordered,
                        bool loose, std::uint64_t child_list_depth, std::int64_t start) {
  ConversionContext child = ctx;
  child.ordered_item_number = ordered ? start : 0;
  child.in_ordered_list = ordered;
  // Only ul moves on to the next bullet: in a ul inside an ol inside a ul, the inner ul takes the
  // second bullet.
  if (!ordered) child.bullet_depth = ctx.bullet_depth + 1;
  child.list_depth = child_list_depth;
  child.in_list = true;
  child.loose_list = loose;
  std::int64_t counter = start;
  bool warned = false;
  // An item goes to its handler without walk_node's tests when they would pass.
  const SharedSlots& shared = *ctx.shared;
  // Exclusion differs from node to node, so it is still tested for each item in the loop.
  const bool items_direct = list_elements_go_direct(options, shared) && depth + 1 < shared.depth_limit;
  for (NodeId c : doc.children(list)) {
    // White space between items would otherwise reach the output as text.
    if (doc.is_text(c) && trim_white_space(doc.text(c)).empty()) continue;
    if (ordered) child.ordered_item_number = counter;
    const TagInfo* info = dom.name_info(c, doc);
    const bool item = info && (info->list_role & kListItemTag);
    if (item && items_direct && !shared.is_excluded(c)) handle_list_item(c, doc, out, options, child, depth + 1, dom);
    else walk_node(c, doc, out, options, child, depth + 1, dom);
    // Other children do not use up a number: with start 3, an li, a div and an li give 3 and 4 to
    // the two items.
    if (!ordered || !item) continue;
    // Going past the largest value would be signed overflow, which is undefined, so the counter
    // stays there and the warning is given once per list.
    if (counter == std::numeric_limits<std::int64_t>::max()) {
      if (!warned) {
        list_warning("ordered list counter reached i64::MAX; subsequent items repeat this value",
                     {{"counter", std::to_string(counter)}});
        warned = true;
      }
    } else {
      ++counter;
    }
  }
}

// Names are compared exactly, in lower case; an unmatched tag leaves the output untouched.
bool handle_list_element(std::string_view tag, NodeId node, const ParsedDocument& doc, std::string& out,
                         const HtmlOptions& options, const ConversionContext& ctx, std::uint64_t depth,
                         const DomContext& dom) {
  if (tag == "ol") handle_ordered_list(node, doc, out, options, ctx, depth, dom);
  else if (tag == "ul") handle_unordered_list(node, doc, out, options, ctx, depth, dom);
  else if (tag == "li") handle_list_item(node, doc, out, options, ctx, depth, dom);
  else if (tag == "dl") handle_definition_list(node, doc, out, options, ctx, depth, dom);
  else if (tag == "dt") handle_definition_part(node, false, doc, out, options, ctx, depth, dom);
  else if (tag == "dd") handle_definition_part(node, true, doc, out, options, ctx, depth, dom);
  else return false;
  return true;
}

}  // namespace vornet
