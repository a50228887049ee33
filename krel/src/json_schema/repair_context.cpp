/*
 * Holds the state of a schema-guided repair: it checks values against schema nodes, hands out
 * parse guides, and enforces a deadline and a step budget. Validation resolves the node's
 * reference, picks the root's ready-made validator or one cached for the node, and runs it with
 * the deadline as its stop check. root_schema_ points into the tree that prepared_ keeps alive.
 * The context's own caches, counters and log are used without a lock.
 */
#include "json_schema/repair_context.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <utility>
#include <stdexcept>

#include "json_repair/repair_driver.h"
#include "json_schema/guided_repair.h"
#include "json_schema/object_view.h"
#include "json_schema/validator_values.h"
#include "rank/fuzzy.h"

namespace krel {

namespace vjs = platform::json_schema;

namespace {
// object_view stops adding when the list is full, so it holds the first 16 nodes asked for, not
// the latest, and the scan over it stays short.
constexpr std::size_t kRecentViews = 16;
}  // namespace

std::expected<std::unique_ptr<SchemaRepairContext>, std::string> SchemaRepairContext::create(
    PreparedSchemaHandle schema, bool salvage, bool log_actions, std::optional<LocaleSeparators> locale) {
  std::unique_ptr<SchemaRepairContext> ctx(new SchemaRepairContext());
  ctx->prepared_ = std::move(schema);
  ctx->root_schema_ = &ctx->prepared_->root();
  ctx->locale_ = locale;
  ctx->salvage_ = salvage;
  if (log_actions) ctx->action_log_.emplace();
  return ctx;
}

std::expected<std::unique_ptr<SchemaRepairContext>, std::string> SchemaRepairContext::create(
    JsonValue schema, bool salvage, bool log_actions, std::optional<LocaleSeparators> locale) {
  // A fresh tree has a fresh address, so prepare_schema's cache cannot know it; an equal root may
  // still find its validator by text.
  auto prepared = prepare_schema(std::make_shared<const JsonValue>(std::move(schema)));
  if (!prepared) return std::unexpected(std::move(prepared.error()));
  return create(std::move(*prepared), salvage, log_actions, locale);
}

// ---- deadline ----

bool SchemaRepairContext::check_deadline_now() {
  if (!deadline_start_) return false;
  // The next increment in deadline_error then clears the low eight bits, the point at which the
  // clock is read.
  deadline_ticks_ = 255;
  return check_deadline();
}

std::string SchemaRepairContext::deadline_failure() const {
  return deadline_expiry_ ? *deadline_expiry_ : std::string(kRepairDeadlineMarker);
}

// Reads the clock only when the low eight bits of the count are zero, one call in 256; the others
// just count. An expiry, once found, is stored and returned by each later call without a clock
// read.
std::optional<std::string> SchemaRepairContext::deadline_error() {
  if (!deadline_start_) return std::nullopt;
  if (deadline_expiry_) return deadline_expiry_;
  ++deadline_ticks_;
  if ((deadline_ticks_ & 0xFF) != 0) return std::nullopt;
  const Deadline clock(deadline_ms_, *deadline_start_);
  auto expired = clock.check_at(now());
  if (!expired) return std::nullopt;
  deadline_expiry_ = repair_deadline_text(*expired);
  return deadline_expiry_;
}

// Scores two strings within what is left of the deadline: with 50 ms allowed and 20 ms gone, the
// comparison gets 30 ms. Without a deadline it gets no budget.
std::expected<double, std::string> SchemaRepairContext::similarity_within_deadline(std::string_view query,
                                                                                   std::string_view candidate) {
  std::optional<double> budget;
  if (deadline_start_) {
    const double elapsed = std::chrono::duration<double, std::milli>(now() - *deadline_start_).count();
    budget = deadline_ms_ - elapsed;
    if (*budget < 0) budget = -1.0;  // saturates to no limit there
  }
  auto score = jaro_winkler_with_deadline(query, candidate, budget);
  if (score) return *score;
  // The comparison's budget was what remained of the shared one, so the
  // shared clock has expired too; should it disagree, the comparison's own
  // expiry stands for it rather than ending the process.
  if (!check_deadline_now() && !deadline_expiry_)
    deadline_expiry_ = repair_deadline_text(Expiry{deadline_ms_, std::max(score.error().elapsed_ms, deadline_ms_)});
  return std::unexpected(deadline_failure());
}

// An empty result means either the end of the properties or a failure; only error tells them
// apart. The returned name points into the property's own key and lives no longer than it.
std::optional<std::pair<std::string_view, double>> PropertySimilarity::next() {
  if (next_index >= properties.size()) return std::nullopt;
  const JsonMember& m = properties[next_index++];
  if (context.check_deadline_now()) {
    error = context.deadline_failure();
    return std::nullopt;
  }
  auto score = context.similarity_within_deadline(query, m.key);
  if (!score) {
    error = std::move(score.error());
    return std::nullopt;
  }
  return std::make_pair(std::string_view(m.key), *score);
}

// ---- action log ----

void SchemaRepairContext::log_action(RepairAction action) {
  if (action_log_) action_log_->push_back(std::move(action));
}

void SchemaRepairContext::truncate_log(std::size_t mark) {
  // The size test keeps a mark past the end from growing the log with blank actions.
  if (action_log_ && action_log_->size() >= mark) action_log_->resize(mark);
}

// ---- validation ----

std::string format_validation_error(const vjs::ValidationError& error) {
  if (error.instance_location.empty()) return error.message;
  return error.message + " (at " + error.instance_location + ")";
}

// A `$ref` beside other keywords: the validator applies both, so it takes
// the node itself rather than the reference's target alone.
static bool ref_has_siblings(const JsonValue& node) {
  return node.is_object() && node.as_object().size() > 1 && find_member(node, "$ref");
}

// Tells faults of the schema from faults of the value by how the message begins, so a change to
// one of those messages at its source must be matched here.
bool is_schema_defect_error(std::string_view text) {
  for (std::string_view prefix : {"Unsupported schema type ", "Unsupported $ref", "Unresolvable $ref",
                                  "Circular $ref detected", "Schema must be an object", "$ref must be a string"})
    if (text.starts_with(prefix)) return true;
  return false;
}

// Compiles a node on its own, in a wrapper such as {"$defs": ..., "allOf": [node]}. References
// like #/$defs/a are looked up from the document's root, so the root's definitions must be there.
// Inside allOf the node's own keys, perhaps a $defs too, cannot clash with the wrapper's.
std::expected<ValidatorHandle, std::string> SchemaRepairContext::compile_node_validator(const JsonValue& node) {
  std::vector<std::pair<std::string, vjs::Value>> wrapper;
  if (root_schema_->is_object()) {
    for (std::string_view name : {"$defs", "definitions"}) {
      if (const JsonValue* defs = find_member(*root_schema_, name)) {
        auto c = to_validator_schema(*defs, 0);
        if (!c) return std::unexpected(std::move(c.error()));
        wrapper.emplace_back(std::string(name), std::move(*c));
      }
    }
  }
  auto c = to_validator_schema(node, 0);
  if (!c) return std::unexpected(std::move(c.error()));
  std::vector<vjs::Value> all_of;
  all_of.push_back(std::move(*c));
  wrapper.emplace_back("allOf", vjs::Value::make_array(std::move(all_of)));
  return vjs::compile(vjs::Value::make_object(std::move(wrapper)));
}

bool SchemaRepairContext::in_root_schema(const JsonValue& node) const { return prepared_->holds(node); }

// Looks first in a short list that needs no lock, then in the prepared schema. A node outside the
// tree gets its view in scratch, which must outlive the use of the result.
const ObjectSchemaView& SchemaRepairContext::object_view(const JsonValue& node,
                                                         std::optional<ObjectSchemaView>& scratch) {
  for (const auto& [at, view] : recent_views_)
    if (at == &node) return *view;
  // Such a node must not enter recent_views_: once it is freed, another node could get its address
  // and be served the wrong view.
  if (!in_root_schema(node)) return scratch.emplace(object_schema_view(node));
  const ObjectSchemaView& view = prepared_->object_view(node);
  if (recent_views_.size() < kRecentViews) recent_views_.emplace_back(&node, &view);
  return view;
}

// Nodes of the schema tree are cached by address, which stays theirs while prepared_ lives; other
// nodes are cached by text. A failed compile is not stored, so asking again compiles again.
std::expected<ValidatorHandle, std::string> SchemaRepairContext::get_or_compile_validator(const JsonValue& node) {
  if (in_root_schema(node)) {
    if (auto it = node_validator_cache_.find(&node); it != node_validator_cache_.end()) return it->second;
    auto v = compile_node_validator(node);
    if (v) node_validator_cache_.emplace(&node, *v);
    return v;
  }
  std::string key;
  dumps_value(key, node, true);
  if (auto it = text_validator_cache_.find(key); it != text_validator_cache_.end()) return it->second;
  auto v = compile_node_validator(node);
  if (v) text_validator_cache_.emplace(std::move(key), *v);
  return v;
}

std::expected<ValidatorHandle, std::string> SchemaRepairContext::validator_for(const JsonValue* resolved) {
  if (resolved == root_schema_) {
    if (!prepared_->root_validator) return std::unexpected(prepared_->root_error);
    return prepared_->root_validator;
  }
  return get_or_compile_validator(*resolved);
}

// Unlike value_is_valid, gives the reason for a failure. Schema errors, an expired deadline and
// real mismatches differ only in their text.
std::expected<void, std::string> SchemaRepairContext::validate_against_schema(const JsonValue& value,
                                                                              const JsonValue& node) {
  if (check_deadline_now()) return std::unexpected(deadline_failure());
  auto target = resolve_schema_node(*root_schema_, node);
  if (!target) return std::unexpected(std::move(target.error()));
  const bool whole = ref_has_siblings(node);
  // An accept-all target does not settle it when keywords stand beside the reference: with
  // {"$ref": "#/$defs/any", "minimum": 3} the value 2 must still fail.
  if (target->kind == ResolvedSchema::Kind::AcceptAll && !whole) return {};
  if (target->kind == ResolvedSchema::Kind::RejectAll) return std::unexpected(std::string(kSchemaRejectsAll));
  if (auto refused = validator_value_error(value, 0)) return std::unexpected(std::move(*refused));
  auto validator = validator_for(whole ? &node : target->node);
  if (!validator) return std::unexpected(std::move(validator.error()));
  const vjs::StopCheck stop = [this] { return check_deadline_now(); };
  const vjs::Outcome outcome = (*validator)->validate(value, true, deadline_start_ ? &stop : nullptr);
  if (outcome.stopped) return std::unexpected(deadline_failure());
  if (outcome.valid) return {};
  if (!outcome.error) return std::unexpected(std::string("The value does not satisfy the schema."));
  return std::unexpected(format_validation_error(*outcome.error));
}

// False covers every way of not proving the value valid: a mismatch, a schema that does not
// resolve or compile, and an expired deadline. plain_numbers is the caller's word that
// validator_value_error would find nothing, and saves that scan.
bool SchemaRepairContext::value_is_valid(const JsonValue& value, const JsonValue& node, bool plain_numbers) {
  if (check_deadline()) return false;
  auto target = resolve_schema_node(*root_schema_, node);
  if (!target) return false;
  const bool whole = ref_has_siblings(node);
  if (target->kind == ResolvedSchema::Kind::RejectAll) return false;
  if (target->kind == ResolvedSchema::Kind::AcceptAll && !whole) return true;
  if (!plain_numbers && validator_value_error(value, 0)) return false;
  auto validator = validator_for(whole ? &node : target->node);
  if (!validator) return false;
  const vjs::StopCheck stop = [this] { return check_deadline_now(); };
  const vjs::Outcome outcome = (*validator)->validate(value, false, deadline_start_ ? &stop : nullptr);
  return outcome.valid && !outcome.stopped;
}

bool SchemaRepairContext::repaired_value_is_valid(const JsonValue& value) {
  // Validation is skipped only when the schema's flag, an unexpired deadline and a plain value all
  // agree.
  if (prepared_->repair_output_valid && !check_deadline() && plain_for_validator(value)) return true;
  return value_is_valid(value, *root_schema_);
}

// ---- schema queries and guides ----

std::expected<SchemaTarget, std::string> SchemaRepairContext::resolve_schema_ref(const JsonValue& node) {
  auto r = resolve_schema_node(*root_schema_, node);
  if (!r) return std::unexpected(std::move(r.error()));
  SchemaTarget t;
  if (r->kind == ResolvedSchema::Kind::AcceptAll) t.kind = SchemaTarget::Kind::AcceptAll;
  else if (r->kind == ResolvedSchema::Kind::RejectAll) t.kind = SchemaTarget::Kind::RejectAll;
  else {
    t.kind = SchemaTarget::Kind::Resolved;
    t.node = *r->node;
  }
  return t;
}

std::expected<JsonValue, std::string> SchemaRepairContext::repair_to_schema(JsonValue value, const JsonValue& node,
                                                                            std::string_view path, std::size_t depth) {
  // Only a top-level call adds to the budget; nested calls draw on what it granted. A waiting
  // next_allowance_ is used once and set aside uncounted until budget_spent needs it.
  if (depth == 0) {
    if (next_allowance_) deferred_allowances_.push_back(std::exchange(next_allowance_, nullptr));
    else add_step_allowance(value);
  }
  return krel::repair_to_schema(*this, std::move(value), node, path, depth);
}

void SchemaRepairContext::add_step_allowance(const JsonValue& value) {
  step_budget_ += count_values(value) * kStepsPerValue;
}

// Uses its own stack, so deep nesting does not use up the call stack. For [1, [2, 3]] it starts at
// 1, adds 2 for the outer array and 2 for the inner one, giving 5.
std::uint64_t SchemaRepairContext::count_values(const JsonValue& value) {
  // Every value counts once; only containers go on the stack.
  std::uint64_t count = 1;
  std::vector<const JsonValue*> stack;
  const auto visit = [&](const JsonValue& v) {
    if (v.is_array() || v.is_object()) stack.push_back(&v);
  };
  visit(value);
  while (!stack.empty()) {
    const JsonValue* v = stack.back();
    stack.pop_back();
    if (v->is_array()) {
      count += v->as_array().size();
      for (const JsonValue& e : v->as_array()) visit(e);
    } else {
      count += v->as_object().size();
      for (const JsonMember& m : v->as_object()) visit(m.value);
    }
  }
  return count;
}

// True means the repair may go on, even with the budget used exactly; false means the steps exceed
// it, and final_failure_ then says so.
bool SchemaRepairContext::budget_spent() {
  // Allowances left for later are counted now: the budget they make is the
  // one counted up front.
  for (auto& count : deferred_allowances_) step_budget_ += count() * kStepsPerValue;
  deferred_allowances_.clear();
  if (steps_ <= step_budget_) return true;
  final_failure_ = std::string(kStepBudgetText);
  return false;
}

// An array under items gives one schema per position, anything else one schema for the items:
// {"items": [A, B], "additionalItems": C} fills tuple with A and B and additional_items with C.
ArrayItemSchemas array_item_schemas(const JsonValue& node) {
  ArrayItemSchemas out;
  if (!node.is_object()) return out;
  if (const JsonValue* items = find_member(node, "items")) {
    if (items->is_array()) out.tuple = items->as_array();
    else out.items = *items;
  }
  if (const JsonValue* additional = find_member(node, "additionalItems")) out.additional_items = *additional;
  return out;
}

namespace {

// Where a parse guide starts: no schema to follow (all empty), a schema
// that accepts everything, a failure, or the resolved schema node.
struct GuideStart {
  bool accept_all = false;
  std::optional<std::string> failure;
  const JsonValue* node = nullptr;
};

GuideStart guide_start(const JsonValue& root, const JsonValue* node) {
  GuideStart out;
  if (!node) return out;
  if (node->is_bool() && node->as_bool()) {
    out.accept_all = true;
    return out;
  }
  auto r = resolve_schema_node(root, *node);
  if (!r) out.failure = std::move(r.error());
  else if (r->kind == ResolvedSchema::Kind::AcceptAll) out.accept_all = true;
  else if (r->kind == ResolvedSchema::Kind::RejectAll) out.failure = std::string(kSchemaRejectsAll);
  else out.node = r->node;
  return out;
}

}  // namespace

// The kind leaves its default only for a failure or an array schema; another schema is still
// passed on in g.schema, as true when everything is accepted.
ArrayParseGuide SchemaRepairContext::array_parse_guide(const JsonValue* node) {
  ArrayParseGuide g;
  GuideStart start = guide_start(*root_schema_, node);
  if (start.accept_all) {
    g.schema = JsonValue::boolean(true);
  } else if (start.failure) {
    g.kind = ArrayParseGuide::Kind::Failed;
    g.failure = std::move(*start.failure);
  } else if (start.node) {
    // This copy is no node of the prepared tree, so a validator for it is found by text, not by
    // address.
    g.schema = *start.node;
    if (krel::schema_is_array(*root_schema_, g.schema)) {
      g.kind = ArrayParseGuide::Kind::ArraySchema;
      g.item_schemas = array_item_schemas(g.schema);
    }
  }
  return g;
}

ObjectParseGuide SchemaRepairContext::object_parse_guide(const JsonValue* node) {
  ObjectParseGuide g;
  GuideStart start = guide_start(*root_schema_, node);
  if (start.accept_all) {
    g.schema = JsonValue::boolean(true);
  } else if (start.failure) {
    g.kind = ObjectParseGuide::Kind::Failed;
    g.failure = std::move(*start.failure);
  } else if (start.node) {
    g.schema = *start.node;
    if (krel::schema_is_object(*root_schema_, *g.schema)) {
      g.kind = ObjectParseGuide::Kind::ObjectSchema;
      g.view = object_schema_view(*g.schema);
    }
  }
  return g;
}

bool SchemaRepairContext::schema_is_array(const JsonValue& node) { return krel::schema_is_array(*root_schema_, node); }
bool SchemaRepairContext::schema_is_object(const JsonValue& node) {
  return krel::schema_is_object(*root_schema_, node);
}

std::vector<JsonValue> SchemaRepairContext::match_pattern_properties(const JsonValue& patterns, std::string_view key) {
  // Patterns listed as unsupported are dropped here; the caller sees only the schemas that
  // matched.
  return krel::match_pattern_properties(patterns, key).schemas;
}

}  // namespace krel
