// A document repaired against one of five fixed schemas that reach every
// handler of the guided repair (unions, key remapping, fills, tuples,
// comma splitting, locale-aware numbers, booleans, dates and uuids). The
// first byte picks the schema, the locale and the options. Every input
// gives a value that satisfies the schema, or a message; the date reader
// sees the document too and never fails.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "json_repair/repair_driver.h"
#include "json_schema/date_text.h"
#include "json_schema/repair_context.h"
#include "platform/json/strict_reader.h"
#include "platform/utf8.h"

namespace {

constexpr std::string_view kSchemas[] = {
    R"({"type": "object", "properties": {"userName": {"type": "string"}, "age": {"type": "integer"},
        "active": {"type": "boolean"}, "price": {"type": "number", "maximum": 100},
        "tags": {"type": "array", "items": {"type": "integer"}}}, "required": ["userName"],
        "additionalProperties": false})",
    R"({"type": "array", "items": {"type": "object", "properties": {
        "id": {"type": "string", "format": "uuid"}, "d": {"type": "string", "format": "date"},
        "t": {"type": "string", "format": "date-time"}, "h": {"type": "string", "format": "time"}}}})",
    R"({"$defs": {"n": {"anyOf": [{"type": "object", "properties": {"c": {"$ref": "#/$defs/n"}}, "required": ["c"]},
        {"type": ["integer", "null"]}, {"enum": ["red", "green"]}]}}, "$ref": "#/$defs/n"})",
    R"({"type": "array", "items": [{"type": "integer"}, {"type": "string"}, {"type": "number"}],
        "additionalItems": false, "minItems": 1})",
    R"({"type": "object", "properties": {"a": {"type": "object", "properties": {"b": {"const": 1},
        "c": {"type": "array", "minItems": 0}, "d": {"default": [1, {"x": null}]}}, "required": ["b", "c"]}},
        "patternProperties": {"^x-": {"type": "number"}, "^y_\\d+$": {"type": "integer"}},
        "required": ["a"], "additionalProperties": {"type": "string"}})",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string document =
      platform::utf8::decode_lossy(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  const std::string_view schema_text = kSchemas[data[0] % 5];
  platform::json::StrictJsonReader reader{schema_text};
  auto schema = platform::json::parse_strict_json(reader);
  if (!schema) std::abort();
  krel::RepairOptions options;
  options.schema = std::make_shared<const krel::JsonValue>(*schema);
  options.salvage = (data[0] & 0x08) != 0;
  options.skip_json_loads = (data[0] & 0x10) != 0;
  options.log_actions = (data[0] & 0x20) != 0;
  if (data[0] & 0x40) options.locale = krel::LocaleSeparators{U',', U'.'};
  if (data[0] & 0x80) options.locale = krel::LocaleSeparators{U',', krel::kWhitespaceGrouping};
  options.deadline_ms = 2000;
  auto outcome = krel::repair_json_text(document, options);
  if (outcome) {
    auto context = krel::SchemaRepairContext::create(*schema, false, false, std::nullopt);
    if (!context || !(*context)->value_is_valid(outcome->value, (*context)->root_schema())) std::abort();
  } else if (outcome.error().empty()) {
    std::abort();
  }
  for (krel::DateKind kind : {krel::DateKind::Date, krel::DateKind::DateTime, krel::DateKind::Time}) {
    const auto r = krel::parse_date_text(document, kind);
    if (r.kind == krel::DateParseOutcome::Kind::Normalized && r.text.empty()) std::abort();
  }
  return 0;
}
