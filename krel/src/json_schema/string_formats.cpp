// Strings under a uuid, date, date-time or time format brought to one
// canonical text; the pre-pass over a strictly read value.

#include <memory>
#include <stdexcept>
#include <string>

#include "json_schema/date_text.h"
#include "json_schema/guided_repair.h"
#include "json_schema/object_view.h"
#include "json_schema/schema_refs.h"
#include "json_schema/validator_values.h"
#include "platform/json_schema/re2_bridge.h"
#include "platform/unicode_props.h"

namespace krel {

namespace {

namespace re2_bridge = platform::json_schema::re2_bridge;

// Compiled on the first call and kept for the life of the process. A failed compile throws, so
// callers never get null.
const re2_bridge::Regex* uuid_shape() {
  static const re2_bridge::Regex* const re = [] {
    constexpr std::string_view shape = "(?i)^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$";
    re2_bridge::Regex* r = re2_bridge::compile_bounded(shape.data(), shape.size(), 0);
    if (!r) throw std::logic_error("the uuid shape is a compile-time constant");
    return r;
  }();
  return re;
}

// Names match exactly, case included; for any other format the caller leaves the string as it is.
std::optional<DateKind> date_format_kind(std::string_view name) {
  if (name == "date") return DateKind::Date;
  if (name == "date-time") return DateKind::DateTime;
  if (name == "time") return DateKind::Time;
  return std::nullopt;
}

}  // namespace

// A nullopt means there is nothing to change, either because the text is no uuid or because it has
// no capitals to lower. Callers can't tell the two apart.
std::optional<std::string> normalize_uuid_text(std::string_view text) {
  const std::string_view trimmed = platform::unicode::trim_white_space(text);
  if (!re2_bridge::full_match(uuid_shape(), trimmed.data(), trimmed.size())) return std::nullopt;
  std::string lower(trimmed);
  // The match leaves only hex digits and hyphens, so shifting A to F is enough: 'C' - 'A' + 'a'
  // gives 'c'.
  for (char& c : lower)
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  if (lower == trimmed) return std::nullopt;
  return lower;
}

// Changes value in place and only ever swaps a string for a string, which the tree walk below
// relies on. The path serves the log alone.
void normalize_string_format(SchemaRepairContext& ctx, JsonValue& value, std::string_view format,
                             std::string_view path) {
  if (!value.is_string()) return;
  if (format == "uuid") {
    auto lower = normalize_uuid_text(value.text());
    if (!lower) return;
    JsonValue next = JsonValue::string(*lower);
    // Logged before the move, while both the old and the new text are still there to record.
    if (ctx.logging()) log_entry(ctx, "coerce", path, "Normalized uuid to lowercase", value, next);
    value = std::move(next);
    return;
  }
  auto kind = date_format_kind(format);
  if (!kind) return;
  DateParseOutcome outcome = parse_date_text(value.text(), *kind);
  switch (outcome.kind) {
    case DateParseOutcome::Kind::Normalized: {
      // Text already in canonical form leaves no log entry.
      if (outcome.text == value.text()) return;
      JsonValue next = JsonValue::string(outcome.text);
      if (ctx.logging())
        log_entry(ctx, "format_date", path, "Normalized " + std::string(format) + " to canonical form", value, next);
      value = std::move(next);
      return;
    }
    case DateParseOutcome::Kind::Ambiguous:
      log_entry(ctx, "suggest", path, "Ambiguous date: month/day order unclear, left unchanged", std::nullopt,
                std::nullopt, "use an unambiguous form like 2024-04-13");
      return;
    case DateParseOutcome::Kind::Unrecognized: return;
  }
}

// Walks value and schema down together. Only string values are replaced: no key, member or element
// is added, removed or moved, so references and positions held by outer calls stay good.
void repair_string_format(SchemaRepairContext& ctx, JsonValue& value, const JsonValue& node, std::string_view path,
                          std::size_t depth) {
  // Depth also grows through allOf, where the value stays the same, so a schema that leads back to
  // itself still ends. Once the deadline has passed, strings already changed stay changed.
  if (depth > kSchemaDepthLimit || ctx.check_deadline()) return;
  auto r = resolve_schema_node(ctx.root_schema(), node);
  if (!r || r->kind != ResolvedSchema::Kind::Resolved) return;
  const JsonValue& schema = *r->node;
  // Branches run before the schema's own keywords, each on the text the one before it left. The
  // kind of value can't change here, so the tests below still hold.
  if (const JsonValue* all_of = find_member(schema, "allOf"); all_of && all_of->is_array())
    for (const JsonValue& branch : all_of->as_array()) repair_string_format(ctx, value, branch, path, depth + 1);
  if (value.is_object()) {
    // Declared outside the call because the view may live in it and is used to the end of this
    // block.
    std::optional<ObjectSchemaView> view_scratch;
  const ObjectSchemaView& view = ctx.object_view(schema, view_scratch);
    JsonObject& object = value.as_object();
    // Built once for all properties; it stays right because the recursion changes member values,
    // not keys or their order.
    const MemberIndex index = build_member_index(object);
    for (const JsonMember& property : view.properties)
      if (auto pos = member_position(index, object, property.key))
        repair_string_format(ctx, object[*pos].value, property.value, member_path(path, property.key), depth + 1);
    // Second pass, for keys that `properties` doesn't declare. The first matching pattern schema
    // wins, and additionalProperties is tried only when no pattern matches.
    for (JsonMember& m : object) {
      if (find_property(view, m.key)) continue;
      if (view.pattern_properties) {
        PatternMatches matches = match_pattern_properties(*view.pattern_properties, m.key);
        if (!matches.schemas.empty()) {
          repair_string_format(ctx, m.value, matches.schemas.front(), member_path(path, m.key), depth + 1);
          continue;
        }
      }
      // A boolean here carries no format, so there is nothing to apply.
      if (view.additional_properties && view.additional_properties->is_object())
        repair_string_format(ctx, m.value, *view.additional_properties, member_path(path, m.key), depth + 1);
    }
  } else if (value.is_array()) {
    // The root schema's own item nodes, not copies: their views stay cached.
    const JsonValue* items = schema.is_object() ? find_member(schema, "items") : nullptr;
    JsonArray& elements = value.as_array();
    if (items && items->is_array()) {
      const JsonArray& tuple = items->as_array();
      // Elements past the end of the tuple stay as read: with three elements and two schemas, the
      // third is not visited.
      for (std::size_t i = 0; i < elements.size() && i < tuple.size(); ++i)
        repair_string_format(ctx, elements[i], tuple[i], element_path(path, i), depth + 1);
    } else if (items) {
      for (std::size_t i = 0; i < elements.size(); ++i)
        repair_string_format(ctx, elements[i], *items, element_path(path, i), depth + 1);
    }
  } else if (value.is_string()) {
    if (auto format = schema_format(schema)) normalize_string_format(ctx, value, *format, path);
  }
}

}  // namespace krel
