/*
 * Reads an object schema once into a view that the repair steps can query repeatedly, and supplies
 * the lookups and literal conversion they use. The view gathers properties, required names and the
 * limits on other members; large views also get hash indexes, which the property lookups use in
 * place of a scan. Keys can be compared exactly or in a normalised form that ignores case, dashes,
 * underscores and white space. Undeclared keys are tested against patternProperties by plain text
 * comparison, and patterns beyond that are handed back to the caller. Schema literals are checked
 * and copied recursively before they become data.
 */
#include "json_schema/object_view.h"

#include "json_schema/guided_repair.h"
#include "json_schema/validator_values.h"

namespace krel {

// Keywords of the wrong kind are ignored and not reported, so a text "minProperties" sets no
// limit. A node that is not an object gives the default view.
ObjectSchemaView object_schema_view(const JsonValue& node) {
  ObjectSchemaView view;
  if (!node.is_object()) return view;
  if (const JsonValue* p = find_member(node, "properties"); p && p->is_object())
    view.properties.assign(p->as_object().begin(), p->as_object().end());
  if (const JsonValue* r = find_member(node, "required"); r && r->is_array()) {
    for (const JsonValue& e : r->as_array()) {
      if (!e.is_string()) continue;
      // Repeated names are kept once, in first-seen order: ["a", "b", "a"] becomes a, b. An error
      // listing missing properties therefore names each one once.
      bool seen = false;
      for (const std::string& name : view.required) seen = seen || name == e.text();
      if (!seen) view.required.emplace_back(e.text());
    }
  }
  if (const JsonValue* p = find_member(node, "patternProperties"); p && p->is_object()) view.pattern_properties = *p;
  if (const JsonValue* a = find_member(node, "additionalProperties")) view.additional_properties = *a;
  if (const JsonValue* m = find_member(node, "minProperties"); m && m->is_int()) view.min_properties = m->as_int();
  // This list runs parallel to properties, one flag per entry at the same position, so the two
  // must change together.
  view.scalar_only.reserve(view.properties.size());
  for (const JsonMember& p : view.properties) view.scalar_only.push_back(scalar_type_only(p.value) ? 1 : 0);
  // With up to 32 properties the lookups scan the list; from 33 on both indexes are built. A
  // normalised name maps to a list of positions because different keys can share one, as "user_id"
  // and "user-id" both become "userid".
  if (view.properties.size() > 32) {
    auto indexes = std::make_shared<ObjectSchemaView::Indexes>();
    for (std::size_t i = 0; i < view.properties.size(); ++i) {
      indexes->by_name.emplace(view.properties[i].key, i);
      indexes->by_normalized_name[normalized_key_name(view.properties[i].key)].push_back(i);
    }
    view.indexes = std::move(indexes);
  }
  // Worked out last because find_property reads the properties and indexes set above. With no
  // required names it stays true, which lets the repair skip its required check for members
  // already in schema order.
  view.required_declared = true;
  for (const std::string& name : view.required)
    view.required_declared = view.required_declared && find_property(view, name) != nullptr;
  return view;
}

// Handles patterns that are literal text with an optional "^" in front and "$" behind. "^x_" is a
// prefix test, "_id$" a suffix test, "^id$" an exact one, and bare "id" may occur anywhere in the
// key. Schemas of every matching literal pattern are collected in schema order.
PatternMatches match_pattern_properties(const JsonValue& patterns, std::string_view key) {
  PatternMatches out;
  if (!patterns.is_object()) return out;
  for (const JsonMember& m : patterns.as_object()) {
    std::string_view body = m.key;
    const bool start = body.starts_with('^');
    if (start) body.remove_prefix(1);
    const bool end = body.ends_with('$');
    if (end) body.remove_suffix(1);
    // Any special character left after removing the anchors makes the pattern unsupported. This
    // also catches an escaped ending such as "cost\$": its "$" is removed as an anchor, but the
    // backslash remains.
    if (body.find_first_of("$()*+.?[\\]^{|}") != std::string_view::npos) {
      out.unsupported.push_back(m.key);
      continue;
    }
    bool match;
    if (start && end) match = key == body;
    else if (start) match = key.starts_with(body);
    else if (end) match = key.ends_with(body);
    else match = key.find(body) != std::string_view::npos;
    if (match) out.schemas.push_back(m.value);
  }
  return out;
}

}  // namespace krel

#include "platform/short_equal.h"
#include "platform/unicode_props.h"
#include "platform/utf8.h"
#include "rank/tokens.h"
#include "text/json/schema_array.h"

#include <span>

namespace krel {

// Goes by code point and not by byte so that white space of several bytes is dropped whole.
// Everything else is copied as its original bytes: "first_name" becomes "firstname".
std::string strip_key_delimiters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t at = pos;
    const char32_t c = platform::utf8::next_code_point(text, pos);
    if (c == U'-' || c == U'_' || platform::unicode::is_white_space(c)) continue;
    out.append(text.substr(at, pos - at));
  }
  return out;
}

// Lowercases first and then strips, so "User-ID" and "user_id" both give "userid". Names passed to
// properties_with_normalized_name must have gone through this already.
std::string normalized_key_name(std::string_view text) {
  std::string lowered;
  append_lowercase(lowered, text);
  return strip_key_delimiters(lowered);
}

// The returned pointer leads into the view's own property list and is good only while that list is
// unchanged. If a name occurs twice, the index and the scan both give the first one.
const JsonValue* find_property(const ObjectSchemaView& view, std::string_view name) {
  if (view.indexes) {
    auto it = view.indexes->by_name.find(std::string(name));
    return it == view.indexes->by_name.end() ? nullptr : &view.properties[it->second].value;
  }
  for (const JsonMember& m : view.properties)
    if (platform::same_bytes(m.key, name)) return &m.value;
  return nullptr;
}

// Returns every property sharing the normalised name, in schema order, so the caller can tell a
// unique match from an ambiguous one. Its pointers also lead into the view.
std::vector<const JsonMember*> properties_with_normalized_name(const ObjectSchemaView& view,
                                                               std::string_view normalized) {
  std::vector<const JsonMember*> out;
  if (view.indexes) {
    auto it = view.indexes->by_normalized_name.find(std::string(normalized));
    if (it != view.indexes->by_normalized_name.end())
      for (std::size_t i : it->second) out.push_back(&view.properties[i]);
    return out;
  }
  for (const JsonMember& m : view.properties)
    if (normalized_key_name(m.key) == normalized) out.push_back(&m);
  return out;
}

// The map's keys are views of the members' own key text, so adding, removing or renaming members
// makes the index stale and it must be rebuilt. Emplace keeps the first position of a repeated
// key, the same answer the scan in member_position gives.
MemberIndex build_indexed_members(const JsonObject& members) {
  MemberIndex index;
  index.map = std::make_unique<std::unordered_map<std::string_view, std::size_t>>();
  index.map->reserve(members.size());
  for (std::size_t i = 0; i < members.size(); ++i) index.map->emplace(members[i].key, i);
  return index;
}

std::optional<std::size_t> member_position(const MemberIndex& index, const JsonObject& members, std::string_view key) {
  if (index.map) {
    auto it = index.map->find(key);
    if (it == index.map->end()) return std::nullopt;
    return it->second;
  }
  for (std::size_t i = 0; i < members.size(); ++i)
    if (platform::same_bytes(members[i].key, key)) return i;
  return std::nullopt;
}

// Copies a schema literal as data, going down through arrays and objects. A missing value at any
// depth fails the whole literal, and the error carries the path to it, such as "Default value at
// $.a.b is not JSON compatible."
std::expected<JsonValue, std::string> convert_schema_literal(const JsonValue& value, std::string_view path,
                                                             std::string_view label) {
  std::string capital(label);
  // The label is capitalised because it opens the error sentence: "const" becomes "Const". An
  // already capitalised label, as array elements receive, is unchanged.
  if (!capital.empty() && capital[0] >= 'a' && capital[0] <= 'z') capital[0] = static_cast<char>(capital[0] - 'a' + 'A');
  if (value.is_missing()) return std::unexpected(capital + " value at " + std::string(path) + " is not JSON compatible.");
  if (value.is_array()) {
    const JsonArray& a = value.as_array();
    auto elements = convert_schema_array_elements(
        std::span<const JsonValue>(a.data(), a.size()), path, capital,
        [](const JsonValue& e, std::string_view p, std::string_view k) { return convert_schema_literal(e, p, k); });
    if (!elements) return std::unexpected(std::move(elements.error()));
    JsonArray out;
    out.reserve(elements->size());
    for (JsonValue& e : *elements) out.push_back(std::move(e));
    return JsonValue::array(std::move(out));
  }
  if (value.is_object()) {
    JsonObject out;
    out.reserve(value.as_object().size());
    for (const JsonMember& m : value.as_object()) {
      // Each member extends the path with its key, so a failure under "$" in member a is reported
      // at "$.a".
      auto c = convert_schema_literal(m.value, std::string(path) + "." + m.key, label);
      if (!c) return std::unexpected(std::move(c.error()));
      out.push_back(JsonMember{m.key, std::move(*c)});
    }
    return JsonValue::object(std::move(out));
  }
  return value;
}

}  // namespace krel
