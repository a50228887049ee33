/*
 * Turns ruby markup into plain text in which each reading follows its base. The names of the
 * element's direct children are collected first, and they choose between two passes: one writes
 * bases and readings in turn as they come, the other gathers base text, readings and rtc content
 * apart and joins them at the end. Both passes render children through walk_node into temporary
 * strings, so that white space can be trimmed at the edges of each piece.
 */
#include "converter/inline/inline_handlers.h"

#include <vector>

#include "converter/walk.h"
#include "platform/unicode_props.h"
#include "text/trim.h"

namespace vornet {

namespace {


// Callers pass the ruby element's own depth; the child is walked one level deeper.
void render_into(NodeId node, const ParsedDocument& doc, std::string& buffer, const HtmlOptions& options,
                 const ConversionContext& ctx, std::uint64_t depth, const DomContext& dom) {
  walk_node(node, doc, buffer, options, ctx, depth + 1, dom);
}

// The trim waits until a whole base run is collected, so spaces between its parts survive and only
// the outer ones go. Clearing afterwards lets the same string take the next base.
void flush_trimmed(std::string& out, std::string& pending) {
  if (pending.empty()) return;
  out += trim_white_space(pending);
  pending.clear();
}

void handle_ruby_element(NodeId node, const ParsedDocument& doc, std::string& out, const HtmlOptions& options,
                         const ConversionContext& ctx, std::uint64_t depth, const DomContext& dom) {
  std::vector<std::string_view> annotations;
  for (NodeId c : doc.children(node)) {
    const auto tag = dom.tag_name(c, doc);
    if (tag && (*tag == "rb" || *tag == "rt" || *tag == "rtc")) annotations.push_back(*tag);
  }
  // Only rb, rt and rtc are in the list, so text, comments or rp between an rb and its rt do not
  // hide the pair: rb, rp, rt still counts as rb followed by rt.
  bool has_rtc = false, rb_then_rt = false;
  for (std::size_t i = 0; i < annotations.size(); ++i) {
    has_rtc |= annotations[i] == "rtc";
    rb_then_rt |= annotations[i] == "rb" && i + 1 < annotations.size() && annotations[i + 1] == "rt";
  }

  if (rb_then_rt && !has_rtc) {
    std::string pending;
    for (NodeId c : doc.children(node)) {
      if (doc.is_comment(c)) continue;
      const auto tag = dom.tag_name(c, doc);
      if (tag == std::optional<std::string_view>("rt")) {
        std::string reading;
        render_into(c, doc, reading, options, ctx, depth, dom);
        // The base collected so far must be written before its reading.
        flush_trimmed(out, pending);
        out += trim_white_space(reading);
      } else if (tag == std::optional<std::string_view>("rb")) {
        flush_trimmed(out, pending);
        render_into(c, doc, pending, options, ctx, depth, dom);
      } else if (tag != std::optional<std::string_view>("rp")) {
        render_into(c, doc, pending, options, ctx, depth, dom);
      }
    }
    // A base after the last rt has no reading to flush it.
    flush_trimmed(out, pending);
    return;
  }

  std::string base, container;
  std::vector<std::string> readings;
  for (NodeId c : doc.children(node)) {
    if (doc.is_comment(c)) continue;
    const auto tag = dom.tag_name(c, doc);
    if (tag == std::optional<std::string_view>("rtc")) {
      render_into(c, doc, container, options, ctx, depth, dom);
    } else if (tag == std::optional<std::string_view>("rt")) {
      render_into(c, doc, readings.emplace_back(), options, ctx, depth, dom);
    } else if (tag != std::optional<std::string_view>("rp")) {
      render_into(c, doc, base, options, ctx, depth, dom);
    }
  }
  out += trim_white_space(base);
  std::string joined;
  for (const std::string& r : readings) joined += trim_white_space(r);
  const std::string_view container_text = trim_white_space(container);
  if (!joined.empty()) {
    // Two or more readings are bracketed to set them off from the rtc text: base "AB", readings
    // "x" and "y" and container "z" give "AB(xy)z", while a single reading "x" gives "ABxz".
    const bool wrap = has_rtc && !container_text.empty() && readings.size() >= 2;
    if (wrap) out += '(';
    out += joined;
    if (wrap) out += ')';
  }
  out += container_text;
}

}  // namespace

void handle_ruby(std::string_view tag, NodeId node, const ParsedDocument& doc, std::string& out,
                 const HtmlOptions& options, const ConversionContext& ctx, std::uint64_t depth,
                 const DomContext& dom) {
  if (!doc.is_element(node)) return;
  if (tag == "ruby") {
    handle_ruby_element(node, doc, out, options, ctx, depth, dom);
    return;
  }
  if (tag == "rtc") {
    walk_children(node, doc, out, options, ctx, depth, dom);
    return;
  }
  std::string content;
  walk_children(node, doc, content, options, ctx, depth, dom);
  const std::string_view text = trim_white_space(content);
  if (tag == "rb" || tag == "rp") {
    out += text;
  } else if (tag == "rt") {
    // An opening bracket already written, by an rp for example, is not doubled: "A(" becomes
    // "A(x", while "A" becomes "A(x)".
    if (out.ends_with('(')) {
      out += text;
    } else {
      out += '(';
      out += text;
      out += ')';
    }
  } else {
    out += content;
  }
}

}  // namespace vornet
