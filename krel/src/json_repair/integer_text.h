#pragma once
// Small pure helpers of the repair: the canonical text of an integer
// literal, and schema nodes seen as object schemas.
#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "json_repair/json_value.h"

namespace krel {

inline constexpr std::string_view kSchemaMustBeObject = "Schema must be an object.";

// An optional "-" and ASCII digits, leading zeros removed ("007" -> "7",
// "-0012" -> "-12", "-000" -> "0"); nothing for an empty text, a lone "-"
// or any other character ("+5", "1.0", non-ASCII digits).
std::optional<std::string> canonical_integer_text(std::string_view text);

// One schema node as the object readers take it: no schema, a boolean
// schema, or an object schema's members (a deep copy, in order).
struct SchemaAsObject {
  enum class Form { none, boolean, object } form = Form::none;
  bool boolean = false;
  JsonObject members;
};

// Null gives no schema, a Bool a boolean schema, an Object a copy of its
// members; any other kind fails with kSchemaMustBeObject.
std::expected<SchemaAsObject, std::string> schema_node_as_object(const JsonValue& node);

// A cursor over the members of a schema object.
struct SchemaKeywordCursor {
  std::span<const JsonMember> members;
  std::size_t next = 0;
};

// The next member whose key is not exactly "type", copied, with the cursor
// moved past it; nothing at the end.
std::optional<JsonMember> next_non_type_keyword(SchemaKeywordCursor& cursor);

}  // namespace krel
