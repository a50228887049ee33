/*
 * Converts an a element by trying its possible forms in a fixed order: bare content without an
 * href, an autolink, a heading that contains the link, then an ordinary link. The plain text of
 * the link is collected first, because the autolink test compares it with the href and the later
 * forms use it as well. The label is rendered through the tree walk, with fallbacks when that
 * gives nothing. Destination, title and the optional reference collector are passed together to
 * write_link, which writes the link itself.
 */
#include "converter/handlers/link.h"

#include "converter/block/text_blocks.h"
#include "converter/inline/link.h"
#include "converter/utility/content/inline_text.h"
#include "converter/walk.h"
#include "platform/unicode_props.h"
#include "platform/utf8.h"
#include "text/ascii.h"
#include "text/chomp.h"
#include "text/link_label_escape.h"
#include "text/markdown_escape.h"
#include "text/node_text.h"
#include "text/whitespace.h"
#include "text/trim.h"

namespace vornet {

namespace {


bool is_blank(std::string_view text) { return trim_white_space(text).empty(); }
bool starts_with_white_space(std::string_view text) {
  return !text.empty() && trim_white_space_start(text).size() != text.size();
}
bool ends_with_white_space(std::string_view text) {
  return !text.empty() && trim_white_space_end(text).size() != text.size();
}

// The label from block children: each child rendered inline, a space put
// between two renderings that would otherwise run together.
std::string label_from_blocks(NodeId node, const ParsedDocument& doc, const HtmlOptions& options,
                              const ConversionContext& ctx, std::uint64_t depth, const DomContext& dom) {
  ConversionContext child = ctx;
  child.link_nesting = ctx.link_nesting + 1;
  // Block children must not bring their own line breaks into the label, so they are rendered as
  // inline content.
  child.inline_ = true;
  std::string label;
  std::string buffer;
  for (NodeId c : doc.children(node)) {
    buffer.clear();
    // Each child gets its own rendering so that both sides of the seam can be checked: "One" and
    // "Two" join as "One Two", while "One " and "Two" get no second space. walk_node takes the
    // depth of the child itself, hence the added one.
    walk_node(c, doc, buffer, options, child, depth + 1, dom);
    if (!is_blank(buffer) && !label.empty() && !ends_with_white_space(label) && !starts_with_white_space(buffer))
      label += ' ';
    label += buffer;
  }
  return label;
}

}  // namespace

bool begins_with_scheme(std::string_view href) {
  // The first byte must be a letter and the scan stops at the first byte a scheme cannot hold:
  // "mailto:x" passes, while "/a:b" fails at its first byte and "a/b:c" at the slash.
  if (href.size() < 2 || !ascii::is_letter(static_cast<unsigned char>(href[0]))) return false;
  for (std::size_t i = 1; i < href.size(); ++i) {
    const auto c = static_cast<unsigned char>(href[i]);
    if (c == ':') return true;
    if (!ascii::is_letter(c) && !ascii::is_digit(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return false;
}

std::optional<std::pair<std::uint8_t, NodeId>> find_heading_in_link(NodeId node, const ParsedDocument& doc,
                                                                    const DomContext& dom) {
  std::optional<std::pair<std::uint8_t, NodeId>> found;
  // Set for the first element of any kind, so a second one rules the heading out even when the
  // first was an h1 to h6. An h2 between two blank texts gives 2 and its node; a comment or other
  // text gives none.
  bool seen_element = false;
  for (NodeId c : doc.children(node)) {
    switch (doc.kind(c)) {
      case NodeKind::Text:
        if (!is_unicode_blank(doc.text(c))) return std::nullopt;
        continue;
      case NodeKind::Comment:
        return std::nullopt;
      case NodeKind::Element:
        break;
    }
    if (seen_element) return std::nullopt;
    seen_element = true;
    const auto tag = dom.tag_name(c, doc);
    if (!tag || tag->size() != 2 || (*tag)[0] != 'h' || (*tag)[1] < '1' || (*tag)[1] > '6') return std::nullopt;
    found = std::pair{static_cast<std::uint8_t>((*tag)[1] - '0'), c};
  }
  return found;
}

void handle_link(NodeId node, const ParsedDocument& doc, std::string& out, const HtmlOptions& options,
                 const ConversionContext& ctx, std::uint64_t depth, const DomContext& dom) {
  if (!doc.is_element(node)) return;
  const Attribute* href_attribute = doc.find_attribute(node, "href");
  if (!href_attribute || !href_attribute->has_value) {
    // Without a destination the content is rendered in the unchanged context, as if the a element
    // were not there. An empty href that has a value goes on as a link.
    walk_children(node, doc, out, options, ctx, depth, dom);
    return;
  }
  SharedSlots& shared = *ctx.shared;
  const std::string_view raw_href = href_attribute->value;
  // Without "&" there is no character reference to decode, so valid UTF-8 can be borrowed. The
  // view taken below depends on this local staying alive.
  const CowText href_text = shared.source_is_utf8 && raw_href.find('&') == std::string_view::npos
                                ? CowText::borrowed(raw_href)
                                : decode_node_text(raw_href);
  const std::string_view href = href_text.view();
  // Attribute bytes of a valid UTF-8 source are used as they stand.
  std::optional<CowText> title;
  if (const Attribute* t = doc.find_attribute(node, "title"); t && t->has_value && !t->value.empty())
    title = shared.source_is_utf8 ? CowText::borrowed(t->value)
                                  : CowText::owned(platform::utf8::decode_lossy(t->value));
  const std::size_t before = out.size();

  const std::span<const NodeId> children = dom.reached(node) ? dom.children(node, doc) : doc.children(node);
  // A label of one text without references is read in place.
  LinkLabelParts parts;
  // Declared out here because the normalized text may borrow from it or from parts, and link_text
  // is read until the end of the method.
  std::string subtree_text;
  CowText normalized;
  if (children.size() == 1 && doc.is_text(children[0]) && shared.source_is_utf8 &&
      doc.text(children[0]).find('&') == std::string_view::npos) {
    // The tree is not searched on this path, yet parts.has_block is tested further down, so a new
    // LinkLabelParts has to start with it false.
    normalized = normalize_whitespace_cow(doc.text(children[0]));
  } else {
    parts = collect_inline_text(children, doc, dom);
    if (parts.has_block) subtree_text = collect_text_content(doc, dom, node);
    normalized = normalize_whitespace_cow(parts.has_block ? subtree_text : parts.text);
  }
  const std::string_view link_text = trim_white_space(normalized.view());

  // Markdown takes an address in angle brackets as a link only when it has a scheme or is a mail
  // address. The text must equal the href, or for "mailto:" the part after those seven bytes, and
  // it is the text that is written.
  if (options.autolinks && !options.default_title && begins_with_scheme(href)) {
    const std::string_view h = href;
    if (link_text == h || (h.starts_with("mailto:") && link_text == h.substr(7))) {
      out += '<';
      out += link_text;
      out += '>';
      shared.at_document_start = false;
      return;
    }
  }

  ReferenceCollector* collector = shared.references ? &*shared.references : nullptr;
  const std::optional<std::string_view> title_view =
      title ? std::optional<std::string_view>(title->view()) : std::nullopt;

  // A heading marker cannot stand inside a link label, so the nesting is turned round: an h2 in a
  // link becomes "## [Title](address)". The link is built in its own string first and then handed
  // over as the heading's content. A heading that renders blank falls through to the ordinary
  // link.
  if (const auto heading = find_heading_in_link(node, doc, dom)) {
    ConversionContext child = ctx;
    child.inline_ = true;
    child.in_heading = true;
    const auto heading_tag = dom.tag_name(heading->second, doc);
    // Tells write_image whether images in this heading stay images or shrink to their alt text.
    child.heading_keeps_images = heading_tag && shared.inline_image_tag_set.contains(*heading_tag);
    std::string content;
    walk_node(heading->second, doc, content, options, child, depth + 1, dom);
    const std::string_view text = trim_white_space(content);
    if (!text.empty()) {
      std::string linked;
      write_link(linked, escape_link_brackets(text).view(), href, title_view, link_text, options, collector);
      emit_heading_marker(out, ctx, options, heading->first, linked);
      shared.at_document_start = false;
      return;
    }
  }

  // Outlives the branches below, so the label may borrow from it; joined ends with its block,
  // which is why that label owns its bytes.
  std::string rendered;
  CowText label;
  if (parts.has_block) {
    const std::string joined = label_from_blocks(node, doc, options, ctx, depth, dom);
    label = CowText::owned(trim_hard_breaks(is_blank(joined) ? std::string_view(parts.text) : std::string_view(joined)));
  } else {
    ConversionContext child = ctx;
    child.link_nesting = ctx.link_nesting + 1;
    walk_children(node, doc, rendered, options, child, depth, dom);
    label = trim_hard_breaks_cow(rendered);
  }
  // The fallbacks run from the rendered label to the plain text and then to the href, which is
  // escaped because it now stands as text. An a element without children keeps its empty label.
  if (label.empty()) label = trim_hard_breaks_cow(link_text);
  if (label.empty() && !href.empty() && !children.empty())
    label = CowText::owned(std::move(escape_markdown(href, options.escape_misc, options.escape_asterisks,
                                                     options.escape_underscores, options.escape_ascii))
                               .into_string());
  // Applies when the whole label is "^" and the href points within the page: "^" to "#top" is
  // shown as an upward arrow.
  if (label.view() == "^" && href.starts_with('#')) label = CowText::borrowed("\u2191");

  write_link(out, escape_link_brackets(label.view()).view(), href, title_view, label.view(), options, collector);
  if (out.size() != before) shared.at_document_start = false;
}

}  // namespace vornet
