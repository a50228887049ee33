#pragma once
// JSON values of the schema tests: read from strict JSON text, and written
// back as compact text.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "json_repair/json_value.h"

namespace krel::test_values {

inline JsonValue json(std::string_view text) {
  platform::json::StrictJsonReader reader{text, 0, 0};
  auto v = platform::json::parse_strict_json(reader);
  EXPECT_TRUE(v.has_value()) << text;
  return v ? std::move(*v) : JsonValue();
}

inline std::string dumps(const JsonValue& v) {
  std::string out;
  dumps_value(out, v, false);
  return out;
}

}  // namespace krel::test_values
