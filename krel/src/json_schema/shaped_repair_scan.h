#pragma once
// The guided repair of a text under a schema whose repair output is valid
// by construction (single `type` names, `properties`, `required`, one
// `items`), told while the strict reader reads the text: each value is
// brought to its schema as it is read and handed to an output builder, so
// neither the tree of the text nor the repaired tree is built, and none of
// the passes around the repair run (key pass, validation of the value read,
// check of the output). It tells the usual outcome only; a read that meets
// anything else (text that is not strict JSON, an undeclared, repeated or
// missing required key, a value its type does not take as it is or by a
// plain coercion, a number the validator refuses, deep nesting, a change to
// a value that may be valid as read) gives up, and the caller runs the
// repair on the text.
//
// The output builder: a movable owning `Value` and `Shape`, and
//   std::optional<Value> leaf(const JsonValue& scalar);
//   std::optional<Value> string(std::string_view utf8);
//   std::optional<Value> list(std::size_t n);
//   bool set_item(Value& list, std::size_t i, Value item);
//   std::optional<Value> dict();  // an object kept as read
//   bool set_key(Value& dict, std::string_view key, Value item);  // a repeated key keeps its place
//   const Shape* shape(const ObjectSchemaView& view);  // the view outlives the read
//   std::optional<Value> object(const Shape& shape, bool every_property);
//   bool set_member(Value& object, const Shape& shape, std::size_t property, Value item);
//   bool progressed();  // after each element and member
// A nullopt, null or false ends the read.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "json_repair/repair_driver.h"
#include "json_schema/guided_repair.h"
#include "json_schema/locale_numbers.h"
#include "json_schema/object_view.h"
#include "json_schema/repair_context.h"
#include "json_schema/validator_values.h"
#include "platform/json/strict_scanner.h"
#include "platform/short_equal.h"

namespace krel {

template <typename Out>
class ShapedRepairScan {
  struct ObjectNode;
  // What a value is to be, by its schema node.
  struct Expect {
    enum Kind { Fail, AsIs, Scalar, Array, Object } kind = Fail;
    ScalarType type = ScalarType::Other;
    std::string_view name;                // of the scalar type
    const JsonValue* node = nullptr;      // the scalar's schema node
    const Expect* items = nullptr;        // an array's elements (AsIs without `items`)
    const ObjectNode* object = nullptr;
  };
  // What an object node's members need.
  struct ObjectNode {
    const ObjectSchemaView* view;
    const typename Out::Shape* shape;
    std::vector<Expect> scalars;               // of the scalar properties
    std::vector<const Expect*> properties;     // in schema order
    std::vector<std::string_view> names;       // of the properties, in the view
    // Each name and its closing quotation mark as the first bytes of a word
    // (`key_masks` keeps them), for a name of at most 7 bytes that reads as
    // itself in JSON text (no quotation mark, backslash or control byte);
    // a zero mask for the others.
    std::vector<std::uint64_t> key_words, key_masks;
    std::vector<std::size_t> required;         // positions of the required properties
    bool required_declared;
  };

 public:
  using Value = typename Out::Value;

  // Whether the read can stand for read_strictly and finish_repair of
  // `start` (made by start_repair without its read).
  static bool applies(const RepairStart& start, const RepairOptions& options) {
    if (!start.context || start.clock.limited() || options.skip_json_loads) return false;
    const SchemaRepairContext& ctx = *start.context;
    return ctx.prepared_schema().repair_output_valid && !ctx.has_string_formats() && !ctx.logging() &&
           !ctx.salvage();
  }

  ShapedRepairScan(SchemaRepairContext& ctx, Out& out) : ctx_(ctx), out_(out) {}

  // The value finish_repair gives for `text` (the text start_repair reads),
  // or nothing when the read cannot tell.
  std::optional<Value> run(std::string_view text) {
    const std::size_t start = platform::json::skip_json_whitespace(text, 0);
    // A text cut short (the usual text that is not JSON) is told by its last
    // byte, before any of it is read: an array or object read strictly ends
    // the text but for white space.
    std::size_t end = text.size();
    while (end > start && platform::json::is_json_whitespace(text[end - 1])) --end;
    if (end > start && ((text[start] == '[' && text[end - 1] != ']') || (text[start] == '{' && text[end - 1] != '}')))
      return std::nullopt;
    platform::json::StrictJsonReader reader{text, start, 0};
    expect_ = expectation(ctx_.root_schema());
    std::optional<Value> value = platform::json::StrictScanner<ShapedRepairScan>(reader, *this).value();
    if (!value || failed_ || reader.odd_numbers) return std::nullopt;
    if (platform::json::skip_json_whitespace(text, reader.position) != text.size()) return std::nullopt;
    // A changed value is the answer only when the value read fails the
    // schema; an integral float brought to an integer may not.
    if (changed_ && !invalid_) return std::nullopt;
    return value;
  }

  // ---- the strict scanner's builder ----

  std::optional<Value> null() { return scalar(JsonValue::null()); }
  std::optional<Value> boolean(bool b) { return scalar(JsonValue::boolean(b)); }
  std::optional<Value> integer(std::int64_t i) { return scalar(JsonValue::integer(i)); }
  std::optional<Value> floating(double d) {
    if (!std::isfinite(d)) return fail();  // the validator refuses it
    return scalar(JsonValue::floating(d));
  }
  std::optional<Value> big_integer(std::string_view) { return fail(); }
  std::optional<Value> string(std::string_view s) {
    const Expect& e = *expect_;
    if (e.kind == Expect::AsIs || (e.kind == Expect::Scalar && e.type == ScalarType::String)) return out_.string(s);
    if (e.kind != Expect::Scalar) return fail();  // JSON text in a string, or one to split: the repair's
    // The usual coercions (a number as written, a boolean word) straight to
    // their value; the log they would write is off here.
    if (e.type == ScalarType::Integer || e.type == ScalarType::Number) {
      const bool integer = e.type == ScalarType::Integer;
      if (auto w = number_as_written(s, integer)) return coerced(w->value);
      return coerced(coerce_number_text(ctx_, s, integer, kPath, *e.node), true);
    }
    if (e.type == ScalarType::Boolean && !ctx_.check_deadline())
      if (const auto b = boolean_word(s)) return coerced(JsonValue::boolean(*b));
    return coerced(coerce_scalar_to_schema(ctx_, JsonValue::string(s), e.name, *e.node, kPath), true);
  }
  std::optional<Value> empty_array() {
    const Expect& e = *expect_;
    if ((e.kind != Expect::Array && e.kind != Expect::AsIs) || too_deep()) return fail();
    return out_.list(0);
  }
  std::optional<Value> empty_object() {
    const Expect& e = *expect_;
    if (too_deep()) return fail();
    if (e.kind == Expect::AsIs) return out_.dict();
    if (e.kind != Expect::Object || !e.object->required.empty() || !e.object->required_declared) return fail();
    return out_.object(*e.object->shape, e.object->view->properties.empty());
  }

  struct Array {
    std::size_t base;        // its first element on elements_
    const Expect* items;     // what each element is
  };
  Array begin_array() {
    const Expect& e = *expect_;
    Array a{elements_.size(), nullptr};
    if (too_deep()) {
      failed_ = true;
    } else if (e.kind == Expect::AsIs) {
      a.items = &as_is_;
    } else if (e.kind == Expect::Array) {
      a.items = e.items;
    } else {
      failed_ = true;  // a value to wrap in an array, or an object's: the repair's
    }
    ++depth_;
    if (a.items) expect_ = a.items;
    return a;
  }
  bool element(Array& a, Value&& v) {
    if (failed_) return false;
    elements_.push_back(std::move(v));
    expect_ = a.items;
    return out_.progressed();
  }
  std::optional<Value> end_array(Array& a) {
    --depth_;
    if (failed_) return std::nullopt;
    const std::size_t n = elements_.size() - a.base;
    auto list = out_.list(n);
    if (!list) return fail();
    for (std::size_t i = 0; i < n; ++i)
      if (!out_.set_item(*list, i, std::move(elements_[a.base + i]))) return fail();
    elements_.erase(elements_.begin() + static_cast<std::ptrdiff_t>(a.base), elements_.end());
    return list;
  }

  struct Object {
    const ObjectNode* node;  // null for an object kept as read
    std::optional<Value> dict;  // an object kept as read
    std::size_t base;        // its first slot on slots_
    std::size_t property = 0;  // of the last key
    std::size_t hint = 0;
    std::size_t filled = 0;
    std::string key;  // of an object kept as read
  };
  Object begin_object() {
    const Expect& e = *expect_;
    Object o{nullptr, std::nullopt, slots_.size()};
    if (too_deep()) {
      failed_ = true;
    } else if (e.kind == Expect::AsIs) {
      o.dict = out_.dict();
      if (!o.dict) failed_ = true;
    } else if (e.kind == Expect::Object) {
      o.node = e.object;
      slots_.resize(slots_.size() + o.node->view->properties.size());
    } else {
      failed_ = true;  // an array mapped to an object, or a scalar's: the repair's
    }
    ++depth_;
    return o;
  }
  bool key(Object& o, std::string_view key, bool /*transient: read at once*/) {
    if (failed_) return false;
    if (!o.node) {
      o.key.assign(key);
      expect_ = &as_is_;
      return true;
    }
    // Members mostly come in schema order: the next property first.
    const std::size_t next = o.hint;
    const auto j = next < o.node->names.size() && platform::same_bytes(o.node->names[next], key)
                       ? std::optional<std::size_t>(o.hint++)
                       : property_position(*o.node->view, key, o.hint);
    return take_property(o, j);
  }
  // The next property's name, told by one word compare where it can be.
  std::size_t known_key(Object& o, const char* p, const char* end) {
    if (failed_ || !o.node || end - p < 8) return 0;
    const std::size_t next = o.hint;
    if (next >= o.node->key_masks.size()) return 0;
    const std::uint64_t mask = o.node->key_masks[next];
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    if (mask == 0 || (w & mask) != o.node->key_words[next]) return 0;
    ++o.hint;
    if (!take_property(o, next)) return 0;  // read again, and refused again
    return o.node->names[next].size() + 1;
  }
  bool member(Object& o, Value&& v) {
    if (failed_) return false;
    if (!o.node) {
      if (!out_.set_key(*o.dict, o.key, std::move(v))) return false;
    } else {
      slots_[o.base + o.property] = std::move(v);
      ++o.filled;
    }
    return out_.progressed();
  }
  std::optional<Value> end_object(Object& o) {
    --depth_;
    if (failed_) return std::nullopt;
    if (!o.node) return std::move(o.dict);
    const ObjectNode& node = *o.node;
    if (!node.required_declared) return fail();
    for (std::size_t j : node.required)
      if (!slots_[o.base + j]) return fail();
    const std::size_t k = node.view->properties.size();
    auto object = out_.object(*node.shape, o.filled == k);
    if (!object) return fail();
    for (std::size_t j = 0; j < k; ++j) {
      std::optional<Value>& slot = slots_[o.base + j];
      if (slot && !out_.set_member(*object, *node.shape, j, std::move(*slot))) return fail();
    }
    slots_.resize(o.base);
    return object;
  }

 private:
  static constexpr std::string_view kPath = "$";  // read by failures only, which end the read

  bool take_property(Object& o, std::optional<std::size_t> j) {
    // An undeclared key, or a repeated one: the repair's.
    if (!j || slots_[o.base + *j]) return false;
    // The repair writes the members in schema order.
    if (o.filled > 0 && *j < o.property) changed_ = true;
    o.property = *j;
    expect_ = o.node->properties[*j];
    return true;
  }

  std::optional<Value> fail() {
    failed_ = true;
    return std::nullopt;
  }
  // Containers at this depth the validator's plain-value rule still takes.
  bool too_deep() const { return depth_ + 2 >= kSchemaDepthLimit; }

  // Kinds each scalar type keeps as they are.
  static bool kept(JsonKind kind, ScalarType type) {
    switch (type) {
      case ScalarType::Null: return kind == JsonKind::Null;
      case ScalarType::Boolean: return kind == JsonKind::Bool;
      case ScalarType::Integer: return kind == JsonKind::Int || kind == JsonKind::BigInt;
      case ScalarType::Number: return kind == JsonKind::Int || kind == JsonKind::BigInt || kind == JsonKind::Float;
      case ScalarType::String: return kind == JsonKind::String;
      case ScalarType::Other: return false;
    }
    return false;
  }

  // A number, boolean or null read (strings have their own way).
  std::optional<Value> scalar(const JsonValue& v) {
    const Expect& e = *expect_;
    if (e.kind == Expect::AsIs) return out_.leaf(v);
    if (e.kind != Expect::Scalar) return fail();  // a value to wrap in an array, or an object's
    if (kept(v.kind(), e.type)) return out_.leaf(v);
    // Only an integral float under `integer` may be valid as read; every
    // other coercion starts from a kind the type refuses.
    const bool refused = !(e.type == ScalarType::Integer && v.is_float());
    if (e.type == ScalarType::Integer && v.is_float())
      return coerced(integral_float_value(v.as_float()).value_or(JsonValue::missing()), refused);
    return coerced(coerce_scalar_to_schema(ctx_, v, e.name, *e.node, kPath), refused);
  }
  std::optional<Value> coerced(const std::expected<JsonValue, std::string>& r, bool refused) {
    if (!r || !plain_for_validator(*r)) return fail();  // a Missing is not plain
    changed_ = true;
    if (refused) invalid_ = true;
    return out_.leaf(*r);
  }
  // A string brought to another type: the value read surely fails.
  std::optional<Value> coerced(const JsonValue& v) {
    if (!plain_for_validator(v)) return fail();
    changed_ = true;
    invalid_ = true;
    return out_.leaf(v);
  }

  // The position of a property by name, searching from `hint` and round.
  static std::optional<std::size_t> property_position(const ObjectSchemaView& view, std::string_view name,
                                                      std::size_t& hint) {
    if (view.indexes) {
      const auto it = view.indexes->by_name.find(std::string(name));
      if (it == view.indexes->by_name.end()) return std::nullopt;
      return it->second;
    }
    return position_from(view.properties, name, hint);
  }

  // The expectation for values under `node`, made once per node with those
  // of the nodes below (a schema of plain types nests no deeper than the
  // schema depth limit).
  const Expect* expectation(const JsonValue& node) {
    if (auto it = expects_.find(&node); it != expects_.end()) return it->second.get();
    auto e = std::make_unique<Expect>();
    Expect* made = e.get();
    expects_.emplace(&node, std::move(e));
    fill(*made, node);
    return made;
  }
  void fill(Expect& e, const JsonValue& node) {
    if (const auto type = scalar_type_only(node)) {
      e = scalar_expect(*type, node);
      return;
    }
    const JsonValue* type = node.is_object() ? find_member(node, "type") : nullptr;
    if (!type || !type->is_string()) return;
    if (type->text() == "array") {
      const JsonValue* items = find_member(node, "items");
      e.kind = Expect::Array;
      e.items = items ? expectation(*items) : &as_is_;
      return;
    }
    if (type->text() != "object") return;
    std::optional<ObjectSchemaView> scratch;
    const ObjectSchemaView& view = ctx_.object_view(node, scratch);
    if (scratch) return;  // a view this call alone holds: the repair's
    auto object = std::make_unique<ObjectNode>();
    object->view = &view;
    object->shape = out_.shape(view);
    if (!object->shape) return;
    object->required_declared = view.required_declared;
    for (const std::string& name : view.required) {
      std::size_t hint = 0;
      if (const auto j = property_position(view, name, hint)) object->required.push_back(*j);
      else object->required_declared = false;
    }
    const JsonValue* own = find_member(node, "properties");
    const bool same = own && own->is_object() && own->as_object().size() == view.properties.size();
    const std::size_t k = view.properties.size();
    object->scalars.resize(k);
    object->properties.reserve(k);
    for (const JsonMember& p : view.properties) {
      object->names.push_back(p.key);
      const auto [word, mask] = key_word(p.key);
      object->key_words.push_back(word);
      object->key_masks.push_back(mask);
    }
    ObjectNode* at = object.get();
    e.kind = Expect::Object;
    e.object = at;
    objects_.push_back(std::move(object));
    for (std::size_t j = 0; j < k; ++j) {
      const JsonValue& property = view.properties[j].value;
      // Scalars are coerced against the view's copy, as the repair does;
      // containers follow the node's own schemas, whose views stay cached.
      if (view.scalar_only[j]) {
        at->scalars[j] = scalar_expect(property.as_object()[0].value.text(), property);
        at->properties.push_back(&at->scalars[j]);
      } else {
        at->properties.push_back(same ? expectation(own->as_object()[j].value) : &fail_);
      }
    }
  }
  static std::pair<std::uint64_t, std::uint64_t> key_word(std::string_view name) {
    if (name.size() > 7) return {0, 0};
    for (const char c : name)
      if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20) return {0, 0};
    unsigned char bytes[8] = {}, ones[8] = {};
    std::memcpy(bytes, name.data(), name.size());
    bytes[name.size()] = '"';
    std::memset(ones, 0xFF, name.size() + 1);
    std::uint64_t word, mask;
    std::memcpy(&word, bytes, 8);
    std::memcpy(&mask, ones, 8);
    return {word, mask};
  }
  static Expect scalar_expect(std::string_view name, const JsonValue& node) {
    Expect e;
    e.type = scalar_type_named(name);
    if (e.type == ScalarType::Other) return e;
    e.kind = Expect::Scalar;
    e.name = name;
    e.node = &node;
    return e;
  }

  SchemaRepairContext& ctx_;
  Out& out_;
  const Expect* expect_ = nullptr;  // what the next value read is to be
  Expect as_is_{Expect::AsIs};
  Expect fail_{Expect::Fail};
  std::unordered_map<const JsonValue*, std::unique_ptr<Expect>> expects_;
  std::vector<std::unique_ptr<ObjectNode>> objects_;
  std::vector<Value> elements_;                  // of the open arrays
  std::vector<std::optional<Value>> slots_;      // of the open objects, one for each property
  std::size_t depth_ = 0;  // open arrays and objects
  bool failed_ = false;
  bool changed_ = false;  // the repaired value differs from the value read
  bool invalid_ = false;  // the value read surely fails the schema
};

}  // namespace krel
