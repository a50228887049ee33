// Objects of the tolerant parser: missing or stray commas and colons,
// unquoted keys, keys without values, arrays split into bracketed blocks,
// runs of objects whose braces were lost, escaped quotes, and text between
// braces that is really an array.
#include <string>

#include "json_repair/integer_text.h"
#include "json_repair/parser.h"
#include "platform/utf8.h"

namespace krel {

namespace {

ParseResult fail(std::string_view text) { return std::unexpected(std::string(text)); }

// The shape of the rows of an array value that bracket blocks extend.
struct RowShape {
  // NoRows means no array has been met yet, Uniform that the arrays so far have `width` elements
  // each, Mixed that widths differ. Unknown means the value has not been scanned.
  enum class Kind { Unknown, NoRows, Uniform, Mixed } kind = Kind::Unknown;
  std::size_t width = 0;
  void add(const JsonValue& e) {
    if (!e.is_array()) return;
    const std::size_t n = e.as_array().size();
    if (kind == Kind::NoRows) *this = {Kind::Uniform, n};
    else if (kind == Kind::Uniform && n != width) kind = Kind::Mixed;
  }
};

RowShape shape_of(const JsonArray& prev) {
  // Starts at NoRows because `add` leaves an Unknown shape as it is.
  RowShape s{RowShape::Kind::NoRows, 0};
  for (const JsonValue& e : prev) s.add(e);
  return s;
}

// Appends a bracket block to the previous member's array value.
void merge_block(JsonArray& prev, JsonArray block, RowShape& shape) {
  // The first block scans the whole array and later blocks of the same member reuse `shape`, so
  // each path below that appends must keep it in step with `prev`.
  if (shape.kind == RowShape::Kind::Unknown) shape = shape_of(prev);
  if (shape.kind == RowShape::Kind::Uniform && shape.width > 0) {
    const std::size_t w = shape.width;
    std::size_t last_array = prev.size();
    // Loose values after the last row may be rows that lost their brackets. With `prev` [[1, 2],
    // 3, 4] and width 2, last_array is 0, tail_from 1 and tail 2, so `prev` becomes [[1, 2], [3,
    // 4]]. A tail of 3 values is no multiple of 2 and stays flat.
    for (std::size_t i = prev.size(); i > 0; --i)
      if (prev[i - 1].is_array()) {
        last_array = i - 1;
        break;
      }
    const std::size_t tail_from = last_array == prev.size() ? 0 : last_array + 1;
    const std::size_t tail = prev.size() - tail_from;
    if (tail > 0 && tail % w == 0) {
      JsonArray rows;
      for (std::size_t i = tail_from; i < prev.size(); i += w) {
        JsonArray row;
        for (std::size_t k = 0; k < w; ++k) row.push_back(std::move(prev[i + k]));
        rows.push_back(JsonValue::array(std::move(row)));
      }
      while (prev.size() > tail_from) prev.pop_back();
      for (JsonValue& r : rows) prev.push_back(std::move(r));
    }
    // An empty block adds no row, though the tail before it may just have been folded.
    if (block.empty()) return;
    bool all_arrays = true;
    bool all_width = true;
    for (const JsonValue& e : block) {
      all_arrays = all_arrays && e.is_array();
      all_width = all_width && e.is_array() && e.as_array().size() == w;
    }
    // A block made up of arrays holds whole rows, so [[3, 4], [5, 6]] adds two. One odd width
    // turns the shape Mixed, and later blocks then take the flat path at the end.
    if (all_arrays) {
      for (JsonValue& e : block) prev.push_back(std::move(e));
      if (!all_width) shape.kind = RowShape::Kind::Mixed;
      return;
    }
    // Any other block is itself one row: [3, 4] is added as a single element. The size is read
    // first because the move gives the elements away.
    const std::size_t n = block.size();
    prev.push_back(JsonValue::array(std::move(block)));
    if (n != w) shape.kind = RowShape::Kind::Mixed;
    return;
  }
  // Without rows of one non-zero width the elements are appended flat. [1] followed by [2, 3]
  // gives [1, 2, 3], and a block [[2, 3]] loses its outer brackets and gives the same.
  JsonArray items;
  if (block.size() == 1 && block[0].is_array()) items = std::move(block[0].as_array());
  else items = std::move(block);
  for (JsonValue& e : items) {
    // An array among the items can turn NoRows into Uniform, so the next block may take the row
    // path.
    shape.add(e);
    prev.push_back(std::move(e));
  }
}

// Quoted runs of an object body: a quote character after an even run of
// backslashes opens one, the same character under the same rule closes it.
struct QuoteRuns {
  // 0 outside a run, otherwise the quote character that must close it.
  char32_t open = 0;
  std::size_t backslashes = 0;
  // Feeds one character; true when it lies outside any quoted run.
  bool outside(char32_t c) {
    // Parity is taken before the count changes, so it covers the backslashes in front of `c`. In
    // `\"` the count is 1 and the quote is plain text; in `\\"` it is 2 and the quote opens or
    // closes a run.
    const bool even = backslashes % 2 == 0;
    backslashes = c == '\\' ? backslashes + 1 : 0;
    if (open) {
      if (c == open && even) open = 0;
      return false;
    }
    if (is_quote_char(c) && even) {
      open = c;
      return false;
    }
    return true;
  }
};

// Copies the body without block, `//` and `#` comments. Markers inside quoted runs are left alone,
// so "a#b" stays whole.
std::vector<char32_t> strip_comments(const std::vector<char32_t>& body) {
  std::vector<char32_t> out;
  QuoteRuns runs;
  const std::size_t n = body.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char32_t c = body[i];
    const char32_t d = i + 1 < n ? body[i + 1] : kNoChar;
    if (!runs.open) {
      if (c == '/' && d == '*') {
        std::size_t j = i + 2;
        while (j < n && !(body[j] == '*' && j + 1 < n && body[j + 1] == '/')) ++j;
        // Leaves `i` on the closing slash, which the loop's own increment then passes. An unclosed
        // comment swallows the rest of the body.
        i = j + 1 < n ? j + 1 : n;
        runs.backslashes = 0;
        continue;
      }
      if ((c == '/' && d == '/') || c == '#') {
        std::size_t j = i;
        while (j < n && body[j] != '\n' && body[j] != '\r') ++j;
        // Stops one short of the line break, so the break itself is still copied.
        i = j - 1;
        runs.backslashes = 0;
        continue;
      }
    }
    runs.outside(c);
    out.push_back(c);
  }
  return out;
}

bool has_unquoted_colon(const std::vector<char32_t>& body) {
  QuoteRuns runs;
  for (char32_t c : body) {
    // Must be read before `outside` overwrites the count. A colon after an odd run of backslashes
    // does not count.
    const bool even = runs.backslashes % 2 == 0;
    if (runs.outside(c) && c == ':' && even) return true;
  }
  return false;
}

// Recognises a body whose quotes are escaped, such as `\"a\": 1`: it must open with an escaped `q`
// and hold an escaped `q` directly followed by a colon. A space before the colon does not match.
bool starts_with_and_contains(const std::vector<char32_t>& body, std::size_t from, char32_t q) {
  if (body.size() < from + 2 || body[from] != '\\' || body[from + 1] != q) return false;
  for (std::size_t i = from; i + 2 < body.size(); ++i)
    if (body[i] == '\\' && body[i + 1] == q && body[i + 2] == ':') return true;
  return false;
}

// Drops one backslash in front of each quote, double quotes in the first pass and single quotes in
// the second. Other escapes stay, and `\\"` becomes `\"`.
std::vector<char32_t> unescape_quotes(std::vector<char32_t> text) {
  for (char32_t q : {U'"', U'\''}) {
    std::vector<char32_t> out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == q) {
        out.push_back(q);
        ++i;
      } else {
        out.push_back(text[i]);
      }
    }
    text = std::move(out);
  }
  return text;
}

// `extra` holds the second and later pattern matches. An empty optional in either field stands for
// a schema of form none, and parse_object puts `true` in its place when it repairs.
struct MemberSchema {
  std::optional<JsonValue> node;
  std::vector<std::optional<JsonValue>> extra;
  bool forbidden = false;
};

std::expected<std::optional<JsonValue>, std::string> converted(const JsonValue& node) {
  auto s = schema_node_as_object(node);
  if (!s) return std::unexpected(std::move(s.error()));
  if (s->form == SchemaAsObject::Form::none) return std::optional<JsonValue>();
  return std::optional<JsonValue>(node);
}

// A named property wins over patterns, and additional_properties is consulted only when neither
// gave a schema.
std::expected<MemberSchema, std::string> select_member_schema(JsonRepairParser& p, const ObjectSchemaView& view,
                                                             const std::string& key) {
  MemberSchema out;
  for (const JsonMember& m : view.properties) {
    if (m.key != key) continue;
    auto c = converted(m.value);
    if (!c) return std::unexpected(std::move(c.error()));
    out.node = std::move(*c);
    return out;
  }
  if (view.pattern_properties && !is_falsy(*view.pattern_properties)) {
    std::vector<JsonValue> matches = p.with_schema(
        [&](SchemaParseHooks& ctx) { return ctx.match_pattern_properties(*view.pattern_properties, key); });
    if (!matches.empty()) {
      for (std::size_t i = 0; i < matches.size(); ++i) {
        auto c = converted(matches[i]);
        if (!c) return std::unexpected(std::move(c.error()));
        // The first match guides the reading of the value; the others are applied to the result
        // afterwards, in pattern order.
        if (i == 0) out.node = std::move(*c);
        else out.extra.push_back(std::move(*c));
      }
      return out;
    }
  }
  const auto& extra = view.additional_properties;
  // An absent additional_properties counts like `true`: the member is accepted with the schema
  // `true`.
  if (extra && extra->is_object()) out.node = *extra;
  else if (extra && extra->is_bool() && !extra->as_bool()) out.forbidden = true;
  else out.node = JsonValue::boolean(true);
  return out;
}

ParseResult repair_with(JsonRepairParser& p, JsonValue value, const JsonValue& node, std::string_view path) {
  if (!p.schema) return value;
  return p.with_schema([&](SchemaParseHooks& ctx) { return ctx.repair_to_schema(std::move(value), node, path, 0); });
}

}  // namespace

// Expects the position just past the opening brace, or on the first quote when the call near the
// end reads members that follow a stray brace.
ParseResult parse_object(JsonRepairParser& p, const JsonValue* node, std::string_view path) {
  const std::size_t start = p.position;
  // Must be read before this call pushes contexts of its own. It later decides whether a repeated
  // key may split the object.
  const bool member_value = p.innermost_is(ParseContext::ObjectValue);
  ObjectParseGuide guide;
  if (p.schema) guide = p.with_schema([&](SchemaParseHooks& ctx) { return ctx.object_parse_guide(node); });
  if (guide.kind == ObjectParseGuide::Kind::Failed) return std::unexpected(std::move(guide.failure));
  const bool guided = guide.kind == ObjectParseGuide::Kind::ObjectSchema;
  const JsonValue truth = JsonValue::boolean(true);

  // The keys seen so far are exactly the accumulator's keys (a member
  // that is not kept is not seen either), so its index answers for them.
  JsonObjectBuilder acc;
  bool ended_on_bracket = false;

  while (p.cur() != kNoChar && p.cur() != '}') {
    skip_whitespace(p);
    if (p.cur() == ':') ++p.position;
    p.contexts.push_back(ParseContext::ObjectKey);
    // Made anew for each key round, because bracket blocks extend only the last member and the
    // next insert changes which one that is.
    RowShape shape;
    std::string key;
    std::size_t rollback = p.position;
    while (p.cur() != kNoChar) {
      // Taken again after each merged block, so it marks where the key starts and not where the
      // blocks did.
      rollback = p.position;
      // A bracket where a key should stand continues the last member if that is an array: `{"a":
      // [1], [2], "b": 3}` gives "a" the value [1, 2].
      if (p.cur() == '[' && !p.strict && acc.size() > 0) {
        const JsonMember& last = acc.members().back();
        if (!last.key.empty() && last.value.is_array()) {
          ++p.position;
          if (auto entered = p.enter_nesting(); !entered) {
            p.pop_context();
            return std::unexpected(std::move(entered.error()));
          }
          ParseResult block = parse_array(p, nullptr, "$", U']');
          // Undoes the nesting entry before the result is checked, so a failed block leaves the
          // depth balanced too.
          --p.depth;
          if (!block) {
            p.pop_context();
            return block;
          }
          if (block->is_array()) {
            JsonValue* prev = acc.find(last.key);
            merge_block(prev->as_array(), std::move(block->as_array()), shape);
          }
          skip_whitespace(p);
          if (p.cur() == ',') ++p.position;
          skip_whitespace(p);
          continue;
        }
      }
      ParseResult k = parse_string(p);
      if (!k) {
        p.pop_context();
        return k;
      }
      key = k->is_string() ? std::string(k->text()) : std::string();
      if (!key.empty()) break;
      skip_whitespace(p);
      if (p.cur() == ':' || p.cur() == '}') {
        if (p.strict) {
          p.pop_context();
          return fail("Empty key found in strict mode while parsing object.");
        }
        break;
      }
    }
    p.pop_context();

    if (p.has_context(ParseContext::Array) && acc.find(key) != nullptr) {
      if (p.strict) return fail("Duplicate key found in strict mode while parsing object.");
      // Inside an array a repeated key may be the start of the next object. An object that is
      // itself a member's value is never split here.
      bool go_on = member_value;
      if (!go_on) {
        std::size_t b = rollback;
        while (b > 0 && is_parser_whitespace(p.chars[b - 1])) --b;
        // The repeat stays in this object when it reads as a regular member: a quote at
        // `rollback`, a comma before it and a colon after the key, as with the second "a" in
        // `{"a": 1, "a": 2}`.
        const std::size_t a = skip_whitespace_offset(p, 0);
        go_on = is_quote_char(p.at(static_cast<std::int64_t>(rollback))) && b > 0 && p.chars[b - 1] == ',' &&
                p.peek(static_cast<std::int64_t>(a)) == ':';
      }
      if (!go_on) {
        p.insert_open_brace(rollback);
        break;
      }
    }

    skip_whitespace(p);
    // A key with nothing after it is dropped, since no insert has happened yet; the loop test then
    // ends the object.
    if (p.cur() == kNoChar || p.cur() == '}') continue;
    if (p.cur() != ':' && p.strict) return fail("Missing ':' after key in strict mode while parsing object.");
    ++p.position;

    MemberSchema ms;
    if (guided) {
      auto selected = select_member_schema(p, guide.view, key);
      if (!selected) return std::unexpected(std::move(selected.error()));
      ms = std::move(*selected);
    }
    const std::string member_path = guided ? std::string(path) + "." + key : std::string();

    p.contexts.push_back(ParseContext::ObjectValue);
    skip_whitespace(p);
    ParseResult value;
    // In `{"a": , "b": 1}` the value of "a" is absent. Without an object schema it becomes an
    // empty string, otherwise the schema repair decides.
    if (p.cur() == ',' || p.cur() == '}') {
      if (guided) value = repair_with(p, JsonValue::missing(), ms.node ? *ms.node : truth, member_path);
      else value = JsonValue::string("");
    } else {
      const JsonValue* member_node = guided && ms.node ? &*ms.node : nullptr;
      value = parse_json_value(p, member_node, guided ? std::string_view(member_path) : "$", true, false);
    }
    p.pop_context();
    if (!value) return value;

    bool keep = true;
    if (guided) {
      for (const auto& extra : ms.extra) {
        value = repair_with(p, std::move(*value), extra ? *extra : truth, member_path);
        if (!value) return value;
      }
      // The value had to be parsed anyway to move the position past it. It is logged and not
      // inserted, so the key does not count as seen.
      if (ms.forbidden) {
        if (p.schema)
          p.schema->log_action({"drop_property", member_path, "Dropped extra property not allowed by the schema",
                                std::move(*value), std::nullopt, std::nullopt});
        keep = false;
      }
    } else if (p.strict && value->is_string() && value->text().empty() && !is_quote_char(p.peek(-1))) {
      return fail("Parsed value is empty in strict mode while parsing object.");
    }
    if (keep) acc.insert(std::move(key), std::move(*value));

    if (p.cur() == ',' || p.cur() == '\'' || p.cur() == '"') ++p.position;
    // In `[{"a": 1]` the bracket closes the enclosing array, so it is left unread and the step
    // past a closing brace is skipped.
    if (p.cur() == ']' && p.has_context(ParseContext::Array)) {
      ended_on_bracket = true;
      break;
    }
    // Lets the loop test see the closing brace after a trailing comma, as in `{"a": 1, }`, instead
    // of starting another key round.
    skip_whitespace(p);
  }
  if (!ended_on_bracket) ++p.position;

  // Nothing read between braces that hold something: maybe escaped
  // quotes, maybe an array.
  if (acc.size() == 0 && p.position - start >= 3) {
    if (p.strict) return fail("Parsed object is empty but contains extra characters in strict mode.");
    const std::size_t text_begin = start - 1;
    // Clamped because the step past the closing brace also happens at the end of the input, where
    // it can leave the position beyond the text.
    const std::size_t text_end = std::min(p.position, p.size());
    if (text_end - text_begin >= 1024) p.force_deadline_check();
    std::vector<char32_t> text;
    text.reserve(text_end - text_begin);
    for (std::size_t i = text_begin; i < text_end; ++i) text.push_back(p.chars[i]);
    p.charge(text.size());
    std::vector<char32_t> body(text.begin() + 1, text.end());
    if (!body.empty() && body.back() == '}') body.pop_back();
    std::size_t lead = 0;
    while (lead < body.size() && is_parser_whitespace(body[lead])) ++lead;

    if (starts_with_and_contains(body, lead, '"') || starts_with_and_contains(body, lead, '\'')) {
      p.replace_text(text_begin, text_end, unescape_quotes(std::move(text)));
      p.position = start;
      if (auto entered = p.enter_nesting(); !entered) return std::unexpected(std::move(entered.error()));
      // With a context on the stack the inner call returns before the top-level steps at the end
      // of this function.
      p.contexts.push_back(ParseContext::ObjectKey);
      ParseResult again = parse_object(p, node, path);
      p.pop_context();
      --p.depth;
      if (again) p.pending_contexts.push_back(ParseContext::ObjectKey);
      return again;
    }

    std::vector<char32_t> cleaned = strip_comments(std::vector<char32_t>(body.begin() + lead, body.end()));
    std::size_t clead = 0;
    while (clead < cleaned.size() && is_parser_whitespace(cleaned[clead])) ++clead;
    // Blank or comment-only bodies and bodies with a colon outside quotes stay an empty object;
    // other text is read again from `start` as an array.
    if (!(clead == cleaned.size() || has_unquoted_colon(cleaned))) {
      p.position = start;
      p.contexts.push_back(ParseContext::ObjectKey);
      ParseResult arr = parse_array(p, nullptr, "$", U']');
      p.pop_context();
      if (!arr) return arr;
      p.pending_contexts.push_back(ParseContext::ObjectKey);
      // When salvaging for a schema that is not an array, a list of non-empty strings is taken as
      // property names: ["a", "b"] becomes {"a": null, "b": null}.
      if (guided && p.schema && p.schema->salvage() && guide.schema &&
          !p.with_schema([&](SchemaParseHooks& ctx) { return ctx.schema_is_array(*guide.schema); })) {
        bool names = arr->is_array();
        for (const JsonValue& e : arr->as_array()) names = names && e.is_string() && !e.text().empty();
        if (names) {
          JsonObjectBuilder keys;
          for (const JsonValue& e : arr->as_array()) keys.insert(e.text(), JsonValue::null());
          return keys.finish();
        }
      }
      return arr;
    }
  }

  if (!p.contexts.empty()) {
    // Inside an array a second closing brace, as in `[{"a": 1}}, 2]`, is skipped so that the array
    // can go on.
    if (p.cur() == '}' && p.innermost_is(ParseContext::Array)) ++p.position;
    return acc.finish();
  }

  // Top level: members after a stray closing brace belong here too.
  skip_whitespace(p);
  if (p.cur() == ',') {
    ++p.position;
    skip_whitespace(p);
  }
  // In `{"a": 1}, "b": 2}` the quote after the comma starts a member, so "b" is read by a nested
  // call and added to this object.
  if (is_quote_char(p.cur()) && !p.strict) {
    if (auto entered = p.enter_nesting(); !entered) return std::unexpected(std::move(entered.error()));
    ParseResult more = parse_object(p, node, path);
    --p.depth;
    if (!more) return more;
    if (more->is_object())
      for (JsonMember& m : more->as_object()) acc.insert(std::move(m.key), std::move(m.value));
  }
  JsonValue object = acc.finish();
  if (guided) {
    std::vector<std::string> missing;
    for (const std::string& name : guide.view.required) {
      bool present = false;
      for (const JsonMember& m : object.as_object()) present = present || m.key == name;
      if (!present) missing.push_back(name);
    }
    // Salvage mode tolerates missing required properties; otherwise they are listed together in
    // one error.
    if (!missing.empty() && !(p.schema && p.schema->salvage())) {
      std::string text = "Missing required properties at " + std::string(path) + ": ";
      for (std::size_t i = 0; i < missing.size(); ++i) text += (i ? ", " : "") + missing[i];
      return std::unexpected(std::move(text));
    }
    for (const JsonMember& prop : guide.view.properties) {
      bool present = false;
      for (const JsonMember& m : object.as_object()) present = present || m.key == prop.key;
      bool required = false;
      for (const std::string& name : guide.view.required) required = required || name == prop.key;
      // Defaults are filled in only for absent properties that are not required and whose schema
      // is an object with a `default` of its own.
      if (present || required || !prop.value.is_object()) continue;
      for (const JsonMember& kw : prop.value.as_object()) {
        if (kw.key != "default") continue;
        insert_member(object, prop.key, kw.value);
        if (p.schema)
          p.schema->log_action({"insert_default", std::string(path) + "." + prop.key,
                                "Inserted default value for missing property", std::nullopt, kw.value, std::nullopt});
        break;
      }
    }
  }
  return object;
}

}  // namespace krel
