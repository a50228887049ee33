/*
 * Each value is built from its parts: a list or object is made first, then the set calls move
 * finished children into it. Objects under a schema also need a Shape from shape(), which turns a
 * property's position into its key. The builder owns the shapes, so it must outlive their use. No
 * call here refuses a value.
 */
#pragma once
// A ShapedRepairScan output builder that answers a JsonValue tree, so the
// read's answer can be set beside the repair's (tests and the fuzz target).
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json_repair/json_value.h"
#include "json_repair/parse_schema.h"

namespace krel {

struct ShapedRepairTreeBuilder {
  using Value = JsonValue;
  struct Shape {
    std::vector<std::string> keys;
  };
  // Held by pointer so the addresses shape() gave out stay good when the vector grows.
  std::vector<std::unique_ptr<Shape>> shapes;

  std::optional<JsonValue> leaf(const JsonValue& v) { return v; }
  std::optional<JsonValue> string(std::string_view s) { return JsonValue::string(s); }
  std::optional<JsonValue> list(std::size_t n) { return JsonValue::array(JsonArray(n)); }
  // i must be below the n given to list(); nothing here checks it.
  bool set_item(JsonValue& list, std::size_t i, JsonValue item) {
    list.as_array()[i] = std::move(item);
    return true;
  }
  std::optional<JsonValue> dict() { return JsonValue::object(); }
  bool set_key(JsonValue& dict, std::string_view key, JsonValue item) {
    insert_member(dict, std::string(key), std::move(item));
    return true;
  }
  const Shape* shape(const ObjectSchemaView& view) {
    auto s = std::make_unique<Shape>();
    for (const JsonMember& p : view.properties) s->keys.push_back(p.key);
    shapes.push_back(std::move(s));
    return shapes.back().get();
  }
  std::optional<JsonValue> object(const Shape&, bool) { return JsonValue::object(); }
  bool set_member(JsonValue& object, const Shape& s, std::size_t property, JsonValue item) {
    object.as_object().push_back(JsonMember{s.keys[property], std::move(item)});
    return true;
  }
  bool progressed() { return true; }
};

}  // namespace krel
