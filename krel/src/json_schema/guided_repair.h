#pragma once
// The schema-guided repair: a parsed value bent towards a schema node, with
// every change logged in the context. Failures are message texts.
#include <charconv>
#include <cstddef>
#include <cstring>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json_repair/json_value.h"
#include "json_repair/repair_driver.h"
#include "json_schema/path_text.h"
#include "json_schema/repair_context.h"
#include "json_schema/validator_values.h"

namespace krel {

using RepairResult = std::expected<JsonValue, std::string>;


// ---- the recursive core ----
RepairResult repair_to_schema(SchemaRepairContext& ctx, JsonValue value, const JsonValue& node, std::string_view path,
                              std::size_t depth);
// The scalar type names of schemas, the name told by its length first: one
// comparison for each value.
enum class ScalarType { Null, Boolean, Integer, Number, String, Other };
inline ScalarType scalar_type_named(std::string_view t) {
  switch (t.size()) {
    case 4: return t == "null" ? ScalarType::Null : ScalarType::Other;
    case 6: return t == "number" ? ScalarType::Number : t == "string" ? ScalarType::String : ScalarType::Other;
    case 7: return t == "integer" ? ScalarType::Integer : t == "boolean" ? ScalarType::Boolean : ScalarType::Other;
    default: return ScalarType::Other;
  }
}
// The scalar type of a node that holds `type` and nothing else (most
// member and item schemas). Such a node never refers on and its repair
// never recurses, so it can neither be running already nor start another
// repair: the walk of its keywords and the running-repair guard are left
// out. Inline, as it is asked for every value.
inline std::optional<std::string_view> scalar_type_only(const JsonValue& node) {
  if (!node.is_object() || node.as_object().size() != 1) return std::nullopt;
  const JsonMember& m = node.as_object()[0];
  if (!m.value.is_string() || m.key.size() != 4 || std::memcmp(m.key.data(), "type", 4) != 0) return std::nullopt;
  const std::string_view name = m.value.text();
  if (name == "array" || name == "object") return std::nullopt;
  return name;
}
// repair_to_schema for such a node, the path written only when needed
// (defined below; inline, as it is asked for most members and items).
inline RepairResult repair_to_scalar_type(SchemaRepairContext& ctx, JsonValue value, const JsonValue& node,
                                          std::string_view type, const PathText& path, std::size_t depth);
RepairResult match_any_of(SchemaRepairContext& ctx, JsonValue value, const JsonArray& branches, std::string_view path,
                          std::size_t depth);
RepairResult match_schema_type(SchemaRepairContext& ctx, JsonValue value, const std::vector<std::string_view>& types,
                               const JsonValue& node, std::string_view path, std::size_t depth);
RepairResult match_enum_value(SchemaRepairContext& ctx, JsonValue value, const JsonValue& node, std::string_view path);
// Every Missing inside becomes the empty string.
JsonValue normalize_unconstrained_value(JsonValue value);
// A copy of an object node without its `type` members, then `type`: name.
JsonValue schema_with_type(const JsonValue& node, std::string_view type);

// ---- objects ----
RepairResult repair_object_to_schema(SchemaRepairContext& ctx, JsonValue value, const JsonValue& node,
                                     std::string_view path, std::size_t depth);

// Whether a `patternProperties` pattern beyond literals finds the key
// (RE2, compiled once per call; a pattern RE2 refuses finds nothing).
bool unsupported_pattern_matches(SchemaRepairContext& ctx, const std::string& pattern, std::string_view key);

// ---- keys ----
struct KeyResolution {
  enum class Kind { Remap, Suggest, NoMatch } kind = Kind::NoMatch;
  std::string name;
};
inline constexpr double kStrongKeyMatch = 0.75;
inline constexpr double kStrongKeyMargin = 0.05;
inline constexpr double kKeySuggestion = 0.6;
// The ranking step alone: (name, score) in schema order.
// Steps 5 to 10 of the ranking: `scores` holds (name, score) in schema order.
KeyResolution rank_key_scores(std::vector<std::pair<std::string_view, double>> scores, const JsonObject& object,
                              const ObjectSchemaView& view);
std::expected<KeyResolution, std::string> resolve_unknown_key(SchemaRepairContext& ctx, std::string_view key,
                                                              const JsonValue& value, const JsonObject& object,
                                                              const ObjectSchemaView& view, std::string_view path,
                                                              std::size_t depth);
void repair_object_keys(SchemaRepairContext& ctx, JsonValue& value, const JsonValue& node, std::string_view path,
                        std::size_t depth);
void handle_unknown_key(SchemaRepairContext& ctx, const JsonValue& value, const JsonValue& node,
                        std::string_view path, std::size_t depth);
// Whether the key pass above leaves every value that is valid under `root`
// as it is: each node it visits is closed (`additionalProperties` false, no
// `patternProperties`) or admits no object, so a valid value holds no key
// the node does not declare. Schemas whose references the pass and the
// validator could resolve apart (resources, anchors, escapes) answer false.
bool key_pass_idle_when_valid(const JsonValue& root);

// ---- outputs valid by construction ----
// Whether every value a successful repair against `root` gives satisfies
// it once plain_for_validator holds for the value: `root` is a tree of one
// `type` name each, `properties`, `required` naming declared properties and
// a single `items` schema, and nothing else.
bool repair_output_valid_by_construction(const JsonValue& root);
// No big integer, no number without a finite double, no Missing, and
// nesting well short of the validator's limit.
bool plain_for_validator(const JsonValue& value, std::size_t depth = 0);

// ---- missing values ----
RepairResult fill_missing_value(SchemaRepairContext& ctx, const JsonValue& node, std::string_view path,
                                std::size_t depth);

// ---- arrays ----
RepairResult coerce_to_array(SchemaRepairContext& ctx, JsonValue value, const JsonValue& node, std::string_view path,
                             std::size_t depth);
std::expected<JsonArray, std::string> repair_array_items(SchemaRepairContext& ctx, JsonArray elements,
                                                         const JsonValue& node, std::string_view path,
                                                         std::size_t depth);
enum class WantedKind { Array, Object };
RepairResult unwrap_json_string(SchemaRepairContext& ctx, JsonValue value, WantedKind kind, std::string_view path,
                                std::string_view detail_valid, std::string_view detail_repaired);

// ---- scalars ----
RepairResult coerce_scalar_to_schema(SchemaRepairContext& ctx, JsonValue value, std::string_view type,
                                     const JsonValue& node, const PathText& path);
std::optional<std::string_view> schema_format(const JsonValue& node);
// The boolean a string stands for under `boolean` ("Yes", "off", "1"), if any.
std::optional<bool> boolean_word(std::string_view text);

// ---- string formats ----
void repair_string_format(SchemaRepairContext& ctx, JsonValue& value, const JsonValue& node, std::string_view path,
                          std::size_t depth);
void normalize_string_format(SchemaRepairContext& ctx, JsonValue& value, std::string_view format,
                             std::string_view path);
std::optional<std::string> normalize_uuid_text(std::string_view text);

// Convenience for log entries.
inline void log_entry(SchemaRepairContext& ctx, std::string_view action, std::string_view path, std::string detail,
                      std::optional<JsonValue> from = std::nullopt, std::optional<JsonValue> to = std::nullopt,
                      std::optional<std::string> suggestion = std::nullopt) {
  if (!ctx.logging()) return;
  ctx.log_action(RepairAction{std::string(action), std::string(path), std::move(detail), std::move(from),
                              std::move(to), std::move(suggestion)});
}

[[gnu::always_inline]] inline RepairResult repair_to_scalar_type(SchemaRepairContext& ctx, JsonValue value,
                                                                 const JsonValue& node, std::string_view type,
                                                                 const PathText& path, std::size_t depth) {
  if (ctx.final_failure()) return std::unexpected(*ctx.final_failure());
  if (ctx.check_deadline()) return std::unexpected(ctx.deadline_failure());
  if (!ctx.take_step()) return std::unexpected(*ctx.final_failure());
  if (depth > kSchemaDepthLimit) return std::unexpected(std::string(kSchemaNestingText));
  if (value.is_missing()) return fill_missing_value(ctx, node, path, depth);
  return coerce_scalar_to_schema(ctx, std::move(value), type, node, path);
}

}  // namespace krel
