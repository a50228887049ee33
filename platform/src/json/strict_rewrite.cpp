#include "platform/json/strict_rewrite.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/json/strict_scanner.h"
#include "platform/json_text.h"
#include "../float_repr_of.h"
#include "open_object_keys.h"
#include "text_writer.h"

namespace platform::json {
namespace {

// A scanner builder that writes each value's text as it is read. A value
// is written once it starts, so the separator before it is decided then:
// `comma_` says whether the open container already holds a value.
// A repeated key keeps its first place and takes the last value: an
// object where one comes again is put together anew when it ends.
class RewriteBuilder {
 public:
  struct Value {};

  // `rejoin_budget`: the bytes objects with repeated keys may copy in all
  // before the builder declines the text (nested ones copy their
  // enclosed texts again).
  RewriteBuilder(std::string& out, bool ensure_ascii, std::size_t rejoin_budget)
      : out_(out), ensure_ascii_(ensure_ascii), rejoin_budget_(rejoin_budget) {}
  RewriteBuilder(const RewriteBuilder&) = delete;
  RewriteBuilder& operator=(const RewriteBuilder&) = delete;

  std::optional<Value> null() {
    separate();
    out_.put("null");
    return Value{};
  }
  std::optional<Value> boolean(bool b) {
    separate();
    if (b) out_.put("true");
    else out_.put("false");
    return Value{};
  }
  std::optional<Value> integer(std::int64_t i) {
    separate();
    char* p = out_.room(24);
    out_.advance(static_cast<std::size_t>(std::to_chars(p, p + 24, i).ptr - p));
    return Value{};
  }
  std::optional<Value> floating(double d) {
    separate();
    write_float(out_, d);
    return Value{};
  }
  // Most number texts already are the spelling the writer would give.
  std::optional<Value> floating(double d, const DecimalText& text) {
    // The separator stored whether or not it is needed, and kept by the
    // cursor's step (in arrays of numbers, the first element would make a
    // branch on it miss).
    char* o = out_.room(2 + kFloatReprCapacity);
    std::memcpy(o, ", ", 2);
    const std::size_t separator = comma_ ? 2 : 0;
    out_.advance(separator + format_float_repr_of(d, text, o + separator));
    return Value{};
  }
  std::optional<Value> big_integer(std::string_view digits) {
    separate();
    out_.append(digits);
    return Value{};
  }
  std::optional<Value> string(std::string_view s) {
    separate();
    write_string(out_, s, ensure_ascii_);
    return Value{};
  }
  std::optional<Value> empty_array() {
    separate();
    out_.put("[]");
    return Value{};
  }
  std::optional<Value> empty_object() {
    separate();
    out_.put("{}");
    return Value{};
  }

  struct Array {};
  Array begin_array() {
    separate();
    out_.append('[');
    comma_ = false;
    return {};
  }
  bool element(Array&, Value&&) {
    comma_ = true;
    return true;
  }
  std::optional<Value> end_array(Array&) {
    out_.append(']');
    return Value{};
  }

  struct Object {
    std::size_t first_key;      // in keys_
    std::size_t first_held;     // in held_keys_
    std::size_t first_repeat;   // in repeats_
    std::size_t text_start;     // of its "{" in the output
    std::size_t members = 0;    // written so far, repeats included
    bool repeated = false;      // a key came again
    OpenObjectKeys keys;
  };
  Object begin_object() {
    separate();
    const std::size_t start = out_.size();
    out_.append('{');
    comma_ = false;
    return Object{keys_.size(), held_keys_.size(), repeats_.size(), start, 0, false, {}};
  }
  bool key(Object& o, std::string_view key, bool transient) {
    if (transient) {
      // Made in the scanner's scratch: held until the object ends.
      held_keys_.push_back(std::make_unique<std::string>(key));
      key = *held_keys_.back();
    }
    const std::size_t n = keys_.size() - o.first_key;
    const std::string_view* first = keys_.data() + o.first_key;
    const std::size_t at = o.keys.find_or_add(key, n, [first](std::size_t i) { return first[i]; });
    if (at < n) {
      // The first place keeps the key, the value read last replaces the
      // earlier one: the object's text is put together again at its end.
      repeats_.push_back(Repeat{o.members, at});
      o.repeated = true;
    } else {
      keys_.push_back(key);
    }
    ++o.members;
    separate();
    write_string(out_, key, ensure_ascii_);
    out_.put(": ");
    comma_ = false;
    return true;
  }
  bool member(Object&, Value&&) {
    comma_ = true;
    return true;
  }
  std::optional<Value> end_object(Object& o) {
    if (o.repeated && !rejoin(o)) return std::nullopt;
    out_.append('}');
    keys_.resize(o.first_key);
    held_keys_.resize(o.first_held);
    repeats_.resize(o.first_repeat);
    return Value{};
  }

  bool declined() const { return declined_; }

 private:
  // A member whose key came again: its place among the object's written
  // members, and the key's (from the object's first key).
  struct Repeat {
    std::size_t member;
    std::size_t key;
  };
  // Where a member stands in the output.
  struct Span {
    std::size_t key, key_end, value, value_end;
  };
  void separate() {
    if (comma_) out_.put(", ");
  }
  // The end of the string written at `at` (its opening quotation mark).
  std::size_t string_end(std::size_t at) const {
    const char* t = out_.data();
    ++at;
    while (t[at] != '"') at += t[at] == '\\' ? 2 : 1;
    return at + 1;
  }
  // The end of the value written at `at`, inside an object whose text so
  // far ends at `end`: this writer's own canonical text.
  std::size_t value_end(std::size_t at, std::size_t end) const {
    const char* t = out_.data();
    if (t[at] == '"') return string_end(at);
    if (t[at] == '[' || t[at] == '{') {
      std::size_t depth = 0;
      while (true) {
        const char c = t[at];
        if (c == '"') {
          at = string_end(at);
          continue;
        }
        if (c == '[' || c == '{') ++depth;
        if ((c == ']' || c == '}') && --depth == 0) return at + 1;
        ++at;
      }
    }
    while (at < end && t[at] != ',') ++at;  // a number or a word
    return at;
  }
  // Writes an object whose keys came again anew from its written members
  // (each key at its first place, with its latest value), in place of
  // what was written; the "}" follows. False, declining the text, once the
  // copies would pass the budget.
  bool rejoin(const Object& o) {
    const std::size_t end = out_.size();
    const std::size_t size = end - o.text_start;
    if (size > rejoin_budget_) {
      declined_ = true;
      return false;
    }
    rejoin_budget_ -= size;
    spans_.assign(keys_.size() - o.first_key, Span{});
    std::size_t at = o.text_start + 1, next_key = 0, repeat = o.first_repeat;
    for (std::size_t member = 0; member < o.members; ++member) {
      Span s;
      s.key = at;
      s.key_end = string_end(at);
      s.value = s.key_end + 2;  // after ": "
      s.value_end = value_end(s.value, end);
      at = s.value_end + 2;  // after ", "
      if (repeat < repeats_.size() && repeats_[repeat].member == member) {
        Span& first = spans_[repeats_[repeat++].key];
        first.value = s.value;
        first.value_end = s.value_end;
      } else {
        spans_[next_key++] = s;
      }
    }
    joined_.assign(1, '{');
    for (std::size_t i = 0; i < spans_.size(); ++i) {
      const Span& s = spans_[i];
      if (i > 0) joined_ += ", ";
      joined_.append(out_.data() + s.key, s.key_end - s.key);
      joined_ += ": ";
      joined_.append(out_.data() + s.value, s.value_end - s.value);
    }
    out_.truncate(o.text_start);
    out_.append(joined_);
    return true;
  }

  TextWriter out_;
  bool ensure_ascii_;
  bool comma_ = false;
  std::size_t rejoin_budget_;
  bool declined_ = false;
  // The keys of the open objects, innermost last: views into the text or
  // into held_keys_.
  std::vector<std::string_view> keys_;
  std::vector<std::unique_ptr<std::string>> held_keys_;
  // The members of the open objects whose keys came again, innermost last.
  std::vector<Repeat> repeats_;
  std::vector<Span> spans_;
  std::string joined_;  // an object put together again
};

}  // namespace

StrictRewrite rewrite_strict_json(std::string_view text, bool ensure_ascii, std::string& out) {
  const std::size_t kept = out.size();
  StrictJsonReader reader{text, skip_json_whitespace(text, 0), 0};
  bool read = false, declined = false;
  {
    // Objects with repeated keys copy, in all, at most about the text's size.
    RewriteBuilder builder(out, ensure_ascii, text.size() + 4096);
    read = StrictScanner<RewriteBuilder>(reader, builder).value().has_value();
    declined = builder.declined();
  }  // the writer cuts `out` to what it wrote
  if (read && skip_json_whitespace(text, reader.position) == text.size()) return StrictRewrite::Written;
  out.resize(kept);
  return declined ? StrictRewrite::Declined : StrictRewrite::NotStrict;
}

}  // namespace platform::json
