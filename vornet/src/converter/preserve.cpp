/*
 * Writes an element and its subtree back as HTML by recursion, appending to a single string.
 * Invalid UTF-8 in names and texts is replaced on the way, and attribute values go through the
 * quoting helper. The depth starts at 0 for the preserved element and bounds the recursion.
 */
#include "converter/preserve.h"

#include <string_view>

#include "platform/log.h"
#include "platform/utf8.h"
#include "text/attribute_quote.h"
#include "text/cow_text.h"
#include "text/tag_tests.h"

namespace vornet {

namespace {

void append_attribute(std::string& out, const Attribute& a) {
  out += ' ';
  platform::utf8::append_lossy(out, a.name);
  // An attribute written without a value stays a bare name; one with an empty value still gets its
  // quotes.
  if (!a.has_value) return;
  out += "=\"";
  append_quoted_attribute_value(out, a.value);
  out += '"';
}

}  // namespace

std::string write_preserved_html(NodeId node, const ParsedDocument& doc) {
  std::string out;
  serialize_preserved_node(node, doc, out, 0);
  return out;
}

void serialize_preserved_node(NodeId node, const ParsedDocument& doc, std::string& out, std::uint64_t depth) {
  if (!doc.contains(node)) return;
  switch (doc.kind(node)) {
    case NodeKind::Comment:
      return;
    case NodeKind::Text:
      platform::utf8::append_lossy(out, doc.text(node));
      return;
    case NodeKind::Element:
      break;
  }
  const CowText name = ascii_lowercase_cow(CowText::owned(platform::utf8::decode_lossy(doc.tag_name(node))));
  out += '<';
  out += name.view();
  const auto attributes = doc.attributes(node);
  // Held back while the loop writes the other attributes, which fixes their place at the end.
  const Attribute* id = nullptr;
  const Attribute* cls = nullptr;
  for (const Attribute& a : attributes) {
    if (a.name == "id") {
      id = &a;
    } else if (a.name == "class") {
      cls = &a;
    } else {
      append_attribute(out, a);
    }
  }
  if (id) append_attribute(out, *id);
  if (cls) append_attribute(out, *cls);
  out += '>';
  // Elements at depths 0 to 63 write their children. One at depth 64 still gets its own tags, but
  // stays empty and logs a warning.
  if (depth < kPreservedHtmlDepthLimit) {
    for (NodeId child : doc.children(node)) serialize_preserved_node(child, doc, out, depth + 1);
  } else {
    platform::log::write_fields(platform::log::Level::Warn, "vornet::convert",
                                "raw HTML serialization reached the effective depth limit; descendants were skipped",
                                {{"max_depth", std::to_string(kPreservedHtmlDepthLimit)},
                                 {"tag", std::string(name.view())}});
  }
  // A void element such as br has no end tag.
  if (is_void_element(name.view())) return;
  out += "</";
  out += name.view();
  out += '>';
}

}  // namespace vornet
