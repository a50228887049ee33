#pragma once
// The in-memory JSON value shared by the JSON readers, the writer and the
// JSON repair: null, bool, 64-bit integer, integer held as decimal text,
// double (NaN and the infinities allowed), string, array, object (members
// in first-insertion order, unique keys) and `Missing`, the placeholder for
// a place where no value was found (written as an empty string).
//
// Sixteen bytes: a kind, and either a scalar, a text of up to 14 bytes
// inline, or one owning pointer (a longer text, or the element block of an
// array or object; empty containers own nothing). Copying copies the whole
// tree; neither copying nor destruction recurses, whatever the depth.
//
// A reader may place a tree's texts and element blocks in a JsonArena (the
// `_in` factories): such a value reads and changes like any other, and its
// copies live on the heap; the arena must outlive it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/json/seq.h"
#include "platform/short_copy.h"
#include "platform/siphash.h"

namespace platform::json {

enum class JsonKind : std::uint8_t { Null, Bool, Int, BigInt, Float, String, Array, Object, Missing };

class JsonValue;
struct JsonMember;
using JsonArray = JsonSeq<JsonValue>;
using JsonObject = JsonSeq<JsonMember>;

class JsonValue {
 public:
  JsonValue() noexcept = default;  // Null

  static JsonValue null() noexcept { return JsonValue(); }
  static JsonValue boolean(bool b) noexcept {
    JsonValue v(JsonKind::Bool);
    v.payload_.b = b;
    return v;
  }
  static JsonValue integer(std::int64_t i) noexcept {
    JsonValue v(JsonKind::Int);
    v.payload_.i = i;
    return v;
  }
  // `digits`: an optional "-" and decimal digits without leading zeros.
  static JsonValue big_integer(std::string_view digits) {
    if (digits.size() <= kInlineCapacity) return inline_text(JsonKind::BigInt, digits);
    return text_value(JsonKind::BigInt, digits);
  }
  static JsonValue floating(double f) noexcept {
    JsonValue v(JsonKind::Float);
    v.payload_.f = f;
    return v;
  }
  // `utf8` must be valid UTF-8.
  static JsonValue string(std::string_view utf8) {
    if (utf8.size() <= kInlineCapacity) return inline_text(JsonKind::String, utf8);
    return text_value(JsonKind::String, utf8);
  }
  static JsonValue array(JsonArray elements = {});
  // `members` must have unique keys.
  static JsonValue object(JsonObject members = {});
  static JsonValue missing() noexcept { return JsonValue(JsonKind::Missing); }

  // The same values with their storage in `arena`; a container takes the
  // moved elements of [first, last).
  static JsonValue string_in(JsonArena& arena, std::string_view utf8) {
    if (utf8.size() <= kInlineCapacity) return inline_text(JsonKind::String, utf8);
    return text_value_in(arena, JsonKind::String, utf8);
  }
  static JsonValue big_integer_in(JsonArena& arena, std::string_view digits) {
    if (digits.size() <= kInlineCapacity) return inline_text(JsonKind::BigInt, digits);
    return text_value_in(arena, JsonKind::BigInt, digits);
  }
  template <typename It>
  static JsonValue array_in(JsonArena& arena, It first, It last) {
    return array(JsonArray(arena, std::make_move_iterator(first), std::make_move_iterator(last)));
  }

  JsonValue(const JsonValue& other);
  JsonValue& operator=(const JsonValue& other);
  JsonValue(JsonValue&& other) noexcept {
    std::memcpy(static_cast<void*>(this), &other, sizeof(JsonValue));
    other.kind_ = JsonKind::Null;
    other.len_ = 0;
  }
  JsonValue& operator=(JsonValue&& other) noexcept {
    if (this != &other) {
      JsonValue taken(std::move(other));
      swap(taken);
    }
    return *this;
  }
  ~JsonValue() {
    if (len_ == kOwned) release();
  }
  void swap(JsonValue& other) noexcept {
    alignas(JsonValue) unsigned char tmp[sizeof(JsonValue)];
    std::memcpy(tmp, static_cast<void*>(this), sizeof(JsonValue));
    std::memcpy(static_cast<void*>(this), &other, sizeof(JsonValue));
    std::memcpy(static_cast<void*>(&other), tmp, sizeof(JsonValue));
  }

  JsonKind kind() const noexcept { return kind_; }
  bool is_null() const noexcept { return kind_ == JsonKind::Null; }
  bool is_bool() const noexcept { return kind_ == JsonKind::Bool; }
  bool is_int() const noexcept { return kind_ == JsonKind::Int; }
  bool is_big_int() const noexcept { return kind_ == JsonKind::BigInt; }
  bool is_float() const noexcept { return kind_ == JsonKind::Float; }
  bool is_string() const noexcept { return kind_ == JsonKind::String; }
  bool is_array() const noexcept { return kind_ == JsonKind::Array; }
  bool is_object() const noexcept { return kind_ == JsonKind::Object; }
  bool is_missing() const noexcept { return kind_ == JsonKind::Missing; }

  // Each accessor requires its kind.
  bool as_bool() const noexcept { return payload_.b; }
  std::int64_t as_int() const noexcept { return payload_.i; }
  double as_float() const noexcept { return payload_.f; }
  // The text of a String or the digits of a BigInt.
  std::string_view text() const noexcept {
    if (len_ > kInlineCapacity) return std::string_view(payload_.text->data, payload_.text->size);
    return std::string_view(inline_chars(), len_);
  }
  JsonArray& as_array() noexcept { return payload_.array; }
  const JsonArray& as_array() const noexcept { return payload_.array; }
  JsonObject& as_object() noexcept { return payload_.object; }
  const JsonObject& as_object() const noexcept { return payload_.object; }

  // An array or object with at least one element or member. Inline: asked
  // of every value a tree walk meets.
  bool has_children() const noexcept {
    if (kind_ == JsonKind::Array) return !payload_.array.empty();
    if (kind_ == JsonKind::Object) return !payload_.object.empty();
    return false;
  }
  // An element or member value has children of its own (a record or list
  // of leaves has none).
  bool has_grandchildren() const noexcept;

 private:
  static constexpr std::uint8_t kOwned = 0xFF;  // the payload is an owning pointer
  static constexpr std::uint8_t kInArena = 0xFE;  // the payload is a text an arena owns
  static constexpr std::size_t kInlineCapacity = 14;

  struct HeapText {
    std::size_t size;
    char data[1];
  };

  explicit JsonValue(JsonKind kind) noexcept : kind_(kind) {}
  // A text of at most kInlineCapacity bytes. Inline: most texts are short.
  [[gnu::always_inline]] static JsonValue inline_text(JsonKind kind, std::string_view text) noexcept {
    JsonValue v(kind);
    platform::copy_short_bytes(v.inline_chars(), text.data(), text.size());
    v.len_ = static_cast<std::uint8_t>(text.size());
    return v;
  }
  static JsonValue text_value(JsonKind kind, std::string_view text);
  static JsonValue text_value_in(JsonArena& arena, JsonKind kind, std::string_view text);
  // The inline text occupies bytes 2 to 15 of the value.
  char* inline_chars() noexcept { return reinterpret_cast<char*>(this) + 2; }
  const char* inline_chars() const noexcept { return reinterpret_cast<const char*>(this) + 2; }
  void release() noexcept;
  static void copy_tree(const JsonValue& from, JsonValue& to);
  static void move_children(JsonValue& value, std::vector<JsonValue>& stack);
  void copy_scalar_or_text(const JsonValue& from);

  JsonKind kind_ = JsonKind::Null;
  std::uint8_t len_ = 0;  // inline text length, kOwned or kInArena
  char inline_head_[6] = {};
  // Arrays and objects are built and destroyed by hand (kind_ says which).
  union Payload {
    Payload() noexcept : i(0) {}
    ~Payload() {}
    std::int64_t i;
    double f;
    bool b;
    HeapText* text;
    JsonArray array;
    JsonObject object;
  } payload_;
};

static_assert(sizeof(JsonValue) == 16);

struct JsonMember {
  std::string key;
  JsonValue value;
};

// ---- member insertion ----------------------------------------------------
// Inserting a key byte-for-byte equal to an existing key replaces that
// member's value in place (the first position stays, the new key is
// dropped); any other key is appended. The effect of assigning to a Python
// dict.

// Applies the rule to `target` with a linear scan; does nothing (dropping
// the key and the value) unless `target` is an Object.
void insert_member(JsonValue& target, std::string key, JsonValue value);

// A map from each key to its position, hashed under a per-process random
// key (outside text cannot choose colliding keys).
using JsonKeyIndex = std::unordered_map<std::string, std::size_t, ProcessStringHash, std::equal_to<>>;

// Maps a copy of each member key to first_position + its index; a later
// equal key overwrites an earlier one's position.
JsonKeyIndex build_key_index(std::span<const JsonMember> members, std::size_t first_position);

// The accumulator of an object being read: members in insertion order,
// scanned linearly while there are at most 32, indexed by key from the
// 33rd on, so a wide object is built in linear time.
class JsonObjectBuilder {
 public:
  static constexpr std::size_t kIndexThreshold = 32;

  JsonObjectBuilder() = default;
  JsonObjectBuilder(const JsonObjectBuilder&) = delete;
  JsonObjectBuilder& operator=(const JsonObjectBuilder&) = delete;

  void insert(std::string_view key, JsonValue value);
  void insert(std::string&& key, JsonValue value);
  std::size_t size() const noexcept { return members_.size(); }
  std::span<const JsonMember> members() const noexcept { return members_; }
  // The member value under `key`, or nullptr.
  JsonValue* find(std::string_view key);
  bool indexed() const noexcept { return indexed_; }
  // The object; the builder is left empty.
  JsonValue finish();

 private:
  // The position of `key` (from the first member), or size() when absent.
  std::size_t position_of(std::string_view key) const;
  void appended();
  template <typename Key>
  void insert_key(Key&& key, JsonValue value);

  std::vector<JsonMember> members_;
  JsonKeyIndex index_;
  bool indexed_ = false;
};

}  // namespace platform::json
