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
