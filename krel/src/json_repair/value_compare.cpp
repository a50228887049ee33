/*
 * Compares two JSON values, either for Python-style equality or for the same shape, through one
 * shared iterative walk. The walk pairs up the children of arrays and objects on a heap stack and
 * hands the remaining pairs to a leaf test, scalars_equal for equality or same_scalar_shape for
 * shape. Integers of different kinds, and integers against floats, meet as text, so no integer is
 * rounded to a double on the way. The stack and the key map only borrow from the two trees, which
 * must stay unchanged during a walk.
 */
#include "json_repair/value_compare.h"

#include <charconv>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/float_repr.h"
#include "platform/siphash.h"

namespace krel {
namespace {

// Objects above this many members are compared through a key map.
constexpr std::size_t kLinearMemberLookup = 16;

bool is_integer_kind(JsonKind k) { return k == JsonKind::Bool || k == JsonKind::Int || k == JsonKind::BigInt; }

// The integer text without allocating for the common kinds.
std::string_view int_text(const JsonValue& v, char (&buf)[24]) {
  // The result may view buf, so buf must outlive it; 24 bytes are enough, as the longest 64-bit
  // integer text has 20 characters.
  switch (v.kind()) {
    case JsonKind::Bool: return v.as_bool() ? "1" : "0";
    case JsonKind::Int: {
      const auto r = std::to_chars(buf, buf + sizeof buf, v.as_int());
      return std::string_view(buf, static_cast<std::size_t>(r.ptr - buf));
    }
    default: return v.text();
  }
}

bool scalars_equal(const JsonValue& a, const JsonValue& b) {
  const JsonKind ka = a.kind(), kb = b.kind();
  if (ka == JsonKind::Null) return kb == JsonKind::Null;
  if (is_integer_kind(ka)) {
    if (ka == JsonKind::Bool && kb == JsonKind::Bool) return a.as_bool() == b.as_bool();
    if (ka == JsonKind::Int && kb == JsonKind::Int) return a.as_int() == b.as_int();
    if (is_integer_kind(kb)) {
      // Mixed integer kinds compare by spelling, so true equals 1 as "1" == "1", and a BigInt
      // matches only if its text has no leading zeros or other variants.
      char ba[24], bb[24];
      return int_text(a, ba) == int_text(b, bb);
    }
    if (kb == JsonKind::Float) return integral_float_equals(a, b.as_float());
    return false;
  }
  if (ka == JsonKind::Float) {
    if (is_integer_kind(kb)) return integral_float_equals(b, a.as_float());
    // The comparison of doubles makes NaN unequal to itself and 0.0 equal to -0.0.
    return kb == JsonKind::Float && a.as_float() == b.as_float();
  }
  if (ka == JsonKind::String) return kb == JsonKind::String && a.text() == b.text();
  return false;  // Missing
}

using KeyMap = std::unordered_map<std::string_view, const JsonValue*, platform::ProcessStringHash, std::equal_to<>>;

const JsonValue* member_value(const JsonObject& members, std::string_view key, const KeyMap* map) {
  if (map) {
    auto it = map->find(key);
    return it == map->end() ? nullptr : it->second;
  }
  for (const JsonMember& m : members)
    if (m.key == key) return &m.value;
  return nullptr;
}

// Walks pairs of values with a heap stack; `scalar` decides leaf pairs,
// containers must match in kind, length and keys.
template <typename ScalarTest>
bool walk_pairs(const JsonValue& a, const JsonValue& b, ScalarTest scalar) {
  std::vector<std::pair<const JsonValue*, const JsonValue*>> stack{{&a, &b}};
  while (!stack.empty()) {
    // The pair is copied out before the pop, since the pushes below may reallocate the stack.
    auto [x, y] = stack.back();
    stack.pop_back();
    if (x->is_array()) {
      if (!y->is_array() || x->as_array().size() != y->as_array().size()) return false;
      const JsonArray &xs = x->as_array(), &ys = y->as_array();
      for (std::size_t i = 0; i < xs.size(); ++i) stack.emplace_back(&xs[i], &ys[i]);
    } else if (x->is_object()) {
      // With equal counts and distinct keys, finding each key of x in y is enough; no lookup the
      // other way is made.
      if (!y->is_object() || x->as_object().size() != y->as_object().size()) return false;
      const JsonObject &xs = x->as_object(), &ys = y->as_object();
      KeyMap map;
      const bool mapped = xs.size() > kLinearMemberLookup;
      if (mapped) {
        map.reserve(ys.size());
        // emplace ignores a repeated key, so the map finds the first such member, just as the
        // linear scan does.
        for (const JsonMember& m : ys) map.emplace(m.key, &m.value);
      }
      for (const JsonMember& m : xs) {
        const JsonValue* other = member_value(ys, m.key, mapped ? &map : nullptr);
        if (!other) return false;
        stack.emplace_back(&m.value, other);
      }
    } else if (!scalar(*x, *y)) {
      // Here y may still be a container; both leaf tests look at the kinds first and so reject it.
      return false;
    }
  }
  return true;
}

bool same_scalar_shape(const JsonValue& a, const JsonValue& b) {
  const JsonKind ka = a.kind(), kb = b.kind();
  if (ka == JsonKind::Missing || kb == JsonKind::Missing) return false;
  // Bool stays apart from Int here, although scalars_equal takes true and 1 as equal.
  const auto one_kind = [](JsonKind k) { return k == JsonKind::BigInt ? JsonKind::Int : k; };
  return one_kind(ka) == one_kind(kb);
}

}  // namespace

std::optional<std::string> canonical_int_text(const JsonValue& value) {
  if (!is_integer_kind(value.kind())) return std::nullopt;
  char buf[24];
  return std::string(int_text(value, buf));
}

bool integral_float_equals(const JsonValue& value, double x) {
  if (!is_integer_kind(value.kind())) return false;
  // Text keeps 9007199254740993 apart from the double 9007199254740992.0, to which a cast of the
  // integer would round it.
  const auto text = platform::format_integral_float(x);
  if (!text) return false;
  char buf[24];
  return *text == int_text(value, buf);
}

bool json_values_equal(const JsonValue& a, const JsonValue& b) { return walk_pairs(a, b, scalars_equal); }

bool json_same_shape(const JsonValue& a, const JsonValue& b) { return walk_pairs(a, b, same_scalar_shape); }

}  // namespace krel
