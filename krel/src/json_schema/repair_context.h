#pragma once
// The state of one schema-guided repair: the prepared schema (shared and
// immutable, so node identities hold for the whole call), the validator
// caches, the deadline, the action log.
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "json_repair/parse_schema.h"
#include "json_repair/repair_options.h"
#include "json_schema/prepared_schema.h"
#include "json_schema/schema_refs.h"
#include "platform/json_schema/validator.h"
#include "text/deadline.h"

namespace platform::json_schema::re2_bridge {
struct Regex;
}

namespace krel {

class SchemaRepairContext final : public SchemaParseHooks {
 public:
  using Clock = Deadline::Clock;
  using NowFn = Clock::time_point (*)();

  static std::expected<std::unique_ptr<SchemaRepairContext>, std::string> create(
      PreparedSchemaHandle schema, bool salvage, bool log_actions, std::optional<LocaleSeparators> locale);
  // Prepares `schema` first.
  static std::expected<std::unique_ptr<SchemaRepairContext>, std::string> create(
      JsonValue schema, bool salvage, bool log_actions, std::optional<LocaleSeparators> locale);

  // ---- deadline ----
  void set_deadline(Clock::time_point start, double deadline_ms) {
    deadline_start_ = start;
    deadline_ms_ = deadline_ms;
  }
  // Without a deadline nothing to look at: inline, as every step asks.
  bool check_deadline() { return deadline_start_ && deadline_error().has_value(); }
  // The call's clock, for a nested repair that counts the time spent.
  Deadline clock() const {
    return deadline_start_ ? Deadline(deadline_ms_, *deadline_start_) : Deadline();
  }
  bool check_deadline_now();
  std::string deadline_failure() const;
  std::optional<std::string> deadline_error();
  std::uint32_t deadline_ticks() const { return deadline_ticks_; }
  NowFn now = &Clock::now;  // tests inject their own clock

  // ---- action log ----
  void log_action(RepairAction action) override;
  bool logging() const { return action_log_.has_value(); }
  std::size_t log_length() const { return action_log_ ? action_log_->size() : 0; }
  void truncate_log(std::size_t mark);
  std::vector<RepairAction> take_log() { return action_log_ ? std::move(*action_log_) : std::vector<RepairAction>{}; }

  // Jaro-Winkler of the two texts within what is left of the deadline.
  std::expected<double, std::string> similarity_within_deadline(std::string_view query, std::string_view candidate);

  // ---- validation ----
  std::expected<void, std::string> validate_against_schema(const JsonValue& value, const JsonValue& node) override;
  // `plain_numbers`: the caller knows `value` holds no NaN, no infinity,
  // no integer beyond 64 bits and no nesting past the reader's limit, so
  // the walk that refuses those is skipped.
  bool value_is_valid(const JsonValue& value, const JsonValue& node, bool plain_numbers = false);
  // value_is_valid against the root for the output of a successful repair
  // against the root: a schema whose repair output is valid by
  // construction reads only the value's numbers and depth.
  bool repaired_value_is_valid(const JsonValue& value);
  std::expected<ValidatorHandle, std::string> get_or_compile_validator(const JsonValue& node);
  std::expected<ValidatorHandle, std::string> compile_node_validator(const JsonValue& node);

  // ---- schema queries and parse guides ----
  bool salvage() const override { return salvage_; }
  const JsonValue& root_schema() const override { return *root_schema_; }
  const PreparedSchema& prepared_schema() const { return *prepared_; }
  std::expected<SchemaTarget, std::string> resolve_schema_ref(const JsonValue& node) override;
  std::expected<JsonValue, std::string> repair_to_schema(JsonValue value, const JsonValue& node, std::string_view path,
                                                         std::size_t depth) override;
  ArrayParseGuide array_parse_guide(const JsonValue* node) override;
  ObjectParseGuide object_parse_guide(const JsonValue* node) override;
  bool schema_is_array(const JsonValue& node) override;
  bool schema_is_object(const JsonValue& node);
  std::vector<JsonValue> match_pattern_properties(const JsonValue& patterns, std::string_view key) override;

  // ---- guided repair bookkeeping ----
  // The step budget: every repair call is a step; each value handed in from
  // outside (depth 0) adds 256 per value it holds. Once spent, the failure
  // is final for the call.
  static constexpr std::uint64_t kBaseStepBudget = 1'000'000;
  static constexpr std::uint64_t kStepsPerValue = 256;
  void add_step_allowance(const JsonValue& value);
  // The values `value` holds, itself included.
  static std::uint64_t count_values(const JsonValue& value);
  // The next value handed in from outside is counted by `count` instead,
  // and only once the budget without it is spent (a value read from text
  // can be read again then; most repairs never get that far).
  void defer_next_step_allowance(std::function<std::uint64_t()> count) { next_allowance_ = std::move(count); }
  // False once the budget is spent (the failure text is then kept). Inline:
  // every repair call takes one.
  bool take_step() {
    if (final_failure_) return false;
    if (++steps_ <= step_budget_) return true;
    return budget_spent();
  }
  const std::optional<std::string>& final_failure() const { return final_failure_; }
  // Repairs still running, by resolved schema node and path.
  // The path is the running call's own argument, alive while it runs.
  struct ActiveRepair {
    const JsonValue* node;
    std::string_view path;
  };
  std::vector<ActiveRepair> active_repairs;
  // Patterns the literal matcher leaves out, compiled for this call only to
  // keep the keys they allow (a pattern that does not compile is null).
  std::unordered_map<std::string, std::shared_ptr<const platform::json_schema::re2_bridge::Regex>> pattern_cache;

  // The object view of a node; cached for nodes of the root schema.
  const ObjectSchemaView& object_view(const JsonValue& node, std::optional<ObjectSchemaView>& scratch);
  bool in_root_schema(const JsonValue& node) const;

  bool has_string_formats() const { return prepared_->has_string_formats; }
  const std::optional<LocaleSeparators>& locale() const { return locale_; }
  // The root validator's compile error, when it has one.
  const std::string* root_validator_error() const {
    return prepared_->root_validator ? nullptr : &prepared_->root_error;
  }
  std::size_t cached_validators() const { return node_validator_cache_.size() + text_validator_cache_.size(); }

 private:
  SchemaRepairContext() = default;
  bool budget_spent();
  std::expected<ValidatorHandle, std::string> validator_for(const JsonValue* resolved);

  std::optional<LocaleSeparators> locale_;
  std::optional<Clock::time_point> deadline_start_;
  double deadline_ms_ = 0;
  PreparedSchemaHandle prepared_;
  const JsonValue* root_schema_ = nullptr;  // the prepared tree's root
  std::optional<std::vector<RepairAction>> action_log_;
  std::unordered_map<const JsonValue*, ValidatorHandle> node_validator_cache_;
  std::unordered_map<std::string, ValidatorHandle> text_validator_cache_;
  std::optional<std::string> deadline_expiry_;
  std::uint32_t deadline_ticks_ = 0;
  bool salvage_ = false;
  std::uint64_t steps_ = 0;
  std::uint64_t step_budget_ = kBaseStepBudget;
  std::function<std::uint64_t()> next_allowance_;
  std::vector<std::function<std::uint64_t()>> deferred_allowances_;
  std::optional<std::string> final_failure_;
  // The views this call used last, in front of the prepared schema's lock.
  std::vector<std::pair<const JsonValue*, const ObjectSchemaView*>> recent_views_;
};

// Errors that blame the schema rather than the value.
bool is_schema_defect_error(std::string_view text);
ArrayItemSchemas array_item_schemas(const JsonValue& node);
std::string format_validation_error(const platform::json_schema::ValidationError& error);

// Ranks the members of a `properties` object against a query, one step at a
// time; a deadline text ends the walk and stays in `error`.
struct PropertySimilarity {
  SchemaRepairContext& context;
  const JsonObject& properties;
  std::string query;
  std::size_t next_index = 0;
  std::optional<std::string> error;
  std::optional<std::pair<std::string_view, double>> next();
};

}  // namespace krel
