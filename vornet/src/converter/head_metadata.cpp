/*
 * Finds a head element in a parsed tree, gathers its entries into a sorted map and writes the map
 * as a front-matter block. extract_head_metadata walks the tree and passes a head it meets to
 * collect_head_entries, stopping at the first one that yields an entry. metadata_from_head_source
 * serves callers that hold only a byte range: it wraps the bytes in a small document, parses that,
 * runs the same search and renders the result. No state is shared; the map and the options are
 * handed from step to step.
 */
#include "converter/head_metadata.h"

#include <algorithm>
#include <vector>

#include "parser/parse.h"
#include "platform/ascii.h"
#include "platform/unicode_props.h"
#include "platform/utf8.h"
#include "text/trim.h"

namespace vornet {

namespace {

// `lower` must already be in lower case, as only `name` is folded: "META" matches "meta", but a
// `lower` of "Meta" would match nothing.
bool name_is(std::string_view name, std::string_view lower) {
  return name.size() == lower.size() &&
         std::equal(name.begin(), name.end(), lower.begin(),
                    [](char a, char b) { return platform::ascii::to_lower(a) == b; });
}

bool listed(const std::vector<std::string>& list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

// A present attribute with a value, as text; a valueless one counts as missing.
std::optional<std::string> attribute_text(const ParsedDocument& doc, NodeId id, std::string_view name) {
  const Attribute* a = doc.find_attribute(id, name);
  if (!a || !a->has_value) return std::nullopt;
  return platform::utf8::decode_lossy(a->value);
}

void collect_head_entries(NodeId head, const ParsedDocument& doc, const HtmlOptions& options, MetadataMap& map) {
  for (NodeId child : doc.children(head)) {
    if (!doc.is_element(child)) continue;
    const std::string_view tag = doc.tag_name(child);
    if (name_is(tag, "meta")) {
      if (listed(options.strip_tags, "meta") || listed(options.preserve_tags, "meta")) continue;
      const auto content = attribute_text(doc, child, "content");
      if (!content) continue;
      // One element can give two entries: name a, property b and content c add both meta-a and
      // meta-b. With insert_or_assign, a later element of the same name wins.
      if (auto name = attribute_text(doc, child, "name")) map.insert_or_assign("meta-" + *name, *content);
      if (auto property = attribute_text(doc, child, "property")) map.insert_or_assign("meta-" + *property, *content);
    } else if (name_is(tag, "title")) {
      if (listed(options.strip_tags, "title") || listed(options.preserve_tags, "title")) continue;
      std::string text;
      for (NodeId t : doc.children(child))
        if (doc.is_text(t)) text += doc.text(t);
      // Decoding waits until the text nodes are joined. The trimmed view points into `text`, so
      // the map gets its own copy.
      text = platform::utf8::decode_lossy(text);
      const std::string_view trimmed = trim_white_space(text);
      if (!trimmed.empty()) map.insert_or_assign("title", std::string(trimmed));
    } else if (name_is(tag, "link")) {
      const Attribute* rel = doc.find_attribute(child, "rel");
      if (!rel || !rel->has_value || rel->value.find("canonical") == std::string_view::npos) continue;
      if (auto href = attribute_text(doc, child, "href")) map.insert_or_assign("canonical", *href);
    } else if (name_is(tag, "base")) {
      if (auto href = attribute_text(doc, child, "href")) map.insert_or_assign("base", *href);
    }
  }
}

// CR, LF, U+0085, U+2028 and U+2029 each become one space.
void append_on_one_line(std::string& out, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      out += ' ';
    } else if (text.substr(i).starts_with("\xC2\x85")) {
      out += ' ';
      // The loop's ++i steps over one byte of the sequence, so the two-byte U+0085 needs 1 more
      // here and the three-byte separators need 2 more below.
      i += 1;
    } else if (text.substr(i).starts_with("\xE2\x80\xA8") || text.substr(i).starts_with("\xE2\x80\xA9")) {
      out += ' ';
      i += 2;
    } else {
      out += c;
    }
  }
}

}  // namespace

MetadataMap extract_head_metadata(NodeId node, const ParsedDocument& doc, const HtmlOptions& options) {
  std::vector<NodeId> stack{node};
  while (!stack.empty()) {
    const NodeId id = stack.back();
    stack.pop_back();
    if (!doc.is_element(id)) continue;
    if (name_is(doc.tag_name(id), "head")) {
      MetadataMap map;
      collect_head_entries(id, doc, options, map);
      if (!map.empty()) return map;
      // A head without entries is not searched any deeper; the walk goes on with the next node on
      // the stack.
      continue;
    }
    const auto kids = doc.children(id);
    // Children are pushed in reverse so that the first child is popped first, which keeps document
    // order.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
  }
  return {};
}

std::string render_front_matter(const MetadataMap& map) {
  std::string out = "---\n";
  for (const auto& [key, value] : map) {
    append_on_one_line(out, key);
    out += ": ";
    append_on_one_line(out, value);
    out += '\n';
  }
  out += "---\n";
  return out;
}

std::optional<std::string> metadata_from_head_source(std::string_view input,
                                                     std::optional<std::pair<std::size_t, std::size_t>> head_range,
                                                     const HtmlOptions& options) {
  if (!options.extract_metadata || !head_range) return std::nullopt;
  // Both ends are clamped so that substr stays within the input: (10, 500) over 200 bytes becomes
  // 10 to 200, and a range wholly past the end becomes empty and is refused below.
  const std::size_t start = std::min(head_range->first, input.size());
  const std::size_t end = std::min(head_range->second, input.size());
  if (start >= end) return std::nullopt;
  std::string source = "<html><head>";
  source += input.substr(start, end - start);
  source += "</head></html>";
  auto parsed = parse_html(std::move(source));
  if (!parsed) return std::nullopt;
  for (NodeId top : parsed->roots()) {
    MetadataMap map = extract_head_metadata(top, *parsed, options);
    if (!map.empty()) return render_front_matter(map);
  }
  return std::nullopt;
}

}  // namespace vornet
