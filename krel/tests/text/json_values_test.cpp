// The JSON value helpers: release without recursion, the schema array pass,
// and the canonical digest writer.
#include <gtest/gtest.h>

#include <cstdint>
#include <expected>
#include <limits>
#include <string>
#include <vector>

#include "platform/json/drop_iteratively.h"
#include "platform/thread.h"
#include "text/bytes/digest.h"
#include "text/bytes/hex.h"
#include "text/json/canonical_digest.h"
#include "text/json/schema_array.h"

namespace {

using krel::CanonicalEntry;
using krel::CanonicalNode;

// A stand-in value tree: arrays of values, objects of (owned key, value).
struct Value {
  int scalar = 0;
  std::vector<Value> items;
  std::vector<std::pair<std::string, Value>> members;
  bool is_array = false;

  Value() = default;
  Value(Value&&) noexcept = default;
  Value& operator=(Value&&) noexcept = default;
  ~Value() { platform::json::drop_json_value_iteratively(*this, move_children); }

  static void move_children(Value& v, std::vector<Value>& stack) {
    stack.insert(stack.end(), std::make_move_iterator(v.items.begin()), std::make_move_iterator(v.items.end()));
    v.items.clear();
    for (auto& [key, member] : v.members) {
      std::string().swap(key);
      stack.push_back(std::move(member));
    }
    v.members.clear();
  }
};

TEST(DropJsonValue, DeepTreesOnASmallStack) {
  // A million nested single-element arrays, and objects as deep, released
  // on a 256 KiB stack: recursion would need far more.
  auto released = platform::run_with_stack(256 * 1024, [] {
    for (int shape = 0; shape < 2; ++shape) {
      Value root;
      Value* at = &root;
      for (int i = 0; i < 1'000'000; ++i) {
        if (shape == 0) {
          at->items.emplace_back();
          at = &at->items.back();
        } else {
          at->members.emplace_back("k", Value{});
          at = &at->members.back().second;
        }
      }
    }  // destroyed here
    return true;
  });
  ASSERT_TRUE(released.has_value());
}

TEST(DropJsonValue, WideAndDeepCanonicalTrees) {
  auto released = platform::run_with_stack(256 * 1024, [] {
    CanonicalNode root(CanonicalNode::List{});
    CanonicalNode* at = &root;
    for (int i = 0; i < 1'000'000; ++i) {
      auto& list = std::get<CanonicalNode::List>(at->value);
      if (i % 2 == 0) {
        list.emplace_back(CanonicalNode::Object{});
        at = &list.back();
        auto& object = std::get<CanonicalNode::Object>(at->value);
        object.push_back(CanonicalEntry{"k", CanonicalNode(CanonicalNode::List{})});
        at = &object.back().value;
      } else {
        list.emplace_back(CanonicalNode::List{});
        at = &list.back();
      }
    }
    return true;
  });
  ASSERT_TRUE(released.has_value());
}

// A stand-in element conversion: integers copy, -1 has no JSON form, and
// nested arrays recurse through the pass itself.
struct Element {
  int value = 0;
  std::vector<Element> items = {};
  bool is_array = false;
};

struct Converted {
  static inline int alive = 0;
  int value;
  explicit Converted(int v) : value(v) { ++alive; }
  Converted(const Converted& o) : value(o.value) { ++alive; }
  Converted(Converted&& o) noexcept : value(o.value) { ++alive; }
  ~Converted() { --alive; }
};

std::expected<Converted, std::string> convert_element(const Element& e, std::string_view path, std::string_view kind,
                                                      std::vector<int>* seen) {
  if (seen) seen->push_back(e.value);
  std::string upper(kind);
  upper[0] = static_cast<char>(std::toupper(upper[0]));
  if (e.is_array) {
    auto inner = krel::convert_schema_array_elements(
        std::span<const Element>(e.items), path, upper,
        [&](const Element& x, std::string_view p, std::string_view k) { return convert_element(x, p, k, nullptr); });
    if (!inner) return std::unexpected(inner.error());
    return Converted(static_cast<int>(inner->size()));
  }
  if (e.value < 0) return std::unexpected(upper + " value at " + std::string(path) + " is not JSON compatible.");
  return Converted(e.value);
}

TEST(SchemaArrayConversion, StopsAtTheFirstFailureAndReleasesTheRest) {
  std::vector<int> seen;
  const auto run = [&](const std::vector<Element>& elements) {
    seen.clear();
    return krel::convert_schema_array_elements(
        std::span<const Element>(elements), "$.a", "Default",
        [&](const Element& e, std::string_view p, std::string_view k) { return convert_element(e, p, k, &seen); });
  };

  auto empty = run({});
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
  EXPECT_TRUE(seen.empty());

  auto fine = run({{1}, {2}, {3}});
  ASSERT_TRUE(fine.has_value());
  ASSERT_EQ(fine->size(), 3u);
  EXPECT_EQ((*fine)[2].value, 3);
  fine->clear();

  EXPECT_EQ(Converted::alive, 0);
  auto failed = run({{1}, {2}, {-1}, {4}});
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), "Default value at $.a[2] is not JSON compatible.");
  EXPECT_EQ(seen, (std::vector<int>{1, 2, -1}));  // the fourth is never converted
  EXPECT_EQ(Converted::alive, 0);                 // the first two are released

  Element nested{.value = 0, .items = {{-1}}, .is_array = true};
  auto inner = run({{1}, {2}, nested});
  ASSERT_FALSE(inner.has_value());
  EXPECT_EQ(inner.error(), "Default value at $.a[2][0] is not JSON compatible.");
  EXPECT_EQ(Converted::alive, 0);
}

std::string sha256_hex(std::string_view text) { return krel::hex_encode_lower(krel::digest(krel::DigestKind::sha256, text)); }

CanonicalNode str(std::string_view s) { return CanonicalNode(CanonicalNode::String{s}); }

TEST(CanonicalDigest, WritesTheCanonicalText) {
  CanonicalNode::List items;
  items.emplace_back(std::int64_t{1});
  items.emplace_back(2.5);
  items.emplace_back(str("x"));
  CanonicalNode::Object members;
  members.push_back({"a", CanonicalNode(std::move(items))});
  members.push_back({"b", CanonicalNode(std::int64_t{1})});
  EXPECT_EQ(krel::canonical_json_sha256(CanonicalNode(std::move(members))), sha256_hex(R"({"a":[1,2.5,"x"],"b":1})"));

  const auto expect = [](CanonicalNode::Value value, const char* text) {
    EXPECT_EQ(krel::canonical_json_sha256(CanonicalNode(std::move(value))), sha256_hex(text)) << text;
  };
  expect(std::monostate{}, "null");
  expect(true, "true");
  expect(std::int64_t{INT64_MIN}, "-9223372036854775808");
  expect(CanonicalNode::IntegerText{"1180591620717411303424"}, "1180591620717411303424");
  expect(-0.0, "-0.0");
  expect(1e16, "1e+16");
  expect(std::numeric_limits<double>::quiet_NaN(), "NaN");
  expect(-std::numeric_limits<double>::infinity(), "-Infinity");
  expect(CanonicalNode::List{}, "[]");
  expect(CanonicalNode::Object{}, "{}");
}

TEST(CanonicalDigest, EscapesStringsAsAscii) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain text", R"("plain text")"},
      {"q\"b\\", R"("q\"b\\")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string("\x00\x01\x1f\x7f", 4), R"("\u0000\u0001\u001f\u007f")"},
      {"\xc3\xa9", R"("\u00e9")"},
      {"\xef\xbf\xbf", R"("\uffff")"},
      {"\xf0\x9f\x98\x80", R"("\ud83d\ude00")"},
      {std::string(200, 'a') + "\xc3\xa9", "\"" + std::string(200, 'a') + "\\u00e9\""},
  };
  for (const auto& [in, text] : cases) {
    EXPECT_EQ(krel::canonical_json_sha256(str(in)), sha256_hex(text)) << text;
    CanonicalNode::Object keyed;
    keyed.push_back({in, CanonicalNode()});
    EXPECT_EQ(krel::canonical_json_sha256(CanonicalNode(std::move(keyed))), sha256_hex("{" + text + ":null}"));
  }
  // A long string crosses the writer's buffer.
  const std::string big(100'000, 'z');
  EXPECT_EQ(krel::canonical_json_sha256(str(big)), sha256_hex("\"" + big + "\""));
}

TEST(CanonicalDigest, IntegerKeyOrder) {
  using K = krel::IntegerKey;
  const K keys[] = {{K::Kind::integer, 10}, {K::Kind::integer, 2}, {K::Kind::integer, -1}, {K::Kind::boolean, 1}};
  auto pairs = krel::int_key_sort_pairs(keys);
  ASSERT_TRUE(pairs.has_value());
  std::vector<std::uint64_t> order;
  for (const auto& p : *pairs) order.push_back(p.second);
  EXPECT_EQ(order, (std::vector<std::uint64_t>{2, 3, 1, 0}));
  const K bad[] = {{K::Kind::other, 0}};
  EXPECT_EQ(krel::int_key_sort_pairs(bad).error(),
            "internal error: entered unreachable code: the all-int/bool guard");
}

}  // namespace
