#include "json_schema/object_view.h"

#include "json_schema/validator_values.h"

namespace krel {

ObjectSchemaView object_schema_view(const JsonValue& node) {
  ObjectSchemaView view;
  if (!node.is_object()) return view;
  if (const JsonValue* p = find_member(node, "properties"); p && p->is_object())
    view.properties.assign(p->as_object().begin(), p->as_object().end());
  if (const JsonValue* r = find_member(node, "required"); r && r->is_array()) {
    for (const JsonValue& e : r->as_array()) {
      if (!e.is_string()) continue;
      bool seen = false;
      for (const std::string& name : view.required) seen = seen || name == e.text();
      if (!seen) view.required.emplace_back(e.text());
    }
  }
  if (const JsonValue* p = find_member(node, "patternProperties"); p && p->is_object()) view.pattern_properties = *p;
  if (const JsonValue* a = find_member(node, "additionalProperties")) view.additional_properties = *a;
  return view;
}

PatternMatches match_pattern_properties(const JsonValue& patterns, std::string_view key) {
  PatternMatches out;
  if (!patterns.is_object()) return out;
  for (const JsonMember& m : patterns.as_object()) {
    std::string_view body = m.key;
    const bool start = body.starts_with('^');
    if (start) body.remove_prefix(1);
    const bool end = body.ends_with('$');
    if (end) body.remove_suffix(1);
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

#include "platform/unicode_props.h"
#include "platform/utf8.h"
#include "rank/tokens.h"

namespace krel {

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

std::string normalized_key_name(std::string_view text) {
  std::string lowered;
  append_lowercase(lowered, text);
  return strip_key_delimiters(lowered);
}

const JsonValue* find_property(const ObjectSchemaView& view, std::string_view name) {
  for (const JsonMember& m : view.properties)
    if (m.key == name) return &m.value;
  return nullptr;
}

std::vector<const JsonMember*> properties_with_normalized_name(const ObjectSchemaView& view,
                                                               std::string_view normalized) {
  std::vector<const JsonMember*> out;
  for (const JsonMember& m : view.properties)
    if (normalized_key_name(m.key) == normalized) out.push_back(&m);
  return out;
}

MemberIndex build_member_index(const JsonObject& members) {
  MemberIndex index;
  if (members.size() <= 32) return index;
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
    if (members[i].key == key) return i;
  return std::nullopt;
}

std::expected<JsonValue, std::string> convert_schema_literal(const JsonValue& value, std::string_view path,
                                                             std::string_view label) {
  // Missing only arises from repaired values; schema literals come from a
  // parsed schema, so a walk over the copy finds the first one in order.
  struct Entry {
    const JsonValue* v;
    std::string path;
  };
  std::vector<Entry> stack{{&value, std::string(path)}};
  while (!stack.empty()) {
    Entry e = std::move(stack.back());
    stack.pop_back();
    if (e.v->is_missing()) {
      std::string capital(label);
      if (!capital.empty()) capital[0] = static_cast<char>(capital[0] - 'a' + 'A');
      return std::unexpected(capital + " value at " + e.path + " is not JSON compatible.");
    }
    if (e.v->is_array()) {
      const auto& a = e.v->as_array();
      for (std::size_t i = a.size(); i-- > 0;) stack.push_back({&a[i], e.path + "[" + std::to_string(i) + "]"});
    } else if (e.v->is_object()) {
      const auto& o = e.v->as_object();
      for (std::size_t i = o.size(); i-- > 0;) stack.push_back({&o[i].value, e.path + "." + o[i].key});
    }
  }
  return value;
}

}  // namespace krel
