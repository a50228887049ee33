/*
 * Turns a schema tree into the shared record that repairs work from. A tree goes through depth,
 * node-count and exact-integer checks, then its root is compiled, its object nodes are indexed by
 * address and its shortcut flags are worked out. Two process-wide caches spare repeat work: one
 * finds prepared schemas by tree address, the other finds root validators by schema text, so equal
 * schemas in different trees can share a validator. Each has its own mutex, released while the
 * slow work runs.
 */
#include "json_schema/prepared_schema.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <unordered_map>

#include "json_schema/guided_repair.h"
#include "json_schema/object_view.h"
#include "json_schema/validator_values.h"

namespace krel {

namespace vjs = platform::json_schema;

namespace {

constexpr std::string_view kNodeBudgetText =
    "Input schema exceeds the supported schema node budget; refusing the walk rather than scan unbounded.";

// Once one of these keys is passed, everything beneath it counts as constrained: under {"enum":
// [1, {"a": 2}]} both 1 and 2 do.
bool is_numeric_constraint(std::string_view key) {
  return key == "enum" || key == "const" || key == "minimum" || key == "maximum" || key == "multipleOf" ||
         key == "exclusiveMinimum" || key == "exclusiveMaximum";
}

// Depth-first in document order; `visit` returns false to stop.
template <typename Visit>
void walk_constrained(const JsonValue& root, Visit&& visit) {
  struct Entry {
    const JsonValue* node;
    bool constrained;
    // JSON Pointer to the node, empty for the root; the 5 in {"properties": {"n": {"maximum": 5}}}
    // gets /properties/n/maximum.
    std::string pointer;
  };
  std::vector<Entry> stack{{&root, false, ""}};
  while (!stack.empty()) {
    Entry e = std::move(stack.back());
    stack.pop_back();
    if (!visit(*e.node, e.constrained, e.pointer)) return;
    if (e.node->is_array()) {
      const auto& a = e.node->as_array();
      // Pushed last to first, so the first child is popped next and the walk keeps document order.
      for (std::size_t i = a.size(); i-- > 0;)
        stack.push_back({&a[i], e.constrained, e.pointer + "/" + std::to_string(i)});
    } else if (e.node->is_object()) {
      const auto& o = e.node->as_object();
      for (std::size_t i = o.size(); i-- > 0;)
        stack.push_back(
            {&o[i].value, e.constrained || is_numeric_constraint(o[i].key), e.pointer + "/" + platform::json_schema::pointer_escape(o[i].key)});
    }
  }
}

constexpr std::size_t kRootCacheEntries = 64;
constexpr std::size_t kRootCacheTextBytes = 1 << 20;

// Root validators by schema text: compiling is deterministic and its result
// immutable, so calls passing equal schemas share one validator. Bounded by
// entry count and text size; emptied when full.
std::expected<ValidatorHandle, std::string> compile_root_validator(const JsonValue& root) {
  static std::mutex mutex;
  static std::unordered_map<std::string, ValidatorHandle> cache;
  static std::size_t cached_bytes = 0;
  std::string key;
  dumps_value(key, root, true);
  {
    // Held for the lookup only, so a slow compile does not block other callers; two threads may
    // then compile the same text, each returning its own result.
    std::lock_guard<std::mutex> lock(mutex);
    if (auto it = cache.find(key); it != cache.end()) return it->second;
  }
  auto converted = to_validator_schema(root, 0);
  if (!converted) return std::unexpected(std::move(converted.error()));
  auto compiled = vjs::compile(std::move(*converted));
  if (!compiled) return std::unexpected(std::move(compiled.error()));
  // A text over 262,144 bytes is compiled but not kept, so no single schema takes more than a
  // quarter of the cache.
  if (key.size() <= kRootCacheTextBytes / 4) {
    std::lock_guard<std::mutex> lock(mutex);
    if (cache.size() >= kRootCacheEntries || cached_bytes + key.size() > kRootCacheTextBytes) {
      // Callers hold shared pointers, so emptying the cache frees no validator still in use. With
      // 1,000,000 bytes cached, a key of 100,000 would pass 1,048,576 and lands here.
      cache.clear();
      cached_bytes = 0;
    }
    cached_bytes += key.size();
    cache.emplace(std::move(key), *compiled);
  }
  return *compiled;
}

std::expected<PreparedSchemaHandle, std::string> prepare_uncached(std::shared_ptr<const JsonValue> tree) {
  auto prepared = std::make_shared<PreparedSchema>();
  prepared->tree = std::move(tree);
  const JsonValue& root = *prepared->tree;

  // Too deep a schema is no failure here: it is prepared with the reason in root_error and no
  // validator, which also leaves key_pass_idle and repair_output_valid false.
  if (schema_nesting_depth(root, 0) > kSchemaDepthLimit) {
    prepared->root_error = std::string(kSchemaNestingText);
  } else {
    // The budget and the exact-integer check walk without pointers; only a
    // found offender pays for a second walk that names it.
    std::vector<std::pair<const JsonValue*, bool>> stack{{&root, false}};
    std::size_t processed = 0;
    bool offender = false;
    while (!stack.empty()) {
      auto [node, constrained] = stack.back();
      stack.pop_back();
      // Tested before the node is counted, so exactly 2,000,000 nodes pass and one more is
      // refused.
      if (processed == kSchemaNodeBudget) return std::unexpected(std::string(kNodeBudgetText));
      if (constrained && node->is_big_int() && is_inexact_integer_text(node->text())) {
        offender = true;
        break;
      }
      if (node->is_array()) {
        const auto& a = node->as_array();
        for (std::size_t i = a.size(); i-- > 0;) stack.emplace_back(&a[i], constrained);
      } else if (node->is_object()) {
        const auto& o = node->as_object();
        for (std::size_t i = o.size(); i-- > 0;)
          stack.emplace_back(&o[i].value, constrained || is_numeric_constraint(o[i].key));
      }
      ++processed;
    }
    if (offender) {
      std::string pointer = "/";
      walk_constrained(root, [&](const JsonValue& node, bool constrained, const std::string& p) {
        if (constrained && node.is_big_int() && is_inexact_integer_text(node.text())) {
          pointer = p;
          return false;
        }
        return true;
      });
      return std::unexpected("Schema constraint at " + pointer +
                             " carries an integer outside the exact-integer range (i64::MIN..=u64::MAX): the "
                             "validator can only compile it as f64, whose neighboring integers alias, so the "
                             "constraint would silently accept values the schema rejects; the schema is refused.");
    }
    if (auto compiled = compile_root_validator(root)) prepared->root_validator = std::move(*compiled);
    else prepared->root_error = std::move(compiled.error());
  }

  std::vector<const JsonValue*> stack{&root};
  while (!stack.empty()) {
    const JsonValue* node = stack.back();
    stack.pop_back();
    // Visit order is free here, as the sort below orders the list; the count is the schema's
    // weight in the prepared cache.
    ++prepared->nodes;
    if (node->is_array()) {
      for (const JsonValue& e : node->as_array()) stack.push_back(&e);
    } else if (node->is_object()) {
      prepared->object_nodes.push_back(node);
      for (const JsonMember& m : node->as_object()) stack.push_back(&m.value);
    }
  }
  // std::less gives a total order over unrelated pointers, which the built-in < does not promise;
  // holds() must search with the same order.
  std::sort(prepared->object_nodes.begin(), prepared->object_nodes.end(), std::less<const JsonValue*>());
  prepared->has_string_formats = schema_has_string_formats(root, 0);
  prepared->key_pass_idle = prepared->root_validator && key_pass_idle_when_valid(root);
  prepared->repair_output_valid = prepared->root_validator && repair_output_valid_by_construction(root);
  return prepared;
}

constexpr std::size_t kPreparedCacheEntries = 16;
constexpr std::size_t kPreparedCacheNodes = 1 << 20;

}  // namespace

// Membership goes by address: an equal copy of a node is not found.
bool PreparedSchema::holds(const JsonValue& node) const {
  return std::binary_search(object_nodes.begin(), object_nodes.end(), &node, std::less<const JsonValue*>());
}

const ObjectSchemaView& PreparedSchema::object_view(const JsonValue& node) const {
  std::lock_guard<std::mutex> lock(views_mutex_);
  // The view is built under the lock, so threads asking at once get one view. It sits behind a
  // unique_ptr and no entry is erased, so the returned reference stays good while the map grows.
  auto& slot = views_[&node];
  if (!slot) slot = std::make_unique<const ObjectSchemaView>(object_schema_view(node));
  return *slot;
}

std::expected<PreparedSchemaHandle, std::string> prepare_schema(std::shared_ptr<const JsonValue> tree) {
  // Keyed by the tree's identity: each entry keeps its tree alive, so an
  // address found here is that very tree. Bounded by entries and nodes.
  static std::mutex mutex;
  static std::vector<PreparedSchemaHandle> cache;
  static std::size_t cached_nodes = 0;
  {
    std::lock_guard<std::mutex> lock(mutex);
    for (const PreparedSchemaHandle& p : cache)
      if (p->tree == tree) return p;
  }
  auto prepared = prepare_uncached(std::move(tree));
  // Failures are not kept, so the same bad tree is examined anew on each call. A schema of more
  // than 262,144 nodes is returned uncached.
  if (!prepared || (*prepared)->nodes > kPreparedCacheNodes / 4) return prepared;
  std::lock_guard<std::mutex> lock(mutex);
  if (cache.size() >= kPreparedCacheEntries || cached_nodes + (*prepared)->nodes > kPreparedCacheNodes) {
    cache.clear();
    cached_nodes = 0;
  }
  cached_nodes += (*prepared)->nodes;
  cache.push_back(*prepared);
  return prepared;
}

}  // namespace krel
