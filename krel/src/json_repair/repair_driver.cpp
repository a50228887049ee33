#include "json_repair/repair_driver.h"

#include <stdexcept>

#include "json_repair/parser.h"
#include "json_schema/guided_repair.h"
#include "json_schema/repair_context.h"
#include "json_schema/validator_values.h"

#include "platform/unicode_props.h"
#include "text/markdown/code_fences.h"

namespace krel {

// A strictly read value never nests deeper than the validator accepts.
static_assert(platform::json::kStrictMaxDepth <= kSchemaDepthLimit);

std::string repair_deadline_text(const Expiry& expiry) {
  std::string text(kRepairDeadlineMarker);
  text += ' ';
  text += format_elapsed_over(expiry.elapsed_ms, expiry.deadline_ms);
  return text;
}

std::string_view repair_input_text(std::string_view text) {
  // A text that is one fenced code block is read as the block's content,
  // unless that content is only white space.
  if (auto content = single_fenced_block_content(text)) {
    if (!platform::unicode::trim_white_space(*content).empty()) return *content;
  }
  return text;
}

RepairStart::RepairStart() = default;
RepairStart::RepairStart(RepairStart&&) noexcept = default;
RepairStart& RepairStart::operator=(RepairStart&&) noexcept = default;
RepairStart::~RepairStart() = default;

std::expected<RepairStart, std::string> start_repair(std::string_view text, const RepairOptions& options,
                                                    bool read) {
  // Conflicting options fail before any work and before the clock starts.
  if (options.schema && options.strict) return std::unexpected(std::string(kSchemaStrictConflict));
  if (options.salvage && !options.schema) return std::unexpected(std::string(kSalvageNeedsSchema));

  RepairStart start;
  start.clock = options.running_clock ? *options.running_clock : Deadline(options.deadline_ms);
  const Deadline& clock = start.clock;

  start.text = text = repair_input_text(text);

  if (options.schema) {
    auto prepared = prepare_schema(options.schema);
    if (!prepared) return std::unexpected(std::move(prepared.error()));
    auto created =
        SchemaRepairContext::create(std::move(*prepared), options.salvage, options.log_actions, options.locale);
    if (!created) return std::unexpected(std::move(created.error()));
    start.context = std::move(*created);
    if (clock.limited()) start.context->set_deadline(clock.start(), *clock.deadline_ms());
  }

  if (read) read_strictly(start, options);
  return start;
}

void read_strictly(RepairStart& start, const RepairOptions& options) {
  if (options.skip_json_loads) return;
  const std::string_view text = start.text;
  start.reader_start = platform::json::skip_json_whitespace(text, 0);
  platform::json::StrictJsonReader reader{text, start.reader_start, 0, options.tree_arena};
  if (auto value = platform::json::parse_strict_json(reader)) {
    if (platform::json::skip_json_whitespace(text, reader.position) == text.size()) {
      start.value = std::move(*value);
      start.odd_numbers = reader.odd_numbers;
    }
  }
}

std::expected<RepairOutcome, std::string> finish_repair(RepairStart start, const RepairOptions& options) {
  const std::string_view text = start.text;
  const Deadline clock = start.clock;
  std::unique_ptr<SchemaRepairContext> context = std::move(start.context);
  if (start.value) {
    std::optional<JsonValue>& value = start.value;
    if (!context) return RepairOutcome{std::move(*value), {}};
    const JsonValue& root = context->root_schema();
    if (context->has_string_formats()) repair_string_format(*context, *value, root, "$", 0);
    // Where the key pass cannot change a valid value, a valid value
    // skips it.
    const bool keys_first = !context->prepared_schema().key_pass_idle;
    if (keys_first) repair_object_keys(*context, *value, root, "$", 0);
    // A value just read, untouched by the format pass, is known to hold
    // no number the validator refuses; the key pass renames keys only,
    // so it leaves that as it is.
    const bool plain = !start.odd_numbers && !context->has_string_formats();
    bool valid = context->value_is_valid(*value, root, plain);
    if (!valid && !keys_first) {
      repair_object_keys(*context, *value, root, "$", 0);
      valid = context->value_is_valid(*value, root, plain);
    }
    if (valid) {
      if (context->logging()) handle_unknown_key(*context, *value, root, "$", 0);
      return RepairOutcome{std::move(*value), context->take_log()};
    }
    // The step allowance counts the values of a second read of the
    // text, should the budget without it run out.
    context->defer_next_step_allowance([text, from = start.reader_start] {
      platform::json::StrictJsonReader again{text, from, 0};
      auto read = platform::json::parse_strict_json(again);
      return read ? SchemaRepairContext::count_values(*read) : std::uint64_t{1};
    });
    auto repaired = context->repair_to_schema(std::move(*value), root, "$", 0);
    if (repaired && context->repaired_value_is_valid(*repaired))
      return RepairOutcome{std::move(*repaired), context->take_log()};
    // The step budget ends the call like the deadline does.
    if (context->final_failure()) return std::unexpected(*context->final_failure());
  }

  if (auto expired = clock.check()) return std::unexpected(repair_deadline_text(*expired));

  SchemaRepairContext* guided = context.get();
  JsonRepairParser parser(text, options.strict, std::move(context));
  parser.deadline = clock;
  if (!guided) {
    auto value = parse_top_level(parser);
    if (!value) return std::unexpected(std::move(value.error()));
    return RepairOutcome{std::move(*value), {}};
  }
  auto value = parse_with_schema(parser);
  if (guided->final_failure()) return std::unexpected(*guided->final_failure());
  if (!value) return std::unexpected(std::move(value.error()));
  std::unique_ptr<SchemaParseHooks> hooks = std::move(parser.schema);
  // An internal fault, raised as the binding layer's panic.
  if (hooks.get() != guided) throw std::logic_error("the schema context did not come back from the parser");
  if (auto ok = guided->validate_against_schema(*value, guided->root_schema()); !ok)
    return std::unexpected(std::move(ok.error()));
  return RepairOutcome{std::move(*value), guided->take_log()};
}

std::expected<RepairOutcome, std::string> repair_json_text(std::string_view text, const RepairOptions& options) {
  auto start = start_repair(text, options);
  if (!start) return std::unexpected(std::move(start.error()));
  return finish_repair(std::move(*start), options);
}

}  // namespace krel
