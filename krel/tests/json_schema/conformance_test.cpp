// The draft-7 keyword cases of Debian's json-schema-test-suite, run as the
// repair runs them: through to_validator_schema, under 2020-12 rules.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "json_schema/validator_values.h"

namespace {

using krel::JsonValue;
namespace vjs = platform::json_schema;

JsonValue read_json(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string text = buffer.str();
  platform::json::StrictJsonReader reader{text, platform::json::skip_json_whitespace(text, 0), 0};
  auto value = platform::json::parse_strict_json(reader);
  EXPECT_TRUE(value.has_value()) << path;
  return value ? std::move(*value) : JsonValue();
}

// Searches the whole tree and stops at the first hit. A "$ref" counts only when its value is a
// string that does not start with "#"; a property that happens to be called "$ref" and holds an
// object is searched like other members. A "$id" key counts whatever it holds.
bool uses_remote_or_id(const JsonValue& v) {
  if (v.is_object()) {
    for (const auto& m : v.as_object()) {
      if (m.key == "$id") return true;
      if (m.key == "$ref" && m.value.is_string() && !m.value.text().starts_with("#")) return true;
      if (uses_remote_or_id(m.value)) return true;
    }
  } else if (v.is_array()) {
    for (const auto& e : v.as_array())
      if (uses_remote_or_id(e)) return true;
  }
  return false;
}

bool verdict(const JsonValue& schema, const JsonValue& instance) {
  // A schema that fails to convert or compile gives the same false as an instance that fails
  // validation, so a case expected to be valid then shows up among the failures.
  auto converted = krel::to_validator_schema(schema, 0);
  if (!converted) return false;
  auto validator = vjs::compile(*converted);
  if (!validator) return false;
  auto value = krel::to_validator_value(instance, 0);
  if (!value) return false;
  // The parsed value itself answers as its copy does, error included.
  const vjs::Outcome copied = (*validator)->validate(*value, true, nullptr);
  const vjs::Outcome direct = (*validator)->validate(instance, true, nullptr);
  EXPECT_EQ(direct.valid, copied.valid);
  EXPECT_EQ(direct.error.has_value(), copied.error.has_value());
  // Message and location are compared only when both runs have an error; a difference in presence
  // has already been recorded above.
  if (direct.error && copied.error) {
    EXPECT_EQ(direct.error->message, copied.error->message);
    EXPECT_EQ(direct.error->instance_location, copied.error->instance_location);
  }
  return copied.valid;
}

TEST(JsonSchemaConformance, Draft7KeywordCases) {
  const std::filesystem::path dir = std::filesystem::path(KREL_JSON_SCHEMA_TEST_SUITE) / "draft7";
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.is_regular_file() && entry.path().extension() == ".json") files.push_back(entry.path());
  // directory_iterator gives no fixed order, and failures is later compared with an ordered list,
  // so the files have to be visited by name.
  std::sort(files.begin(), files.end());
  std::size_t cases = 0;
  std::vector<std::string> failures;
  for (const auto& file : files) {
    const std::string name = file.filename().string();
    if (name == "refRemote.json" || name == "definitions.json") continue;
    const JsonValue groups = read_json(file);
    for (const JsonValue& group : groups.as_array()) {
      const JsonValue* schema = krel::find_member(group, "schema");
      // The skip stands before the count, so these groups appear neither in cases nor in failures.
      if (name == "ref.json" && uses_remote_or_id(*schema)) continue;
      for (const JsonValue& test : krel::find_member(group, "tests")->as_array()) {
        ++cases;
        const bool expected = krel::find_member(test, "valid")->as_bool();
        if (verdict(*schema, *krel::find_member(test, "data")) != expected)
          failures.push_back(name + ": " + std::string(krel::find_member(group, "description")->text()) + " / " +
                             std::string(krel::find_member(test, "description")->text()));
      }
    }
  }
  // Where 2020-12 reads draft 7 differently: a $ref applies beside its
  // siblings, and the array form of `items` is renamed `prefixItems`.
  const std::vector<std::string> expected_differences = {
      "ref.json: relative pointer ref to array / match array",
      "ref.json: ref overrides any sibling keywords / ref valid, maxItems ignored",
  };
  std::string listing;
  for (const auto& f : failures) listing += f + "\n";
  // The total catches cases lost to a missing file or a wider skip, which an unchanged list of
  // failures would not show.
  EXPECT_EQ(cases, 402u);
  // The list has to match both ways: a new failure breaks it, and so does one of the two known
  // differences going away.
  EXPECT_EQ(failures, expected_differences) << listing;
}

}  // namespace
