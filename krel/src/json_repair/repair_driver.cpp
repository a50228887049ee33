#include "json_repair/repair_driver.h"

#include "json_repair/parser.h"

#include "platform/unicode_props.h"
#include "text/markdown/code_fences.h"

namespace krel {

std::string repair_deadline_text(const Expiry& expiry) {
  std::string text(kRepairDeadlineMarker);
  text += ' ';
  text += format_elapsed_over(expiry.elapsed_ms, expiry.deadline_ms);
  return text;
}

std::expected<RepairOutcome, std::string> repair_json_text(std::string_view text, const RepairOptions& options) {
  // Conflicting options fail before any work and before the clock starts.
  if (options.schema && options.strict) return std::unexpected(std::string(kSchemaStrictConflict));
  if (options.salvage && !options.schema) return std::unexpected(std::string(kSalvageNeedsSchema));

  const Deadline clock = options.running_clock ? *options.running_clock : Deadline(options.deadline_ms);

  // A text that is one fenced code block is read as the block's content,
  // unless that content is only white space.
  if (auto content = single_fenced_block_content(text)) {
    if (!platform::unicode::trim_white_space(*content).empty()) text = *content;
  }

  if (options.schema) return std::unexpected(std::string(kSchemaRepairNotBuilt));

  if (!options.skip_json_loads) {
    platform::json::StrictJsonReader reader{text, platform::json::skip_json_whitespace(text, 0), 0};
    if (auto value = platform::json::parse_strict_json(reader)) {
      if (platform::json::skip_json_whitespace(text, reader.position) == text.size())
        return RepairOutcome{std::move(*value), {}};
    }
  }

  if (auto expired = clock.check()) return std::unexpected(repair_deadline_text(*expired));

  JsonRepairParser parser(text, options.strict);
  parser.deadline = clock;
  auto value = parse_top_level(parser);
  if (!value) return std::unexpected(std::move(value.error()));
  return RepairOutcome{std::move(*value), {}};
}

}  // namespace krel
