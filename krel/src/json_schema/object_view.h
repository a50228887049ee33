#pragma once
// What object operations read of an object schema, and literal matching
// of `patternProperties`.
#include <string>
#include <string_view>
#include <vector>

#include "json_repair/parse_schema.h"

namespace krel {

ObjectSchemaView object_schema_view(const JsonValue& node);

struct PatternMatches {
  std::vector<JsonValue> schemas;        // of the matching patterns, in order
  std::vector<std::string> unsupported;  // patterns beyond literals and anchors
};
PatternMatches match_pattern_properties(const JsonValue& patterns, std::string_view key);

}  // namespace krel
