#pragma once
// What the tolerant parser asks of the schema layer while it reads with a
// schema. The schema layer's repair context implements this; without a
// context the parser never takes a schema branch.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <unordered_map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json_repair/json_value.h"
#include "json_repair/repair_options.h"

namespace krel {

inline constexpr std::string_view kSchemaRejectsAll = "Schema does not allow any values.";

// What a schema node resolves to.
struct SchemaTarget {
  enum class Kind { AcceptAll, RejectAll, Resolved } kind = Kind::AcceptAll;
  JsonValue node;  // the schema object, for Resolved
};

// The schemas an array's elements must satisfy (copies of schema nodes).
struct ArrayItemSchemas {
  std::optional<JsonArray> tuple;
  std::optional<JsonValue> items;
  std::optional<JsonValue> additional_items;
};

struct ArrayParseGuide {
  enum class Kind { Failed, Unconstrained, ArraySchema } kind = Kind::Unconstrained;
  std::string failure;
  JsonValue schema;
  ArrayItemSchemas item_schemas;
};

// What object reading needs of an object schema.
struct ObjectSchemaView {
  std::vector<JsonMember> properties;  // in schema order
  std::vector<std::string> required;
  std::optional<JsonValue> pattern_properties;
  std::optional<JsonValue> additional_properties;
  // What the repair of each object asks of its node, read once: whether
  // every required name is a property, `minProperties` when an integer,
  // and for each property whether its schema holds only a scalar `type`.
  bool required_declared = false;
  std::optional<std::int64_t> min_properties;
  std::vector<std::uint8_t> scalar_only;  // 1 or 0 (not vector<bool>: read once per member)
  // Past 32 properties: positions by name (first occurrence) and by
  // normalized name (all, in schema order), shared by copies of the view.
  struct Indexes {
    std::unordered_map<std::string, std::size_t> by_name;
    std::unordered_map<std::string, std::vector<std::size_t>> by_normalized_name;
  };
  std::shared_ptr<const Indexes> indexes;
};

struct ObjectParseGuide {
  enum class Kind { Failed, Unconstrained, ObjectSchema } kind = Kind::Unconstrained;
  std::string failure;
  std::optional<JsonValue> schema;
  ObjectSchemaView view;
};

class SchemaParseHooks {
 public:
  virtual ~SchemaParseHooks() = default;
  virtual bool salvage() const = 0;
  virtual const JsonValue& root_schema() const = 0;
  virtual std::expected<SchemaTarget, std::string> resolve_schema_ref(const JsonValue& node) = 0;
  virtual std::expected<JsonValue, std::string> repair_to_schema(JsonValue value, const JsonValue& node,
                                                                 std::string_view path, std::size_t depth) = 0;
  virtual std::expected<void, std::string> validate_against_schema(const JsonValue& value, const JsonValue& node) = 0;
  virtual void log_action(RepairAction action) = 0;
  virtual ArrayParseGuide array_parse_guide(const JsonValue* node) = 0;
  virtual ObjectParseGuide object_parse_guide(const JsonValue* node) = 0;
  virtual bool schema_is_array(const JsonValue& node) = 0;
  // The schemas of the patterns that match `key`, in pattern order.
  virtual std::vector<JsonValue> match_pattern_properties(const JsonValue& patterns, std::string_view key) = 0;
};

// The schema an array element at `index` must satisfy.
struct ItemSchema {
  enum class Status { Allowed, NotAllowed, Failed } status = Status::Allowed;
  std::optional<JsonValue> node;
};
ItemSchema item_schema_at(const ArrayItemSchemas* schemas, std::size_t index);

}  // namespace krel
