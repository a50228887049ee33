/*
 * Normalizes integer literals as text, so their length is not bound by any machine integer, and
 * turns schema nodes into owned copies whose keywords can be walked one by one.
 */
#include "json_repair/integer_text.h"

namespace krel {

std::optional<std::string> canonical_integer_text(std::string_view text) {
  const bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  const std::size_t first = text.find_first_not_of('0');
  // Returning before the sign is written keeps "-0" from arising.
  if (first == std::string_view::npos) return std::string("0");
  std::string out;
  out.reserve(text.size() - first + 1);
  if (negative) out.push_back('-');
  out.append(text.substr(first));
  return out;
}

std::expected<SchemaAsObject, std::string> schema_node_as_object(const JsonValue& node) {
  SchemaAsObject out;
  switch (node.kind()) {
    case JsonKind::Null:
      return out;
    case JsonKind::Bool:
      out.form = SchemaAsObject::Form::boolean;
      out.boolean = node.as_bool();
      return out;
    case JsonKind::Object:
      out.form = SchemaAsObject::Form::object;
      out.members = node.as_object();
      return out;
    default:
      return std::unexpected(std::string(kSchemaMustBeObject));
  }
}

std::optional<JsonMember> next_non_type_keyword(SchemaKeywordCursor& cursor) {
  while (cursor.next < cursor.members.size()) {
    // The cursor moves before the key is tested, so a skipped "type" is not met again on the next
    // call.
    const JsonMember& m = cursor.members[cursor.next++];
    if (m.key != "type") return m;
  }
  return std::nullopt;
}

}  // namespace krel
