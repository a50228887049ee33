// Schemas whose guided repair can only give values they accept: a tree of
// single `type` names, declared `properties`, `required` names among them
// and one `items` schema. The repair brings every declared member and every
// item to its type, fails where a required member is missing and leaves
// the rest unconstrained, so on success the validator's verdict is known
// but for what it refuses under any schema: numbers no finite double holds
// and nesting past its limit.
#include <cmath>

#include "json_schema/guided_repair.h"
#include "json_schema/validator_values.h"

namespace krel {

namespace {

bool shaped(const JsonValue& node, std::size_t depth) {
  if (depth > kSchemaDepthLimit || !node.is_object()) return false;
  const JsonValue* type = nullptr;
  const JsonValue* properties = nullptr;
  const JsonValue* required = nullptr;
  const JsonValue* items = nullptr;
  for (const JsonMember& m : node.as_object()) {
    const JsonValue** slot = m.key == "type"         ? &type
                             : m.key == "properties" ? &properties
                             : m.key == "required"   ? &required
                             : m.key == "items"      ? &items
                                                     : nullptr;
    if (!slot || *slot) return false;  // any other keyword, or one given twice
    *slot = &m.value;
  }
  if (!type || !type->is_string()) return false;
  const std::string_view t = type->text();
  if (scalar_type_named(t) != ScalarType::Other) return node.as_object().size() == 1;
  if (t == "array") return !properties && !required && (!items || shaped(*items, depth + 1));
  if (t != "object" || items) return false;
  if (properties) {
    if (!properties->is_object()) return false;
    for (const JsonMember& m : properties->as_object())
      if (!shaped(m.value, depth + 1)) return false;
  }
  if (required) {
    if (!required->is_array()) return false;
    for (const JsonValue& name : required->as_array())
      if (!name.is_string() || !properties || !find_member(*properties, name.text())) return false;
  }
  return true;
}

}  // namespace

bool repair_output_valid_by_construction(const JsonValue& root) { return shaped(root, 0); }

namespace {

// The verdict on a value that is no container.
[[gnu::always_inline]] inline bool plain_scalar(const JsonValue& value) {
  switch (value.kind()) {
    case JsonKind::Float: return std::isfinite(value.as_float());
    case JsonKind::BigInt:
    case JsonKind::Missing: return false;
    default: return true;
  }
}

// Children that are no containers are judged in the loop (most members
// and items), without a call each.
[[gnu::always_inline]] inline bool plain_child(const JsonValue& child, std::size_t depth) {
  if (child.is_array() || child.is_object()) return plain_for_validator(child, depth);
  return plain_scalar(child);
}

}  // namespace

bool plain_for_validator(const JsonValue& value, std::size_t depth) {
  switch (value.kind()) {
    case JsonKind::Array:
      if (depth + 2 >= kSchemaDepthLimit) return false;
      for (const JsonValue& e : value.as_array())
        if (!plain_child(e, depth + 1)) return false;
      return true;
    case JsonKind::Object:
      if (depth + 2 >= kSchemaDepthLimit) return false;
      for (const JsonMember& m : value.as_object())
        if (!plain_child(m.value, depth + 1)) return false;
      return true;
    default: return plain_scalar(value);
  }
}

}  // namespace krel
