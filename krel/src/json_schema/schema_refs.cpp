/*
 * Follows local `$ref` chains from a schema node to the object or boolean schema they end in, and
 * answers shape questions about the result. The resolver copies no schema: its result points into
 * the node or the root, so both must stay alive and unchanged while it is used. The shape queries
 * resolve first and treat a failed resolution or a boolean schema as a plain no.
 */
#include "json_schema/schema_refs.h"

#include <vector>

#include "json_schema/validator_values.h"

namespace krel {

namespace {

// This many references may be followed in one chain; one more gives the nesting error.
constexpr std::size_t kMaxReferences = 201;

// Two passes, with "~1" before "~0", keep an escaped tilde apart from an escaped slash: "~01" is
// untouched by the first pass and becomes "~1" in the second. In the other order it would end as
// "/".
std::string unescape_segment(std::string_view s) {
  std::string a;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s.substr(i).starts_with("~1")) {
      a += '/';
      ++i;
    } else {
      a += s[i];
    }
  }
  std::string b;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::string_view(a).substr(i).starts_with("~0")) {
      b += '~';
      ++i;
    } else {
      b += a[i];
    }
  }
  return b;
}

}  // namespace

std::expected<ResolvedSchema, std::string> resolve_schema_node(const JsonValue& root, const JsonValue& node) {
  using Kind = ResolvedSchema::Kind;
  if (node.is_bool()) return ResolvedSchema{node.as_bool() ? Kind::AcceptAll : Kind::RejectAll, nullptr};
  if (!node.is_object()) return std::unexpected(std::string(kSchemaMustBeObject));
  std::vector<std::string_view> visited;
  const JsonValue* current = &node;
  while (true) {
    const JsonValue* ref = find_member(*current, "$ref");
    if (!ref) return ResolvedSchema{Kind::Resolved, current};
    if (visited.size() >= kMaxReferences) return std::unexpected(std::string(kSchemaNestingText));
    if (!ref->is_string()) return std::unexpected(std::string("$ref must be a string."));
    const std::string_view text = ref->text();
    // If `a` refers to `b` and `b` back to `a`, the second "#/a" is caught here.
    for (std::string_view v : visited)
      if (v == text) return std::unexpected("Circular $ref detected: " + std::string(text));
    visited.push_back(text);
    if (text.size() < 2 || !text.starts_with("#/")) return std::unexpected("Unsupported $ref: " + std::string(text));
    const JsonValue* at = &root;
    std::string_view rest = text.substr(2);
    while (true) {
      // On the last segment `slash` is npos, and substr then takes the whole rest.
      const std::size_t slash = rest.find('/');
      const std::string key = unescape_segment(rest.substr(0, slash));
      // The walk goes through objects alone, so a pointer into an array, such as "#/anyOf/0", is
      // unresolvable.
      at = at->is_object() ? find_member(*at, key) : nullptr;
      if (!at) return std::unexpected("Unresolvable $ref: " + std::string(text));
      if (slash == std::string_view::npos) break;
      rest.remove_prefix(slash + 1);
    }
    if (at->is_bool()) return ResolvedSchema{at->as_bool() ? Kind::AcceptAll : Kind::RejectAll, nullptr};
    if (!at->is_object()) return std::unexpected("Unresolvable $ref: " + std::string(text));
    current = at;
  }
}

bool schema_type_includes(const JsonValue& schema, std::string_view type) {
  const JsonValue* t = find_member(schema, "type");
  if (!t) return false;
  if (t->is_string()) return t->text() == type;
  if (t->is_array())
    for (const JsonValue& e : t->as_array())
      if (e.is_string() && e.text() == type) return true;
  return false;
}

// One of these keywords is enough, even without a `type`; dispatch_type relies on that for untyped
// nodes.
bool schema_is_object(const JsonValue& root, const JsonValue& node) {
  auto r = resolve_schema_node(root, node);
  if (!r || r->kind != ResolvedSchema::Kind::Resolved) return false;
  if (schema_type_includes(*r->node, "object")) return true;
  for (std::string_view k : {"required", "properties", "patternProperties", "additionalProperties"})
    if (find_member(*r->node, k)) return true;
  return false;
}

bool schema_is_array(const JsonValue& root, const JsonValue& node) {
  auto r = resolve_schema_node(root, node);
  if (!r || r->kind != ResolvedSchema::Kind::Resolved) return false;
  return schema_type_includes(*r->node, "array") || find_member(*r->node, "items");
}

}  // namespace krel
