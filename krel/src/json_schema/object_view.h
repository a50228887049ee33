#pragma once
// What object operations read of an object schema, literal matching of
// `patternProperties`, the member index of an object value, normalized key
// names and the conversion of schema literals.
#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "json_repair/parse_schema.h"
#include "platform/short_equal.h"

namespace krel {

ObjectSchemaView object_schema_view(const JsonValue& node);

struct PatternMatches {
  std::vector<JsonValue> schemas;        // of the matching patterns, in order
  std::vector<std::string> unsupported;  // patterns beyond literals and anchors
};
PatternMatches match_pattern_properties(const JsonValue& patterns, std::string_view key);

// The text without White_Space characters, "-" and "_".
std::string strip_key_delimiters(std::string_view text);
// Full lowercase, then strip_key_delimiters.
std::string normalized_key_name(std::string_view text);

// The schema of the first property named exactly `name`, or nullptr.
const JsonValue* find_property(const ObjectSchemaView& view, std::string_view name);
// The same, searching from `hint` (just past the last one found) and round:
// an object's members mostly come in schema order. Property names are
// unique (the keys of one schema object), so the one found from anywhere is
// the first. Inline, as it runs once per member.
[[gnu::always_inline]] inline const JsonValue* find_property_from(const ObjectSchemaView& view, std::string_view name,
                                                                  std::size_t& hint) {
  if (view.indexes) return find_property(view, name);
  const std::size_t n = view.properties.size();
  for (std::size_t k = 0, j = hint; k < n; ++k, ++j) {
    if (j >= n) j = 0;
    if (platform::same_bytes(view.properties[j].key, name)) {
      hint = j + 1;
      return &view.properties[j].value;
    }
  }
  return nullptr;
}
// Every property whose normalized name equals `normalized`, in schema order.
std::vector<const JsonMember*> properties_with_normalized_name(const ObjectSchemaView& view,
                                                               std::string_view normalized);

// Positions of the first member with each key; only built past 32 members.
struct MemberIndex {
  std::unique_ptr<std::unordered_map<std::string_view, std::size_t>> map;
};
MemberIndex build_indexed_members(const JsonObject& members);
// Inline: most objects are small enough to be searched without one.
inline MemberIndex build_member_index(const JsonObject& members) {
  if (members.size() <= 32) return MemberIndex{};
  return build_indexed_members(members);
}
std::optional<std::size_t> member_position(const MemberIndex& index, const JsonObject& members, std::string_view key);
// The position of `key` in a sequence of unique names (members or schema
// properties), searching from `hint` (just past the last one found) and
// round: members and properties mostly come in one order.
template <typename Members>
[[gnu::always_inline]] inline std::optional<std::size_t> position_from(const Members& members, std::string_view key,
                                                                      std::size_t& hint) {
  const std::size_t n = members.size();
  for (std::size_t k = 0, j = hint; k < n; ++k, ++j) {
    if (j >= n) j = 0;
    if (platform::same_bytes(members[j].key, key)) {
      hint = j + 1;
      return j;
    }
  }
  return std::nullopt;
}

// member_position for an object of unique keys, searching as position_from.
[[gnu::always_inline]] inline std::optional<std::size_t> member_position_from(const MemberIndex& index,
                                                                             const JsonObject& members,
                                                                             std::string_view key, std::size_t& hint) {
  if (index.map) return member_position(index, members, key);
  return position_from(members, key, hint);
}

// A default / const / enum value of the schema as an output value; label is
// "default", "const" or "enum".
std::expected<JsonValue, std::string> convert_schema_literal(const JsonValue& value, std::string_view path,
                                                             std::string_view label);

}  // namespace krel
