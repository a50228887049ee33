/*
 * Compiles a JSON Schema document into an array of nodes and evaluates instances against it.
 * Compiler indexes the `$id` resources, turns each schema it reaches into one Node that names
 * others by index, marks those whose verdict depends on the dynamic scope, and refuses endless
 * reference cycles. Evaluator then walks nodes and instance together, with memo tables, location
 * path and scope stack of its own for each validation, so the compiled Impl is only read. Nodes
 * point into Impl::document, which must stay in place and unchanged once compilation starts.
 */
#include "platform/json_schema/validator.h"

#include "platform/short_equal.h"
#include "platform/json/value.h"
#include "platform/json_schema/re2_bridge.h"
#include "platform/json_schema/uri_reference.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace platform::json_schema {

using namespace std::string_view_literals;

// Negative numbers are stored as NegInt in `i`, zero and above as UInt in `u`, so an integer built
// here has a single representation and a kind of NegInt implies a value below zero.
Value Value::integer(std::int64_t v) {
  Value x;
  if (v < 0) {
    x.kind = Kind::NegInt;
    x.i = v;
  } else {
    x.kind = Kind::UInt;
    x.u = static_cast<std::uint64_t>(v);
  }
  return x;
}

// The first member with the key wins if the key is repeated. Anything but an object gives null, so
// callers can probe a boolean schema for a keyword without testing its kind first.
const Value* Value::find(std::string_view key) const {
  if (kind != Kind::Object) return nullptr;
  for (const auto& [k, v] : object)
    if (k == key) return &v;
  return nullptr;
}

namespace {

using platform::json::JsonKind;
using platform::json::JsonValue;
using i128 = __int128;

// ---- instances ------------------------------------------------------------
// The validator reads two kinds of instance: its own values, and the JSON
// readers' values as parsed (no copy). Both are seen through the overloads
// below; a reader's big integer reads as the exact integer when it fits 64
// bits and as the nearest double otherwise, and `Missing` as "".

// A number as the comparisons take it.
struct Number {
  // `kind` says which of the three fields holds the value. A default Number is the integer 0,
  // which the check of `multipleOf` uses as its zero.
  Value::Kind kind = Value::Kind::UInt;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double d = 0;
};

// Tries unsigned 64 bits, then signed, then settles for a double. 18446744073709551615 still reads
// as UInt and -5 as NegInt, while 18446744073709551616 overflows both integer types and becomes
// the double 2^64. Comparing the end pointer rejects a text of which only the front part is a
// number.
Number big_number(std::string_view t) {
  Number n;
  const std::string_view digits = t.starts_with('+') ? t.substr(1) : t;
  if (auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n.u);
      ec == std::errc() && p == digits.data() + digits.size() && !digits.starts_with('-'))
    return n;
  std::int64_t i = 0;
  if (auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), i); ec == std::errc() && p == t.data() + t.size()) {
    if (i < 0) {
      n.kind = Value::Kind::NegInt;
      n.i = i;
    } else {
      n.u = static_cast<std::uint64_t>(i);
    }
    return n;
  }
  // strtod reads up to a terminator, which a string_view does not promise, hence the copy.
  const std::string copy(t);
  n.kind = Value::Kind::Double;
  n.d = std::strtod(copy.c_str(), nullptr);
  return n;
}

Value::Kind kind_of(const Value& v) { return v.kind; }
Value::Kind kind_of(const JsonValue& v) {
  switch (v.kind()) {
    case JsonKind::Null: return Value::Kind::Null;
    case JsonKind::Bool: return Value::Kind::Bool;
    case JsonKind::Int: return v.as_int() < 0 ? Value::Kind::NegInt : Value::Kind::UInt;
    // The text is parsed here for its kind alone and again by number_of for its value. Both go
    // through big_number, so the kind and the filled field agree.
    case JsonKind::BigInt: return big_number(v.text()).kind;
    case JsonKind::Float: return Value::Kind::Double;
    case JsonKind::String:
    case JsonKind::Missing: return Value::Kind::String;
    case JsonKind::Array: return Value::Kind::Array;
    case JsonKind::Object: return Value::Kind::Object;
  }
  return Value::Kind::Null;
}

Number number_of(const Value& v) { return {v.kind, v.u, v.i, v.d}; }
Number number_of(const JsonValue& v) {
  Number n;
  if (v.is_int()) {
    if (v.as_int() < 0) {
      n.kind = Value::Kind::NegInt;
      n.i = v.as_int();
    } else {
      n.u = static_cast<std::uint64_t>(v.as_int());
    }
  } else if (v.is_float()) {
    n.kind = Value::Kind::Double;
    n.d = v.as_float();
  } else if (v.is_big_int()) {
    n = big_number(v.text());
  }
  return n;
}

bool bool_of(const Value& v) { return v.b; }
bool bool_of(const JsonValue& v) { return v.as_bool(); }
std::string_view text_of(const Value& v) { return v.s; }
std::string_view text_of(const JsonValue& v) { return v.is_missing() ? std::string_view() : v.text(); }

// The accessors from here on test no kind themselves: their callers have already matched kind_of
// to an array or an object.
std::size_t array_size(const Value& v) { return v.array.size(); }
std::size_t array_size(const JsonValue& v) { return v.as_array().size(); }
const Value& array_at(const Value& v, std::size_t i) { return v.array[i]; }
const JsonValue& array_at(const JsonValue& v, std::size_t i) { return v.as_array()[i]; }

std::size_t object_size(const Value& v) { return v.object.size(); }
std::size_t object_size(const JsonValue& v) { return v.as_object().size(); }
std::string_view member_key(const Value& v, std::size_t i) { return v.object[i].first; }
std::string_view member_key(const JsonValue& v, std::size_t i) { return v.as_object()[i].key; }
const Value& member_value(const Value& v, std::size_t i) { return v.object[i].second; }
const JsonValue& member_value(const JsonValue& v, std::size_t i) { return v.as_object()[i].value; }

// The first member named `key`, or nullptr.
template <typename I>
const I* member_named(const I& v, std::string_view key) {
  const std::size_t n = object_size(v);
  for (std::size_t i = 0; i < n; ++i)
    if (platform::same_bytes(member_key(v, i), key)) return &member_value(v, i);
  return nullptr;
}

// The unnamed pointer is never read. Its type alone selects the overload, so a template over the
// instance type can ask for a string of that same type by passing a typed null.
Value string_instance(std::string_view s, const Value*) { return Value::string(std::string(s)); }
JsonValue string_instance(std::string_view s, const JsonValue*) { return JsonValue::string(s); }

constexpr bool is_integer_kind(Value::Kind k) { return k == Value::Kind::UInt || k == Value::Kind::NegInt; }
constexpr bool is_number_kind(Value::Kind k) { return is_integer_kind(k) || k == Value::Kind::Double; }
// 128 bits hold both 64-bit ranges whole, so 2^64 - 1 and -1 can be compared without either
// wrapping. Meant for the integer kinds only, since a Double keeps its value in `d`.
i128 as_i128(const Number& v) { return v.kind == Value::Kind::UInt ? static_cast<i128>(v.u) : static_cast<i128>(v.i); }

// Sign of (x - d), exactly.
int compare_int_double(i128 x, double d) {
  // The bound is 2^64, beyond each 64-bit integer on either side. Answering these cases first also
  // means that a huge or infinite `d` never reaches the cast to i128 below.
  if (d >= 18446744073709551616.0) return -1;
  if (d < -18446744073709551616.0) return 1;
  const double fl = std::floor(d);
  const i128 f = static_cast<i128>(fl);
  if (x < f) return -1;
  if (x > f) return 1;
  // Here x equals the floor of d, so a fraction left in d makes d the larger one: 3 against 3.5
  // gives -1, and 3 against 3.0 gives 0. Converting x to double instead would round large integers
  // and report false equality.
  return d > fl ? -1 : 0;
}

// Sign of (a - b) for two numbers, exactly.
int compare_numbers(const Number& a, const Number& b) {
  const bool ai = is_integer_kind(a.kind), bi = is_integer_kind(b.kind);
  if (ai && bi) {
    const i128 x = as_i128(a), y = as_i128(b);
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  if (ai) return compare_int_double(as_i128(a), b.d);
  // The helper takes the integer first, so the sign is flipped when the integer is the second
  // operand.
  if (bi) return -compare_int_double(as_i128(b), a.d);
  return a.d < b.d ? -1 : (a.d > b.d ? 1 : 0);
}

bool is_integral(const Number& v) {
  if (is_integer_kind(v.kind)) return true;
  // A double without a fraction counts as an integer, so 2.0 satisfies the type `integer` and 2.5
  // does not.
  return v.kind == Value::Kind::Double && std::floor(v.d) == v.d;
}

// The result depends on the order of the arguments and of successive calls, so arrays holding the
// same items in another order usually hash differently.
std::size_t mix(std::size_t h, std::size_t v) { return h ^ (v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2)); }

// Consistent with json_equal: equal numbers hash alike whatever their kind.
template <typename I>
std::size_t json_hash(const I& v) {
  switch (const Value::Kind k = kind_of(v)) {
    // The small constants keep null, true, false, the empty array and the empty object from
    // hashing alike.
    case Value::Kind::Null: return 0x51;
    case Value::Kind::Bool: return bool_of(v) ? 0x52 : 0x53;
    case Value::Kind::UInt:
    case Value::Kind::NegInt:
    case Value::Kind::Double: {
      const Number n = number_of(v);
      if (is_integer_kind(k)) {
        const i128 x = as_i128(n);
        return mix(static_cast<std::size_t>(static_cast<std::uint64_t>(x)), static_cast<std::size_t>(x >> 64));
      }
      // A whole double within the integers' range is hashed through the same i128 path as an
      // integer, so 1.0 and 1 get one hash, and -0.0 becomes 0. Doubles outside that range equal
      // no 64-bit integer, so the plain double hash is enough for them.
      if (std::floor(n.d) == n.d && std::fabs(n.d) < 18446744073709551616.0) {
        const i128 x = static_cast<i128>(n.d);
        return mix(static_cast<std::size_t>(static_cast<std::uint64_t>(x)), static_cast<std::size_t>(x >> 64));
      }
      return std::hash<double>{}(n.d);
    }
    case Value::Kind::String: return std::hash<std::string_view>{}(text_of(v));
    case Value::Kind::Array: {
      std::size_t h = 0x54;
      for (std::size_t i = 0, n = array_size(v); i < n; ++i) h = mix(h, json_hash(array_at(v, i)));
      return h;
    }
    case Value::Kind::Object: {
      std::size_t h = 0x55;
      // Members are summed rather than chained, which makes the hash independent of their order,
      // just as equality is: {"a":1,"b":2} and {"b":2,"a":1} must land in the same bucket or
      // unique() would miss the duplicate.
      for (std::size_t i = 0, n = object_size(v); i < n; ++i)
        h += mix(std::hash<std::string_view>{}(member_key(v, i)), json_hash(member_value(v, i)));
      return h;
    }
  }
  return 0;
}

// JSON equality across the two instance kinds.
template <typename A, typename B>
bool equal_values(const A& a, const B& b) {
  const Value::Kind ka = kind_of(a), kb = kind_of(b);
  // Numbers are compared by value before the kinds have to match, so 1 equals 1.0, while true and
  // 1 stay different.
  if (is_number_kind(ka) && is_number_kind(kb)) return compare_numbers(number_of(a), number_of(b)) == 0;
  if (ka != kb) return false;
  switch (ka) {
    case Value::Kind::Null: return true;
    case Value::Kind::Bool: return bool_of(a) == bool_of(b);
    case Value::Kind::String: return text_of(a) == text_of(b);
    case Value::Kind::Array: {
      const std::size_t n = array_size(a);
      if (n != array_size(b)) return false;
      for (std::size_t i = 0; i < n; ++i)
        if (!equal_values(array_at(a, i), array_at(b, i))) return false;
      return true;
    }
    case Value::Kind::Object: {
      const std::size_t n = object_size(a);
      if (n != object_size(b)) return false;
      // Up to 32 members, a scan per key avoids building an index; above that, the index keeps the
      // cost from growing with the square of the size. Both ways use the first of several equal
      // keys in `b`, because emplace leaves an existing entry alone.
      if (n <= 32) {
        for (std::size_t i = 0; i < n; ++i) {
          const B* o = member_named(b, member_key(a, i));
          if (!o || !equal_values(member_value(a, i), *o)) return false;
        }
        return true;
      }
      std::unordered_map<std::string_view, const B*> index;
      for (std::size_t i = 0; i < n; ++i) index.emplace(member_key(b, i), &member_value(b, i));
      for (std::size_t i = 0; i < n; ++i) {
        auto it = index.find(member_key(a, i));
        if (it == index.end() || !equal_values(member_value(a, i), *it->second)) return false;
      }
      return true;
    }
    default: return false;
  }
}

}  // namespace

bool json_equal(const Value& a, const Value& b) { return equal_values(a, b); }

namespace {

// One bit for each type name of JSON Schema, combined in Node::types: ["string", "null"] becomes
// 16 | 1 = 17. type_ok tests an instance against the bits and type_names turns them back into
// words.
enum TypeBit : std::uint8_t {
  kNull = 1, kBoolean = 2, kInteger = 4, kNumber = 8, kString = 16, kArray = 32, kObject = 64
};

// `text` is the pattern as the schema spells it, for messages; `re` was compiled from its RE2
// translation and may be shared with the process-wide cache and other validators.
struct Pattern {
  std::string text;
  std::shared_ptr<re2_bridge::Regex> re;
  bool search(std::string_view s) const { return re2_bridge::search(re.get(), s.data(), s.size()); }
};

// One compiled schema. Subschemas are indices into Impl::nodes with -1 for absent, and the Value
// pointers look into Impl::document without owning anything. A field added for a new keyword must
// also be tested in holds_types_only, or schemas using it would take the type-only shortcut and
// the keyword would be skipped.
struct Node {
  bool is_bool = false;
  bool bool_value = true;
  std::uint8_t types = 0;  // 0: any
  const Value* const_value = nullptr;
  const Value* enum_values = nullptr;
  // An `enum` of strings only (past a few): its members by text, which is
  // what JSON equality comes to for them.
  std::shared_ptr<const std::unordered_set<std::string_view>> enum_strings;
  const Value* minimum = nullptr;
  const Value* maximum = nullptr;
  const Value* exclusive_minimum = nullptr;
  const Value* exclusive_maximum = nullptr;
  const Value* multiple_of = nullptr;
  // Absent is not the same as zero: without `minContains` one matching item is required, while an
  // explicit 0 lets an array pass with none.
  std::optional<std::uint64_t> min_length, max_length, min_items, max_items, min_properties, max_properties,
      min_contains, max_contains;
  std::optional<Pattern> pattern;
  bool unique_items = false;
  std::vector<int> all_of, any_of, one_of;
  int not_schema = -1, if_schema = -1, then_schema = -1, else_schema = -1;
  int ref = -1;
  std::string ref_text;
  // Kept in the order of the schema, which lets object_checks guess where the next member's name
  // will be found.
  std::vector<std::pair<std::string, int>> properties;
  bool unique_property_names = true;  // at most one property matches a name
  std::vector<std::pair<Pattern, int>> pattern_properties;
  int additional_properties = -1;
  int property_names = -1;
  std::vector<std::string> required;
  std::vector<std::pair<std::string, std::vector<std::string>>> dependent_required;
  std::vector<std::pair<std::string, int>> dependent_schemas;
  std::vector<int> prefix_items;
  int items = -1;
  int contains = -1;
  int unevaluated_properties = -1, unevaluated_items = -1;
  // `$dynamicRef`: its static target, and the anchor name when that target
  // is a dynamic anchor (empty: it acts as `$ref`).
  int dynamic_ref = -1;
  std::string dynamic_anchor;
  int resource = 0;      // the schema resource (`$id`) holding this schema
  bool dynamic = false;  // reaches a dynamic reference: its verdict depends on the scope
  // Nothing but `type` (or nothing at all): most leaves of a record
  // schema, told without the walk over every other keyword.
  bool types_only = false;
  bool collects() const { return unevaluated_properties >= 0 || unevaluated_items >= 0; }
};

// Whether `n` holds no keyword but `type` (every field above that a
// keyword sets is checked).
bool holds_types_only(const Node& n) {
  // Boolean schemas have to be left out: their `types` is 0, which the shortcut in eval_child
  // reads as any type, so a `false` schema would accept everything.
  return !n.is_bool && !n.const_value && !n.enum_values && !n.minimum && !n.maximum && !n.exclusive_minimum &&
         !n.exclusive_maximum && !n.multiple_of && !n.min_length && !n.max_length && !n.min_items && !n.max_items &&
         !n.min_properties && !n.max_properties && !n.min_contains && !n.max_contains && !n.pattern &&
         !n.unique_items && n.all_of.empty() && n.any_of.empty() && n.one_of.empty() && n.not_schema < 0 &&
         n.if_schema < 0 && n.then_schema < 0 && n.else_schema < 0 && n.ref < 0 && n.ref_text.empty() &&
         n.properties.empty() && n.pattern_properties.empty() && n.additional_properties < 0 &&
         n.property_names < 0 && n.required.empty() && n.dependent_required.empty() && n.dependent_schemas.empty() &&
         n.prefix_items.empty() && n.items < 0 && n.contains < 0 && n.unevaluated_properties < 0 &&
         n.unevaluated_items < 0 && n.dynamic_ref < 0 && n.dynamic_anchor.empty();
}


// The ECMA-262 white space and line terminators that RE2's \s leaves out.
constexpr std::string_view kEcmaSpaceClassBody =
    "\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}";

// ECMA-262 pattern syntax to RE2's where they differ: \s, \S, \uXXXX.
std::string ecma_to_re2(std::string_view p) {
  std::string out;
  // Inside brackets the white-space list is added bare, since the "]" of a nested class would end
  // the outer one early: `[\s,]` becomes a single class of the white space and the comma.
  bool in_class = false;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const char c = p[i];
    if (c == '\\' && i + 1 < p.size()) {
      const char n = p[i + 1];
      if (n == 's') {
        if (in_class) out += kEcmaSpaceClassBody;
        else out += "[" + std::string(kEcmaSpaceClassBody) + "]";
        ++i;
        continue;
      }
      if (n == 'S' && !in_class) {
        out += "[^" + std::string(kEcmaSpaceClassBody) + "]";
        ++i;
        continue;
      }
      if (n == 'u') {
        bool hex = i + 6 <= p.size();
        for (std::size_t k = i + 2; hex && k < i + 6; ++k) hex = std::isxdigit(static_cast<unsigned char>(p[k])) != 0;
        if (hex) {
          out += "\\x{" + std::string(p.substr(i + 2, 4)) + "}";
          // Five here and one from the loop step over the six characters of the escape.
          i += 5;
          continue;
        }
      }
      // Other escapes are copied as a pair, so the bracket in `\[` or `\]` is never seen by the
      // class tracking below.
      out += c;
      out += n;
      ++i;
      continue;
    }
    if (c == '[' && !in_class) in_class = true;
    else if (c == ']' && in_class) in_class = false;
    out += c;
  }
  return out;
}

std::string render_number(const Number& v) {
  if (v.kind == Value::Kind::UInt) return std::to_string(v.u);
  if (v.kind == Value::Kind::NegInt) return std::to_string(v.i);
  // The shortest text that reads back as the same double takes at most 24 characters. A whole
  // double shows without a fraction, so 5.0 appears as 5.
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v.d);
  return std::string(buf, r.ptr);
}

// `limit` bounds the work rather than the exact length. Each level stops adding once the text is
// longer than the limit, but the last piece and the closing brackets still go in, and show() trims
// the excess. Without the checks a message about a huge instance would render all of it.
template <typename I>
void render(const I& v, std::string& out, std::size_t limit) {
  if (out.size() > limit) return;
  switch (kind_of(v)) {
    case Value::Kind::Null: out += "null"; break;
    case Value::Kind::Bool: out += bool_of(v) ? "true" : "false"; break;
    case Value::Kind::UInt:
    case Value::Kind::NegInt:
    case Value::Kind::Double: out += render_number(number_of(v)); break;
    case Value::Kind::String:
      out += '"';
      for (char c : text_of(v)) {
        if (c == '"' || c == '\\') out += '\\';
        // Control characters in a string value turn into spaces, so a newline in the instance does
        // not break up the message.
        if (static_cast<unsigned char>(c) < 0x20) out += ' ';
        else out += c;
        if (out.size() > limit) break;
      }
      out += '"';
      break;
    case Value::Kind::Array:
      out += '[';
      for (std::size_t i = 0; i < array_size(v) && out.size() <= limit; ++i) {
        if (i) out += ", ";
        render(array_at(v, i), out, limit);
      }
      out += ']';
      break;
    case Value::Kind::Object:
      out += '{';
      for (std::size_t i = 0; i < object_size(v) && out.size() <= limit; ++i) {
        if (i) out += ", ";
        out += '"';
        out += member_key(v, i);
        out += "\": ";
        render(member_value(v, i), out, limit);
      }
      out += '}';
      break;
  }
}

template <typename I>
std::string show(const I& v) {
  std::string out;
  render(v, out, 80);
  // A longer text is cut to 77 bytes and three dots, 80 in all; one of exactly 80 bytes stays
  // whole.
  if (out.size() > 80) {
    out.resize(77);
    out += "...";
  }
  return out;
}

std::size_t code_points(std::string_view s) {
  std::size_t n = 0;
  // In UTF-8 each byte of the form 10xxxxxx continues a character, so counting the others counts
  // characters: "é" has two bytes and a length of 1, which is the unit `minLength` and `maxLength`
  // use.
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

}  // namespace

struct Validator::Impl {
  // Filled before compilation starts. Nodes, enum sets and the compiler's tables keep addresses of
  // values and strings inside it, so nothing in it may be moved or edited afterwards.
  Value document;
  std::vector<Node> nodes;
  int root = 0;
  // Per schema resource: its dynamic anchors by name.
  std::vector<std::unordered_map<std::string, int>> dynamic_anchors;
  bool dynamic_scope = false;  // some `$dynamicRef` resolves through the scope
};

namespace {

// Bounds how deeply eval() may nest, and with it the use of the call stack. pointer_to applies the
// same bound to its own recursion.
constexpr int kMaxEvaluationDepth = 1024;
// When this many patterns are cached, the whole cache is emptied before the next one goes in; no
// single entries are evicted.
constexpr std::size_t kPatternCacheSize = 1024;
// The number of eval() calls between two calls of the stop callback.
constexpr std::uint32_t kStopCheckSteps = 4096;

// Works through a queue instead of recursing into subschemas: index_of hands out a node index at
// once and leaves the building for later. A schema can therefore refer to itself, or to one that
// is not built yet, by an index that is already final.
class Compiler {
 public:
  explicit Compiler(Validator::Impl& impl) : impl_(impl) {}

  std::expected<void, std::string> run() {
    // Comes first because resolve(), called from build(), looks references up in the tables this
    // fills.
    index_resources();
    impl_.root = index_of(impl_.document, "");
    // Dynamic anchors are compiled up front: any `$dynamicRef` may land on them.
    impl_.dynamic_anchors.resize(resources_.size());
    for (std::size_t r = 0; r < resources_.size(); ++r)
      for (const auto& [name, at] : resources_[r].dynamic)
        impl_.dynamic_anchors[r][name] = index_of(*at, pointer_to(*at));
    while (!work_.empty()) {
      // Copied out before the pop, since the front entry is destroyed there and build() appends
      // new entries to the queue.
      auto [value, pointer, index] = work_.front();
      work_.pop_front();
      auto found = resource_of_.find(value);
      // Schemas of the root resource have no entry, so a miss means resource 0. This must be set
      // before build(), which resolves relative references against the current resource.
      current_resource_ = found == resource_of_.end() ? 0 : found->second;
      auto node = build(*value, pointer);
      if (!node) return std::unexpected(std::move(node.error()));
      node->resource = current_resource_;
      node->types_only = holds_types_only(*node);
      // build() may have grown `nodes` through index_of and moved its storage, so the slot is
      // looked up only now and no reference to it is held across the call.
      impl_.nodes[static_cast<std::size_t>(index)] = std::move(*node);
    }
    // Both passes follow edges between nodes, so they have to wait until the queue is empty and
    // the nodes are filled in.
    mark_dynamic();
    return refuse_in_place_cycles();
  }

 private:
  // A schema is identified by its address in the document. Several references to one schema share
  // a node, and a recursive `$ref` gets the index handed out earlier, which is what lets the queue
  // run dry. Until its turn comes the slot holds a default Node.
  int index_of(const Value& v, std::string pointer) {
    auto it = seen_.find(&v);
    if (it != seen_.end()) return it->second;
    const int index = static_cast<int>(impl_.nodes.size());
    impl_.nodes.emplace_back();
    seen_.emplace(&v, index);
    work_.push_back({&v, std::move(pointer), index});
    return index;
  }

  // The JSON Pointer of a schema inside the document, for messages; rare.
  std::string pointer_to(const Value& target) const {
    std::string out;
    const auto walk = [&](auto&& self, const Value& at, std::size_t depth) -> bool {
      if (&at == &target) return true;
      if (depth > kMaxEvaluationDepth) return false;
      // Each branch that does not hold the target cuts the text back to this mark, so only the
      // segments on the way to the target remain. If the target is not found, the result is empty.
      const std::size_t mark = out.size();
      if (at.kind == Value::Kind::Object) {
        for (const auto& [k, v] : at.object) {
          out += "/" + pointer_escape(k);
          if (self(self, v, depth + 1)) return true;
          out.resize(mark);
        }
      } else if (at.kind == Value::Kind::Array) {
        for (std::size_t i = 0; i < at.array.size(); ++i) {
          out += "/" + std::to_string(i);
          if (self(self, at.array[i], depth + 1)) return true;
          out.resize(mark);
        }
      }
      return false;
    };
    walk(walk, impl_.document, 0);
    return out;
  }

  // Finds the schema resources (`$id`) and their anchors, walking only the
  // keywords that hold schemas.
  void index_resources() {
    const auto id_of = [](const Value& v) -> std::string {
      const Value* id = v.find("$id");
      // A `$id` that is only a fragment opens no resource. Any other loses its fragment, so the
      // keys of by_uri_ have none, matching the way resolve() splits a reference before the
      // lookup.
      if (!id || id->kind != Value::Kind::String || id->s.starts_with("#")) return {};
      return id->s.substr(0, id->s.find('#'));
    };
    // Resource 0 is the document itself, with an empty base if it has no `$id`. Being entered
    // first, it keeps its URI even if a nested schema claims the same one, because emplace does
    // not overwrite.
    resources_.push_back({resolve_uri_reference({}, id_of(impl_.document)), &impl_.document, {}, {}});
    by_uri_.emplace(resources_[0].base, 0);
    struct Item {
      const Value* v;
      int resource;
    };
    std::vector<Item> stack{{&impl_.document, 0}};
    while (!stack.empty()) {
      const Item item = stack.back();
      stack.pop_back();
      const Value& v = *item.v;
      if (v.kind != Value::Kind::Object) continue;
      int r = item.resource;
      // The document's own `$id` has already become resource 0 and must not open a second one.
      if (&v != &impl_.document) {
        if (std::string id = id_of(v); !id.empty()) {
          r = static_cast<int>(resources_.size());
          // A nested `$id` is relative to the resource around it: under the base "/s/a.json",
          // "b.json" becomes "/s/b.json".
          resources_.push_back(
              {resolve_uri_reference(resources_[static_cast<std::size_t>(item.resource)].base, id), &v, {}, {}});
          by_uri_.emplace(resources_.back().base, r);
        }
      }
      if (r != 0) resource_of_.emplace(&v, r);  // absent: the root resource
      // Taken only after the push_back above, which may move the vector's elements.
      Resource& res = resources_[static_cast<std::size_t>(r)];
      for (const auto& [key, value] : v.object) {
        if ((key == "$anchor"sv || key == "$dynamicAnchor"sv) && value.kind == Value::Kind::String) {
          // A dynamic anchor is entered in both tables, so a plain `$ref` can reach it by name
          // too. For a name repeated within one resource the schema visited first is kept.
          res.anchors.emplace(value.s, &v);
          if (key == "$dynamicAnchor"sv) res.dynamic.emplace(value.s, &v);
        } else if (key == "$defs"sv || key == "definitions"sv || key == "properties"sv || key == "patternProperties"sv ||
                   key == "dependentSchemas"sv || key == "dependencies"sv) {
          if (value.kind == Value::Kind::Object)
            for (const auto& [name, sub] : value.object) stack.push_back({&sub, r});
        } else if (key == "allOf"sv || key == "anyOf"sv || key == "oneOf"sv || key == "prefixItems"sv) {
          if (value.kind == Value::Kind::Array)
            for (const Value& e : value.array) stack.push_back({&e, r});
        } else if (key == "items"sv || key == "not"sv || key == "if"sv || key == "then"sv || key == "else"sv ||
                   key == "additionalProperties"sv || key == "propertyNames"sv || key == "contains"sv ||
                   key == "unevaluatedProperties"sv || key == "unevaluatedItems"sv) {
          // Children inherit the resource of the schema holding them, which is the new one if this
          // schema has its own `$id`. Values that are not objects are dropped when popped.
          stack.push_back({&value, r});
        }
      }
    }
  }

  // Every schema that can reach a scope-resolved `$dynamicRef` is marked:
  // its verdict at an instance is not a function of the instance alone.
  void mark_dynamic() {
    if (!impl_.dynamic_scope) return;
    const std::size_t count = impl_.nodes.size();
    // The edges are turned round, so the search can start at the dynamic references and move back
    // to whatever leads to them. A node is queued only when its flag is first set, so cycles come
    // to an end. eval_ref relies on the flag to decide which verdicts it may remember.
    std::vector<std::vector<int>> callers(count);
    for (std::size_t i = 0; i < count; ++i)
      for (int to : all_edges(impl_.nodes[i])) callers[static_cast<std::size_t>(to)].push_back(static_cast<int>(i));
    std::vector<int> todo;
    for (std::size_t i = 0; i < count; ++i)
      if (!impl_.nodes[i].dynamic_anchor.empty()) {
        impl_.nodes[i].dynamic = true;
        todo.push_back(static_cast<int>(i));
      }
    while (!todo.empty()) {
      const int at = todo.back();
      todo.pop_back();
      for (int from : callers[static_cast<std::size_t>(at)]) {
        Node& f = impl_.nodes[static_cast<std::size_t>(from)];
        if (!f.dynamic) {
          f.dynamic = true;
          todo.push_back(from);
        }
      }
    }
  }

  // The subschemas that are applied to the same instance as `n` itself. A keyword of that sort
  // must be listed here, otherwise refuse_in_place_cycles would not see a cycle running through
  // it.
  static std::vector<int> in_place_edges(const Node& n) {
    std::vector<int> e(n.all_of);
    e.insert(e.end(), n.any_of.begin(), n.any_of.end());
    e.insert(e.end(), n.one_of.begin(), n.one_of.end());
    for (int x : {n.not_schema, n.if_schema, n.then_schema, n.else_schema, n.ref, n.dynamic_ref})
      if (x >= 0) e.push_back(x);
    for (const auto& [_, x] : n.dependent_schemas) e.push_back(x);
    return e;
  }

  // Adds the subschemas applied to members, items and property names. mark_dynamic needs these as
  // well, since a verdict also depends on what happens further down in the instance.
  static std::vector<int> all_edges(const Node& n) {
    std::vector<int> e = in_place_edges(n);
    for (const auto& [_, x] : n.properties) e.push_back(x);
    for (const auto& [_, x] : n.pattern_properties) e.push_back(x);
    e.insert(e.end(), n.prefix_items.begin(), n.prefix_items.end());
    for (int x : {n.additional_properties, n.property_names, n.items, n.contains, n.unevaluated_properties,
                  n.unevaluated_items})
      if (x >= 0) e.push_back(x);
    return e;
  }

  std::expected<int, std::string> sub(const Value& v, const std::string& pointer) {
    if (v.kind != Value::Kind::Bool && v.kind != Value::Kind::Object)
      return std::unexpected("Schema at '" + pointer + "' must be an object or a boolean.");
    return index_of(v, pointer);
  }

  std::expected<std::vector<int>, std::string> sub_list(const Value& v, const std::string& pointer,
                                                        std::string_view keyword) {
    // An empty list is accepted for `prefixItems` only, where it simply covers no position;
    // `allOf`, `anyOf` and `oneOf` need at least one schema.
    if (v.kind != Value::Kind::Array || (v.array.empty() && keyword != "prefixItems"))
      return std::unexpected("Keyword '" + std::string(keyword) + "' at '" + pointer +
                             "' must be a non-empty array of schemas.");
    std::vector<int> out;
    for (std::size_t i = 0; i < v.array.size(); ++i) {
      auto s = sub(v.array[i], pointer + "/" + std::to_string(i));
      if (!s) return std::unexpected(std::move(s.error()));
      out.push_back(*s);
    }
    return out;
  }

  static std::expected<std::uint64_t, std::string> count(const Value& v, const std::string& pointer) {
    if (v.kind == Value::Kind::UInt) return v.u;
    // A whole double such as 5.0 is as good as 5. From 1.8e19 up the result is set to the largest
    // uint64, because casting a double of 2^64 or more would be undefined behaviour.
    if (v.kind == Value::Kind::Double && v.d >= 0 && std::floor(v.d) == v.d)
      return v.d >= 1.8e19 ? UINT64_MAX : static_cast<std::uint64_t>(v.d);
    return std::unexpected("Keyword at '" + pointer + "' must be a non-negative integer.");
  }

  static std::expected<Pattern, std::string> pattern(const Value& v, const std::string& pointer) {
    if (v.kind != Value::Kind::String) return std::unexpected("Pattern at '" + pointer + "' must be a string.");
    // Compiled patterns are immutable: the process shares them (a bounded set).
    static std::mutex mutex;
    static std::unordered_map<std::string, std::shared_ptr<re2_bridge::Regex>> cache;
    {
      // The lock is not held while a pattern compiles, so a slow one does not block other threads.
      // Two threads may then compile the same pattern; emplace keeps whichever arrives first, and
      // the other caller goes on with its own copy.
      std::lock_guard<std::mutex> lock(mutex);
      if (auto it = cache.find(v.s); it != cache.end()) return Pattern{v.s, it->second};
    }
    auto compiled = compile_pattern(v, pointer);
    if (compiled) {
      std::lock_guard<std::mutex> lock(mutex);
      // Clearing gives up only the cache's shares: a validator that uses a pattern keeps it alive
      // through its own shared_ptr.
      if (cache.size() >= kPatternCacheSize) cache.clear();
      cache.emplace(v.s, compiled->re);
    }
    return compiled;
  }

  static std::expected<Pattern, std::string> compile_pattern(const Value& v, const std::string& pointer) {
    const std::string translated = ecma_to_re2(v.s);
    char error[200] = {};
    re2_bridge::Regex* re = re2_bridge::compile(translated.data(), translated.size(), error, sizeof error);
    if (!re) return std::unexpected("Pattern at '" + pointer + "' cannot be compiled: " + v.s + " (" + error + ")");
    // Regex is only declared in the bridge's header, so it cannot be deleted from here; release()
    // is passed as the deleter instead.
    return Pattern{v.s, std::shared_ptr<re2_bridge::Regex>(re, &re2_bridge::release)};
  }

  // A reference against the current resource: "#", "#/pointer", "#anchor",
  // or a URI naming a resource by its `$id`, with either fragment.
  std::expected<const Value*, std::string> resolve(const std::string& ref) {
    const std::size_t hash = ref.find('#');
    const std::string uri = ref.substr(0, hash);
    // "#" alone and a reference without "#" both give an empty fragment, which stands for the root
    // of the chosen resource.
    const std::string frag = hash == std::string::npos ? std::string() : ref.substr(hash + 1);
    int r = current_resource_;
    if (!uri.empty()) {
      // The part before "#" is made absolute with the current resource's base before the lookup,
      // so a relative reference finds a resource that was registered under its resolved URI.
      auto it = by_uri_.find(resolve_uri_reference(resources_[static_cast<std::size_t>(r)].base, uri));
      if (it == by_uri_.end()) return std::unexpected("Unresolvable $ref: " + ref);
      r = it->second;
    }
    const Resource& res = resources_[static_cast<std::size_t>(r)];
    const Value* at = res.root;
    if (frag.empty()) return at;
    // A fragment without a leading slash is an anchor name, looked up only in the resource chosen
    // above.
    if (frag[0] != '/') {
      auto it = res.anchors.find(frag);
      if (it == res.anchors.end()) return std::unexpected("Unresolvable $ref: " + ref);
      return it->second;
    }
    const std::string& pointer_ref = frag;
    // Starts behind the leading slash and takes one segment each round: "/$defs/a~1b" visits the
    // member "$defs" and then the member "a/b". The text is split before decoding, so a decoded
    // slash does not separate segments.
    std::size_t pos = 1;
    while (true) {
      const std::size_t slash = pointer_ref.find('/', pos);
      std::string raw = pointer_ref.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
      std::string seg;
      for (std::size_t i = 0; i < raw.size(); ++i) {
        // Percent escapes are undone first and the pointer's own escapes second, so "%7E1" turns
        // into "~1" and then into "/". An incomplete escape is kept as plain text.
        if (raw[i] == '%' && i + 2 < raw.size() &&
            std::isxdigit(static_cast<unsigned char>(raw[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(raw[i + 2]))) {
          seg += static_cast<char>(std::stoi(raw.substr(i + 1, 2), nullptr, 16));
          i += 2;
        } else {
          seg += raw[i];
        }
      }
      std::string key;
      for (std::size_t i = 0; i < seg.size(); ++i) {
        // Each pair is decoded once, from left to right: "~01" gives "~1", and that result is not
        // read again as a slash.
        if (seg[i] == '~' && i + 1 < seg.size() && (seg[i + 1] == '0' || seg[i + 1] == '1')) {
          key += seg[i + 1] == '0' ? '~' : '/';
          ++i;
        } else {
          key += seg[i];
        }
      }
      if (at->kind == Value::Kind::Object) {
        at = at->find(key);
      } else if (at->kind == Value::Kind::Array && !key.empty() &&
                 std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
                 key.size() < 10 && std::stoull(key) < at->array.size()) {
        // stoull cannot throw here, as the key is known to be all digits and at most nine of them.
        at = &at->array[std::stoull(key)];
      } else {
        at = nullptr;
      }
      if (!at) return std::unexpected("Unresolvable $ref: " + ref);
      if (slash == std::string::npos) break;
      pos = slash + 1;
    }
    // A pointer can lead to any value in the document, but only an object or a boolean can be
    // compiled as a schema.
    if (at->kind != Value::Kind::Object && at->kind != Value::Kind::Bool)
      return std::unexpected("Unresolvable $ref: " + ref);
    return at;
  }

  std::expected<Node, std::string> build(const Value& v, const std::string& ptr) {
    Node n;
    if (v.kind == Value::Kind::Bool) {
      n.is_bool = true;
      n.bool_value = v.b;
      return n;
    }
    auto fail = [](std::string text) { return std::unexpected(std::move(text)); };
    // Keywords that no branch below names are passed over without an error, among them annotations
    // such as `title`. The order of the members matters little, since each one only fills in its
    // own fields of the node.
    for (const auto& [key, value] : v.object) {
      // Built only where a message or a sub-schema needs it.
      const auto kp = [&] { return ptr + "/" + pointer_escape(key); };
// Stores the result of `expr` in `var` and returns its error from build() if it has one;
// afterwards the value is read as `*var`. It expands to two statements, so it can only stand
// inside braces.
#define KREL_TRY(var, expr)                                   \
  auto var = (expr);                                          \
  if (!var) return std::unexpected(std::move(var.error()));
      if (key == "type"sv) {
        auto bit = [](std::string_view t) -> std::uint8_t {
          if (t == "null") return kNull;
          if (t == "boolean") return kBoolean;
          if (t == "integer") return kInteger;
          if (t == "number") return kNumber;
          if (t == "string") return kString;
          if (t == "array") return kArray;
          if (t == "object") return kObject;
          return 0;
        };
        std::vector<const Value*> names;
        if (value.kind == Value::Kind::String) names.push_back(&value);
        else if (value.kind == Value::Kind::Array)
          for (const Value& e : value.array) names.push_back(&e);
        else return fail("Keyword 'type' at '" + kp() + "' must be a type name or an array of them.");
        std::uint8_t bits = 0;
        for (const Value* e : names) {
          // An entry that is not a string gives no bit, just like an unknown name, so both are
          // refused with the same message.
          const std::uint8_t b = e->kind == Value::Kind::String ? bit(e->s) : 0;
          if (!b) return fail("Keyword 'type' at '" + kp() + "' names an unknown type.");
          bits |= b;
        }
        n.types = bits ? bits : 0x80;
      } else if (key == "const"sv) {
        n.const_value = &value;
      } else if (key == "enum"sv) {
        if (value.kind != Value::Kind::Array) return fail("Keyword 'enum' at '" + kp() + "' must be an array.");
        n.enum_values = &value;
        if (value.array.size() > 4 &&
            std::all_of(value.array.begin(), value.array.end(), [](const Value& e) { return e.kind == Value::Kind::String; })) {
          // The set holds views of the strings in Impl::document, so it copies no text but depends
          // on the document staying as it is.
          auto set = std::make_shared<std::unordered_set<std::string_view>>();
          for (const Value& e : value.array) set->insert(e.s);
          n.enum_strings = std::move(set);
        }
      } else if (key == "minimum"sv || key == "maximum"sv || key == "exclusiveMinimum"sv || key == "exclusiveMaximum"sv ||
                 key == "multipleOf"sv) {
        if (!value.is_number()) return fail("Keyword '" + key + "' at '" + kp() + "' must be a number.");
        if (key == "minimum"sv) n.minimum = &value;
        else if (key == "maximum"sv) n.maximum = &value;
        else if (key == "exclusiveMinimum"sv) n.exclusive_minimum = &value;
        else if (key == "exclusiveMaximum"sv) n.exclusive_maximum = &value;
        else {
          // Number{} is the integer 0, so 0, 0.0 and negative values are refused. multiple()
          // relies on this and divides without a test of its own.
          if (compare_numbers(number_of(value), Number{}) <= 0)
            return fail("Keyword 'multipleOf' at '" + kp() + "' must be greater than 0.");
          n.multiple_of = &value;
        }
      } else if (key == "minLength"sv || key == "maxLength"sv || key == "minItems"sv || key == "maxItems"sv ||
                 key == "minProperties"sv || key == "maxProperties"sv || key == "minContains"sv || key == "maxContains"sv) {
        KREL_TRY(c, count(value, kp()));
        if (key == "minLength"sv) n.min_length = *c;
        else if (key == "maxLength"sv) n.max_length = *c;
        else if (key == "minItems"sv) n.min_items = *c;
        else if (key == "maxItems"sv) n.max_items = *c;
        else if (key == "minProperties"sv) n.min_properties = *c;
        else if (key == "maxProperties"sv) n.max_properties = *c;
        else if (key == "minContains"sv) n.min_contains = *c;
        else n.max_contains = *c;
      } else if (key == "pattern"sv) {
        KREL_TRY(p, pattern(value, kp()));
        n.pattern = std::move(*p);
      } else if (key == "uniqueItems"sv) {
        if (value.kind != Value::Kind::Bool) return fail("Keyword 'uniqueItems' at '" + kp() + "' must be a boolean.");
        n.unique_items = value.b;
      } else if (key == "allOf"sv || key == "anyOf"sv || key == "oneOf"sv) {
        KREL_TRY(list, sub_list(value, kp(), key));
        (key == "allOf"sv ? n.all_of : key == "anyOf"sv ? n.any_of : n.one_of) = std::move(*list);
      } else if (key == "not"sv || key == "if"sv || key == "then"sv || key == "else"sv || key == "additionalProperties"sv ||
                 key == "propertyNames"sv || key == "contains"sv) {
        KREL_TRY(s, sub(value, kp()));
        if (key == "not"sv) n.not_schema = *s;
        else if (key == "if"sv) n.if_schema = *s;
        else if (key == "then"sv) n.then_schema = *s;
        else if (key == "else"sv) n.else_schema = *s;
        else if (key == "additionalProperties"sv) n.additional_properties = *s;
        else if (key == "propertyNames"sv) n.property_names = *s;
        else n.contains = *s;
      } else if (key == "items"sv) {
        if (value.kind == Value::Kind::Array)
          return fail("Keyword 'items' at '" + kp() + "' must be a schema; use 'prefixItems' for a tuple.");
        KREL_TRY(s, sub(value, kp()));
        n.items = *s;
      } else if (key == "prefixItems"sv) {
        KREL_TRY(list, sub_list(value, kp(), key));
        n.prefix_items = std::move(*list);
      } else if (key == "unevaluatedProperties"sv || key == "unevaluatedItems"sv) {
        KREL_TRY(s, sub(value, kp()));
        (key == "unevaluatedProperties"sv ? n.unevaluated_properties : n.unevaluated_items) = *s;
      } else if (key == "$dynamicRef"sv) {
        if (value.kind != Value::Kind::String) return fail("Keyword '$dynamicRef' at '" + kp() + "' must be a string.");
        KREL_TRY(target, resolve(value.s));
        n.dynamic_ref = index_of(**target, kp());
        // With both keywords in one schema the text of `$ref` is what remains, in either order:
        // here it is not overwritten, and the `$ref` branch sets it unconditionally.
        if (n.ref < 0) n.ref_text = value.s;
        const std::size_t hash = value.s.find('#');
        const std::string name = hash == std::string::npos ? std::string() : value.s.substr(hash + 1);
        const Value* anchor = (*target)->find("$dynamicAnchor");
        // The scope matters only if the fragment is an anchor name and the static target declares
        // that very name in `$dynamicAnchor`. A fragment that is a pointer, or a target with a
        // plain anchor, leaves `dynamic_anchor` empty.
        if (!name.empty() && name[0] != '/' && anchor && anchor->kind == Value::Kind::String && anchor->s == name) {
          n.dynamic_anchor = name;
          impl_.dynamic_scope = true;
        }
      } else if (key == "$ref"sv) {
        if (value.kind != Value::Kind::String) return fail("Keyword '$ref' at '" + kp() + "' must be a string.");
        KREL_TRY(target, resolve(value.s));
        n.ref = index_of(**target, value.s.size() > 1 ? value.s.substr(1) : "");
        n.ref_text = value.s;
      } else if (key == "properties"sv || key == "patternProperties"sv || key == "dependentSchemas"sv ||
                 key == "$defs"sv || key == "definitions"sv) {
        if (value.kind != Value::Kind::Object) return fail("Keyword '" + key + "' at '" + kp() + "' must be an object.");
        // Definitions are compiled when referenced; a bad one is an error only then.
        if (key == "$defs"sv || key == "definitions"sv) continue;
        const std::string base = kp();
        for (const auto& [name, schema] : value.object) {
          const std::string sp = base + "/" + pointer_escape(name);
          KREL_TRY(s, sub(schema, sp));
          if (key == "properties"sv) n.properties.emplace_back(name, *s);
          else if (key == "dependentSchemas"sv) n.dependent_schemas.emplace_back(name, *s);
          else {
            // The member's name is itself the pattern; it is wrapped in a Value because pattern()
            // takes one.
            KREL_TRY(p, pattern(Value::string(name), sp));
            n.pattern_properties.emplace_back(std::move(*p), *s);
          }
        }
      } else if (key == "required"sv) {
        if (value.kind != Value::Kind::Array) return fail("Keyword 'required' at '" + kp() + "' must be an array.");
        for (const Value& e : value.array) {
          if (e.kind != Value::Kind::String)
            return fail("Keyword 'required' at '" + kp() + "' must hold only strings.");
          n.required.push_back(e.s);
        }
      } else if (key == "dependentRequired"sv || key == "dependencies"sv) {
        if (value.kind != Value::Kind::Object) return fail("Keyword '" + key + "' at '" + kp() + "' must be an object.");
        const std::string base = kp();
        for (const auto& [name, dep] : value.object) {
          const std::string sp = base + "/" + pointer_escape(name);
          // Both keywords accept an array of names. A schema in its place is accepted under
          // `dependencies` only and then acts as an entry of `dependentSchemas`.
          if (dep.kind == Value::Kind::Array) {
            std::vector<std::string> names;
            for (const Value& e : dep.array) {
              if (e.kind != Value::Kind::String) return fail("Keyword at '" + sp + "' must hold only strings.");
              names.push_back(e.s);
            }
            n.dependent_required.emplace_back(name, std::move(names));
          } else if (key == "dependencies"sv) {
            KREL_TRY(s, sub(dep, sp));
            n.dependent_schemas.emplace_back(name, *s);
          } else {
            return fail("Keyword at '" + sp + "' must be an array of strings.");
          }
        }
      }
#undef KREL_TRY
    }
    if (n.types == 0x80) n.types = 0;
    // A Value object can hold the same key twice. If `properties` does, object_checks must apply
    // every schema listed under the name instead of stopping at the first.
    std::unordered_set<std::string_view> names;
    for (const auto& [name, _] : n.properties)
      if (!names.insert(name).second) n.unique_property_names = false;
    return n;
  }

  // A cycle of applicators that stay on the same instance never ends:
  // refuse it here rather than recurse forever.
  std::expected<void, std::string> refuse_in_place_cycles() {
    // A depth-first search with a stack of its own. Reaching a node in state 1 means that the
    // current path has come back to itself. Cycles through `properties` or `items` are allowed and
    // do not appear among these edges, since each turn moves to a smaller part of the instance.
    const std::size_t count = impl_.nodes.size();
    std::vector<std::uint8_t> state(count, 0);  // 0 new, 1 on stack, 2 done
    struct Frame {
      int node;
      std::vector<int> next;
      std::size_t at = 0;
    };
    auto edges = [&](int i) { return in_place_edges(impl_.nodes[static_cast<std::size_t>(i)]); };
    for (std::size_t start = 0; start < count; ++start) {
      if (state[start]) continue;
      std::vector<Frame> stack;
      stack.push_back({static_cast<int>(start), edges(static_cast<int>(start))});
      state[start] = 1;
      while (!stack.empty()) {
        // This reference is good only until the push_back at the end of the round, which may move
        // the frames; `to` is copied out for that reason.
        Frame& f = stack.back();
        if (f.at == f.next.size()) {
          state[static_cast<std::size_t>(f.node)] = 2;
          stack.pop_back();
          continue;
        }
        const int to = f.next[f.at++];
        if (state[static_cast<std::size_t>(to)] == 1) {
          std::string ref;
          // Goes back from the innermost frame to the node where the cycle closes. Later finds
          // replace earlier ones, so the message names the reference nearest to the start of the
          // cycle.
          for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
            const Node& n = impl_.nodes[static_cast<std::size_t>(it->node)];
            if (n.ref >= 0 || n.dynamic_ref >= 0) ref = n.ref_text;
            if (it->node == to) break;
          }
          return std::unexpected("Circular $ref detected: " + ref);
        }
        if (state[static_cast<std::size_t>(to)] == 0) {
          state[static_cast<std::size_t>(to)] = 1;
          stack.push_back({to, edges(to)});
        }
      }
    }
    return {};
  }

  struct Work {
    const Value* value;
    std::string pointer;
    int index;
  };
  struct Resource {
    std::string base;
    const Value* root;
    std::unordered_map<std::string, const Value*> anchors;  // `$anchor` and `$dynamicAnchor`
    // The `$dynamicAnchor` entries of `anchors` once more; run() turns them into node indices for
    // lookups during evaluation.
    std::unordered_map<std::string, const Value*> dynamic;
  };
  Validator::Impl& impl_;
  std::unordered_map<const Value*, int> seen_;
  std::deque<Work> work_;
  std::vector<Resource> resources_;
  std::unordered_map<std::string, int> by_uri_;
  std::unordered_map<const Value*, int> resource_of_;
  int current_resource_ = 0;
};

// std::hash does not cover pairs. Both halves have to count, because one instance is judged by
// several nodes and one node judges several instances.
struct PairHash {
  std::size_t operator()(const std::pair<int, const void*>& p) const {
    return mix(std::hash<const void*>{}(p.second), static_cast<std::size_t>(p.first));
  }
};

// The members and items of one instance that some keyword evaluated, for
// `unevaluatedProperties` / `unevaluatedItems`.
struct Evaluated {
  std::vector<bool> props, items;
  // A record stays empty until something is marked and gets its full size `n` then, so schemas
  // that mark nothing allocate nothing.
  static void set(std::vector<bool>& v, std::size_t i, std::size_t n) {
    if (v.size() != n) v.resize(n);
    v[i] = true;
  }
  static void merge_into(std::vector<bool>& to, const std::vector<bool>& from) {
    // The two differ in size when one of them is still empty; after the resize the loop cannot
    // write past the end.
    if (to.size() < from.size()) to.resize(from.size());
    for (std::size_t i = 0; i < from.size(); ++i)
      if (from[i]) to[i] = true;
  }
  void merge(const Evaluated& o) {
    merge_into(props, o.props);
    merge_into(items, o.items);
  }
  // An index beyond the end was never marked, so an empty record reads as nothing evaluated.
  static bool has(const std::vector<bool>& v, std::size_t i) { return i < v.size() && v[i]; }
};

// The resources entered so far, outermost first; one entry per crossing.
class ScopeEntry {
 public:
  // With a null scope the guard does nothing. It also clears `scope_` when the innermost entry
  // already is this resource, so the destructor does not pop an entry that it never pushed.
  ScopeEntry(std::vector<int>* scope, int resource) : scope_(scope) {
    if (!scope_) return;
    if (!scope_->empty() && scope_->back() == resource) scope_ = nullptr;
    else scope_->push_back(resource);
  }
  ~ScopeEntry() {
    if (scope_) scope_->pop_back();
  }
  ScopeEntry(const ScopeEntry&) = delete;
  ScopeEntry& operator=(const ScopeEntry&) = delete;

 private:
  std::vector<int>* scope_;
};

// Serves a single validation. Its memo tables are keyed by the addresses of instances, so the
// instance must stay in place meanwhile, and neither `stopped` nor `error` is ever reset.
template <typename I>
class Evaluator {
 public:
  Evaluator(const Validator::Impl& impl, const StopCheck* stop) : impl_(impl), stop_(stop) { path_.reserve(16); }

  // Once this is set, a false from eval() is no verdict. Code that turns a failure into something
  // else, such as `not`, `anyOf` or the choice of `else`, has to look here before using the
  // result.
  bool stopped = false;
  std::optional<ValidationError> error;

  // `seen`, when given, gathers what this schema evaluated at `inst`.
  bool eval(int index, const I& inst, bool want, int depth, Evaluated* seen = nullptr) {
    if (stopped) return false;
    // The callback runs on the 4096th call, the 8192nd and so on, which keeps its cost small.
    // Without a callback no steps are counted.
    if (stop_ && ++steps_ % kStopCheckSteps == 0 && (*stop_)()) {
      stopped = true;
      return false;
    }
    // The depth grows with each applied subschema and each step into the instance, so a deeply
    // nested instance ends in an ordinary validation error rather than an exhausted call stack.
    if (depth > kMaxEvaluationDepth)
      return fail(want, "Validation exceeds the supported schema recursion depth (" +
                            std::to_string(kMaxEvaluationDepth) + " levels).");
    const Node& n = impl_.nodes[static_cast<std::size_t>(index)];
    if (n.is_bool) return n.bool_value || fail(want, "False schema does not allow " + show(inst));
    // Answered before the scope entry is made: such a node applies no other schema, so nothing
    // beneath it could need the scope.
    if (n.types_only) {
      if (!n.types || type_ok(n.types, kind_of(inst), inst)) return true;
      return fail(want, show(inst) + " is not of type " + type_names(n.types));
    }
    // Lives to the end of the function, so the resource is taken off the scope again on each way
    // out.
    ScopeEntry entry(impl_.dynamic_scope ? &scope_ : nullptr, n.resource);

    const Value::Kind kind = kind_of(inst);
    // Only a schema with `unevaluated*` keeps its own record (built only
    // then: most nodes need none).
    const bool own = (n.unevaluated_properties >= 0 && kind == Value::Kind::Object) ||
                     (n.unevaluated_items >= 0 && kind == Value::Kind::Array);
    if (own) {
      Evaluated local;
      return eval_node(n, inst, want, depth, kind, seen, &local);
    }
    return eval_node(n, inst, want, depth, kind, seen, nullptr);
  }

 private:
  // eval() of a member's or an item's schema; one holding nothing but a
  // type is told here without the call when no stop check is counting
  // steps (the usual leaf of a record).
  [[gnu::always_inline]] bool eval_child(int index, const I& inst, bool want, int depth) {
    const Node& n = impl_.nodes[static_cast<std::size_t>(index)];
    // eval() counts the steps and words the depth error, so whenever one of those is in play the
    // full call is made.
    if (!n.types_only || stopped || stop_ || depth > kMaxEvaluationDepth) return eval(index, inst, want, depth);
    if (!n.types || type_ok(n.types, kind_of(inst), inst)) return true;
    return fail(want, show(inst) + " is not of type " + type_names(n.types));
  }

  // The keywords of node `n` at `inst`; `local`, when given, is the node's
  // own record of what was evaluated, else `seen` collects it.
  bool eval_node(const Node& n, const I& inst, bool want, int depth, Value::Kind kind, Evaluated* seen,
                 Evaluated* local) {
    const bool own = local != nullptr;
    // Null when neither this node nor a caller wants the record. The keywords below test it to
    // skip the bookkeeping, and `anyOf` can then stop at its first match.
    Evaluated* const a = own ? local : seen;

    if (n.ref >= 0 && !eval_ref(n.ref, inst, want, depth, a)) return false;
    if (n.dynamic_ref >= 0 && !eval_dynamic(n, inst, want, depth, a)) return false;
    if (n.types && !type_ok(n.types, kind, inst)) return fail(want, show(inst) + " is not of type " + type_names(n.types));
    if (n.const_value && !equal_values(*n.const_value, inst))
      return fail(want, show(*n.const_value) + " was expected");
    if (n.enum_values) {
      bool found = false;
      // With a set present, all members of the enum are strings, so any other kind of instance
      // fails without a lookup.
      if (n.enum_strings) {
        found = kind == Value::Kind::String && n.enum_strings->contains(text_of(inst));
      } else {
        for (const Value& e : n.enum_values->array)
          if ((found = equal_values(e, inst))) break;
      }
      if (!found) return fail(want, show(inst) + " is not one of " + show(*n.enum_values));
    }
    // Keywords apply only to their own kind of instance: `minimum` says nothing about a string,
    // which passes it untouched.
    if (is_number_kind(kind) && !numeric(n, inst, want)) return false;
    if (kind == Value::Kind::String && !string_checks(n, inst, want)) return false;
    if (kind == Value::Kind::Array && !array_checks(n, inst, want, depth, a)) return false;
    if (kind == Value::Kind::Object && !object_checks(n, inst, want, depth, a)) return false;

    // A failing branch of `allOf` is itself the failure, so `want` is handed down and the error
    // describes the inner cause. Branches of `anyOf` and `oneOf` run without it, since one of them
    // failing is no error yet.
    for (int s : n.all_of)
      if (!eval(s, inst, want, depth + 1, a)) return false;
    if (!n.any_of.empty()) {
      bool any = false;
      for (int s : n.any_of) {
        if (!a) {
          if ((any = eval(s, inst, false, depth + 1)) || stopped) break;
          continue;
        }
        // Every passing branch counts towards what was evaluated.
        Evaluated branch;
        if (eval(s, inst, false, depth + 1, &branch)) {
          any = true;
          a->merge(branch);
        }
        if (stopped) return false;
      }
      if (stopped) return false;
      if (!any) return fail(want, show(inst) + " is not valid under any of the given schemas");
    }
    if (!n.one_of.empty()) {
      int matched = 0;
      // Gathered apart and merged only once exactly one branch is known to match. All branches are
      // run, because a second match has to be noticed.
      Evaluated passed;
      for (int s : n.one_of) {
        Evaluated branch;
        if (eval(s, inst, false, depth + 1, a ? &branch : nullptr)) {
          ++matched;
          if (a) passed.merge(branch);
        }
        if (stopped) return false;
      }
      if (matched == 0) return fail(want, show(inst) + " is not valid under any of the given schemas");
      if (matched > 1) return fail(want, show(inst) + " is valid under more than one of the given schemas");
      if (a) a->merge(passed);
    }
    if (n.not_schema >= 0) {
      // No record is passed down: the node survives only if this schema fails, and a failed schema
      // contributes nothing to what was evaluated.
      const bool v = eval(n.not_schema, inst, false, depth + 1);
      if (stopped) return false;
      if (v) return fail(want, show(inst) + " should not be valid under the 'not' schema");
    }
    if (n.if_schema >= 0) {
      // A condition that does not hold is no error and only selects `else`. What it evaluated
      // counts when it holds, even if there is no `then`.
      Evaluated cond;
      const bool v = eval(n.if_schema, inst, false, depth + 1, a ? &cond : nullptr);
      if (stopped) return false;
      if (v && a) a->merge(cond);
      const int branch = v ? n.then_schema : n.else_schema;
      if (branch >= 0 && !eval(branch, inst, want, depth + 1, a)) return false;
    }
    if (own) {
      // Has to come after the other keywords, as it judges exactly what none of them has marked in
      // `local`.
      if (!unevaluated_checks(n, inst, kind, want, depth, *local)) return false;
      if (seen) {
        seen->merge(*local);
        // The members left over have just passed the unevaluated schema, so for an enclosing
        // schema the whole object counts as evaluated, and likewise the whole array below.
        if (n.unevaluated_properties >= 0 && kind == Value::Kind::Object) seen->props.assign(object_size(inst), true);
        if (n.unevaluated_items >= 0 && kind == Value::Kind::Array) seen->items.assign(array_size(inst), true);
      }
    }
    return true;
  }

  bool fail(bool want, std::string message) {
    // The first error recorded is kept and later ones are dropped. The result is false in any
    // case, so a check can end with `return fail(...)`.
    if (want && !error) {
      std::string location;
      // For the member "a" and then item 2 the location is "/a/2"; at the top of the instance it
      // is empty.
      for (const Segment& s : path_) location += "/" + (s.keyed ? pointer_escape(s.key) : std::to_string(s.index));
      error = ValidationError{std::move(message), std::move(location)};
    }
    return false;
  }

  // A target's verdict at one instance is remembered, so schemas sharing
  // targets stay linear.
  bool eval_ref(int target, const I& inst, bool want, int depth, Evaluated* seen) {
    // A verdict that depends on the dynamic scope is never reused.
    if (impl_.nodes[static_cast<std::size_t>(target)].dynamic) return eval(target, inst, want, depth + 1, seen);
    const auto key = std::make_pair(target, static_cast<const void*>(&inst));
    if (seen) {
      // What was evaluated is remembered beside the verdict.
      auto it = evaluated_memo_.find(key);
      // A remembered failure carries no message, so it can answer only when none is wanted;
      // otherwise the target runs again to produce the error.
      if (it != evaluated_memo_.end() && (it->second.first || !want)) {
        if (it->second.first) seen->merge(it->second.second);
        return it->second.first;
      }
      Evaluated got;
      const bool v = eval(target, inst, want, depth + 1, &got);
      // An interrupted run has no real verdict, and storing one would mislead later lookups.
      if (stopped) return v;
      if (v) seen->merge(got);
      // The plain table may share this verdict. The reverse does not work: an entry there has no
      // record of what was evaluated, so calls with `seen` consult only the other table.
      memo_[key] = v;
      evaluated_memo_[key] = {v, std::move(got)};
      return v;
    }
    auto it = memo_.find(key);
    if (it != memo_.end()) {
      // Here too a remembered failure is evaluated again if its error is wanted.
      if (it->second || !want) return it->second;
    }
    const bool v = eval(target, inst, want, depth + 1);
    if (!stopped) memo_[key] = v;
    return v;
  }

  // `$dynamicRef` to a dynamic anchor: the outermost resource in scope that
  // defines that anchor wins; otherwise it acts as `$ref`.
  bool eval_dynamic(const Node& n, const I& inst, bool want, int depth, Evaluated* seen) {
    if (n.dynamic_anchor.empty()) return eval_ref(n.dynamic_ref, inst, want, depth, seen);
    int target = n.dynamic_ref;
    // The scope is ordered from the outermost resource inwards, so the first hit is the one that
    // wins. If no resource defines the anchor, the static target stays.
    for (int r : scope_) {
      const auto& anchors = impl_.dynamic_anchors[static_cast<std::size_t>(r)];
      if (auto it = anchors.find(n.dynamic_anchor); it != anchors.end()) {
        target = it->second;
        break;
      }
    }
    // Landing again on a target already running at this instance would
    // repeat forever: the scope only grows, so it resolves the same way.
    const auto key = std::make_pair(target, static_cast<const void*>(&inst));
    if (std::find(dynamic_active_.begin(), dynamic_active_.end(), key) != dynamic_active_.end())
      return fail(want, "Circular $dynamicRef detected: " + n.ref_text);
    dynamic_active_.push_back(key);
    const bool v = eval(target, inst, want, depth + 1, seen);
    dynamic_active_.pop_back();
    return v;
  }

  bool unevaluated_checks(const Node& n, const I& v, Value::Kind kind, bool want, int depth,
                          const Evaluated& local) {
    if (kind == Value::Kind::Object && n.unevaluated_properties >= 0) {
      const Node& u = impl_.nodes[static_cast<std::size_t>(n.unevaluated_properties)];
      for (std::size_t i = 0, size = object_size(v); i < size; ++i) {
        if (Evaluated::has(local.props, i)) continue;
        const std::string_view key = member_key(v, i);
        // A `false` schema is handled here so that the message can name the member; eval() would
        // only say that a false schema rejected the value.
        if (u.is_bool && !u.bool_value)
          return fail(want, "Unevaluated properties are not allowed (\"" + std::string(key) + "\" was unexpected)");
        enter(want, Segment::member(key));
        if (!eval(n.unevaluated_properties, member_value(v, i), want, depth + 1)) return leave_false(want);
        leave(want);
      }
    }
    if (kind == Value::Kind::Array && n.unevaluated_items >= 0) {
      const Node& u = impl_.nodes[static_cast<std::size_t>(n.unevaluated_items)];
      for (std::size_t i = 0, size = array_size(v); i < size; ++i) {
        if (Evaluated::has(local.items, i)) continue;
        if (u.is_bool && !u.bool_value)
          return fail(want, "Unevaluated items are not allowed (item " + std::to_string(i) + " was unexpected)");
        enter(want, Segment::item(i));
        if (!eval(n.unevaluated_items, array_at(v, i), want, depth + 1)) return leave_false(want);
        leave(want);
      }
    }
    return true;
  }

  static bool type_ok(std::uint8_t types, Value::Kind kind, const I& v) {
    switch (kind) {
      case Value::Kind::Null: return types & kNull;
      case Value::Kind::Bool: return types & kBoolean;
      case Value::Kind::UInt:
      // An integer satisfies both `integer` and `number`, so either bit will do.
      case Value::Kind::NegInt: return types & (kInteger | kNumber);
      case Value::Kind::Double: return (types & kNumber) || ((types & kInteger) && is_integral(number_of(v)));
      case Value::Kind::String: return types & kString;
      case Value::Kind::Array: return types & kArray;
      case Value::Kind::Object: return types & kObject;
    }
    return false;
  }

  static std::string type_names(std::uint8_t types) {
    static constexpr std::pair<std::uint8_t, std::string_view> kNames[] = {
        {kNull, "null"},     {kBoolean, "boolean"}, {kInteger, "integer"}, {kNumber, "number"},
        {kString, "string"}, {kArray, "array"},     {kObject, "object"}};
    std::string out;
    for (const auto& [bit, name] : kNames) {
      // Names come out in the order of the table, not of the schema: ["string", "null"] is listed
      // as "null", "string".
      if (!(types & bit)) continue;
      if (!out.empty()) out += ", ";
      out += '"';
      out += name;
      out += '"';
    }
    return out;
  }

  bool numeric(const Node& n, const I& inst, bool want) {
    const Number v = number_of(inst);
    // compare_numbers gives the sign of the value minus the bound. The inclusive limits let 0 pass
    // and the exclusive ones do not: 5 against an `exclusiveMinimum` of 5 gives 0 and fails.
    if (n.minimum && compare_numbers(v, number_of(*n.minimum)) < 0)
      return fail(want, show(inst) + " is less than the minimum of " + show(*n.minimum));
    if (n.maximum && compare_numbers(v, number_of(*n.maximum)) > 0)
      return fail(want, show(inst) + " is greater than the maximum of " + show(*n.maximum));
    if (n.exclusive_minimum && compare_numbers(v, number_of(*n.exclusive_minimum)) <= 0)
      return fail(want, show(inst) + " is less than or equal to the minimum of " + show(*n.exclusive_minimum));
    if (n.exclusive_maximum && compare_numbers(v, number_of(*n.exclusive_maximum)) >= 0)
      return fail(want, show(inst) + " is greater than or equal to the maximum of " + show(*n.exclusive_maximum));
    if (n.multiple_of && !multiple(v, number_of(*n.multiple_of)))
      return fail(want, show(inst) + " is not a multiple of " + show(*n.multiple_of));
    return true;
  }

  static bool multiple(const Number& v, const Number& m) {
    // Two integers are tested with an exact remainder. If either is a double, the quotient has to
    // be whole: 7.5 by 2.5 gives 3 and passes. A quotient that overflows, as 1e308 by 0.01 does,
    // counts as no multiple.
    if (is_integer_kind(v.kind) && is_integer_kind(m.kind)) return as_i128(v) % as_i128(m) == 0;
    const double x = v.kind == Value::Kind::Double ? v.d : static_cast<double>(as_i128(v));
    const double d = m.kind == Value::Kind::Double ? m.d : static_cast<double>(as_i128(m));
    const double q = x / d;
    if (!std::isfinite(q)) return false;
    return std::floor(q) == q;
  }

  bool string_checks(const Node& n, const I& v, bool want) {
    const std::string_view s = text_of(v);
    // Counting characters walks the whole string, so it is done only if a length limit exists.
    if (n.min_length || n.max_length) {
      const std::size_t len = code_points(s);
      if (n.min_length && len < *n.min_length)
        return fail(want, show(v) + " is shorter than " + std::to_string(*n.min_length) + " characters");
      if (n.max_length && len > *n.max_length)
        return fail(want, show(v) + " is longer than " + std::to_string(*n.max_length) + " characters");
    }
    if (n.pattern && !n.pattern->search(s))
      return fail(want, show(v) + " does not match \"" + n.pattern->text + "\"");
    return true;
  }

  bool array_checks(const Node& n, const I& v, bool want, int depth, Evaluated* seen) {
    const std::size_t size = array_size(v);
    if (n.min_items && size < *n.min_items)
      return fail(want, show(v) + " has fewer than " + std::to_string(*n.min_items) + " items");
    if (n.max_items && size > *n.max_items)
      return fail(want, show(v) + " has more than " + std::to_string(*n.max_items) + " items");
    // Placed after the size checks, so where `maxItems` is set, no more items than that are ever
    // hashed.
    if (n.unique_items && !unique(v, size)) return fail(want, show(v) + " has non-unique elements");
    for (std::size_t i = 0; i < size; ++i) {
      // `prefixItems` covers the first positions and `items` the rest: with two prefix schemas,
      // item 2 is the first that `items` judges. An item with no schema is left unmarked for
      // `unevaluatedItems`.
      int s = i < n.prefix_items.size() ? n.prefix_items[i] : n.items;
      if (s < 0) continue;
      enter(want, Segment::item(i));
      const bool ok = eval_child(s, array_at(v, i), want, depth + 1);
      // Done before the result is looked at, so the path is balanced whether the item passes or
      // fails; an error has already stored its location by then.
      leave(want);
      if (!ok) return false;
      if (seen) Evaluated::set(seen->items, i, size);
    }
    if (n.contains >= 0) {
      std::uint64_t found = 0;
      // Counting goes on after the minimum is reached, since `maxContains` needs the total and
      // `seen` each matching item. An item that does not match is normal here, so no error is
      // wanted and no path is kept.
      for (std::size_t i = 0; i < size; ++i) {
        if (eval(n.contains, array_at(v, i), false, depth + 1)) {
          ++found;
          if (seen) Evaluated::set(seen->items, i, size);
        }
        if (stopped) return false;
      }
      const std::uint64_t least = n.min_contains.value_or(1);
      if (found < least) {
        if (least == 1) return fail(want, show(v) + " does not contain items matching the given schema");
        return fail(want, show(v) + " contains fewer than " + std::to_string(least) + " matching items");
      }
      if (n.max_contains && found > *n.max_contains)
        return fail(want, show(v) + " contains more than " + std::to_string(*n.max_contains) + " matching items");
    }
    return true;
  }

  static bool unique(const I& v, std::size_t size) {
    if (size < 2) return true;
    // Only items with the same hash are compared in full, which keeps long arrays from needing
    // every pair compared. This works only as long as values that are equal also hash alike.
    std::unordered_multimap<std::size_t, const I*> seen;
    seen.reserve(size);
    for (std::size_t i = 0; i < size; ++i) {
      const I& e = array_at(v, i);
      const std::size_t h = json_hash(e);
      auto [lo, hi] = seen.equal_range(h);
      for (auto it = lo; it != hi; ++it)
        if (equal_values(*it->second, e)) return false;
      seen.emplace(h, &e);
    }
    return true;
  }

  bool object_checks(const Node& n, const I& v, bool want, int depth, Evaluated* seen) {
    const std::size_t size = object_size(v);
    if (n.min_properties && size < *n.min_properties) return fail(want, show(v) + " does not have enough properties");
    if (n.max_properties && size > *n.max_properties) return fail(want, show(v) + " has too many properties");
    // Members usually come in the order the schema names them: each search
    // starts after the last one found.
    std::size_t hint = 0;
    for (const std::string& r : n.required)
      if (!has_member(v, size, r, hint)) return fail(want, "\"" + r + "\" is a required property");
    for (const auto& [name, deps] : n.dependent_required) {
      if (!member_named(v, name)) continue;
      for (const std::string& d : deps)
        if (!member_named(v, d)) return fail(want, "\"" + d + "\" is a dependency of \"" + name + "\"");
    }
    // The schema is applied to the object itself, not to the named member, so it gets the same
    // record and adds no path segment.
    for (const auto& [name, s] : n.dependent_schemas)
      if (member_named(v, name) && !eval(s, v, want, depth + 1, seen)) return false;
    const bool per_member = !n.properties.empty() || !n.pattern_properties.empty() ||
                            n.additional_properties >= 0 || n.property_names >= 0;
    // None of the remaining keywords is present, so the members pass and stay unmarked, free for
    // an enclosing `unevaluatedProperties`.
    if (!per_member) return true;
    std::size_t next_property = 0;  // where the next member's name is likely
    for (std::size_t index = 0; index < size; ++index) {
      const std::string_view key = member_key(v, index);
      const I& value = member_value(v, index);
      if (n.property_names >= 0) {
        // Kept for the whole validation: verdicts are remembered by address.
        const I& name = names_.emplace_back(string_instance(key, static_cast<const I*>(nullptr)));
        // No inner error is wanted: the message below names the offending key itself.
        const bool ok = eval(n.property_names, name, false, depth + 1);
        if (stopped) return false;
        if (!ok) return fail(want, "\"" + std::string(key) + "\" does not match the property names schema");
      }
      // Set by a match in `properties` or `patternProperties`; `additionalProperties` applies only
      // to members that neither has matched.
      bool covered = false;
      enter(want, Segment::member(key));
      if (n.unique_property_names) {
        const std::size_t count = n.properties.size();
        // Tries the schema's names once round, starting behind the last match. If the members come
        // in schema order, each is found at the first comparison. A member the schema does not
        // name costs a full round and leaves the starting point alone.
        for (std::size_t k = 0, j = next_property; k < count; ++k, ++j) {
          if (j >= count) j = 0;
          const auto& [name, s] = n.properties[j];
          if (!platform::same_bytes(name, key)) continue;
          covered = true;
          next_property = j + 1;
          if (!eval_child(s, value, want, depth + 1)) return leave_false(want);
          break;
        }
      } else {
        for (const auto& [name, s] : n.properties) {
          if (!platform::same_bytes(name, key)) continue;
          covered = true;
          if (!eval(s, value, want, depth + 1)) return leave_false(want);
        }
      }
      // Each matching pattern applies, in addition to a match by name, so one member may have to
      // satisfy several schemas.
      for (const auto& [p, s] : n.pattern_properties) {
        if (!p.search(key)) continue;
        covered = true;
        if (!eval(s, value, want, depth + 1)) return leave_false(want);
      }
      if (!covered && n.additional_properties >= 0) {
        const Node& ap = impl_.nodes[static_cast<std::size_t>(n.additional_properties)];
        if (ap.is_bool && !ap.bool_value) {
          // The path is left first, so the error points at the object rather than at the extra
          // member, which the message names.
          leave(want);
          return fail(want, "Additional properties are not allowed (\"" + std::string(key) + "\" was unexpected)");
        }
        if (!eval(n.additional_properties, value, want, depth + 1)) return leave_false(want);
      }
      leave(want);
      // Reached only if the schemas applied to this member have passed. A member to which none
      // applied stays unmarked.
      if (seen && (covered || n.additional_properties >= 0)) Evaluated::set(seen->props, index, size);
    }
    return true;
  }


  // Whether a member is named `key`, searching from `hint` round to it.
  static bool has_member(const I& v, std::size_t size, std::string_view key, std::size_t& hint) {
    // Looks at each position once, from `hint` to the end and then from the front: with three
    // members and a hint of 2 the order is 2, 0, 1. The hint may equal the size, which the wrap
    // below turns into 0.
    for (std::size_t k = 0, j = hint; k < size; ++k, ++j) {
      if (j >= size) j = 0;
      if (platform::same_bytes(member_key(v, j), key)) {
        hint = j + 1;
        return true;
      }
    }
    return false;
  }

  const Validator::Impl& impl_;
  const StopCheck* stop_;
  std::uint32_t steps_ = 0;
  // The instance location, rendered only for an error.
  struct Segment {
    bool keyed;
    // A view of the key held by the instance, so that stepping into a member copies no text. It is
    // read only if an error is recorded.
    std::string_view key;
    std::size_t index;
    static Segment member(std::string_view k) { return {true, k, 0}; }
    static Segment item(std::size_t i) { return {false, {}, i}; }
  };
  std::vector<Segment> path_;
  // The instance location is kept only while an error is wanted: an
  // evaluation that wants none never asks for it, nor do its descendants.
  void enter(bool want, Segment segment) {
    if (want) path_.push_back(segment);
  }
  void leave(bool want) {
    if (want) path_.pop_back();
  }
  bool leave_false(bool want) {
    leave(want);
    return false;
  }
  // Verdicts by node index and instance address, filled by eval_ref alone.
  std::unordered_map<std::pair<int, const void*>, bool, PairHash> memo_;
  std::unordered_map<std::pair<int, const void*>, std::pair<bool, Evaluated>, PairHash> evaluated_memo_;
  std::vector<int> scope_;  // resources entered, when some `$dynamicRef` needs them
  // The `$dynamicRef` targets being evaluated now, innermost last, each with the instance it runs
  // at.
  std::vector<std::pair<int, const void*>> dynamic_active_;
  // A deque, because adding to its end does not move the elements already there, whose addresses
  // serve as keys in the memo tables.
  std::deque<I> names_;  // property names validated as instances
};

}  // namespace

Validator::Validator(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here, where Impl is a complete type, as unique_ptr needs for the deletion.
Validator::~Validator() = default;

namespace {

template <typename I>
Outcome run(const Validator::Impl& impl, const I& instance, bool want_error, const StopCheck* stop) {
  // Each call gets its own Evaluator, so calls on the same Validator share only the constant Impl.
  Evaluator<I> e(impl, stop);
  Outcome out;
  out.valid = e.eval(impl.root, instance, want_error, 0);
  // A stopped run reports `valid` as false too, so this flag is what tells an interruption from a
  // real failure.
  out.stopped = e.stopped;
  out.error = std::move(e.error);
  return out;
}

}  // namespace

Outcome Validator::validate(const Value& instance, bool want_error, const StopCheck* stop) const {
  return run(*impl_, instance, want_error, stop);
}

Outcome Validator::validate(const platform::json::JsonValue& instance, bool want_error, const StopCheck* stop) const {
  return run(*impl_, instance, want_error, stop);
}

// Without a stop callback the run cannot be interrupted, so the answer is always a verdict.
bool Validator::is_valid(const Value& instance) const { return validate(instance, false, nullptr).valid; }

std::optional<ValidationError> Validator::first_error(const Value& instance) const {
  // Empty if the instance is valid. Only here and in validate() with `want_error` set are the
  // location path and the message kept.
  return validate(instance, true, nullptr).error;
}

std::expected<std::shared_ptr<const Validator>, std::string> compile(Value schema) {
  auto impl = std::make_unique<Validator::Impl>();
  // The schema goes to its final place before compilation, since nodes store addresses inside it.
  // Impl lives on the heap and only the pointer to it is moved afterwards, so those addresses
  // remain valid in the finished Validator.
  impl->document = std::move(schema);
  if (impl->document.kind != Value::Kind::Object && impl->document.kind != Value::Kind::Bool)
    return std::unexpected(std::string("The root schema must be an object or a boolean."));
  Compiler compiler(*impl);
  if (auto ok = compiler.run(); !ok) return std::unexpected(std::move(ok.error()));
  return std::make_shared<const Validator>(std::move(impl));
}

// Escapes a key for use in a JSON Pointer: "a/b~c" becomes "a~1b~0c". Working character by
// character means that the "~" of an inserted "~1" is not escaped again; resolve() undoes this
// when it follows a pointer.
std::string pointer_escape(std::string_view key) {
  std::string out;
  for (char c : key) {
    if (c == '~') out += "~0";
    else if (c == '/') out += "~1";
    else out += c;
  }
  return out;
}

}  // namespace platform::json_schema
