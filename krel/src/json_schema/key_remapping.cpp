// Undeclared keys: renamed to a declared property, reported, or left.
#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "json_schema/guided_repair.h"
#include "json_schema/object_view.h"
#include "json_schema/schema_refs.h"
#include "json_schema/validator_values.h"
#include "platform/short_equal.h"

namespace krel {

namespace {

// Bytes are compared exactly, with no normalising. Callers ask whether the declared spelling is
// already in the object, because renaming another key onto it would leave two members with the
// same key.
bool object_has_key(const JsonObject& object, std::string_view key) {
  for (const JsonMember& m : object)
    if (platform::same_bytes(m.key, key)) return true;
  return false;
}

// A key that a pattern (literal or not) covers is never renamed.
bool covered_by_patterns(SchemaRepairContext& ctx, const ObjectSchemaView& view, std::string_view key,
                         std::optional<JsonValue>* first_schema) {
  if (!view.pattern_properties) return false;
  PatternMatches matches = match_pattern_properties(*view.pattern_properties, key);
  // Only patterns that could be matched directly hand back a schema, and of several matches just
  // the first is kept.
  if (!matches.schemas.empty()) {
    if (first_schema) *first_schema = std::move(matches.schemas.front());
    return true;
  }
  // A match here returns true but leaves first_schema as it was. A caller that wants a schema to
  // descend into must therefore test the optional as well as the result.
  for (const std::string& pattern : matches.unsupported)
    if (unsupported_pattern_matches(ctx, pattern, key)) return true;
  return false;
}

// Shared descent of the repairing and the reporting pass. Branches of allOf are passed with a null
// index, meaning the same value again, and array elements with a pointer to their index, which is
// valid only during that call. The value is const here, so a pass that edits must fetch the
// element from its own reference. The result is true when the value was an array, and the caller
// then stops, since an array has no keys of its own.
template <typename Pass>
bool walk_all_of_and_arrays(SchemaRepairContext& ctx, const JsonValue& node, std::string_view path,
                            std::size_t depth, const JsonValue& value, Pass&& pass) {
  (void)ctx;
  // The value does not get smaller on this step, so the growing depth is what ends an allOf branch
  // that refers back to its own schema.
  if (const JsonValue* all_of = find_member(node, "allOf"); all_of && all_of->is_array())
    for (const JsonValue& branch : all_of->as_array()) pass(branch, path, depth + 1, nullptr);
  if (value.is_array()) {
    // The item schemas are the root schema's own nodes, not copies: their
    // object views stay cached across the elements.
    const JsonValue* items = node.is_object() ? find_member(node, "items") : nullptr;
    const auto& elements = value.as_array();
    // Both passes look at keys only: scalar elements are skipped, paths unbuilt.
    const auto holds_keys = [&](std::size_t i) { return elements[i].is_object() || elements[i].is_array(); };
    if (items && items->is_array()) {
      const auto& tuple = items->as_array();
      // With a tuple of schemas, elements are paired by index. Given two schemas and five
      // elements, elements 0 and 1 are visited and the rest are left alone.
      for (std::size_t i = 0; i < elements.size() && i < tuple.size(); ++i)
        if (holds_keys(i)) pass(tuple[i], element_path(path, i), depth + 1, &i);
    } else if (items) {
      for (std::size_t i = 0; i < elements.size(); ++i)
        if (holds_keys(i)) pass(*items, element_path(path, i), depth + 1, &i);
    }
    return true;
  }
  return false;
}

// Every key declared and no member holding keys of its own: nothing in the
// object to remap and nothing below it to visit.
bool flat_and_declared(const ObjectSchemaView& view, const JsonObject& object) {
  // The usual record: its keys are the first properties, in their order.
  const std::size_t n = object.size();
  // The prefix loop stops at the first key out of place. For properties id, name, age and keys id,
  // age it accepts id, stops with i = 1 because age is not name, and the second loop then looks
  // age up starting from hint 1. With more members than properties the prefix loop is skipped, as
  // its index would run past the properties.
  std::size_t i = 0;
  if (n <= view.properties.size())
    for (; i < n && platform::same_bytes(object[i].key, view.properties[i].key); ++i)
      if (object[i].value.is_object() || object[i].value.is_array()) return false;
  std::size_t hint = i;
  for (; i < n; ++i) {
    const JsonMember& m = object[i];
    if (m.value.is_object() || m.value.is_array() || !find_property_from(view, m.key, hint)) return false;
  }
  return true;
}

}  // namespace

// Turns similarity scores into a decision. A rename needs a clear winner, a free target name and a
// schema that gives a reason to rename; a weaker case yields a suggestion or nothing. The score
// names are views into the property keys, so the winner is copied into the result.
KeyResolution rank_key_scores(std::vector<std::pair<std::string_view, double>> scores, const JsonObject& object,
                              const ObjectSchemaView& view) {
  if (scores.empty()) return {};
  // A stable sort keeps properties with equal scores in their incoming order, so the same schema
  // gives the same suggestion each time.
  std::stable_sort(scores.begin(), scores.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  const double best = scores[0].second;
  const std::string name(scores[0].first);
  // The best score must also lead the runner-up by more than the margin. Two properties tied at
  // the top differ by 0, which no positive margin accepts, so the tie can lead to a suggestion but
  // not to a rename. A single property has no runner-up and needs only the threshold.
  const bool strong = best >= kStrongKeyMatch && (scores.size() < 2 || best - scores[1].second > kStrongKeyMargin);
  if (strong) {
    if (object_has_key(object, name)) return {KeyResolution::Kind::Suggest, name};
    const auto& additional = view.additional_properties;
    const bool closed = additional && additional->is_bool() && !additional->as_bool();
    bool required = false;
    for (const std::string& r : view.required) required = required || r == name;
    // An open object may carry extra keys on purpose, so a strong match alone is not enough. The
    // rename is justified when additionalProperties is false, which makes the unknown key an
    // error, or when the target is required and missing.
    if (closed || required) return {KeyResolution::Kind::Remap, name};
    return {KeyResolution::Kind::Suggest, name};
  }
  if (best >= kKeySuggestion) return {KeyResolution::Kind::Suggest, name};
  return {};
}

// Tries the cheap, precise test first: exactly one property with the same normalised name, absent
// from the object, whose schema the value can be repaired to. If that does not settle it, all
// properties are scored by similarity and ranked. An error means the work had to stop, not that no
// match was found.
std::expected<KeyResolution, std::string> resolve_unknown_key(SchemaRepairContext& ctx, std::string_view key,
                                                              const JsonValue& value, const JsonObject& object,
                                                              const ObjectSchemaView& view, std::string_view path,
                                                              std::size_t depth) {
  if (ctx.check_deadline_now()) return std::unexpected(ctx.deadline_failure());
  const auto same = properties_with_normalized_name(view, normalized_key_name(key));
  if (same.size() == 1) {
    const std::string& name = same[0]->key;
    if (!object_has_key(object, name)) {
      if (const JsonValue* schema = find_property(view, name)) {
        // The repair is a trial whose result is thrown away; only its success counts. Its log
        // entries are cut back to the mark on success and failure alike, or the log would report
        // changes that were not made.
        const std::size_t mark = ctx.log_length();
        auto trial = repair_to_schema(ctx, value, *schema, member_path(path, name), depth + 1);
        ctx.truncate_log(mark);
        if (trial) return KeyResolution{KeyResolution::Kind::Remap, name};
        // A final failure must end the whole run and is passed up. An ordinary failure only says
        // that the value does not fit this property, and the similarity ranking below still gets
        // its turn.
        if (is_final_repair_failure(trial.error())) return std::unexpected(std::move(trial.error()));
      }
    }
  }
  // The ranking steps of PropertySimilarity, over the view's own copy.
  std::vector<std::pair<std::string_view, double>> scores;
  scores.reserve(view.properties.size());
  for (const JsonMember& m : view.properties) {
    // The deadline is tested for each property because the number of comparisons grows with the
    // schema.
    if (ctx.check_deadline_now()) return std::unexpected(ctx.deadline_failure());
    auto score = ctx.similarity_within_deadline(key, m.key);
    if (!score) return std::unexpected(std::move(score.error()));
    scores.emplace_back(m.key, *score);
  }
  if (ctx.check_deadline_now()) return std::unexpected(ctx.deadline_failure());
  return rank_key_scores(std::move(scores), object, view);
}

// Renames keys in place, walking value and schema together. For an object the order is allOf
// branches, its own keys, declared children, then the remaining members, so each step sees the
// names left by the one before. Nothing is returned: an unresolved reference, the depth limit or a
// passed deadline just ends that branch and keeps the renames already made.
void repair_object_keys(SchemaRepairContext& ctx, JsonValue& value, const JsonValue& node, std::string_view path,
                        std::size_t depth) {
  // Only objects have keys to remap, at any depth: a scalar holds none.
  if (!value.is_object() && !value.is_array()) return;
  if (depth > kSchemaDepthLimit || ctx.check_deadline()) return;
  auto r = resolve_schema_node(ctx.root_schema(), node);
  if (!r || r->kind != ResolvedSchema::Kind::Resolved) return;
  const JsonValue& schema = *r->node;
  // The elements of an array of records under one object schema: those the
  // call for them would leave as they are (flat, every key declared) are
  // told here, without the path and schema lookups of a call each.
  if (const JsonValue* items = value.is_array() ? find_member(schema, "items") : nullptr;
      items && items->is_object() && !find_member(schema, "allOf") && depth < kSchemaDepthLimit) {
    auto item = resolve_schema_node(ctx.root_schema(), *items);
    if (item && item->kind == ResolvedSchema::Kind::Resolved && !find_member(*item->node, "allOf")) {
      // Declared before the view and kept as long, because the view may refer to storage held
      // here.
      std::optional<ObjectSchemaView> item_scratch;
      const ObjectSchemaView& item_view = ctx.object_view(*item->node, item_scratch);
      JsonArray& elements = value.as_array();
      for (std::size_t i = 0; i < elements.size(); ++i) {
        JsonValue& e = elements[i];
        if (!e.is_object() && !e.is_array()) continue;
        if (e.is_object() && flat_and_declared(item_view, e.as_object())) continue;
        repair_object_keys(ctx, e, *items, element_path(path, i), depth + 1);
      }
      return;
    }
  }
  if (walk_all_of_and_arrays(ctx, schema, path, depth, value,
                             [&](const JsonValue& sub, std::string_view p, std::size_t d, const std::size_t* i) {
                               repair_object_keys(ctx, i ? value.as_array()[*i] : value, sub, p, d);
                             }))
    return;
  if (!value.is_object()) return;
  std::optional<ObjectSchemaView> view_scratch;
  const ObjectSchemaView& view = ctx.object_view(schema, view_scratch);
  JsonObject& object = value.as_object();
  if (flat_and_declared(view, object)) return;
  // Renames are collected first and applied after the loop, so every presence test looks at the
  // keys as they were and no key changes under the iteration. The pairs own copies of their
  // strings, which keeps the old name readable once the member has its new one.
  std::vector<std::pair<std::string, std::string>> candidates;
  std::size_t declared_hint = 0;
  for (const JsonMember& m : object) {
    if (ctx.check_deadline()) return;
    if (find_property_from(view, m.key, declared_hint)) continue;
    if (covered_by_patterns(ctx, view, m.key, nullptr)) continue;
    const auto same = properties_with_normalized_name(view, normalized_key_name(m.key));
    if (same.size() != 1) continue;
    const std::string& name = same[0]->key;
    if (object_has_key(object, name)) continue;
    bool taken = false;
    // When several unknown keys normalise to one property, the first with a valid value gets the
    // name and the others stay as they are.
    for (const auto& c : candidates) taken = taken || c.second == name;
    if (taken) continue;
    const JsonValue* s = find_property(view, name);
    // The value must already be valid for the property. This is stricter than resolve_unknown_key,
    // which accepts a value that could be repaired.
    if (s && ctx.value_is_valid(m.value, *s)) candidates.emplace_back(m.key, name);
  }
  for (auto& [key, name] : candidates) {
    log_entry(ctx, "remap_key", member_path(path, key),
              "Remapped unknown key '" + key + "' to schema property '" + name + "'", JsonValue::string(key),
              JsonValue::string(name));
    for (JsonMember& m : object) {
      // Only the key changes, so the member keeps its place and its value.
      if (m.key == key) {
        m.key = name;
        break;
      }
    }
  }
  // Built after the renames, so a member just renamed is found under its declared name and
  // descended into. The recursion below changes nothing in this object's member list, which keeps
  // the positions valid.
  MemberIndex index = build_member_index(object);
  // The view holds copies; the schema's own nodes (same order) keep the
  // nested object views cached across calls.
  const JsonValue* own = find_member(schema, "properties");
  // The two lists are read by the same index, so differing sizes mean they cannot be paired, and
  // the view's copies are used instead.
  const bool same_order = own && own->is_object() && own->as_object().size() == view.properties.size();
  std::size_t member_hint = 0;
  for (std::size_t i = 0; i < view.properties.size(); ++i) {
    const JsonMember& property = view.properties[i];
    const auto pos = index.map ? member_position(index, object, property.key)
                               : position_from(object, property.key, member_hint);
    if (pos) {
      JsonValue& member = object[*pos].value;
      if (!member.is_object() && !member.is_array()) continue;  // no keys below: no path to build
      const JsonValue& sub = same_order ? own->as_object()[i].value : property.value;
      repair_object_keys(ctx, member, sub, member_path(path, property.key), depth + 1);
    }
  }
  const JsonValue* own_additional = find_member(schema, "additionalProperties");
  std::size_t property_hint = 0;
  for (JsonMember& m : object) {
    if (ctx.check_deadline()) return;
    if (view.indexes ? find_property(view, m.key) != nullptr : position_from(view.properties, m.key, property_hint))
      continue;
    std::optional<JsonValue> first;
    // Undeclared members follow the first matching pattern's schema. Without one, they follow
    // additionalProperties if that is an object; a boolean there has no nested schema to walk.
    if (view.pattern_properties && covered_by_patterns(ctx, view, m.key, &first) && first) {
      repair_object_keys(ctx, m.value, *first, member_path(path, m.key), depth + 1);
    } else if (!first && own_additional && own_additional->is_object()) {
      repair_object_keys(ctx, m.value, *own_additional, member_path(path, m.key), depth + 1);
    }
  }
}

// The reporting counterpart of repair_object_keys: it walks the same way but changes nothing and
// only adds suggestions to the log. With logging off there is no output to produce, so it returns
// before the costly similarity work.
void handle_unknown_key(SchemaRepairContext& ctx, const JsonValue& value, const JsonValue& node,
                        std::string_view path, std::size_t depth) {
  if (depth > kSchemaDepthLimit || !ctx.logging() || ctx.check_deadline()) return;
  auto r = resolve_schema_node(ctx.root_schema(), node);
  if (!r || r->kind != ResolvedSchema::Kind::Resolved) return;
  const JsonValue& schema = *r->node;
  if (walk_all_of_and_arrays(ctx, schema, path, depth, value,
                             [&](const JsonValue& sub, std::string_view p, std::size_t d, const std::size_t* i) {
                               handle_unknown_key(ctx, i ? value.as_array()[*i] : value, sub, p, d);
                             }))
    return;
  if (!value.is_object()) return;
  std::optional<ObjectSchemaView> view_scratch;
  const ObjectSchemaView& view = ctx.object_view(schema, view_scratch);
  const JsonObject& object = value.as_object();
  for (const JsonMember& m : object) {
    const std::string mpath = member_path(path, m.key);
    if (const JsonValue* s = find_property(view, m.key)) {
      handle_unknown_key(ctx, m.value, *s, mpath, depth + 1);
      continue;
    }
    std::optional<JsonValue> first;
    if (covered_by_patterns(ctx, view, m.key, &first)) {
      if (first) handle_unknown_key(ctx, m.value, *first, mpath, depth + 1);
      continue;
    }
    auto resolution = resolve_unknown_key(ctx, m.key, m.value, object, view, path, depth);
    // An error ends the scan of this object without being reported here.
    if (!resolution) return;
    // A Remap is logged as a suggestion just like a Suggest, since this pass does not rename.
    if (resolution->kind != KeyResolution::Kind::NoMatch)
      log_entry(ctx, "suggest", mpath, "Unknown key '" + m.key + "'", std::nullopt, std::nullopt,
                "did you mean '" + resolution->name + "'?");
  }
}

namespace {

// Identifiers the validator resolves by resource, which the pass's own
// reference walk (plain pointers from the root) does not see.
bool has_resource_keywords(const JsonValue& node, std::size_t depth) {
  // Too deep counts as found. The answer true only makes key_pass_idle_when_valid return false, so
  // doubt costs an extra pass and never skips a needed one. The same holds for a plain property or
  // enum value that happens to use one of these names.
  if (depth > kSchemaDepthLimit) return true;
  if (node.is_array()) {
    for (const JsonValue& e : node.as_array())
      if (has_resource_keywords(e, depth + 1)) return true;
  } else if (node.is_object()) {
    for (const JsonMember& m : node.as_object()) {
      if (m.key == "$id" || m.key == "$anchor" || m.key == "$dynamicRef" || m.key == "$dynamicAnchor" ||
          m.key == "$recursiveRef" || m.key == "$recursiveAnchor")
        return true;
      if (m.key == "$ref" && (!m.value.is_string() || m.value.text().find('%') != std::string_view::npos)) return true;
      if (has_resource_keywords(m.value, depth + 1)) return true;
    }
  }
  return false;
}

// Asks whether a valid value could be an object, looking at type, then enum, then const, and
// stopping at the first one present. The type list string, null gives false, and so does an enum
// of strings. With none of the three, even a schema that lists properties places no limit on the
// type, and the answer is true.
bool admits_objects(const JsonValue& schema) {
  if (const JsonValue* t = find_member(schema, "type"); t && (t->is_string() || t->is_array()))
    return schema_type_includes(schema, "object");
  if (const JsonValue* e = find_member(schema, "enum"); e && e->is_array())
    return std::any_of(e->as_array().begin(), e->as_array().end(), [](const JsonValue& v) { return v.is_object(); });
  if (const JsonValue* c = find_member(schema, "const")) return c->is_object();
  return true;
}

// The nodes repair_object_keys recurses into, checked as it would visit
// them; a node met again is not walked twice.
bool idle_below(const JsonValue& root, const JsonValue& node, std::size_t depth,
                std::unordered_set<const JsonValue*>& seen) {
  if (depth > kSchemaDepthLimit) return false;
  auto r = resolve_schema_node(root, node);
  if (!r || r->kind != ResolvedSchema::Kind::Resolved) return true;  // the pass stops there
  const JsonValue& schema = *r->node;
  // Treating a repeated node as idle is sound because the first false ends the whole walk: a node
  // seen before has either passed or is still being checked further up. This also ends reference
  // cycles.
  if (!seen.insert(&schema).second) return true;
  if (const JsonValue* all_of = find_member(schema, "allOf"); all_of && all_of->is_array())
    for (const JsonValue& branch : all_of->as_array())
      if (!idle_below(root, branch, depth + 1, seen)) return false;
  if (const JsonValue* items = find_member(schema, "items")) {
    if (items->is_array()) {
      for (const JsonValue& e : items->as_array())
        if (!idle_below(root, e, depth + 1, seen)) return false;
    } else if (!idle_below(root, *items, depth + 1, seen)) {
      return false;
    }
  }
  // Objects are ruled out here, so a valid value has no keys at this level and only the allOf and
  // items checks above matter.
  if (!admits_objects(schema)) return true;
  const JsonValue* additional = find_member(schema, "additionalProperties");
  // With additionalProperties false and no patterns, an undeclared key would make the value
  // invalid, so a valid object has nothing to rename. If additionalProperties is missing, true or
  // a schema, a valid object may hold an undeclared key that resembles a property, and the pass
  // has work to do.
  if (!additional || !additional->is_bool() || additional->as_bool() || find_member(schema, "patternProperties"))
    return false;
  if (const JsonValue* properties = find_member(schema, "properties"); properties && properties->is_object())
    for (const JsonMember& m : properties->as_object())
      if (!idle_below(root, m.value, depth + 1, seen)) return false;
  return true;
}

}  // namespace

// True promises that repair_object_keys would change nothing in a value already valid against
// root; it says nothing about invalid values. False is the cautious answer and means only that
// this could not be shown.
bool key_pass_idle_when_valid(const JsonValue& root) {
  if (has_resource_keywords(root, 0)) return false;
  std::unordered_set<const JsonValue*> seen;
  return idle_below(root, root, 0, seen);
}

}  // namespace krel
