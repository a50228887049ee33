#pragma once
// What a schema node stands for: boolean schemas and local `$ref` chains,
// and the object / array shape queries built on that.
#include <expected>
#include <string>
#include <string_view>

#include "json_repair/integer_text.h"
#include "json_repair/json_value.h"

namespace krel {

// The object a node resolves to borrows from the node or the root schema.
struct ResolvedSchema {
  enum class Kind { AcceptAll, RejectAll, Resolved } kind = Kind::AcceptAll;
  const JsonValue* node = nullptr;
};


std::expected<ResolvedSchema, std::string> resolve_schema_node(const JsonValue& root, const JsonValue& node);
bool schema_type_includes(const JsonValue& schema, std::string_view type);
bool schema_is_object(const JsonValue& root, const JsonValue& node);
bool schema_is_array(const JsonValue& root, const JsonValue& node);

}  // namespace krel
