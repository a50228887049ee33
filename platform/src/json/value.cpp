#include "platform/json/value.h"

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

#include "platform/json/drop_iteratively.h"
#include "platform/short_equal.h"

namespace platform::json {

JsonValue JsonValue::text_value(JsonKind kind, std::string_view text) {
  if (text.size() <= kInlineCapacity) return inline_text(kind, text);
  JsonValue v(kind);
  void* block = ::operator new(offsetof(HeapText, data) + text.size());
  auto* heap = static_cast<HeapText*>(block);
  heap->size = text.size();
  std::memcpy(heap->data, text.data(), text.size());
  v.payload_.text = heap;
  v.len_ = kOwned;
  return v;
}

JsonValue JsonValue::text_value_in(JsonArena& arena, JsonKind kind, std::string_view text) {
  if (text.size() <= kInlineCapacity) return inline_text(kind, text);
  JsonValue v(kind);
  auto* heap = static_cast<HeapText*>(arena.allocate(offsetof(HeapText, data) + text.size()));
  heap->size = text.size();
  std::memcpy(heap->data, text.data(), text.size());
  v.payload_.text = heap;
  v.len_ = kInArena;
  return v;
}

JsonValue JsonValue::array(JsonArray elements) {
  JsonValue v(JsonKind::Array);
  ::new (&v.payload_.array) JsonArray(std::move(elements));
  v.len_ = kOwned;
  return v;
}

JsonValue JsonValue::object(JsonObject members) {
  JsonValue v(JsonKind::Object);
  ::new (&v.payload_.object) JsonObject(std::move(members));
  v.len_ = kOwned;
  return v;
}

// Only children whose children hold children of their own go on the
// stack; the rest (records and lists of leaves among them) are released
// with their container's storage, one level below at most.
void JsonValue::move_children(JsonValue& value, std::vector<JsonValue>& stack) {
  if (value.kind_ == JsonKind::Array) {
    JsonArray& items = value.payload_.array;
    for (JsonValue& child : items)
      if (child.has_grandchildren()) stack.push_back(std::move(child));
    items.clear();
  } else if (value.kind_ == JsonKind::Object) {
    JsonObject& members = value.payload_.object;
    for (JsonMember& m : members)
      if (m.value.has_grandchildren()) stack.push_back(std::move(m.value));
    members.clear();
  }
}

bool JsonValue::has_grandchildren() const noexcept {
  if (kind_ == JsonKind::Array) {
    for (const JsonValue& child : payload_.array)
      if (child.has_children()) return true;
  } else if (kind_ == JsonKind::Object) {
    for (const JsonMember& m : payload_.object)
      if (m.value.has_children()) return true;
  }
  return false;
}

void JsonValue::release() noexcept {
  switch (kind_) {
    case JsonKind::String:
    case JsonKind::BigInt:
      ::operator delete(payload_.text);
      break;
    case JsonKind::Array:
    case JsonKind::Object:
      // A container of leaves (a record, a list of numbers) goes with its
      // storage below: no child has a subtree to walk.
      if (has_grandchildren()) {
        try {
          drop_json_value_iteratively(*this, move_children);
        } catch (...) {
          // No memory for the stack: what is left goes with the container
          // below, each child releasing its own (recursing only as deep as
          // the tree goes).
        }
      }
      if (kind_ == JsonKind::Array) payload_.array.~JsonArray();
      else payload_.object.~JsonObject();
      break;
    default:
      break;
  }
  kind_ = JsonKind::Null;
  len_ = 0;
}

void JsonValue::copy_scalar_or_text(const JsonValue& from) {
  // An inline text is copied with its value, like a scalar.
  if ((from.kind_ == JsonKind::String || from.kind_ == JsonKind::BigInt) && from.len_ > kInlineCapacity) {
    *this = text_value(from.kind_, from.text());
  } else {
    std::memcpy(static_cast<void*>(this), &from, sizeof(JsonValue));
  }
}

// Copies the tree level by level through a heap stack of (source,
// destination) pairs; destinations are sized before their children are
// pushed, so the pointers stay valid.
void JsonValue::copy_tree(const JsonValue& from, JsonValue& to) {
  std::vector<std::pair<const JsonValue*, JsonValue*>> stack;
  stack.emplace_back(&from, &to);
  while (!stack.empty()) {
    auto [src, dst] = stack.back();
    stack.pop_back();
    if (src->kind_ == JsonKind::Array) {
      const JsonArray& items = src->payload_.array;
      *dst = array(JsonArray(items.size()));
      JsonArray& out = dst->payload_.array;
      for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].has_children()) stack.emplace_back(&items[i], &out[i]);
        else if (items[i].is_array() || items[i].is_object()) out[i] = items[i].is_array() ? array() : object();
        else out[i].copy_scalar_or_text(items[i]);
      }
    } else if (src->kind_ == JsonKind::Object) {
      const JsonObject& members = src->payload_.object;
      JsonObject copy;
      copy.reserve(members.size());
      for (const JsonMember& m : members) copy.push_back(JsonMember{m.key, JsonValue()});
      *dst = object(std::move(copy));
      JsonObject& out = dst->payload_.object;
      for (std::size_t i = 0; i < members.size(); ++i) {
        const JsonValue& child = members[i].value;
        if (child.has_children()) stack.emplace_back(&child, &out[i].value);
        else if (child.is_array() || child.is_object()) out[i].value = child.is_array() ? array() : object();
        else out[i].value.copy_scalar_or_text(child);
      }
    } else {
      dst->copy_scalar_or_text(*src);
    }
  }
}

JsonValue::JsonValue(const JsonValue& other) {
  // A leaf (most copies) needs no stack.
  if (other.kind_ != JsonKind::Array && other.kind_ != JsonKind::Object) {
    copy_scalar_or_text(other);
    return;
  }
  // Built aside, so that a failed allocation releases the partial copy.
  JsonValue built;
  copy_tree(other, built);
  swap(built);
}

JsonValue& JsonValue::operator=(const JsonValue& other) {
  if (this != &other) {
    JsonValue copy(other);
    swap(copy);
  }
  return *this;
}

// ---- member insertion ----------------------------------------------------

void insert_member(JsonValue& target, std::string key, JsonValue value) {
  if (!target.is_object()) return;
  JsonObject& members = target.as_object();
  for (JsonMember& m : members) {
    if (m.key == key) {
      m.value = std::move(value);
      return;
    }
  }
  members.push_back(JsonMember{std::move(key), std::move(value)});
}

JsonKeyIndex build_key_index(std::span<const JsonMember> members, std::size_t first_position) {
  JsonKeyIndex index;
  index.reserve(members.size());
  for (std::size_t i = 0; i < members.size(); ++i) index.insert_or_assign(members[i].key, first_position + i);
  return index;
}

// Inline: called once per member read.
[[gnu::always_inline]] inline std::size_t JsonObjectBuilder::position_of(std::string_view key) const {
  if (indexed_) {
    auto it = index_.find(key);
    return it == index_.end() ? size() : it->second;
  }
  const std::size_t n = members_.size();
  for (std::size_t i = 0; i < n; ++i)
    if (platform::same_bytes(members_[i].key, key)) return i;
  return n;
}

[[gnu::always_inline]] inline void JsonObjectBuilder::appended() {
  if (indexed_) {
    index_.emplace(members_.back().key, size() - 1);
  } else if (size() > kIndexThreshold) {
    index_ = build_key_index(members(), 0);
    indexed_ = true;
  }
}

template <typename Key>
[[gnu::always_inline]] inline void JsonObjectBuilder::insert_key(Key&& key, JsonValue value) {
  const std::size_t at = position_of(key);
  if (at < size()) {
    members_[at].value = std::move(value);
    return;
  }
  // Built in place: no member is made aside and moved in.
  JsonMember& member = members_.emplace_back();
  if constexpr (std::is_same_v<std::decay_t<Key>, std::string>) member.key = std::move(key);
  else member.key.assign(key.data(), key.size());
  member.value = std::move(value);
  appended();
}

void JsonObjectBuilder::insert(std::string_view key, JsonValue value) { insert_key(key, std::move(value)); }

void JsonObjectBuilder::insert(std::string&& key, JsonValue value) { insert_key(std::move(key), std::move(value)); }

JsonValue* JsonObjectBuilder::find(std::string_view key) {
  const std::size_t at = position_of(key);
  return at < size() ? &members_[at].value : nullptr;
}

JsonValue JsonObjectBuilder::finish() {
  JsonObject members(std::make_move_iterator(members_.begin()), std::make_move_iterator(members_.end()));
  members_.clear();
  index_.clear();
  indexed_ = false;
  return JsonValue::object(std::move(members));
}

}  // namespace platform::json
