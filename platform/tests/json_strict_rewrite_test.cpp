// The one-pass rewrite of strict JSON text: whenever it writes, the text is
// the tree writer's for the tree the strict reader builds.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/json/strict_reader.h"
#include "platform/json/strict_rewrite.h"
#include "platform/json/writer.h"

namespace {

using platform::json::StrictRewrite;

// The tree road: read (white space around the value allowed), then write.
std::optional<std::string> tree_text(std::string_view text, bool ensure_ascii) {
  using namespace platform::json;
  StrictJsonReader r{text, skip_json_whitespace(text, 0)};
  auto v = parse_strict_json(r);
  if (!v || skip_json_whitespace(text, r.position) != text.size()) return std::nullopt;
  std::string out;
  dumps_value(out, *v, ensure_ascii);
  return out;
}

std::string members(int n, bool repeat_first_at_end) {
  std::string s = "{";
  for (int i = 0; i < n; ++i) s += (i ? ", \"k" : "\"k") + std::to_string(i) + "\": " + std::to_string(i);
  if (repeat_first_at_end) s += ", \"k0\": true";
  return s + "}";
}

// `depth` objects inside each other around a string of `payload` bytes,
// each repeating a key.
std::string nested_repeats(int depth, std::size_t payload) {
  std::string s = "{\"x\": \"" + std::string(payload, 'y') + "\"}";
  for (int i = 0; i < depth; ++i) s = "{\"b\": 1, \"a\": " + s + ", \"b\": 2}";
  return s;
}

// The members of an object's text, without its braces.
std::string inside(const std::string& object) { return object.substr(1, object.size() - 2); }

TEST(StrictRewrite, WritesWhatTheTreeWriterWrites) {
  const std::pair<std::string, StrictRewrite> cases[] = {
      {R"(  {"a":1,"b":[true,false,null,"x\u00e9\ud83d\ude00",[],{}]}  )", StrictRewrite::Written},
      // Zeros with an exponent, each with room after it for the word reads.
      {"[0e5, 0e5, -0E+3, 0e-00, 2e-324, 1.12e-324, 0e5, 1]", StrictRewrite::Written},
      {"[1e16, 1e-05, 0.0001, -0.0, 5e-324, 1.7976931348623157e308, 100.0, 2.5e300, 1e400]",
       StrictRewrite::Written},
      {"[NaN, Infinity, -Infinity, -0, 01]", StrictRewrite::NotStrict},
      {"[NaN, Infinity, -Infinity, -0, 12345678901234567890123, -12345678901234567890123]", StrictRewrite::Written},
      {R"(["\ud83d", "\u007f", "é", "\"\\\/\b\f\n\r\t"])", StrictRewrite::Written},
      {R"({"a": {"a": {"a": [{"a": 1}, {"a": 2}]}}, "b": {"a": 3}})", StrictRewrite::Written},
      {R"("")", StrictRewrite::Written},
      // Number texts copied where they are the writer's spelling, and only there.
      {"[1.5, 1.50, 1.5e0, 15e-1, 1.5E+00, -0.5, 0.00001, 1e-05, 1E-05, 1e-5, 1.0e-05, 1e+005, 10e-06]",
       StrictRewrite::Written},
      {"[1e+16, 1e16, 10000000000000000.0, 1000000000000000.0, 100.0, 100.00, 1e2, 0.0001, 0.00010, 1e-4]",
       StrictRewrite::Written},
      {"[-2.5e+300, 2.5e+0300, 25e+299, 5e-324, 4.9e-324, 1.7976931348623157e+308, 1.7976931348623157e308]",
       StrictRewrite::Written},
      {"[0.1, 0.10000000000000001, 0.30000000000000004, 1234567890123456.7, 9.999999999999999e-05, 0.000099]",
       StrictRewrite::Written},
      {"[[[]], [[1], [2, [3]]], {}]", StrictRewrite::Written},
      // Repeated keys keep the first place and the last value.
      {R"({"b": 1, "a": 2, "b": 3})", StrictRewrite::Written},
      {R"([{"x": 1}, {"y": {"z": 1, "z": 2}}])", StrictRewrite::Written},
      {R"({"a": 1, "b": 2, "a": 3, "c": 4, "a": {"a": 5, "a": [6]}, "b": "\u00e9"})", StrictRewrite::Written},
      {R"({"x": {"y": {"z": 1, "z": 2}, "y": {"z": 3, "w": 4, "z": 5}}, "x": [{"k": 1, "k": 2}]})",
       StrictRewrite::Written},
      {R"([{"é": 1, "\u00e9": 2}, {"a": 1}, {"a": 1, "a": 1}])", StrictRewrite::Written},
      // Put together again from the written text: strings holding quotes,
      // backslashes, brackets and commas.
      {R"({"a": "x\"]}", "b": ["]", {"c": "}\\"}], "a": "\\\"", "b": {"q\"": [1, "\",", {}]}, "z": -1e-07})",
       StrictRewrite::Written},
      // The same key in sibling or nested objects is no repeat.
      {R"([{"x": 1}, {"x": {"x": 2}, "y": 3}])", StrictRewrite::Written},
      // A key spelled with an escape is the same key.
      {R"({"ab": 1, "a\u0062": 2})", StrictRewrite::Written},
      // Past 32 members the keys are checked through a set.
      {members(32, false), StrictRewrite::Written},
      {members(33, false), StrictRewrite::Written},
      {members(20, true), StrictRewrite::Written},
      {members(32, true), StrictRewrite::Written},
      {members(300, true), StrictRewrite::Written},
      {"[" + members(40, false) + ", {\"a\": " + members(50, false) + ", \"b\": " + members(40, true) + "}]",
       StrictRewrite::Written},
      {"{\"a\": " + members(40, false) + ", " + inside(members(100, false)) + "}", StrictRewrite::Written},
      {"{\"a\": " + members(40, false) + ", " + inside(members(100, false)) + ", \"a\": 1}",
       StrictRewrite::Written},
      {"{" + inside(members(50, false)) + ", " + inside(members(50, false)) + ", \"z\": " + members(40, true) + "}",
       StrictRewrite::Written},
      {"[1, 2] x", StrictRewrite::NotStrict},
      {"[1, 2,]", StrictRewrite::NotStrict},
      {"{a: 1}", StrictRewrite::NotStrict},
      {"", StrictRewrite::NotStrict},
      {"   ", StrictRewrite::NotStrict},
      {std::string(201, '['), StrictRewrite::NotStrict},
      // Nested objects that each repeat a key copy their texts again at
      // each level: past about the text's size, the tree road takes it.
      {nested_repeats(3, 100), StrictRewrite::Written},
      {nested_repeats(150, 10000), StrictRewrite::Declined},
  };
  for (const auto& [text, outcome] : cases) {
    for (bool ensure_ascii : {true, false}) {
      SCOPED_TRACE(text);
      std::string out = "kept ";
      EXPECT_EQ(platform::json::rewrite_strict_json(text, ensure_ascii, out), outcome);
      const auto tree = tree_text(text, ensure_ascii);
      if (outcome == StrictRewrite::Written) {
        ASSERT_TRUE(tree.has_value());
        EXPECT_EQ(out, "kept " + *tree);
      } else {
        EXPECT_EQ(out, "kept ");
        EXPECT_EQ(tree.has_value(), outcome == StrictRewrite::Declined);
      }
    }
  }
}

}  // namespace
