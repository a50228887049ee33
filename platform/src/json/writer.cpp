#include "platform/json/writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/float_repr.h"
#include "platform/json_text.h"

namespace platform::json {
namespace {

// Appends to a std::string through a raw cursor: the string is kept at its
// full capacity while writing and cut to what was written at the end.
class TextWriter {
 public:
  explicit TextWriter(std::string& s) : s_(s) {
    const std::size_t used = s.size();
    s.resize_and_overwrite(std::max(s.capacity(), used), [](char*, std::size_t n) { return n; });
    p_ = s.data() + used;
    end_ = s.data() + s.size();
  }
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;
  ~TextWriter() { s_.resize(static_cast<std::size_t>(p_ - s_.data())); }

  char* room(std::size_t n) {
    if (static_cast<std::size_t>(end_ - p_) < n) grow(n);
    return p_;
  }
  void advance(std::size_t n) { p_ += n; }
  void append(std::string_view v) {
    std::memcpy(room(v.size()), v.data(), v.size());
    p_ += v.size();
  }
  void append(char c) {
    *room(1) = c;
    ++p_;
  }
  // A literal of fixed length: copied without a call.
  template <std::size_t N>
  void put(const char (&literal)[N]) {
    std::memcpy(room(N - 1), literal, N - 1);
    p_ += N - 1;
  }

 private:
  void grow(std::size_t n) {
    const std::size_t used = static_cast<std::size_t>(p_ - s_.data());
    const std::size_t want = std::max(s_.size() * 2, used + n + 256);
    s_.resize_and_overwrite(want, [](char*, std::size_t k) { return k; });
    p_ = s_.data() + used;
    end_ = s_.data() + s_.size();
  }

  std::string& s_;
  char* p_;
  char* end_;
};

void write_float(TextWriter& out, double v) {
  if (std::isnan(v)) {
    out.put("NaN");
  } else if (std::isinf(v)) {
    if (v < 0) out.put("-Infinity");
    else out.put("Infinity");
  } else {
    out.advance(format_float_repr(v, out.room(kFloatReprCapacity)));
  }
}

void write_scalar(TextWriter& out, const JsonValue& v, bool ensure_ascii) {
  switch (v.kind()) {
    case JsonKind::Null: out.put("null"); break;
    case JsonKind::Bool:
      if (v.as_bool()) out.put("true");
      else out.put("false");
      break;
    case JsonKind::Int: {
      char* p = out.room(24);
      out.advance(static_cast<std::size_t>(std::to_chars(p, p + 24, v.as_int()).ptr - p));
      break;
    }
    case JsonKind::BigInt: out.append(v.text()); break;
    case JsonKind::Float: write_float(out, v.as_float()); break;
    case JsonKind::String: write_string(out, v.text(), ensure_ascii); break;
    case JsonKind::Missing: out.put("\"\""); break;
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
