#pragma once
// A schema argument made ready for repairs: its tree, the root validator
// (or the compile error it gets), the index of its object nodes, whether it
// names string formats, and the object views of its nodes (made on first
// use, under a lock, and kept). Otherwise immutable once made, so calls
// passing the same schema tree, on any thread, share one.
#include <cstddef>
#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "json_repair/json_value.h"
#include "json_repair/parse_schema.h"
#include "platform/json_schema/validator.h"

namespace krel {

inline constexpr std::size_t kSchemaNodeBudget = 2'000'000;

using ValidatorHandle = std::shared_ptr<const platform::json_schema::Validator>;

class PreparedSchema {
 public:
  std::shared_ptr<const JsonValue> tree;
  ValidatorHandle root_validator;  // null when the root does not compile
  std::string root_error;
  std::vector<const JsonValue*> object_nodes;  // every object node, by address
  bool has_string_formats = false;
  bool key_pass_idle = false;  // the key pass changes no value the root validator accepts
  bool repair_output_valid = false;  // a repair's plain output needs no root validation
  std::size_t nodes = 0;

  const JsonValue& root() const { return *tree; }
  bool holds(const JsonValue& node) const;
  // The object view of `node`, one of this schema's object nodes; it lives
  // as long as this schema.
  const ObjectSchemaView& object_view(const JsonValue& node) const;

 private:
  mutable std::mutex views_mutex_;
  mutable std::unordered_map<const JsonValue*, std::unique_ptr<const ObjectSchemaView>> views_;
};

using PreparedSchemaHandle = std::shared_ptr<const PreparedSchema>;

// Fails for a schema over the node budget, or one whose numeric constraint
// carries an integer outside the exact-integer range. A root that does not
// compile is not a failure: repairs that never validate against it proceed.
// The tree last prepared (same object, not merely equal) is answered from a
// small process-wide cache.
std::expected<PreparedSchemaHandle, std::string> prepare_schema(std::shared_ptr<const JsonValue> tree);

}  // namespace krel
