// Arrays of the tolerant parser: missing or doubled commas, a missing
// closing bracket, a brace in its place, an unquoted ellipsis, and an
// object whose `{` was lost.
#include <string>

#include "json_repair/integer_text.h"
#include "json_repair/parser.h"

namespace krel {

namespace {

// Strings, arrays and objects only: null, false and 0 do not count as empty.
bool is_empty_container_or_string(const JsonValue& v) {
  return (v.is_string() && v.text().empty()) || (v.is_array() && v.as_array().empty()) ||
         (v.is_object() && v.as_object().empty());
}

}  // namespace

// Reads elements until `closing`, a `}` or the end of the text; the cursor must already be past
// the opening bracket. On success it ends one past the closing character, or on the next key if
// the enclosing object goes on there.
ParseResult parse_array(JsonRepairParser& p, const JsonValue* node, std::string_view path, char32_t closing) {
  ArrayParseGuide guide;
  if (p.schema) guide = p.with_schema([&](SchemaParseHooks& ctx) { return ctx.array_parse_guide(node); });
  if (guide.kind == ArrayParseGuide::Kind::Failed) return std::unexpected(std::move(guide.failure));
  const bool guided = guide.kind == ArrayParseGuide::Kind::ArraySchema;
  // Under salvage the items are parsed without their schema node or path, yet the guide is still
  // consulted, so items it does not allow are dropped all the same.
  const bool schema_free = !guided || (p.schema && p.schema->salvage());
  const bool member_value = p.innermost_is(ParseContext::ObjectValue);
  p.contexts.push_back(ParseContext::Array);

  JsonArray elements;
  std::size_t index = 0;
  bool lost_brace_end = false;
  // Error exits from here on must go through this, or the Array context just pushed would stay on
  // the stack.
  auto fail = [&](std::string text) -> ParseResult {
    p.pop_context();
    return std::unexpected(std::move(text));
  };

  skip_whitespace(p);
  for (;;) {
    const char32_t c = p.cur();
    if (c == closing || c == '}' || c == kNoChar) break;

    ItemSchema item;
    if (guided) item = item_schema_at(&guide.item_schemas, index);
    if (item.status == ItemSchema::Status::Failed) return fail(std::string(kSchemaMustBeObject));
    const bool with_schema = !schema_free && item.status != ItemSchema::Status::NotAllowed;
    std::string item_path;
    if (with_schema) item_path = std::string(path) + "[" + std::to_string(index) + "]";
    const JsonValue* item_node = with_schema && item.node ? &*item.node : nullptr;

    ParseResult value;
    if (is_quote_char(c)) {
      const std::size_t close = skip_to_character(p, std::u32string_view(&c, 1), 1);
      const std::size_t after = skip_whitespace_offset(p, close + 1);
      if (close < p.size() - p.position && p.peek(static_cast<std::int64_t>(after)) == ':') {
        bool has_container = false;
        // Inside a member value, a key that follows an array or object element is taken as the
        // enclosing object's next member: in `{"a": [{"b": 1}, "c": 2}` the array ends before "c".
        if (member_value)
          for (const JsonValue& e : elements) has_container = has_container || e.is_array() || e.is_object();
        if (has_container) {
          lost_brace_end = true;
          break;
        }
        // An object without its opening brace nests like one with it.
        if (auto entered = p.enter_nesting(); !entered) return fail(std::move(entered.error()));
        value = parse_object(p, with_schema ? item_node : nullptr, with_schema ? std::string_view(item_path) : "$");
        // Undone before the result is checked, so a failed object leaves the depth balanced too.
        --p.depth;
      } else {
        value = parse_string(p);
      }
      if (value && with_schema && p.schema) {
        const JsonValue truth = JsonValue::boolean(true);
        const JsonValue& target = item_node ? *item_node : truth;
        value = p.with_schema(
            [&](SchemaParseHooks& ctx) { return ctx.repair_to_schema(std::move(*value), target, item_path, 0); });
      }
    } else {
      value = parse_json_value(p, item_node, with_schema ? std::string_view(item_path) : "$", true, false);
    }
    if (!value) return fail(std::move(value.error()));

    // Steps over a character that gave no usable value, so the loop moves on. An empty value right
    // before a comma or the closing bracket is a real element and goes to the branches below.
    if (is_empty_container_or_string(*value) && p.cur() != ',' && p.cur() != closing) {
      ++p.position;
    } else if (value->is_string() && value->text() == "..." && p.peek(-1) == '.') {
      // An unquoted ellipsis stands for omitted elements.
    } else if (item.status == ItemSchema::Status::NotAllowed) {
      if (guided && p.schema) {
        std::string drop_path = std::string(path) + "[" + std::to_string(index) + "]";
        p.schema->log_action({"drop_item", std::move(drop_path), "Dropped extra array item not allowed by the schema",
                              std::move(*value), std::nullopt, std::nullopt});
      }
    } else {
      elements.push_back(std::move(*value));
    }
    // Dropped and skipped items count as well, so the index follows positions in the input, not in
    // `elements`.
    ++index;
    while (p.cur() != closing && (p.cur() == ',' || is_parser_whitespace(p.cur()))) ++p.position;
  }
  // After a lost brace the cursor stays on the key's quote, for the enclosing object to read.
  if (!lost_brace_end) ++p.position;
  p.pop_context();
  return JsonValue::array(std::move(elements));
}

}  // namespace krel
