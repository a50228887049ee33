/*
 * Writes a JsonValue tree as JSON text, with ", " between entries and ": " after keys. dumps_value
 * keeps the open containers on a heap stack instead of recursing, so deep nesting uses heap memory
 * rather than call stack; values without children go to write_scalar. Everything passes through
 * one TextWriter, which appends after the string's present content and cuts the string to its
 * final length when destroyed.
 */
#include "platform/json/writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/json_text.h"
#include "text_writer.h"

namespace platform::json {
namespace {

void write_scalar(TextWriter& out, const JsonValue& v, bool ensure_ascii) {
  switch (v.kind()) {
    case JsonKind::Null: out.put("null"); break;
    case JsonKind::Bool:
      if (v.as_bool()) out.put("true");
      else out.put("false");
      break;
    case JsonKind::Int: {
      // The longest int64 text, -9223372036854775808, has 20 characters, so to_chars cannot run
      // out of room in 24.
      char* p = out.room(24);
      out.advance(static_cast<std::size_t>(std::to_chars(p, p + 24, v.as_int()).ptr - p));
      break;
    }
    case JsonKind::BigInt: out.append(v.text()); break;
    case JsonKind::Float: write_float(out, v.as_float()); break;
    case JsonKind::String: write_string(out, v.text(), ensure_ascii); break;
    case JsonKind::Missing: out.put("\"\""); break;
    // Only empty containers arrive here, as dumps_value opens the others itself.
    case JsonKind::Array: out.put("[]"); break;
    case JsonKind::Object: out.put("{}"); break;
  }
}

}  // namespace

void json_string_escape(std::string& out, std::string_view text, bool ensure_ascii) {
  append_string(out, text, ensure_ascii);
}

void dumps_value(std::string& text, const JsonValue& value, bool ensure_ascii) {
  TextWriter out(text);
  // Open containers with the index of their next child.
  struct Open {
    const JsonValue* node;
    std::size_t next;
  };
  std::vector<Open> stack;
  const JsonValue* pending = &value;
  while (true) {
    if (pending != nullptr) {
      if (pending->has_children()) {
        out.append(pending->is_array() ? '[' : '{');
        stack.push_back({pending, 0});
      } else {
        write_scalar(out, *pending, ensure_ascii);
      }
      pending = nullptr;
    }
    if (stack.empty()) break;
    Open& top = stack.back();
    if (top.node->is_array()) {
      const JsonArray& items = top.node->as_array();
      if (top.next == items.size()) {
        out.append(']');
        stack.pop_back();
        continue;
      }
      if (top.next > 0) out.put(", ");
      // The child is written at the start of the next round. The index has already moved on, so
      // the parent resumes behind it once the child is closed.
      pending = &items[top.next++];
    } else {
      const JsonObject& members = top.node->as_object();
      if (top.next == members.size()) {
        out.append('}');
        stack.pop_back();
        continue;
      }
      if (top.next > 0) out.put(", ");
      const JsonMember& m = members[top.next++];
      write_string(out, m.key, ensure_ascii);
      out.put(": ");
      pending = &m.value;
    }
  }
}

}  // namespace platform::json
