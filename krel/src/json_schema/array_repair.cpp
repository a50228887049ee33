// Values bent towards an array schema: JSON text in strings, wrapping,
// comma splitting, tuples and additional items, minItems.
#include <string>

#include "json_repair/repair_driver.h"
#include "json_schema/guided_repair.h"
#include "json_schema/validator_values.h"
#include "platform/unicode_props.h"

namespace krel {

namespace {

// Dropped loses one item and lets the array go on; Failed ends the repair of the whole array.
enum class ItemOutcome { Kept, Dropped, Failed };

// Appends to out only when the item is Kept and writes error only when it Failed. After a drop,
// later items sit at a lower index in out than in the input.
ItemOutcome repair_array_item(SchemaRepairContext& ctx, JsonValue element, const JsonValue& schema,
                              std::string_view path, std::size_t depth, JsonArray& out, std::string& error) {
  auto r = repair_to_schema(ctx, std::move(element), schema, path, depth + 1);
  if (r) {
    out.push_back(std::move(*r));
    return ItemOutcome::Kept;
  }
  // The deadline and the step budget end the call; salvage never absorbs them.
  if (ctx.salvage() && !is_schema_defect_error(r.error()) && !is_final_repair_failure(r.error())) {
    log_entry(ctx, "drop_item", path, "Dropped invalid array item while salvaging");
    return ItemOutcome::Dropped;
  }
  error = std::move(r.error());
  return ItemOutcome::Failed;
}

// The four white-space characters of the JSON grammar, a narrower set than the Unicode one trimmed
// off comma-separated pieces.
bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

// Consumes the elements and picks a schema for each by the form of `items`: by position for an
// array, the same one for any other value, none if absent. Paths use the input index, so log
// entries point at the original element even after earlier drops.
std::expected<JsonArray, std::string> repair_array_items(SchemaRepairContext& ctx, JsonArray elements,
                                                         const JsonValue& node, std::string_view path,
                                                         std::size_t depth) {
  // The item schemas are borrowed from the node (array_item_schemas reads
  // the same members into copies).
  const JsonValue* items = node.is_object() ? find_member(node, "items") : nullptr;
  const JsonValue* extra = node.is_object() ? find_member(node, "additionalItems") : nullptr;
  JsonArray out;
  out.reserve(elements.size());
  std::string error;
  if (items && items->is_array()) {
    const auto& tuple = items->as_array();
    for (std::size_t i = 0; i < elements.size(); ++i) {
      const std::string ipath = element_path(path, i);
      if (i < tuple.size()) {
        if (repair_array_item(ctx, std::move(elements[i]), tuple[i], ipath, depth, out, error) == ItemOutcome::Failed)
          return std::unexpected(std::move(error));
        continue;
      }
      // Beyond the tuple, an absent or true additionalItems keeps the element and only replaces
      // Missing values inside it. An object repairs it, and anything else drops it: with two tuple
      // schemas and false, [1, 2, 3] keeps 1 and 2 and logs the element at index 2.
      if (!extra || (extra->is_bool() && extra->as_bool())) {
        out.push_back(normalize_unconstrained_value(std::move(elements[i])));
      } else if (extra->is_object()) {
        if (repair_array_item(ctx, std::move(elements[i]), *extra, ipath, depth, out, error) == ItemOutcome::Failed)
          return std::unexpected(std::move(error));
      } else {
        log_entry(ctx, "drop_item", ipath, "Dropped extra array item not covered by schema");
      }
    }
  } else if (items) {
    // An `items` of any kind but array is passed on as the schema itself, so repair_to_schema must
    // cope with values such as true.
    for (std::size_t i = 0; i < elements.size(); ++i) {
      if (repair_array_item(ctx, std::move(elements[i]), *items, element_path(path, i), depth, out, error) ==
          ItemOutcome::Failed)
        return std::unexpected(std::move(error));
    }
  } else {
    for (JsonValue& e : elements) out.push_back(normalize_unconstrained_value(std::move(e)));
  }
  if (node.is_object()) {
    // Counted after the drops: three elements with one dropped fail a minItems of 3, in salvage
    // mode too. A minItems that is not an Int is ignored.
    if (const JsonValue* min = find_member(node, "minItems");
        min && min->is_int() && min->as_int() > static_cast<std::int64_t>(out.size()))
      return std::unexpected("Array at " + std::string(path) + " does not meet minItems.");
  }
  return out;
}

// Tries in order: JSON text inside a string, a value that is already an array, the value as the
// single item, and the pieces of a comma-separated string. A wrap that succeeds wins over a split,
// so "a, b" under string items stays one item, while the split serves items that the whole text
// cannot satisfy.
RepairResult coerce_to_array(SchemaRepairContext& ctx, JsonValue value, const JsonValue& node, std::string_view path,
                             std::size_t depth) {
  auto unwrapped = unwrap_json_string(ctx, std::move(value), WantedKind::Array, path,
                                      "Unwrapped JSON string to array to match schema",
                                      "Repaired malformed JSON string to array to match schema");
  if (!unwrapped) return unwrapped;
  value = std::move(*unwrapped);
  if (value.is_array()) {
    auto items = repair_array_items(ctx, std::move(value.as_array()), node, path, depth);
    if (!items) return std::unexpected(std::move(items.error()));
    return JsonValue::array(std::move(*items));
  }
  JsonArray one;
  // Copied rather than moved, because the split and the log entries below still need the value.
  one.push_back(value);
  auto wrapped = repair_array_items(ctx, std::move(one), node, path, depth);
  // A final failure ends the call here, before a split could start more work.
  if (!wrapped && is_final_repair_failure(wrapped.error())) return std::unexpected(std::move(wrapped.error()));

  std::optional<std::expected<JsonArray, std::string>> split;
  const JsonValue* items = node.is_object() ? find_member(node, "items") : nullptr;
  if (value.is_string() && value.text().find(',') != std::string_view::npos && items &&
      (items->is_object() || items->is_array())) {
    JsonArray pieces;
    std::string_view rest = value.text();
    while (true) {
      const std::size_t comma = rest.find(',');
      // When no comma is left, substr takes the whole rest, so the last piece is stored before the
      // loop ends. Empty pieces are kept: "a,,b" gives three, the middle one empty.
      pieces.push_back(JsonValue::string(platform::unicode::trim_white_space(rest.substr(0, comma))));
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
    split = repair_array_items(ctx, std::move(pieces), node, path, depth);
    if (!*split && is_final_repair_failure(split->error())) return std::unexpected(std::move(split->error()));
  }
  if (split && *split && !wrapped) {
    JsonValue result = JsonValue::array(std::move(**split));
    log_entry(ctx, "coerce", path, "split comma-separated string to array", std::move(value), result);
    return result;
  }
  if (!wrapped) {
    // When neither way works, the caller gets the error of the wrap, not that of the split, and
    // the log entry carries no resulting value.
    log_entry(ctx, "wrap_array", path, "Wrapped value in array to match schema", std::move(value));
    return std::unexpected(std::move(wrapped.error()));
  }
  JsonValue result = JsonValue::array(std::move(*wrapped));
  log_entry(ctx, "wrap_array", path, "Wrapped value in array to match schema", std::move(value), result);
  return result;
}

// Gives back the value unchanged when it is no string or holds nothing of the wanted kind, so
// success does not mean the kind is right and the caller must check it again. The only error it
// returns is a passed deadline.
RepairResult unwrap_json_string(SchemaRepairContext& ctx, JsonValue value, WantedKind kind, std::string_view path,
                                std::string_view detail_valid, std::string_view detail_repaired) {
  if (!value.is_string()) return value;
  // This views the string inside value, so value must not be moved from while text is still in
  // use.
  const std::string_view text = value.text();
  auto wanted = [&](const JsonValue& v) { return kind == WantedKind::Array ? v.is_array() : v.is_object(); };
  std::size_t start = 0;
  while (start < text.size() && is_json_space(text[start])) ++start;
  // Only an opening bracket can start the wanted kind.
  if (start < text.size() && (text[start] == '[' || text[start] == '{')) {
    platform::json::StrictJsonReader reader{text, start, 0};
    if (auto parsed = platform::json::parse_strict_json(reader)) {
      std::size_t end = reader.position;
      while (end < text.size() && is_json_space(text[end])) ++end;
      // Both tests matter: "[1] x" parses but leaves text over, and "{}" parses but is no array
      // when one is wanted. Either falls through to the lenient repair below, which runs only in
      // salvage mode.
      if (end == text.size() && wanted(*parsed)) {
        log_entry(ctx, "unwrap_string", path, std::string(detail_valid), value, *parsed);
        return std::move(*parsed);
      }
    }
  }
  if (!ctx.salvage()) return value;
  RepairOptions nested;
  nested.skip_json_loads = true;
  // The nested repair runs on the clock of this call, so that its time counts against the same
  // deadline.
  nested.running_clock = ctx.clock();
  auto repaired = repair_json_text(text, nested);
  if (!repaired) {
    // Other repair failures just leave the string as it was.
    if (is_repair_deadline_text(repaired.error())) return std::unexpected(std::move(repaired.error()));
    return value;
  }
  if (!wanted(repaired->value)) return value;
  log_entry(ctx, "unwrap_string", path, std::string(detail_repaired), value, repaired->value);
  return std::move(repaired->value);
}

}  // namespace krel
