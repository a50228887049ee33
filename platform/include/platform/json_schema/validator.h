#pragma once
// Our JSON Schema validator (2020-12 rules whatever `$schema` says): its own
// JSON value model, compile-once immutable validators shared by handle, the
// first error with its instance location as a JSON Pointer. Patterns run on
// RE2 (linear time); `format` only annotates; references resolve inside the
// document: JSON Pointers, `$anchor` names and embedded `$id` resources;
// `$dynamicRef` follows the resources entered; `unevaluatedProperties` /
// `unevaluatedItems` see what in-place applicators evaluated; `definitions`
// resolves like `$defs` and `dependencies` as `dependentRequired` /
// `dependentSchemas`.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::json {
class JsonValue;
}

namespace platform::json_schema {

// One object key as a JSON Pointer segment ("~" -> "~0", "/" -> "~1").
std::string pointer_escape(std::string_view key);

// Null, bool, unsigned / negative 64-bit integers, finite doubles, strings,
// arrays, objects (members in order).
struct Value {
  enum class Kind : std::uint8_t { Null, Bool, UInt, NegInt, Double, String, Array, Object };
  Kind kind = Kind::Null;
  bool b = false;
  std::uint64_t u = 0;
  std::int64_t i = 0;  // NegInt, always < 0
  double d = 0;
  std::string s;
  std::vector<Value> array;
  std::vector<std::pair<std::string, Value>> object;

  static Value null() { return {}; }
  static Value boolean(bool v) { Value x; x.kind = Kind::Bool; x.b = v; return x; }
  static Value integer(std::int64_t v);
  static Value unsigned_integer(std::uint64_t v) { Value x; x.kind = Kind::UInt; x.u = v; return x; }
  static Value number(double v) { Value x; x.kind = Kind::Double; x.d = v; return x; }
  static Value string(std::string v) { Value x; x.kind = Kind::String; x.s = std::move(v); return x; }
  static Value make_array(std::vector<Value> v = {}) { Value x; x.kind = Kind::Array; x.array = std::move(v); return x; }
  static Value make_object(std::vector<std::pair<std::string, Value>> v = {}) {
    Value x; x.kind = Kind::Object; x.object = std::move(v); return x;
  }
  bool is_number() const { return kind == Kind::UInt || kind == Kind::NegInt || kind == Kind::Double; }
  const Value* find(std::string_view key) const;
};

// JSON equality: 1 == 1.0, true != 1, objects without regard to order.
bool json_equal(const Value& a, const Value& b);

struct ValidationError {
  std::string message;
  std::string instance_location;  // JSON Pointer, empty at the root
};

// Asked every 4,096 validation steps; true stops the validation.
using StopCheck = std::function<bool()>;

struct Outcome {
  bool valid = true;
  bool stopped = false;  // the stop check fired; `valid` means nothing then
  std::optional<ValidationError> error;
};

class Validator {
 public:
  struct Impl;
  explicit Validator(std::unique_ptr<Impl> impl);
  ~Validator();
  bool is_valid(const Value& instance) const;
  std::optional<ValidationError> first_error(const Value& instance) const;
  // Either answer under a stop check.
  Outcome validate(const Value& instance, bool want_error, const StopCheck* stop) const;
  // A JSON reader's value as parsed, without a copy: answers as `Value`
  // would for its copy (a big integer is its exact integer when it fits 64
  // bits, else the nearest double; `Missing` is ""). Its numbers must be
  // finite.
  Outcome validate(const platform::json::JsonValue& instance, bool want_error, const StopCheck* stop) const;

 private:
  std::unique_ptr<Impl> impl_;
};

// The compile error's text names the keyword or reference at fault.
std::expected<std::shared_ptr<const Validator>, std::string> compile(Value schema);

}  // namespace platform::json_schema
