// The recursive core of the guided repair: references, allOf, unions and
// type lists as trials on copies, the type dispatch, const and enum.
#include <optional>
#include <string_view>
#include <vector>

#include "json_repair/repair_driver.h"
#include "json_repair/value_compare.h"
#include "json_schema/guided_repair.h"
#include "json_schema/schema_refs.h"
#include "json_schema/validator_values.h"
#include "platform/short_equal.h"

namespace krel {

namespace {

// Marks a (resolved node, path) pair as running for the life of the guard.
class ActiveGuard {
 public:
  ActiveGuard(SchemaRepairContext& ctx, const JsonValue* node, std::string_view path) : ctx_(ctx) {
    ctx_.active_repairs.push_back({node, path});
  }
  // The last entry is popped whichever it is, so guards have to end in the reverse order of their
  // making, as locals on the call stack do.
  ~ActiveGuard() { ctx_.active_repairs.pop_back(); }
  // A copy would pop a second time and take away the entry of an outer repair that is still
  // running.
  ActiveGuard(const ActiveGuard&) = delete;
  ActiveGuard& operator=(const ActiveGuard&) = delete;

 private:
  SchemaRepairContext& ctx_;
};

// Nodes are compared by address and paths by text. If `a` is {"anyOf": [{"$ref": "#/a"}]}, the
// branch resolves to the same node at the same path and is found here; a recursive schema that
// steps down to a child carries another path and passes.
bool already_running(const SchemaRepairContext& ctx, const JsonValue* node, std::string_view path) {
  for (const auto& a : ctx.active_repairs)
    if (a.node == node && a.path == path) return true;
  return false;
}

// The keywords one step reads, found in one pass over the node: the first
// member of each name, as find_member finds it.
struct StepKeywords {
  const JsonValue* ref = nullptr;
  const JsonValue* all_of = nullptr;
  const JsonValue* one_of = nullptr;
  const JsonValue* any_of = nullptr;
  const JsonValue* type = nullptr;
  const JsonValue* constant = nullptr;
  const JsonValue* enumeration = nullptr;
};

// The node must be an object. The pointers borrow from its members, so the node has to outlive the
// result, and a keyword that is absent stays null.
StepKeywords step_keywords(const JsonValue& node) {
  StepKeywords k;
  for (const JsonMember& m : node.as_object()) {
    const std::string_view key = m.key;
    const JsonValue** slot = nullptr;
    if (key.size() == 4) {
      if (platform::same_bytes(key, "type")) slot = &k.type;
      else if (platform::same_bytes(key, "$ref")) slot = &k.ref;
      else if (platform::same_bytes(key, "enum")) slot = &k.enumeration;
    } else if (key.size() == 5) {
      if (platform::same_bytes(key, "allOf")) slot = &k.all_of;
      else if (platform::same_bytes(key, "oneOf")) slot = &k.one_of;
      else if (platform::same_bytes(key, "anyOf")) slot = &k.any_of;
      else if (platform::same_bytes(key, "const")) slot = &k.constant;
    }
    // A filled slot is left alone, so of two members with the same name the first one counts.
    if (slot && !*slot) *slot = &m.value;
  }
  return k;
}

// Chooses the handler by `type` when it is a string or a list, and otherwise by the keywords the
// node carries. A `type` of another kind, such as a number, is treated like an absent one.
RepairResult dispatch_type(SchemaRepairContext& ctx, JsonValue value, const JsonValue& node, const JsonValue* type,
                           std::string_view path, std::size_t depth) {
  if (type && type->is_array()) {
    std::vector<std::string_view> names;
    for (const JsonValue& t : type->as_array())
      if (t.is_string()) names.push_back(t.text());
    // Entries that are not strings have been dropped; if no name is left, the call fails because
    // no type matched.
    return match_schema_type(ctx, std::move(value), names, node, path, depth);
  }
  if (type && type->is_string()) {
    const std::string_view name = type->text();
    if (name == "array") return coerce_to_array(ctx, std::move(value), node, path, depth);
    if (name == "object") return repair_object_to_schema(ctx, std::move(value), node, path, depth);
    return coerce_scalar_to_schema(ctx, std::move(value), name, node, path);
  }
  // Without `type` a node may carry both object and array keywords; an
  // array it accepts is not forced through the object handler.
  const bool array_schema = ctx.schema_is_array(node);
  // For a node with both `items` and `properties`, [1] goes to the array handler here, while a
  // string falls through to the object handler on the next line.
  if (array_schema && value.is_array()) return coerce_to_array(ctx, std::move(value), node, path, depth);
  if (ctx.schema_is_object(node)) return repair_object_to_schema(ctx, std::move(value), node, path, depth);
  if (array_schema) return coerce_to_array(ctx, std::move(value), node, path, depth);
  return normalize_unconstrained_value(std::move(value));
}

}  // namespace

// Replaces each missing value with an empty string, at the top and inside arrays and objects, and
// leaves the rest as it is.
JsonValue normalize_unconstrained_value(JsonValue value) {
  if (value.is_missing()) return JsonValue::string("");
  // An explicit stack keeps deep nesting off the call stack. The pointers stay good because no
  // container grows or shrinks during the walk; a missing leaf is overwritten in place.
  std::vector<JsonValue*> stack{&value};
  while (!stack.empty()) {
    JsonValue* v = stack.back();
    stack.pop_back();
    if (v->is_missing()) {
      *v = JsonValue::string("");
    } else if (v->is_array()) {
      for (JsonValue& e : v->as_array()) stack.push_back(&e);
    } else if (v->is_object()) {
      for (JsonMember& m : v->as_object()) stack.push_back(&m.value);
    }
  }
  return value;
}

// Copies the node with one `type` in place of the old: {"type": ["integer", "null"], "minimum": 1}
// with "null" gives {"minimum": 1, "type": "null"}. A node that is not an object is copied
// unchanged.
JsonValue schema_with_type(const JsonValue& node, std::string_view type) {
  if (!node.is_object()) return node;
  JsonObject out;
  out.reserve(node.as_object().size() + 1);
  for (const JsonMember& m : node.as_object())
    if (m.key != "type") out.push_back(m);
  out.push_back(JsonMember{"type", JsonValue::string(type)});
  return JsonValue::object(std::move(out));
}

// Nodes that hold just a scalar type leave first, before this function takes a step. For the
// others, failure, deadline, budget and depth are checked before any work; then the node is
// resolved, and allOf, oneOf, anyOf and the type are tried in that order, the first one present
// deciding the result.
RepairResult repair_to_schema(SchemaRepairContext& ctx, JsonValue value, const JsonValue& node, std::string_view path,
                              std::size_t depth) {
  if (const auto scalar = scalar_type_only(node))
    return repair_to_scalar_type(ctx, std::move(value), node, *scalar, path, depth);
  if (ctx.final_failure()) return std::unexpected(*ctx.final_failure());
  if (ctx.check_deadline()) return std::unexpected(ctx.deadline_failure());
  if (!ctx.take_step()) return std::unexpected(*ctx.final_failure());
  if (depth > kSchemaDepthLimit) return std::unexpected(std::string(kSchemaNestingText));
  // A node without `$ref` stands for itself: the usual case skips the walk
  // of reference chains.
  const JsonValue* resolved_node = &node;
  StepKeywords keywords;
  if (node.is_object()) keywords = step_keywords(node);
  // Boolean schemas also take this way, since they have no members to read. Past this block the
  // target is known to be an object, which the as_object call below relies on.
  if (!node.is_object() || keywords.ref) {
    auto resolved = resolve_schema_node(ctx.root_schema(), node);
    if (!resolved) return std::unexpected(std::move(resolved.error()));
    if (resolved->kind == ResolvedSchema::Kind::AcceptAll) return normalize_unconstrained_value(std::move(value));
    if (resolved->kind == ResolvedSchema::Kind::RejectAll) return std::unexpected(std::string(kSchemaRejectsAll));
    resolved_node = resolved->node;
    // The keywords read before belong to the node holding the `$ref`; from here on those of the
    // node it leads to count.
    keywords = step_keywords(*resolved_node);
  }
  const JsonValue& target = *resolved_node;
  if (target.as_object().empty()) return normalize_unconstrained_value(std::move(value));
  // A missing value has nothing to coerce, so it is filled from the schema before the guard and
  // the unions come into play.
  if (value.is_missing()) return fill_missing_value(ctx, target, path, depth);
  // A repair that reaches the node it is already running at the same path
  // can only recurse without end (a union of references to itself).
  if (already_running(ctx, &target, path)) return std::unexpected(std::string(kSchemaNestingText));
  // The guard has to follow the check above, or the call would find its own entry and refuse
  // itself.
  ActiveGuard guard(ctx, &target, path);

  if (const JsonValue* all_of = keywords.all_of; all_of && all_of->is_array()) {
    if (all_of->as_array().empty()) return normalize_unconstrained_value(std::move(value));
    // Every branch must hold, so the value is passed on from one to the next and the first failure
    // ends the walk. With {"type": "integer"} and then {"enum": [3]}, the text "3" becomes 3 in
    // the first branch and is compared as 3 in the second.
    for (const JsonValue& branch : all_of->as_array()) {
      auto r = repair_to_schema(ctx, std::move(value), branch, path, depth + 1);
      if (!r) return r;
      value = std::move(*r);
    }
    return value;
  }
  if (const JsonValue* branches = keywords.one_of; branches && branches->is_array())
    return match_any_of(ctx, std::move(value), branches->as_array(), path, depth);
  if (const JsonValue* branches = keywords.any_of; branches && branches->is_array())
    return match_any_of(ctx, std::move(value), branches->as_array(), path, depth);
  auto result = dispatch_type(ctx, std::move(value), target, keywords.type, path, depth);
  if (!result || (!keywords.constant && !keywords.enumeration)) return result;
  // const and enum are compared after the coercion, so "2" under `integer` with enum [1, 2] is
  // matched as the number 2.
  return match_enum_value(ctx, std::move(*result), target, path);
}

// Returns the first branch whose repair succeeds and then validates, so the order of the branches
// matters. If none does, the error of the last branch tried is reported.
RepairResult match_any_of(SchemaRepairContext& ctx, JsonValue value, const JsonArray& branches, std::string_view path,
                          std::size_t depth) {
  std::optional<std::string> last;
  for (const JsonValue& branch : branches) {
    if (ctx.check_deadline_now()) return std::unexpected(ctx.deadline_failure());
    const std::size_t mark = ctx.log_length();
    // The branch gets a copy, because the next one has to start from the value as it came in.
    auto trial = repair_to_schema(ctx, value, branch, path, depth + 1);
    if (trial) {
      // A repair may succeed and still break a keyword it does not look at, so the result is
      // checked against the whole branch before it is accepted.
      if (auto ok = ctx.validate_against_schema(*trial, branch); !ok) trial = std::unexpected(std::move(ok.error()));
    }
    // The log is cut back whether the trial succeeded or not, so entries written inside a branch
    // do not outlive it.
    ctx.truncate_log(mark);
    if (trial) return trial;
    // A final failure concerns the whole call, so trying further branches would be of no use.
    if (is_final_repair_failure(trial.error())) return trial;
    last = std::move(trial.error());
  }
  if (!last) return std::unexpected(std::string("No schema matched the value."));
  return std::unexpected(std::move(*last));
}

// Tries the listed types in order, each on a copy of the value. Under ["integer", "string"] the
// text "5" becomes 5, while under ["string", "integer"] it stays text.
RepairResult match_schema_type(SchemaRepairContext& ctx, JsonValue value, const std::vector<std::string_view>& types,
                               const JsonValue& node, std::string_view path, std::size_t depth) {
  std::optional<std::string> last;
  for (std::string_view type : types) {
    if (ctx.check_deadline_now()) return std::unexpected(ctx.deadline_failure());
    // The handlers work on the node as it stands; the copy with the single type serves the enum
    // check and the validation, so a result is judged by the type being tried and not by the whole
    // list.
    const JsonValue single = schema_with_type(node, type);
    const std::size_t mark = ctx.log_length();
    // A placeholder that one of the three branches below overwrites.
    RepairResult trial = std::unexpected(std::string());
    if (type == "object") trial = repair_object_to_schema(ctx, value, node, path, depth);
    else if (type == "array") trial = coerce_to_array(ctx, value, node, path, depth);
    else trial = coerce_scalar_to_schema(ctx, value, type, node, path);
    // Checking const and enum inside the trial lets a mismatch move on to the next type instead of
    // ending the call.
    if (trial) trial = match_enum_value(ctx, std::move(*trial), single, path);
    if (trial) {
      if (auto ok = ctx.validate_against_schema(*trial, single); !ok) trial = std::unexpected(std::move(ok.error()));
    }
    ctx.truncate_log(mark);
    if (trial) return trial;
    if (is_final_repair_failure(trial.error())) return trial;
    last = std::move(trial.error());
  }
  if (!last) return std::unexpected(std::string("No schema type matched the value."));
  return std::unexpected(std::move(*last));
}

// Gives the value back unchanged or fails; a near match is named in the error but does not replace
// the value. An `enum` that is not an array is ignored.
RepairResult match_enum_value(SchemaRepairContext& ctx, JsonValue value, const JsonValue& node, std::string_view path) {
  if (!node.is_object() || node.as_object().empty()) return value;
  if (const JsonValue* c = find_member(node, "const"); c && !json_values_equal(value, *c))
    return std::unexpected("Value at " + std::string(path) + " does not match const.");
  const JsonValue* e = find_member(node, "enum");
  if (!e || !e->is_array()) return value;
  for (const JsonValue& member : e->as_array())
    if (json_values_equal(value, member)) return value;
  const std::string plain = "Value at " + std::string(path) + " does not match enum.";
  if (!value.is_string()) return std::unexpected(plain);
  const JsonValue* best = nullptr;
  double best_score = 0;
  for (const JsonValue& member : e->as_array()) {
    if (ctx.check_deadline_now()) return std::unexpected(ctx.deadline_failure());
    if (!member.is_string()) continue;
    auto score = ctx.similarity_within_deadline(value.text(), member.text());
    if (!score) return std::unexpected(std::move(score.error()));
    // The first text member is taken even at a score of 0, and a tie keeps the earlier member.
    if (!best || *score > best_score) {
      best = &member;
      best_score = *score;
    }
  }
  // Looked at once more so that time running out in the last comparison is reported as such and
  // not as a mismatch.
  if (ctx.check_deadline_now()) return std::unexpected(ctx.deadline_failure());
  // For example, "gren" against "green" scores about 0.95 and is suggested; below 0.6 the plain
  // message is returned.
  if (best && best_score >= 0.6) {
    const std::string name(best->text());
    // Inside a union or type-list trial this entry is cut from the log again, but the suggestion
    // lives on in the error text.
    log_entry(ctx, "suggest", path, "Value at " + std::string(path) + " does not match enum", std::nullopt,
              std::nullopt, "did you mean '" + name + "'?");
    return std::unexpected("Value at " + std::string(path) + " does not match enum. Did you mean '" + name + "'?");
  }
  return std::unexpected(plain);
}

}  // namespace krel
