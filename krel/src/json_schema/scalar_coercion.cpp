// Scalars brought to the type their schema names.
#include <string>

#include "json_schema/guided_repair.h"
#include "json_schema/locale_numbers.h"
#include "json_schema/validator_values.h"
#include "platform/float_repr.h"
#include "platform/parse_number.h"
#include "rank/tokens.h"

namespace krel {

namespace {

std::string expected(std::string_view type, std::string_view path) {
  return "Expected " + std::string(type) + " at " + std::string(path) + ".";
}

// Expects an integer, a float or a big integer. Large integers may be rounded, which does not
// matter here since the caller asks just for 0 and 1.
double numeric_value(const JsonValue& v) {
  if (v.is_int()) return static_cast<double>(v.as_int());
  if (v.is_float()) return v.as_float();
  return read_double(v.text()).value_or(0.5);  // BigInt: never 0 or 1
}

// Inline: most coercions log nothing.
[[gnu::always_inline]] inline RepairResult coerced(SchemaRepairContext& ctx, const PathText& path, JsonValue from,
                                                   JsonValue to, std::string_view detail) {
  // `to` is handed to the log as a copy's source and not moved, because it is still the result to
  // return.
  if (ctx.logging()) log_entry(ctx, "coerce", path, std::string(detail), std::move(from), to);
  return to;
}

RepairResult to_boolean(SchemaRepairContext& ctx, JsonValue value, const PathText& path) {
  if (value.is_bool()) return value;
  if (value.is_string()) {
    if (const auto b = boolean_word(value.text()))
      return coerced(ctx, path, std::move(value), JsonValue::boolean(*b), "Coerced string to boolean");
    return std::unexpected(expected("boolean", path));
  }
  if (value.is_int() || value.is_float() || value.is_big_int()) {
    const double x = numeric_value(value);
    if (x == 0 || x == 1)
      return coerced(ctx, path, std::move(value), JsonValue::boolean(x == 1), "Coerced number to boolean");
  }
  return std::unexpected(expected("boolean", path));
}

}  // namespace

// The whole text must be a word, whatever its case: "ON" gives true, while " yes" with its leading
// space gives nothing, as does an empty text.
std::optional<bool> boolean_word(std::string_view text) {
  // ASCII lowercases letter by letter (as the full mapping does there);
  // every word is at most five bytes.
  char ascii[5];
  bool short_ascii = text.size() <= sizeof ascii;
  for (std::size_t i = 0; short_ascii && i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // The first byte outside ASCII ends the loop, and the text goes through the full lowercase
    // mapping instead.
    short_ascii = c < 0x80;
    ascii[i] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
  }
  std::string full;
  if (!short_ascii) append_lowercase(full, text);
  // The buffer has no terminating zero, so the view takes its length from the text.
  const std::string_view lowered = short_ascii ? std::string_view(ascii, text.size()) : std::string_view(full);
  static constexpr std::string_view kTrue[] = {"true", "yes", "on", "y", "1"};
  static constexpr std::string_view kFalse[] = {"false", "no", "off", "n", "0"};
  for (std::string_view w : kTrue)
    if (lowered == w) return true;
  for (std::string_view w : kFalse)
    if (lowered == w) return false;
  return std::nullopt;
}

// The returned view borrows from the node and must not outlive it.
std::optional<std::string_view> schema_format(const JsonValue& node) {
  if (!node.is_object()) return std::nullopt;
  const JsonValue* f = find_member(node, "format");
  if (!f || !f->is_string()) return std::nullopt;
  return f->text();
}

// Keeps a value that already has the named type, converts where a plain conversion exists, and
// otherwise fails with the path in the message. Apart from `format` on strings, the node's other
// keywords are not checked here; that is left to the callers.
RepairResult coerce_scalar_to_schema(SchemaRepairContext& ctx, JsonValue value, std::string_view type,
                                     const JsonValue& node, const PathText& path) {
  if (ctx.check_deadline()) return std::unexpected(ctx.deadline_failure());
  switch (scalar_type_named(type)) {
    case ScalarType::Null:
      if (value.is_null()) return value;
      return std::unexpected(expected("null", path));
    case ScalarType::Boolean: return to_boolean(ctx, std::move(value), path);
    case ScalarType::Integer:
      if (value.is_int() || value.is_big_int()) return value;
      if (value.is_float()) {
        // A float is converted when it has an exact integer value: 3.0 becomes 3, while 3.5 is
        // refused.
        if (auto v = integral_float_value(value.as_float()))
          return coerced(ctx, path, std::move(value), std::move(*v), "Coerced number to integer");
        return std::unexpected(expected("integer", path));
      }
      // The flag asks for an integer; the `number` case below passes false to the same function.
      if (value.is_string()) return coerce_number_text(ctx, value.text(), true, path, node);
      return std::unexpected(expected("integer", path));
    case ScalarType::Number:
      if (value.is_int() || value.is_big_int() || value.is_float()) return value;
      if (value.is_string()) return coerce_number_text(ctx, value.text(), false, path, node);
      return std::unexpected(expected("number", path));
    case ScalarType::String:
      // The value is copied, not moved, in these three calls: the text is built from it in the
      // same argument list, and C++ does not fix the order in which arguments are evaluated.
      if (value.is_int())
        return coerced(ctx, path, value, JsonValue::string(std::to_string(value.as_int())), "Coerced number to string");
      // A big integer is turned into text from its stored digits, so no precision is lost by way
      // of a double.
      if (value.is_big_int())
        return coerced(ctx, path, value, JsonValue::string(value.text()), "Coerced number to string");
      if (value.is_float())
        return coerced(ctx, path, value, JsonValue::string(platform::float_repr(value.as_float())),
                       "Coerced number to string");
      if (value.is_string()) {
        // The format is applied to the value in place, so the return below hands back the
        // normalized text.
        if (auto format = schema_format(node)) normalize_string_format(ctx, value, *format, path);
        return value;
      }
      // Booleans, nulls, arrays and objects are not turned into text.
      return std::unexpected(expected("string", path));
    case ScalarType::Other: break;
  }
  // Reached for a type name that is none of the scalar ones, so a misspelled `type` ends up here.
  return std::unexpected("Unsupported schema type " + std::string(type) + " at " + std::string(std::string_view(path)) +
                         ".");
}

}  // namespace krel
