/*
 * Turns svg and math elements into text that can stand in Markdown. Both handlers rebuild the
 * element's markup with serialize_raw_html, which goes on counting from the depth its caller
 * passes, so the conversion's depth limit holds inside these elements too. The svg path then
 * encodes that markup into an image, while the math path makes it fit for a comment and adds the
 * element's text. A handler that writes output clears the shared at_document_start flag; early
 * returns leave it alone.
 */
#include "converter/media/svg.h"

#include <algorithm>
#include <array>
#include <vector>

#include "converter/walk.h"
#include "platform/base64.h"
#include "platform/log.h"
#include "platform/unicode_props.h"
#include "platform/utf8.h"
#include "text/attribute_quote.h"
#include "text/cow_text.h"
#include "text/link_label_escape.h"
#include "text/markdown_escape.h"
#include "text/tag_tests.h"
#include "text/whitespace.h"
#include "text/trim.h"

namespace vornet {

namespace {

// SVG attributes whose camel case an HTML parser folds away, in the order
// of their lower-case forms.
constexpr std::array<std::string_view, 53> kSvgCamelCaseAttributes = {
    "attributeName",       "attributeType",    "baseFrequency",       "calcMode",         "clipPath",
    "clipPathUnits",       "diffuseConstant",  "edgeMode",            "filterUnits",      "gradientTransform",
    "gradientUnits",       "kernelMatrix",     "kernelUnitLength",    "keyPoints",        "keySplines",
    "keyTimes",            "lengthAdjust",     "limitingConeAngle",   "markerHeight",     "markerUnits",
    "markerWidth",         "maskContentUnits", "maskUnits",           "numOctaves",       "pathLength",
    "patternContentUnits", "patternTransform", "patternUnits",        "pointsAtX",        "pointsAtY",
    "pointsAtZ",           "preserveAspectRatio", "primitiveUnits",   "refX",             "refY",
    "repeatCount",         "repeatDur",        "specularConstant",    "specularExponent", "spreadMethod",
    "startOffset",         "stdDeviation",     "stitchTiles",         "surfaceScale",     "systemLanguage",
    "tableValues",         "targetX",          "targetY",             "textLength",       "viewBox",
    "xChannelSelector",    "yChannelSelector", "zoomAndPan",
};

// Folds ASCII capitals alone, whatever the locale: 'B' (0x42) becomes 'b' (0x62). The unsigned
// result makes bytes above 0x7f sort after ASCII.
unsigned char folded(char c) { return static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c | 0x20 : c); }

// Compares the lower-case form of `camel` with `name`, byte by byte.
int compare_folded(std::string_view camel, std::string_view name) {
  // Only `camel` is folded, so `name` must already be lower case to match. When one is a prefix of
  // the other, the shorter sorts first: clipPath against clippathunits agrees for eight bytes and
  // gives -1, which sends the search on to clipPathUnits.
  for (std::size_t i = 0; i < camel.size() && i < name.size(); ++i) {
    const unsigned char a = folded(camel[i]), b = static_cast<unsigned char>(name[i]);
    if (a != b) return a < b ? -1 : 1;
  }
  return camel.size() == name.size() ? 0 : (camel.size() < name.size() ? -1 : 1);
}

// Writes one element and recurses for its child elements. An element at the limit still gets its
// tags and attributes and loses only its children: from depth 0 with limit 2, levels 0, 1 and 2
// appear.
void serialize_into(NodeId node, const ParsedDocument& doc, std::uint64_t depth, std::uint64_t limit,
                    std::string& out) {
  const CowText name = ascii_lowercase_cow(CowText::owned(platform::utf8::decode_lossy(doc.tag_name(node))));
  out += '<';
  out += name.view();
  struct Pair {
    std::string name;
    std::string_view value;
    bool has_value;
  };
  std::vector<Pair> attributes;
  for (const Attribute& a : doc.attributes(node))
    attributes.push_back({platform::utf8::decode_lossy(a.name), a.value, a.has_value});
  // Sorts by the names as parsed, before camel case is restored; being stable, it keeps attributes
  // of equal name in source order.
  std::stable_sort(attributes.begin(), attributes.end(),
                   [](const Pair& a, const Pair& b) { return a.name < b.name; });
  for (const Pair& a : attributes) {
    out += ' ';
    out += svg_attribute_name(a.name);
    // A missing value and an empty one both come out as the bare name.
    if (!a.has_value || a.value.empty()) continue;
    out += "=\"";
    append_quoted_attribute_value(out, a.value);
    out += '"';
  }
  const auto children = doc.children(node);
  if (children.empty()) {
    out += " />";
    return;
  }
  out += '>';
  if (depth < limit) {
    for (NodeId child : children) {
      switch (doc.kind(child)) {
        case NodeKind::Text:
          platform::utf8::append_lossy(out, doc.text(child));
          break;
        case NodeKind::Comment:
          break;
        case NodeKind::Element:
          serialize_into(child, doc, depth + 1, limit, out);
          break;
      }
    }
  } else {
    // A childless element has already returned, so this is logged only where something is really
    // cut, once for each such element.
    platform::log::write_fields(platform::log::Level::Warn, "vornet::convert",
                                "SVG/MathML serialization reached the effective depth limit; descendants were skipped",
                                {{"tag", std::string(name.view())}, {"max_depth", std::to_string(limit)}});
  }
  out += "</";
  out += name.view();
  out += '>';
}

// A comment's body must not hold "--": a value or text holding "-->" would
// end the comment early and put live markup into the output.
void append_comment_safe(std::string& out, std::string_view markup) {
  // Pairs are taken from the left without overlap, and a leftover hyphen follows a ';', so no two
  // stay adjacent: "a---b" becomes "a-&#45;-b".
  std::size_t start = 0;
  for (std::size_t p = markup.find("--"); p != std::string_view::npos; p = markup.find("--", start)) {
    out.append(markup.data() + start, p - start);
    out += "-&#45;";
    start = p + 2;
  }
  out.append(markup.data() + start, markup.size() - start);
}

}  // namespace

std::string_view svg_attribute_name(std::string_view name) {
  // The binary search needs the table sorted by folded form; an entry out of place could hide
  // others. The result views either the table or the argument's own bytes, so it may live no
  // longer than the argument.
  const auto it = std::lower_bound(kSvgCamelCaseAttributes.begin(), kSvgCamelCaseAttributes.end(), name,
                                   [](std::string_view camel, std::string_view n) { return compare_folded(camel, n) < 0; });
  return it != kSvgCamelCaseAttributes.end() && compare_folded(*it, name) == 0 ? *it : name;
}

std::string base64_encode(std::string_view bytes) { return platform::base64_encode(bytes); }

std::string serialize_raw_html(NodeId node, const ParsedDocument& doc, std::uint64_t depth, std::uint64_t limit) {
  std::string out;
  if (!doc.is_element(node)) return out;
  out.reserve(256);
  serialize_into(node, doc, depth, limit, out);
  return out;
}

void handle_svg(NodeId node, const ParsedDocument& doc, std::string& out, const HtmlOptions& options,
                const ConversionContext& ctx, std::uint64_t depth, const DomContext& dom) {
  if (!doc.is_element(node)) return;
  std::string alt = "SVG Image";
  // Only direct children are looked at, and the first title wins even when it is empty, which
  // replaces the default with an empty alt.
  for (NodeId child : doc.children(node)) {
    if (doc.is_element(child) && doc.tag_name(child) == "title") {
      alt = std::string(trim_white_space(collect_text_content(doc, dom, child)));
      break;
    }
  }
  if (options.skip_images) return;
  // Inline mode with an empty title writes nothing, so the size is compared at the end before the
  // document counts as started.
  const std::size_t before = out.size();
  if (ctx.inline_) {
    out += alt;
  } else {
    const std::string markup = serialize_raw_html(node, doc, depth, effective_depth_limit(options));
    out += "![";
    out += escape_link_brackets(alt).view();
    out += "](data:image/svg+xml;base64,";
    // The Base64 alphabet has no spaces or parentheses, so the markup cannot end the address
    // early: "<svg />" becomes PHN2ZyAvPg==.
    out += base64_encode(markup);
    out += ')';
  }
  if (out.size() != before) ctx.shared->at_document_start = false;
}

void handle_math(NodeId node, const ParsedDocument& doc, std::string& out, const HtmlOptions& options,
                 const ConversionContext& ctx, std::uint64_t depth, const DomContext& dom) {
  if (!doc.is_element(node)) return;
  // `text` is a view into this string, so it must stay alive until the escaped text has been
  // appended.
  const std::string content = collect_text_content(doc, dom, node);
  const std::string_view text = trim_white_space(content);
  if (text.empty()) return;
  const std::string markup = serialize_raw_html(node, doc, depth, effective_depth_limit(options));
  // The text goes inline after the comment: the source's line breaks and
  // indentation would split the paragraph (or open a code block) there.
  const CowText flat = normalize_whitespace_one_line(text);
  const CowText escaped = escape_markdown(flat.view(), true, true, true, true);
  const Attribute* display = doc.find_attribute(node, "display");
  // Blank lines are added only outside paragraphs and inline mode, where they would break the
  // surrounding text apart. Surplus line feeds are harmless in Markdown output, as
  // collapse_blank_lines later cuts longer runs to two.
  const bool block = display && display->has_value && display->value == "block" && !ctx.in_paragraph && !ctx.inline_;
  if (block) out += "\n\n";
  out += "<!-- MathML: ";
  append_comment_safe(out, markup);
  out += " --> ";
  out += escaped.view();
  if (block) out += "\n\n";
  ctx.shared->at_document_start = false;
}

}  // namespace vornet
