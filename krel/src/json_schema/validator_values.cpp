/*
 * Turns parsed JSON into the validator's own value type and tells beforehand what that conversion
 * would refuse. One recursion copies a plain value node by node; another walks a schema, renames
 * the keywords of array-form `items` and hands scalars to the first. Both carry a depth that grows
 * by one per level, stop past kSchemaDepthLimit and pass the first error text up unchanged. The
 * error check has to stay in step with the value copy, because its answer stands in for the
 * copy's. The other walks measure or search a schema without building anything.
 */
#include "json_schema/validator_values.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace krel {

namespace {

// strtod needs a terminating zero, which a string_view does not promise, hence the copy. Nothing
// is returned when text is left over or the result overflows: an integer of 400 digits reads as
// infinity and is refused, while 18446744073709551616 gives about 1.8e19.
std::optional<double> big_int_double(std::string_view text) {
  std::string copy(text);
  char* end = nullptr;
  const double d = std::strtod(copy.c_str(), &end);
  if (end != copy.c_str() + copy.size() || !std::isfinite(d)) return std::nullopt;
  return d;
}

}  // namespace

// The sign is taken off by hand because from_chars for an unsigned type accepts neither `+` nor
// `-`. A lone sign, stray characters and a magnitude past u64 all count as inexact.
bool is_inexact_integer_text(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return true;
  std::uint64_t v = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || ptr != text.data() + text.size()) return true;
  // The negative range ends at a magnitude of 2^63: -9223372036854775808 still fits i64,
  // -9223372036854775809 does not.
  return negative && v > 9223372036854775808ULL;
}

bool is_number_value(const JsonValue& value) {
  if (value.is_int() || value.is_float()) return true;
  // The text is a number if strtod consumes all of it. Its size is not tested, so an integer too
  // large for a double is a number here although the value copy refuses it.
  if (value.is_big_int()) {
    std::string copy(value.text());
    char* end = nullptr;
    std::strtod(copy.c_str(), &end);
    return end == copy.c_str() + copy.size();
  }
  return false;
}

namespace {

// Fills `out` in place: containers are sized once and their elements
// written where they live, with no intermediate values to move.
bool fill_validator_value(const JsonValue& value, vjs::Value& out, std::size_t depth, std::string& error) {
  // Tested before the kind, so scalars count as a level too: with the root at 0, a string at depth
  // 201 is refused.
  if (depth > kSchemaDepthLimit) {
    error = kSchemaNestingText;
    return false;
  }
  switch (value.kind()) {
    case JsonKind::Null: out.kind = vjs::Value::Kind::Null; return true;
    case JsonKind::Bool:
      out.kind = vjs::Value::Kind::Bool;
      out.b = value.as_bool();
      return true;
    case JsonKind::Int: {
      const std::int64_t v = value.as_int();
      // The sign picks both the kind and the field: 5 goes to `u` as UInt, -5 to `i` as NegInt.
      if (v < 0) {
        out.kind = vjs::Value::Kind::NegInt;
        out.i = v;
      } else {
        out.kind = vjs::Value::Kind::UInt;
        out.u = static_cast<std::uint64_t>(v);
      }
      return true;
    }
    case JsonKind::BigInt: {
      std::string_view t = value.text();
      // from_chars rejects a leading `+`, so it is cut off first. The exact forms are tried before
      // the double: +7 fits u64, -9223372036854775808 needs i64, and 18446744073709551616 fits
      // neither and becomes a double, which may round.
      std::string_view digits = t.starts_with('+') ? t.substr(1) : t;
      std::uint64_t u = 0;
      if (auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), u);
          ec == std::errc() && p == digits.data() + digits.size() && !digits.starts_with('-')) {
        out = vjs::Value::unsigned_integer(u);
        return true;
      }
      std::int64_t i = 0;
      if (auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), i);
          ec == std::errc() && p == t.data() + t.size()) {
        out = vjs::Value::integer(i);
        return true;
      }
      auto d = big_int_double(t);
      if (!d) {
        error = kNonFiniteText;
        return false;
      }
      out = vjs::Value::number(*d);
      return true;
    }
    case JsonKind::Float:
      if (!std::isfinite(value.as_float())) {
        error = kNonFiniteText;
        return false;
      }
      out.kind = vjs::Value::Kind::Double;
      out.d = value.as_float();
      return true;
    case JsonKind::String:
      out.kind = vjs::Value::Kind::String;
      out.s.assign(value.text());
      return true;
    // A missing value becomes a string whose text is left as constructed.
    case JsonKind::Missing: out.kind = vjs::Value::Kind::String; return true;
    case JsonKind::Array: {
      out.kind = vjs::Value::Kind::Array;
      const auto& in = value.as_array();
      // Sized before the loop because the recursion holds a reference to an element while filling
      // it; growing the vector meanwhile would invalidate that reference.
      out.array.resize(in.size());
      for (std::size_t i = 0; i < in.size(); ++i)
        if (!fill_validator_value(in[i], out.array[i], depth + 1, error)) return false;
      return true;
    }
    case JsonKind::Object: {
      out.kind = vjs::Value::Kind::Object;
      const auto& in = value.as_object();
      out.object.resize(in.size());
      for (std::size_t i = 0; i < in.size(); ++i) {
        out.object[i].first.assign(in[i].key);
        if (!fill_validator_value(in[i].value, out.object[i].second, depth + 1, error)) return false;
      }
      return true;
    }
  }
  return true;
}

}  // namespace

std::optional<std::string> validator_value_error(const JsonValue& value, std::size_t depth) {
  // The copy's refusals, in the order it meets them: nesting past the
  // limit, and numbers no finite double holds.
  if (depth > kSchemaDepthLimit) return std::string(kSchemaNestingText);
  switch (value.kind()) {
    case JsonKind::Float:
      if (!std::isfinite(value.as_float())) return std::string(kNonFiniteText);
      return std::nullopt;
    case JsonKind::BigInt:
      // An integer that fits u64 or i64 is copied exactly and cannot be refused, so the cheaper
      // test spares it the strtod call.
      if (is_inexact_integer_text(value.text()) && !big_int_double(value.text())) return std::string(kNonFiniteText);
      return std::nullopt;
    case JsonKind::Array:
      if (value.as_array().empty()) return std::nullopt;
      // A container at the limit passes only when empty, since any child would sit at depth 201.
      // This has to be told here: the loop below skips strings, bools and nulls, which the copy
      // would refuse at that depth.
      if (depth == kSchemaDepthLimit) return std::string(kSchemaNestingText);
      for (const JsonValue& e : value.as_array()) {
        // Floats are told here, without a call for each.
        if (e.is_float()) {
          if (!std::isfinite(e.as_float())) return std::string(kNonFiniteText);
        } else if (e.is_array() || e.is_object() || e.is_big_int()) {
          if (auto error = validator_value_error(e, depth + 1)) return error;
        }
      }
      return std::nullopt;
    case JsonKind::Object:
      if (value.as_object().empty()) return std::nullopt;
      if (depth == kSchemaDepthLimit) return std::string(kSchemaNestingText);
      for (const JsonMember& m : value.as_object()) {
        if (m.value.is_float()) {
          if (!std::isfinite(m.value.as_float())) return std::string(kNonFiniteText);
        } else if (m.value.is_array() || m.value.is_object() || m.value.is_big_int()) {
          if (auto error = validator_value_error(m.value, depth + 1)) return error;
        }
      }
      return std::nullopt;
    default: return std::nullopt;
  }
}

// On failure the partly filled value is dropped and only the error text leaves.
std::expected<vjs::Value, std::string> to_validator_value(const JsonValue& value, std::size_t depth) {
  vjs::Value out;
  std::string error;
  if (!fill_validator_value(value, out, depth, error)) return std::unexpected(std::move(error));
  return out;
}

std::expected<vjs::Value, std::string> to_validator_schema(const JsonValue& node, std::size_t depth) {
  if (depth > kSchemaDepthLimit) return std::unexpected(std::string(kSchemaNestingText));
  if (node.is_array()) {
    std::vector<vjs::Value> out;
    for (const JsonValue& e : node.as_array()) {
      auto c = to_validator_schema(e, depth + 1);
      if (!c) return c;
      out.push_back(std::move(*c));
    }
    return vjs::Value::make_array(std::move(out));
  }
  // A scalar keeps its own depth here, and a non-finite number in a schema is refused just as in a
  // value.
  if (!node.is_object()) return to_validator_value(node, depth);
  std::vector<std::pair<std::string, vjs::Value>> out;
  const JsonValue* items = find_member(node, "items");
  // Only the array form is rewritten: {"items": [A, B], "additionalItems": false} becomes
  // {"prefixItems": [A, B], "items": false}. An `additionalItems` that is true or absent adds no
  // `items`, which leaves further elements unconstrained.
  const bool rewrite = items && items->is_array();
  if (rewrite) {
    auto prefix = to_validator_schema(*items, depth + 1);
    if (!prefix) return prefix;
    out.emplace_back("prefixItems", std::move(*prefix));
    const JsonValue* additional = find_member(node, "additionalItems");
    if (additional && additional->is_object()) {
      auto c = to_validator_schema(*additional, depth + 1);
      if (!c) return c;
      out.emplace_back("items", std::move(*c));
    } else if (additional && additional->is_bool() && !additional->as_bool()) {
      out.emplace_back("items", vjs::Value::boolean(false));
    }
  }
  for (const JsonMember& m : node.as_object()) {
    // The rewritten members were emitted above; copying the old `items` as well would give the
    // object two members of that name. Beside a single-schema `items`, `additionalItems` has no
    // meaning in JSON Schema, so it is dropped there too.
    if (m.key == "additionalItems" || (rewrite && m.key == "items")) continue;
    auto c = to_validator_schema(m.value, depth + 1);
    if (!c) return c;
    out.emplace_back(m.key, std::move(*c));
  }
  return vjs::Value::make_object(std::move(out));
}

// Scalars count as a level: {"items": {"type": "string"}} measured from 0 gives 2. A result above
// kSchemaDepthLimit says that the limit is passed, not how deep the schema really goes.
std::size_t schema_nesting_depth(const JsonValue& node, std::size_t depth) {
  if (depth > kSchemaDepthLimit) return depth;
  std::size_t deepest = depth;
  auto visit = [&](const JsonValue& child) {
    deepest = std::max(deepest, schema_nesting_depth(child, depth + 1));
    // True ends the caller's loop, as one child past the limit settles the answer.
    return deepest > kSchemaDepthLimit;
  };
  if (node.is_array()) {
    for (const JsonValue& e : node.as_array())
      if (visit(e)) break;
  } else if (node.is_object()) {
    for (const JsonMember& m : node.as_object())
      if (visit(m.value)) break;
  }
  return deepest;
}

bool schema_has_string_formats(const JsonValue& node, std::size_t depth) {
  if (depth > kSchemaDepthLimit) return false;
  if (node.is_array()) {
    for (const JsonValue& e : node.as_array())
      if (schema_has_string_formats(e, depth + 1)) return true;
  } else if (node.is_object()) {
    for (const JsonMember& m : node.as_object()) {
      // The value must be a string, so a property that happens to be called `format` and holds a
      // schema object does not match; the walk goes on into that object instead.
      if (m.key == "format" && m.value.is_string()) {
        const std::string_view f = m.value.text();
        if (f == "date" || f == "date-time" || f == "time" || f == "uuid") return true;
      }
      if (schema_has_string_formats(m.value, depth + 1)) return true;
    }
  }
  return false;
}

}  // namespace krel
