// JSON trees stored in an arena: read, changed, copied and dropped like
// trees on the heap (run under valgrind: nothing leaks, nothing is freed
// twice).
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "platform/json/arena.h"
#include "platform/json/strict_reader.h"
#include "platform/json/writer.h"

namespace {

using platform::json::JsonArena;
using platform::json::JsonValue;
using platform::json::StrictJsonReader;

std::string dumps(const JsonValue& v) {
  std::string out;
  platform::json::dumps_value(out, v, false);
  return out;
}

std::optional<JsonValue> read(std::string_view text, JsonArena* arena, std::size_t* position = nullptr) {
  StrictJsonReader r{text, 0, 0, arena};
  auto v = platform::json::parse_strict_json(r);
  if (position) *position = r.position;
  return v;
}

TEST(JsonArena, TreesReadIntoAnArenaEqualHeapTrees) {
  std::string wide = "{";
  for (int i = 0; i < 40; ++i) wide += (i ? ", \"k" : "\"k") + std::to_string(i % 37) + "\": [" + std::to_string(i) + "]";
  wide += "}";
  const std::string cases[] = {
      "[1, 2.5, -3, true, false, null, \"short\", \"a string longer than fourteen bytes\"]",
      "{\"a\": {\"b\": [[], {}, [1, [2, [3]]]], \"a long key beyond the small string\": \"\\u00e9\\ud83d\\ude00 \\n\"}}",
      "[123456789012345678901234567890, -98765432109876543210987654321, 1e400, NaN, -Infinity]",
      "{\"a\": 1, \"a\": \"second value wins and is long enough\", \"b\": 2}",
      wide,
      "[" + std::string(150, '[') + std::string(150, ']') + "]",
      "[1, 2, {\"x\": \"unterminated",  // a failed read leaves nothing behind
      "\"" + std::string(100000, 'x') + "\"",
  };
  for (const std::string& text : cases) {
    std::size_t heap_end = 0, arena_end = 0;
    const auto heap = read(text, nullptr, &heap_end);
    JsonArena arena;
    const auto in_arena = read(text, &arena, &arena_end);
    ASSERT_EQ(heap.has_value(), in_arena.has_value()) << text.substr(0, 60);
    EXPECT_EQ(heap_end, arena_end);
    if (heap) {
      EXPECT_EQ(dumps(*heap), dumps(*in_arena)) << text.substr(0, 60);
    }
  }
}

TEST(JsonArena, ArenaTreesChangeCopyAndMoveLikeHeapTrees) {
  std::optional<JsonValue> copy;
  {
    JsonArena arena;
    auto v = read("{\"list\": [\"first text, longer than the inline room\", 2], \"gone\": {\"x\": [1]}}", &arena);
    ASSERT_TRUE(v);
    JsonValue& list = v->as_object()[0].value;
    // Growing past the arena block moves the elements to the heap.
    for (int i = 0; i < 20; ++i) list.as_array().push_back(JsonValue::string(std::string(20, 'a' + i % 26)));
    list.as_array().erase(list.as_array().begin() + 1);
    list.as_array().insert(list.as_array().begin(), JsonValue::integer(7));
    // Values replaced inside an arena block release their own heap storage.
    v->as_object()[1].value = JsonValue::array({JsonValue::string("replacing a block the arena holds")});
    JsonValue moved = std::move(v->as_object()[1].value);
    EXPECT_EQ(dumps(moved), "[\"replacing a block the arena holds\"]");
    copy = *v;
    EXPECT_EQ(dumps(*copy), dumps(*v));
    EXPECT_EQ(copy->as_object()[0].value.as_array().size(), 22u);
    EXPECT_EQ(copy->as_object()[0].value.as_array()[1].text(), "first text, longer than the inline room");
  }
  // The copy lives on the heap: it outlives the arena.
  EXPECT_EQ(copy->as_object()[0].value.as_array()[21].text(), std::string(20, 'a' + 19));
}

TEST(JsonArena, BlocksAreAlignedAndLargeOnesStandAlone) {
  JsonArena arena;
  EXPECT_EQ(arena.reserved(), 0u);
  void* small = arena.allocate(3);
  void* next = arena.allocate(1);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(small) % 16, 0u);
  EXPECT_EQ(static_cast<char*>(next) - static_cast<char*>(small), 16);
  const std::size_t first = arena.reserved();
  void* large = arena.allocate(std::size_t{4} << 20);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(large) % 16, 0u);
  EXPECT_GE(arena.reserved(), first + (std::size_t{4} << 20));
  // The bump area before the large block keeps serving.
  void* after = arena.allocate(16);
  EXPECT_EQ(static_cast<char*>(after) - static_cast<char*>(next), 16);
}

TEST(JsonArena, LargeChunksServeTheNextArena) {
  {
    JsonArena big;
    for (int i = 0; i < 4096; ++i) static_cast<char*>(big.allocate(1024))[1023] = 1;
  }
  JsonArena next;
  next.allocate(16);
  EXPECT_GE(next.reserved(), std::size_t{1} << 20);  // a kept chunk, not a fresh 64 KiB one
}

}  // namespace
