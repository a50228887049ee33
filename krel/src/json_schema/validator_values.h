#pragma once
// Schemas and values as the JSON Schema validator takes them, and the
// schema walks of preparation.
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "json_repair/json_value.h"
#include "platform/json_schema/validator.h"
#include "platform/short_equal.h"

namespace krel {

namespace vjs = platform::json_schema;

inline constexpr std::size_t kSchemaDepthLimit = 200;
inline constexpr std::string_view kSchemaNestingText =
    "Input schema nesting exceeds the supported schema recursion depth.";
inline constexpr std::string_view kNonFiniteText =
    "Value contains non-finite numbers, which JSON Schema validation cannot represent.";

// The array form of `items` becomes `prefixItems` (with `additionalItems`
// as `items`); `additionalItems` never reaches the validator.
std::expected<vjs::Value, std::string> to_validator_schema(const JsonValue& node, std::size_t depth);
std::expected<vjs::Value, std::string> to_validator_value(const JsonValue& value, std::size_t depth);
// What to_validator_value would refuse in `value` (its text), or nothing:
// the validator then takes `value` itself and answers as for the copy.
std::optional<std::string> validator_value_error(const JsonValue& value, std::size_t depth);

// The greatest depth below `node`; stops once past the limit.
std::size_t schema_nesting_depth(const JsonValue& node, std::size_t depth);
// A `format` of date, date-time, time or uuid anywhere within the limit.
bool schema_has_string_formats(const JsonValue& node, std::size_t depth);
// False exactly for an integer text that fits u64 or i64.
bool is_inexact_integer_text(std::string_view text);
bool is_number_value(const JsonValue& value);
// The first member named `name`, or nullptr. Inline: schema keywords are
// looked up at every step of a repair, and a name known where it is called
// compares in a few instructions.
inline const JsonValue* find_member(const JsonValue& object, std::string_view name) {
  if (!object.is_object()) return nullptr;
  for (const JsonMember& m : object.as_object())
    if (platform::same_bytes(m.key, name)) return &m.value;
  return nullptr;
}

}  // namespace krel
