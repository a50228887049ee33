#pragma once
// What one repair call is asked to do, and what it gives back.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "json_repair/json_value.h"
#include "text/deadline.h"

namespace krel {

// The grouping value meaning "any Unicode white space groups digits".
inline constexpr char32_t kWhitespaceGrouping = 0xFFFFFFFF;

// The decimal mark and the digit-group mark of a locale.
struct LocaleSeparators {
  char32_t decimal;
  char32_t grouping;  // or kWhitespaceGrouping
};

struct RepairOptions {
  // Milliseconds, positive and finite (the entry points check).
  std::optional<double> deadline_ms;
  std::optional<LocaleSeparators> locale;
  // A clock already running (a nested repair counts the outer call's time);
  // when present it replaces deadline_ms.
  std::optional<Deadline> running_clock;
  // Where the tree of a text read strictly is stored, when given: the
  // caller keeps it until the outcome and every value taken from it are
  // gone. Without it the tree lives on the heap.
  platform::json::JsonArena* tree_arena = nullptr;
  // Shared and immutable: calls passing the same tree share its preparation.
  std::shared_ptr<const JsonValue> schema;
  bool skip_json_loads = false;  // do not try the strict reader first
  bool strict = false;           // strict mode of the tolerant parser
  bool salvage = false;          // salvage mode of the schema-guided parse
  bool log_actions = false;      // keep the action log
};

// One entry of the action log of a schema-guided repair.
struct RepairAction {
  std::string action;
  std::string path;
  std::string detail;
  std::optional<JsonValue> from;
  std::optional<JsonValue> to;
  std::optional<std::string> suggestion;
};

struct RepairOutcome {
  JsonValue value;
  std::vector<RepairAction> actions;  // empty unless a schema and log_actions
};

}  // namespace krel
