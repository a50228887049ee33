#include "platform/json/strict_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/strict_scanner.h"
#include "platform/short_copy.h"
#include "platform/utf8.h"
#include "open_object_keys.h"

namespace platform::json {
namespace {

// Builds the JsonValue tree, in the reader's arena when it has one.
// Elements gather on one stack shared by all open arrays, members on one
// shared by all open objects, so each container is allocated once at its
// final size.
class TreeBuilder {
 public:
  using Value = JsonValue;

  explicit TreeBuilder(JsonArena* arena) : arena_(arena) {}

  std::optional<JsonValue> null() { return JsonValue::null(); }
  std::optional<JsonValue> boolean(bool b) { return JsonValue::boolean(b); }
  std::optional<JsonValue> integer(std::int64_t i) { return JsonValue::integer(i); }
  std::optional<JsonValue> floating(double d) { return JsonValue::floating(d); }
  std::optional<JsonValue> big_integer(std::string_view digits) {
    return arena_ ? JsonValue::big_integer_in(*arena_, digits) : JsonValue::big_integer(digits);
  }
  std::optional<JsonValue> string(std::string_view s) {
    return arena_ ? JsonValue::string_in(*arena_, s) : JsonValue::string(s);
  }
  std::optional<JsonValue> empty_array() { return JsonValue::array(); }
  std::optional<JsonValue> empty_object() { return JsonValue::object(); }

  struct Array {
    std::size_t base;
  };
  Array begin_array() { return Array{stack_.size()}; }
  bool element(Array&, JsonValue&& v) {
    stack_.push_back(std::move(v));
    return true;
  }
  std::optional<JsonValue> end_array(Array& a) {
    const auto first = stack_.begin() + static_cast<std::ptrdiff_t>(a.base);
    JsonValue array = arena_ ? JsonValue::array_in(*arena_, first, stack_.end())
                             : JsonValue::array(JsonArray(std::make_move_iterator(first),
                                                          std::make_move_iterator(stack_.end())));
    stack_.resize(a.base);
    return array;
  }

  // Members wait on the shared stack with their keys as views into the
  // text (an unescaped key, made in the scanner's scratch, is held here
  // until its object is done); each key becomes a std::string once, in the
  // object's block. A repeated key replaces the value in place (the first
  // position stays).
  struct Object {
    std::size_t base;  // its first member on members_
    std::size_t held;  // held_keys_ below its own
    std::string_view key;
    OpenObjectKeys keys;
  };
  Object begin_object() { return Object{members_.size(), held_keys_.size(), {}, {}}; }
  bool key(Object& o, std::string_view key, bool transient) {
    if (transient) {
      held_keys_.push_back(std::make_unique<std::string>(key));
      key = *held_keys_.back();
    }
    o.key = key;
    return true;
  }
  bool member(Object& o, JsonValue&& v) {
    const std::size_t n = members_.size() - o.base;
    const Pending* m = members_.data() + o.base;
    const std::size_t at = o.keys.find_or_add(o.key, n, [m](std::size_t i) { return m[i].key; });
    if (at < n) members_[o.base + at].value = std::move(v);
    else members_.push_back(Pending{o.key, std::move(v)});
    return true;
  }
  std::optional<JsonValue> end_object(Object& o) {
    Pending* first = members_.data() + o.base;
    JsonObject members = JsonObject::built(arena_, members_.size() - o.base, [first](std::size_t i) {
      return JsonMember{key_text(first[i].key), std::move(first[i].value)};
    });
    members_.resize(o.base);
    held_keys_.resize(o.held);
    return JsonValue::object(std::move(members));
  }

 private:
  // Most keys fit the string's own buffer and are copied without a call.
  static std::string key_text(std::string_view key) {
    std::string s;
    // The count handed to the operation is not relied on (libstdc++ 12
    // passes the new capacity when the string grows): the key's own size
    // is written and kept.
    s.resize_and_overwrite(key.size(), [key](char* to, std::size_t) {
      if (key.size() <= 16) platform::copy_short_bytes(to, key.data(), key.size());
      else std::memcpy(to, key.data(), key.size());
      return key.size();
    });
    return s;
  }

  struct Pending {
    std::string_view key;
    JsonValue value;
  };

  JsonArena* arena_;
  std::vector<JsonValue> stack_;  // elements of the open arrays
  std::vector<Pending> members_;  // members of the open objects
  std::vector<std::unique_ptr<std::string>> held_keys_;
};

using Reader = StrictScanner<TreeBuilder>;

}  // namespace

std::optional<JsonValue> parse_strict_json(StrictJsonReader& reader) {
  if (reader.position > reader.bytes.size()) return std::nullopt;
  TreeBuilder builder(reader.arena);
  return Reader(reader, builder).value();
}

std::optional<std::string> parse_strict_string(StrictJsonReader& reader) {
  if (reader.position > reader.bytes.size()) return std::nullopt;
  TreeBuilder builder(reader.arena);
  Reader r(reader, builder);
  std::string_view s;
  if (!r.string_body(s)) return std::nullopt;
  return std::string(s);
}

std::optional<std::uint16_t> parse_strict_hex4(StrictJsonReader& reader) {
  if (reader.position > reader.bytes.size()) return std::nullopt;
  TreeBuilder builder(reader.arena);
  return Reader(reader, builder).hex4();
}

std::optional<StrictDecoded> strict_decode_at(std::string_view text, std::size_t character_offset) {
  std::size_t pos = 0;
  for (std::size_t skipped = 0; skipped < character_offset && pos < text.size(); ++skipped)
    utf8::next_code_point(text, pos);
  const std::size_t from = pos;
  StrictJsonReader reader{text, skip_json_whitespace(text, pos), 0};
  auto value = parse_strict_json(reader);
  if (!value) return std::nullopt;
  std::size_t characters = 0;
  for (std::size_t i = from; i < reader.position; ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++characters;
  return StrictDecoded{std::move(*value), characters};
}

}  // namespace platform::json
