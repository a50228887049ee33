// A value invented for a place where none was found, from its schema.
#include <string>

#include "json_schema/guided_repair.h"
#include "json_schema/object_view.h"
#include "json_schema/validator_values.h"

namespace krel {

namespace {

std::string cannot_infer(std::string_view path) { return "Cannot infer missing value at " + std::string(path) + "."; }

// Logs the invented value with no old value beside it, then returns it as the result, so each
// caller gets its log entry and its value from one call.
RepairResult filled(SchemaRepairContext& ctx, std::string_view path, JsonValue value, std::string_view detail) {
  log_entry(ctx, "fill", path, std::string(detail), std::nullopt, value);
  return value;
}

// An empty array is the sole array this invents. A minItems of 2 therefore gives an error instead
// of two made-up items, while 0, a negative number or a non-integer minItems lets the empty array
// through.
RepairResult array_rule(SchemaRepairContext& ctx, const JsonValue& node, std::string_view path) {
  const JsonValue* min = find_member(node, "minItems");
  if (min && min->is_int() && min->as_int() > 0)
    return std::unexpected("Array at " + std::string(path) + " requires at least " + std::to_string(min->as_int()) +
                           " items.");
  return filled(ctx, path, JsonValue::array(), "Filled missing value with empty array");
}

// Works like array_rule: a positive integer minProperties is an error, since the only object
// offered here has no members.
RepairResult object_rule(SchemaRepairContext& ctx, const JsonValue& node, std::string_view path) {
  const JsonValue* min = find_member(node, "minProperties");
  if (min && min->is_int() && min->as_int() > 0)
    return std::unexpected("Object at " + std::string(path) + " requires at least " + std::to_string(min->as_int()) +
                           " properties.");
  return filled(ctx, path, JsonValue::object(), "Filled missing value with empty object");
}

}  // namespace

// Sources are tried from most to least binding: const, the first enum value, default, then the
// type, and last the shape the other keywords suggest. The first one present decides, so a node
// with both const and default never reaches its default. Depth grows with each type alternative
// tried below, and the limit stops runaway nesting.
RepairResult fill_missing_value(SchemaRepairContext& ctx, const JsonValue& node, std::string_view path,
                                std::size_t depth) {
  if (ctx.check_deadline()) return std::unexpected(ctx.deadline_failure());
  if (depth > kSchemaDepthLimit) return std::unexpected(std::string(kSchemaNestingText));
  if (!node.is_object()) return std::unexpected(cannot_infer(path));
  if (const JsonValue* c = find_member(node, "const")) {
    log_entry(ctx, "fill", path, "Filled missing value with const", std::nullopt, *c);
    return convert_schema_literal(*c, path, "const");
  }
  // An enum that is not an array is passed over and the search goes on, but an empty one is an
  // error because no value could satisfy it.
  if (const JsonValue* e = find_member(node, "enum"); e && e->is_array()) {
    if (e->as_array().empty()) return std::unexpected("Enum at " + std::string(path) + " has no values.");
    log_entry(ctx, "fill", path, "Filled missing value with first enum value", std::nullopt, e->as_array()[0]);
    return convert_schema_literal(e->as_array()[0], path, "enum");
  }
  if (const JsonValue* d = find_member(node, "default")) {
    log_entry(ctx, "fill", path, "Filled missing value with default", std::nullopt, *d);
    return convert_schema_literal(*d, path, "default");
  }
  const JsonValue* type = find_member(node, "type");
  if (type && type->is_string()) {
    // A single type name maps to its plainest value. A name outside this list fails and does not
    // fall back to the shape checks at the end.
    const std::string_view t = type->text();
    if (t == "null") return filled(ctx, path, JsonValue::null(), "Filled missing value with null");
    if (t == "boolean") return filled(ctx, path, JsonValue::boolean(false), "Filled missing value with false");
    if (t == "integer" || t == "number") return filled(ctx, path, JsonValue::integer(0), "Filled missing value with 0");
    if (t == "string") return filled(ctx, path, JsonValue::string(""), "Filled missing value with empty string");
    if (t == "array") return array_rule(ctx, node, path);
    if (t == "object") return object_rule(ctx, node, path);
    return std::unexpected(cannot_infer(path));
  }
  if (type && type->is_array()) {
    // Alternatives are tried in the listed order by calling this function again for each type, and
    // the first success wins: ["null", "string"] gives null. An ordinary failure moves on to the
    // next alternative, so a positive minItems rules out "array" but not a later "string". A final
    // failure is returned at once.
    for (const JsonValue& t : type->as_array()) {
      if (!t.is_string()) continue;
      auto r = fill_missing_value(ctx, schema_with_type(node, t.text()), path, depth + 1);
      if (r) return r;
      if (is_final_repair_failure(r.error())) return r;
    }
    return std::unexpected(cannot_infer(path));
  }
  // A type that is neither text nor a list is refused here, even when other keywords point to an
  // object or array.
  if (type) return std::unexpected(cannot_infer(path));
  // Without a type the kind is judged from the node's other keywords. The object test comes first,
  // so a node that passes both tests is filled as an object.
  if (ctx.schema_is_object(node)) return object_rule(ctx, node, path);
  if (ctx.schema_is_array(node)) return array_rule(ctx, node, path);
  return std::unexpected(cannot_infer(path));
}

}  // namespace krel
