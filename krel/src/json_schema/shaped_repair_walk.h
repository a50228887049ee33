#pragma once
// The guided repair of a strictly read value under a schema whose repair
// output is valid by construction (single `type` names, `properties`,
// `required`, one `items`), told in one read-only walk that hands the
// repaired value to a builder piece by piece: no repaired tree, and none of
// the passes around the repair (key pass, validation of the value read,
// check of the output). It tells the usual outcome only; a walk that meets
// anything else (an undeclared key, a missing required one, a value its
// type does not take as it is or by a plain coercion, a number the
// validator refuses, deep nesting, a change to a value that may be valid as
// read) gives up, and the caller goes on with the repair itself.
//
// The builder: a movable owning `Value` and `Shape`, and
//   std::optional<Value> leaf(const JsonValue& scalar);
//   std::optional<Value> as_is(const JsonValue& value);  // unchanged, any depth
//   std::optional<Value> list(std::size_t n);
//   bool set_item(Value& list, std::size_t i, Value item);
//   const Shape* shape(const ObjectSchemaView& view, bool lasting);  // lasting: the view outlives the walk
//   std::optional<Value> object(const Shape& shape, bool every_property);
//   bool set_member(Value& object, const Shape& shape, std::size_t property, Value item);
// A nullopt, null or false ends the walk.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "json_repair/repair_driver.h"
#include "json_schema/guided_repair.h"
#include "json_schema/locale_numbers.h"
#include "json_schema/object_view.h"
#include "json_schema/repair_context.h"
#include "json_schema/validator_values.h"
#include "platform/short_equal.h"

namespace krel {

template <typename Builder>
class ShapedRepairWalk {
 public:
  using Value = typename Builder::Value;
  using Shape = typename Builder::Shape;

  // Whether the walk can stand for finish_repair of what `start` read.
  static bool applies(const RepairStart& start) {
    if (!start.value || start.odd_numbers || !start.context || start.clock.limited()) return false;
    const SchemaRepairContext& ctx = *start.context;
    return ctx.prepared_schema().repair_output_valid && !ctx.has_string_formats() && !ctx.logging() &&
           !ctx.salvage();
  }

  ShapedRepairWalk(SchemaRepairContext& ctx, Builder& builder) : ctx_(ctx), builder_(builder) {}

  // The value finish_repair gives for `value` (what applies() accepted), or
  // nothing when the walk cannot tell.
  std::optional<Value> run(const JsonValue& value) {
    auto out = walk(value, ctx_.root_schema(), 0);
    // A changed value is the answer only when the value read fails the
    // schema; an integral float brought to an integer may not.
    if (out && changed_ && !invalid_) return std::nullopt;
    return out;
  }

 private:
  static constexpr std::size_t kNone = ~std::size_t{0};

  std::optional<Value> walk(const JsonValue& v, const JsonValue& node, std::size_t depth) {
    if (&node == last_object_node_) return object(v, *last_object_, depth);
    if (const auto type = scalar_type_only(node)) return scalar(v, *type, node);
    const JsonValue* type = find_member(node, "type");
    if (!type || !type->is_string()) return std::nullopt;
    if (type->text() == "array") return array(v, node, depth);
    if (type->text() != "object") return std::nullopt;
    if (!v.is_object()) return std::nullopt;
    // An object node is read once: its view (cached for nodes of the root
    // schema) and what its members need.
    if (auto it = objects_.find(&node); it != objects_.end()) return object(v, remember(node, it->second), depth);
    std::optional<ObjectSchemaView> scratch;
    const ObjectSchemaView& view = ctx_.object_view(node, scratch);
    ObjectNode info = object_node(node, view, !scratch);
    if (scratch) return info.shape ? object(v, info, depth) : std::nullopt;
    if (!info.shape) return std::nullopt;
    return object(v, remember(node, objects_.emplace(&node, std::move(info)).first->second), depth);
  }

  // What object() reads of an object node and its view.
  struct ObjectNode {
    const ObjectSchemaView* view;
    const Shape* shape;  // null when the builder failed
    // For each property, its scalar type, or Other when its schema is more
    // than a scalar `type` (then `own` when present holds that schema).
    std::vector<ScalarType> types;
    // The node's own `properties` (the view holds copies; the node's own
    // keep their views cached), when it matches the view member for member.
    const JsonObject* own = nullptr;
  };

  ObjectNode object_node(const JsonValue& node, const ObjectSchemaView& view, bool lasting) {
    ObjectNode info{&view, builder_.shape(view, lasting), {}, nullptr};
    info.types.reserve(view.properties.size());
    for (std::size_t j = 0; j < view.properties.size(); ++j)
      info.types.push_back(view.scalar_only[j]
                               ? scalar_type_named(view.properties[j].value.as_object()[0].value.text())
                               : ScalarType::Other);
    const JsonValue* own = find_member(node, "properties");
    if (own && own->is_object() && own->as_object().size() == view.properties.size()) info.own = &own->as_object();
    return info;
  }

  const ObjectNode& remember(const JsonValue& node, const ObjectNode& info) {
    last_object_node_ = &node;
    last_object_ = &info;
    return info;
  }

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

  std::optional<Value> scalar(const JsonValue& v, std::string_view type, const JsonValue& node) {
    return scalar(v, scalar_type_named(type), type, node);
  }
  std::optional<Value> scalar(const JsonValue& v, ScalarType t, std::string_view type, const JsonValue& node) {
    if (t == ScalarType::Other) return std::nullopt;
    if (kept(v.kind(), t)) return builder_.leaf(v);
    // No scalar type takes a container.
    if (v.is_array() || v.is_object() || v.is_missing()) return std::nullopt;
    const PathText path("$");  // read by failures only, which end the walk
    // The usual coercions are called as coerce_scalar_to_schema calls them,
    // without a copy of the value.
    const bool numeric = t == ScalarType::Integer || t == ScalarType::Number;
    auto r = numeric && v.is_string() ? coerce_number_text(ctx_, v.text(), t == ScalarType::Integer, path, node)
             : t == ScalarType::Integer && v.is_float()
                 ? integral_float_value(v.as_float()).value_or(JsonValue::missing())
                 : coerce_scalar_to_schema(ctx_, v, type, node, path);
    if (!r || !plain_for_validator(*r)) return std::nullopt;  // a Missing is not plain
    changed_ = true;
    // Every other coercion starts from a kind the type refuses.
    if (t != ScalarType::Integer || !v.is_float()) invalid_ = true;
    return builder_.leaf(*r);
  }

  std::optional<Value> array(const JsonValue& v, const JsonValue& node, std::size_t depth) {
    if (!v.is_array() || depth + 2 >= kSchemaDepthLimit) return std::nullopt;
    const JsonValue* items = find_member(node, "items");
    if (!items) {
      if (!plain_for_validator(v, depth)) return std::nullopt;
      return builder_.as_is(v);
    }
    const JsonArray& elements = v.as_array();
    auto out = builder_.list(elements.size());
    if (!out) return std::nullopt;
    for (std::size_t i = 0; i < elements.size(); ++i) {
      auto item = walk(elements[i], *items, depth + 1);
      if (!item || !builder_.set_item(*out, i, std::move(*item))) return std::nullopt;
    }
    return out;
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

  std::optional<Value> object(const JsonValue& v, const ObjectNode& info, std::size_t depth) {
    if (!v.is_object() || depth + 2 >= kSchemaDepthLimit) return std::nullopt;
    const ObjectSchemaView& view = *info.view;
    const JsonObject& members = v.as_object();
    const std::size_t n = members.size();
    const std::size_t k = view.properties.size();
    if (n > k) return std::nullopt;  // a key no property declares
    // The usual record: the properties in their order.
    bool in_order = n == k;
    for (std::size_t i = 0; in_order && i < n; ++i)
      in_order = platform::same_bytes(members[i].key, view.properties[i].key);
    std::vector<std::size_t> at;  // member of each property, when out of order
    if (!in_order) {
      at.assign(k, kNone);
      std::size_t hint = 0;
      std::size_t last = 0;
      for (std::size_t i = 0; i < n; ++i) {
        const auto j = property_position(view, members[i].key, hint);
        if (!j) return std::nullopt;
        // The repair writes the members in schema order.
        if (i > 0 && *j < last) changed_ = true;
        last = *j;
        at[*j] = i;
      }
    }
    if (!in_order || !view.required_declared) {
      std::size_t hint = 0;
      for (const std::string& name : view.required)
        if (!position_from(members, name, hint)) return std::nullopt;
    }
    auto out = builder_.object(*info.shape, n == k);
    if (!out) return std::nullopt;
    for (std::size_t j = 0; j < k; ++j) {
      const std::size_t i = in_order ? j : at[j];
      if (i == kNone) continue;
      const JsonValue& property = view.properties[j].value;
      auto item = info.types[j] != ScalarType::Other
                      ? scalar(members[i].value, info.types[j], property.as_object()[0].value.text(), property)
                      : walk(members[i].value, info.own ? (*info.own)[j].value : property, depth + 1);
      if (!item || !builder_.set_member(*out, *info.shape, j, std::move(*item))) return std::nullopt;
    }
    return out;
  }

  SchemaRepairContext& ctx_;
  Builder& builder_;
  std::unordered_map<const JsonValue*, ObjectNode> objects_;  // nodes of lasting views
  const JsonValue* last_object_node_ = nullptr;
  const ObjectNode* last_object_ = nullptr;
  bool changed_ = false;  // the repaired value differs from the value read
  bool invalid_ = false;  // the value read surely fails the schema
};

}  // namespace krel
