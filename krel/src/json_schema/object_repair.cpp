// Objects bent towards an object schema: unwrapping, required filling,
// undeclared members, declared properties in schema order.

#include <optional>
#include <string>
#include <vector>

#include "json_schema/guided_repair.h"
#include "json_schema/object_view.h"
#include "json_schema/schema_refs.h"
#include "json_schema/validator_values.h"
#include "platform/json_schema/re2_bridge.h"

namespace krel {

namespace {

// Supplies the kind shown in the step 4 error, for example "Expected object at $, got list." Both
// integer kinds read as "int", and kinds without a case of their own read as "str".
std::string_view kind_name(const JsonValue& v) {
  switch (v.kind()) {
    case JsonKind::Null: return "NoneType";
    case JsonKind::Bool: return "bool";
    case JsonKind::Int:
    case JsonKind::BigInt: return "int";
    case JsonKind::Float: return "float";
    case JsonKind::Array: return "list";
    case JsonKind::Object: return "dict";
    default: return "str";
  }
}

// The decision step 7 takes for one undeclared member, carried out in step 10 once the declared
// properties are placed. The member is found again by key at that point. Schemas are filled in
// just for Patterns; AdditionalSchema reads its schema from the view.
struct ExtraMember {
  enum class Disposition { Patterns, AdditionalSchema, Keep, Drop } disposition;
  std::string key;
  std::vector<JsonValue> schemas;
};

// Finds a value for a missing required property, trying default, const, the first enum value and
// then an empty container. A plain {"type": "string"} yields nothing, so the property stays
// missing and step 8 reports it. References are resolved first, and one that does not resolve to
// an object also yields nothing.
std::optional<JsonValue> required_fill(SchemaRepairContext& ctx, const JsonValue& schema, std::string_view path) {
  auto r = resolve_schema_node(ctx.root_schema(), schema);
  if (!r || r->kind != ResolvedSchema::Kind::Resolved || !r->node->is_object()) return std::nullopt;
  const JsonValue& node = *r->node;
  auto literal = [&](const JsonValue& v, std::string_view label) -> std::optional<JsonValue> {
    auto c = convert_schema_literal(v, path, label);
    // The conversion error is discarded here: an unusable literal counts as no fill and does not
    // end the repair.
    if (!c) return std::nullopt;
    return std::move(*c);
  };
  if (const JsonValue* d = find_member(node, "default")) return literal(*d, "default");
  if (const JsonValue* c = find_member(node, "const")) return literal(*c, "const");
  if (const JsonValue* e = find_member(node, "enum"); e && e->is_array() && !e->as_array().empty())
    return literal(e->as_array()[0], "enum");
  // The mere presence of minItems blocks the empty array, even with the value 0; the same goes for
  // minProperties and the empty object below.
  if (ctx.schema_is_array(node) && !find_member(node, "minItems")) return JsonValue::array();
  if (ctx.schema_is_object(node) && !find_member(node, "minProperties")) return JsonValue::object();
  return std::nullopt;
}

}  // namespace

// Whether a pattern the literal matcher does not support finds the key.
bool unsupported_pattern_matches(SchemaRepairContext& ctx, const std::string& pattern, std::string_view key) {
  namespace re2_bridge = platform::json_schema::re2_bridge;
  // The cache is keyed by pattern text and also keeps a null result, so a pattern that could not
  // be compiled is not tried again for the next key. Such a pattern matches nothing.
  auto it = ctx.pattern_cache.find(pattern);
  if (it == ctx.pattern_cache.end()) {
    // The shared pointer needs its own deleter because the regex has to go back through the
    // bridge's release function and not through delete.
    std::shared_ptr<const re2_bridge::Regex> re(re2_bridge::compile_bounded(pattern.data(), pattern.size(), 1 << 20),
                                                [](const re2_bridge::Regex* r) {
                                                  re2_bridge::release(const_cast<re2_bridge::Regex*>(r));
                                                });
    it = ctx.pattern_cache.emplace(pattern, re).first;
  }
  return it->second && re2_bridge::search(it->second.get(), key.data(), key.size());
}

// Steps 1 to 3 try to turn the value into an object, and step 4 rejects what is still something
// else. The remaining steps settle the members: fill, classify the undeclared ones, check the
// required ones, then repair in schema order. Extras are classified before the required check
// because a remapped key can supply a required name.
RepairResult repair_object_to_schema(SchemaRepairContext& ctx, JsonValue value, const JsonValue& node,
                                     std::string_view path, std::size_t depth) {
  // Arrays are reinterpreted only while salvaging, and only where the schema does not also look
  // like an array schema, since there the array may already be right.
  const bool shape_ok = ctx.salvage() && value.is_array() && ctx.schema_is_object(node) && !ctx.schema_is_array(node);
  // 1. An array mapped by property order.
  if (shape_ok) {
    const JsonValue* props = find_member(node, "properties");
    // Items are matched to properties purely by position, so the counts must be equal: [7, "x"]
    // against properties id and name becomes {"id": 7, "name": "x"}, while a three-item array is
    // left alone.
    if (props && props->is_object() && !props->as_object().empty() &&
        props->as_object().size() == value.as_array().size()) {
      JsonObject mapped;
      bool complete = true;
      const auto& members = props->as_object();
      for (std::size_t i = 0; i < members.size(); ++i) {
        // Items are not moved out of the array, so if a later one fails, the untouched array can
        // still go on to step 2 or the error in step 4.
        auto r = repair_to_schema(ctx, value.as_array()[i], members[i].value, member_path(path, members[i].key),
                                  depth + 1);
        if (!r) {
          // A defect in the schema or a final failure ends the whole repair. Any other error just
          // means the array does not fit this reading, and the mapping is dropped.
          if (is_schema_defect_error(r.error()) || is_final_repair_failure(r.error())) return r;
          complete = false;
          break;
        }
        mapped.push_back(JsonMember{members[i].key, std::move(*r)});
      }
      if (complete) {
        JsonValue object = JsonValue::object(std::move(mapped));
        log_entry(ctx, "map_array_to_object", path, "Mapped array to object by schema property order", value, object);
        value = std::move(object);
      }
    }
  }
  // 2. A single-item root array.
  if (ctx.salvage() && value.is_array() && ctx.schema_is_object(node) && !ctx.schema_is_array(node) && path == "$" &&
      value.as_array().size() == 1 && value.as_array()[0].is_object()) {
    // The item is copied out first because the array that holds it is then moved into the log
    // call.
    JsonValue item = value.as_array()[0];
    log_entry(ctx, "unwrap_root_array", path, "Unwrapped single-item root array to object while salvaging",
              std::move(value), item);
    value = std::move(item);
  }
  // 3. JSON text in a string.
  if (value.is_string()) {
    auto unwrapped = unwrap_json_string(ctx, std::move(value), WantedKind::Object, path,
                                        "Unwrapped JSON string to object to match schema",
                                        "Repaired malformed JSON string to object to match schema");
    if (!unwrapped) return unwrapped;
    value = std::move(*unwrapped);
  }
  // 4. Wrong kind.
  if (!value.is_object())
    return std::unexpected("Expected object at " + std::string(path) + ", got " + std::string(kind_name(value)) + ".");

  // Declared at function scope so that a view built in this storage lives as long as the reference
  // to it, which is read down to the last step.
  std::optional<ObjectSchemaView> view_scratch;
  const ObjectSchemaView& view = ctx.object_view(node, view_scratch);
  // This refers to the members inside value, so value must not be replaced from here on. Edits to
  // working are edits to the object that the in-place path returns.
  JsonObject& working = value.as_object();
  MemberIndex index = build_member_index(working);

  // 6. Required filling while salvaging.
  if (ctx.salvage()) {
    for (const std::string& name : view.required) {
      if (member_position(index, working, name)) continue;
      // A required name that has no entry in properties has no schema to draw a value from, so it
      // is left for step 8 to report.
      const JsonValue* schema = find_property(view, name);
      if (!schema) continue;
      const std::string mpath = member_path(path, name);
      auto fill = required_fill(ctx, *schema, mpath);
      if (!fill) continue;
      log_entry(ctx, "fill_required", mpath, "Filled missing required property while salvaging", std::nullopt, *fill);
      working.push_back(JsonMember{name, std::move(*fill)});
      // The index can hold views of the members' key text, and push_back may move the members, so
      // it is rebuilt after each insertion before the next lookup.
      index = build_member_index(working);
    }
  }

  // 7. Undeclared members.
  // The usual object holds the declared properties in schema order: none
  // of its members is undeclared, and each property is found where it is.
  std::vector<ExtraMember> extras;
  const std::size_t count = working.size();
  // Equal counts with the same key at each position prove the usual case. With members a, b and
  // properties a, b the loop below is skipped, and step 9 uses the property number as the member
  // position.
  bool in_order = count == view.properties.size();
  for (std::size_t i = 0; in_order && i < count; ++i)
    in_order = platform::same_bytes(working[i].key, view.properties[i].key);
  std::size_t declared_hint = 0;
  for (std::size_t i = 0; i < count && !in_order; ++i) {
    if (find_property_from(view, working[i].key, declared_hint)) continue;
    const std::string key = working[i].key;
    const std::string mpath = member_path(path, key);
    if (view.pattern_properties) {
      PatternMatches matches = match_pattern_properties(*view.pattern_properties, key);
      bool allowed_by_unsupported = false;
      for (const std::string& pattern : matches.unsupported) {
        log_entry(ctx, "suggest", mpath, "Skipped unsupported patternProperties regex '" + pattern + "'");
        allowed_by_unsupported = allowed_by_unsupported || unsupported_pattern_matches(ctx, pattern, key);
      }
      // A literal pattern match settles the key before resolve_unknown_key sees it, so a key
      // covered by patternProperties is not renamed to a similar declared property.
      if (!matches.schemas.empty()) {
        extras.push_back({ExtraMember::Disposition::Patterns, key, std::move(matches.schemas)});
        continue;
      }
      // A key a pattern we cannot apply allows is kept as it is.
      if (allowed_by_unsupported) {
        extras.push_back({ExtraMember::Disposition::Keep, key, {}});
        continue;
      }
    }
    auto resolution = resolve_unknown_key(ctx, key, working[i].value, working, view, path, depth);
    if (!resolution) return std::unexpected(std::move(resolution.error()));
    if (resolution->kind == KeyResolution::Kind::Remap) {
      log_entry(ctx, "remap_key", mpath,
                "Remapped unknown key '" + key + "' to schema property '" + resolution->name + "'",
                JsonValue::string(key), JsonValue::string(resolution->name));
      // The member is renamed where it stands and does not become an extra. The index is rebuilt
      // before step 8, which lets the new name satisfy a required property and be repaired under
      // its own schema in step 9.
      for (JsonMember& m : working) {
        if (m.key == key) {
          m.key = resolution->name;
          break;
        }
      }
      continue;
    }
    // A suggestion only adds a log entry. The member keeps its key and goes on to the
    // additionalProperties choice like any other unknown key.
    if (resolution->kind == KeyResolution::Kind::Suggest)
      log_entry(ctx, "suggest", mpath, "Unknown key '" + key + "'", std::nullopt, std::nullopt,
                "did you mean '" + resolution->name + "'?");
    // An object here is a schema to repair against and false drops the member. With true, any
    // other kind, or no additionalProperties at all, the member is kept.
    const auto& additional = view.additional_properties;
    if (additional && additional->is_object()) extras.push_back({ExtraMember::Disposition::AdditionalSchema, key, {}});
    else if (additional && additional->is_bool() && !additional->as_bool())
      extras.push_back({ExtraMember::Disposition::Drop, key, {}});
    else extras.push_back({ExtraMember::Disposition::Keep, key, {}});
  }

  // 8. Required check; members that are the properties in order hold every
  // required name when all of them are properties.
  index = build_member_index(working);
  std::size_t hint = 0;
  if (!in_order || !view.required_declared) {
    // Missing names are gathered so that one error lists them together, as in "Missing required
    // properties at $: a, b".
    std::string missing;
    for (const std::string& name : view.required) {
      if (member_position_from(index, working, name, hint)) continue;
      if (!missing.empty()) missing += ", ";
      missing += name;
    }
    if (!missing.empty())
      return std::unexpected("Missing required properties at " + std::string(path) + ": " + missing);
  }

  // 9. Declared properties in schema order. While the members are those
  // properties in that order (the usual object) each is repaired where it
  // stands; the first one out of order or an inserted default makes the new
  // object from the ones repaired so far (keys copied: later searches still
  // read them).
  JsonObject output;
  // An extra member rules out the in-place path, because extras are handled in step 10 and
  // appended after the declared properties.
  bool in_place = extras.empty();
  std::size_t placed = 0;  // members [0, placed) repaired in place
  // Switches once from repairing in place to building output, carrying over the members already
  // repaired; later calls do nothing. With properties a, b, c and members a, c, b, a is repaired
  // in place. Then b is found at position 2 while placed is 1, so a moves to output, and b and c
  // follow in schema order.
  const auto leave_place = [&] {
    if (!in_place) return;
    in_place = false;
    output.reserve(working.size());
    for (std::size_t k = 0; k < placed; ++k) output.push_back(JsonMember{working[k].key, std::move(working[k].value)});
  };
  hint = 0;
  for (std::size_t k = 0; k < view.properties.size(); ++k) {
    const JsonMember& property = view.properties[k];
    const PathText mpath(path, property.key);
    if (auto pos = in_order ? std::optional<std::size_t>(k) : member_position_from(index, working, property.key, hint)) {
      if (*pos != placed) leave_place();
      // A scalar-only property skips the general repair and reads its type name straight from the
      // first member of its schema. That relies on scalar_only being set just for schemas whose
      // first member holds that name.
      auto r = view.scalar_only[k]
                   ? repair_to_scalar_type(ctx, std::move(working[*pos].value), property.value,
                                           property.value.as_object()[0].value.text(), mpath, depth + 1)
                   : repair_to_schema(ctx, std::move(working[*pos].value), property.value, mpath, depth + 1);
      if (!r) return std::unexpected(std::move(r.error()));
      if (in_place) {
        working[*pos].value = std::move(*r);
        ++placed;
      } else {
        output.push_back(JsonMember{property.key, std::move(*r)});
      }
      continue;
    }
    // From here the property is absent from the object. Without an object schema holding a default
    // it is simply left out.
    if (!property.value.is_object()) continue;
    const JsonValue* d = find_member(property.value, "default");
    if (!d) continue;
    bool required = false;
    for (const std::string& name : view.required) required = required || name == property.key;
    if (required) continue;
    auto converted = convert_schema_literal(*d, mpath, "default");
    if (!converted) return std::unexpected(std::move(converted.error()));
    log_entry(ctx, "insert_default", mpath, "Inserted default value for missing property", std::nullopt, *converted);
    // An inserted default has no slot among the working members, so the new object must be started
    // before it is appended. This keeps it in schema position.
    leave_place();
    output.push_back(JsonMember{property.key, std::move(*converted)});
  }
  // With no extras, members left over here repeat a declared key. For {"a": 1, "a": 2} with the
  // single property a, one member is placed out of two, and the rebuilt output holds a once.
  if (placed != working.size()) leave_place();
  if (in_place) {
    // 10 has nothing to add (no extra members), 11 counts the same members.
    if (view.min_properties && *view.min_properties > static_cast<std::int64_t>(working.size()))
      return std::unexpected("Object at " + std::string(path) + " does not meet minProperties.");
    // The repaired members already sit inside value, so it is returned without building a second
    // object.
    return value;
  }

  // 10. Extra members, in their order.
  for (ExtraMember& extra : extras) {
    // The index from before step 8 still holds, because step 9 moved values out of working but
    // neither changed its keys nor added members.
    auto pos = member_position(index, working, extra.key);
    if (!pos) continue;
    JsonValue member = std::move(working[*pos].value);
    const std::string mpath = member_path(path, extra.key);
    switch (extra.disposition) {
      case ExtraMember::Disposition::Patterns:
        // The schemas are applied one after another, each to the result of the one before, so a
        // key matching two patterns must get through both. The first failure ends the object's
        // repair.
        for (const JsonValue& schema : extra.schemas) {
          auto r = repair_to_schema(ctx, std::move(member), schema, mpath, depth + 1);
          if (!r) return std::unexpected(std::move(r.error()));
          member = std::move(*r);
        }
        output.push_back(JsonMember{extra.key, std::move(member)});
        break;
      case ExtraMember::Disposition::AdditionalSchema: {
        auto r = repair_to_schema(ctx, std::move(member), *view.additional_properties, mpath, depth + 1);
        if (!r) return std::unexpected(std::move(r.error()));
        output.push_back(JsonMember{extra.key, std::move(*r)});
        break;
      }
      case ExtraMember::Disposition::Keep:
        output.push_back(JsonMember{extra.key, normalize_unconstrained_value(std::move(member))});
        break;
      case ExtraMember::Disposition::Drop:
        // The removed value goes to the log and not to output. It therefore does not count in step
        // 11: with minProperties 2, an object of one declared and one dropped member fails.
        log_entry(ctx, "drop_property", mpath, "Dropped extra property not covered by schema", std::move(member));
        break;
    }
  }

  // 11. minProperties.
  if (view.min_properties && *view.min_properties > static_cast<std::int64_t>(output.size()))
    return std::unexpected("Object at " + std::string(path) + " does not meet minProperties.");
  return JsonValue::object(std::move(output));
}

}  // namespace krel
