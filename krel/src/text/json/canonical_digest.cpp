/*
 * Writes a value tree as canonical JSON straight into a SHA-256 and returns the hex digest.
 * canonical_json_sha256 walks the tree with an explicit stack, sending scalars through
 * write_scalar and object keys through write_json_string_ascii into one BufferedSha256.
 * Destruction follows the same principle: release_children hands nested containers to a stack, so
 * deep trees do not use up the call stack. The walk writes entries as they are stored, so a caller
 * must order them beforehand; int_key_sort_pairs computes that order for integer keys.
 */
#include "text/json/canonical_digest.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <limits>

#include "platform/float_repr.h"
#include "platform/json/drop_iteratively.h"
#include "platform/json_text.h"
#include "text/bytes/hex.h"

namespace krel {
namespace {

// Only children that hold children of their own need the stack; scalars
// are released with their container's storage.
bool has_children(const CanonicalNode& n) {
  if (const auto* list = std::get_if<CanonicalNode::List>(&n.value)) return !list->empty();
  if (const auto* object = std::get_if<CanonicalNode::Object>(&n.value)) return !object->empty();
  return false;
}

// Moving a child out leaves an empty vector behind, so clear() destroys shells whose destructors
// have nothing left to release. For [[1],2] the inner [1] goes to the stack and 2 goes with its
// storage.
void move_canonical_children(CanonicalNode& node, std::vector<CanonicalNode>& stack) {
  if (auto* list = std::get_if<CanonicalNode::List>(&node.value)) {
    for (CanonicalNode& child : *list)
      if (has_children(child)) stack.push_back(std::move(child));
    list->clear();
  } else if (auto* object = std::get_if<CanonicalNode::Object>(&node.value)) {
    for (CanonicalEntry& e : *object)
      if (has_children(e.value)) stack.push_back(std::move(e.value));
    object->clear();
  }
}

void write_float(double v, BufferedSha256& out) {
  // Only NaN differs from itself.
  if (v != v) return out.append("NaN");
  if (v == std::numeric_limits<double>::infinity()) return out.append("Infinity");
  if (v == -std::numeric_limits<double>::infinity()) return out.append("-Infinity");
  char buf[platform::kFloatReprCapacity];
  out.append(std::string_view(buf, platform::format_float_repr(v, buf)));
}

// The case numbers are the positions of the alternatives in CanonicalNode::Value, so reordering
// that variant means renumbering here. Lists and objects (6 and 7) write nothing; the walk emits
// their brackets.
void write_scalar(const CanonicalNode::Value& v, BufferedSha256& out) {
  switch (v.index()) {
    case 0: out.append("null"); break;
    case 1: out.append(std::get<bool>(v) ? "true" : "false"); break;
    case 2: {
      // The longest value, -9223372036854775808, takes 20 characters, so to_chars cannot run out
      // of room.
      char buf[24];
      const auto r = std::to_chars(buf, buf + sizeof buf, std::get<std::int64_t>(v));
      out.append(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
      break;
    }
    case 3: out.append(std::get<CanonicalNode::IntegerText>(v).digits); break;
    case 4: write_float(std::get<double>(v), out); break;
    case 5: write_json_string_ascii(std::get<CanonicalNode::String>(v).utf8, out); break;
    default: break;
  }
}

}  // namespace

void CanonicalNode::release_children() {
  const bool empty = value.index() == 6 ? std::get<List>(value).empty() : std::get<Object>(value).empty();
  if (!empty) platform::json::drop_json_value_iteratively(*this, move_canonical_children);
}

void write_json_string_ascii(std::string_view utf8, BufferedSha256& out) {
  platform::json::write_string(out, utf8, /*ensure_ascii=*/true);
}

std::string canonical_json_sha256(const CanonicalNode& root) {
  BufferedSha256 out;
  // Open containers and the index of the next child to write.
  struct Open {
    const CanonicalNode* node;
    std::size_t next;
  };
  std::vector<Open> stack;
  stack.reserve(16);
  const CanonicalNode* pending = &root;
  while (true) {
    if (pending != nullptr) {
      const CanonicalNode::Value& v = pending->value;
      if (std::holds_alternative<CanonicalNode::List>(v)) {
        out.append('[');
        stack.push_back({pending, 0});
      } else if (std::holds_alternative<CanonicalNode::Object>(v)) {
        out.append('{');
        stack.push_back({pending, 0});
      } else {
        write_scalar(v, out);
      }
      pending = nullptr;
    }
    if (stack.empty()) break;
    // Taken afresh on each turn, because a push_back above may have moved the stack's storage.
    Open& top = stack.back();
    if (const auto* list = std::get_if<CanonicalNode::List>(&top.node->value)) {
      if (top.next == list->size()) {
        out.append(']');
        stack.pop_back();
        continue;
      }
      if (top.next > 0) out.append(',');
      // The index advances before the child is written, so the walk resumes at its sibling once a
      // nested container is popped.
      pending = &(*list)[top.next++];
    } else {
      const auto& object = std::get<CanonicalNode::Object>(top.node->value);
      if (top.next == object.size()) {
        out.append('}');
        stack.pop_back();
        continue;
      }
      if (top.next > 0) out.append(',');
      const CanonicalEntry& e = object[top.next++];
      write_json_string_ascii(e.key, out);
      out.append(':');
      pending = &e.value;
    }
  }
  const auto digest = out.finish();
  return hex_encode_lower(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

// Keys 3, true, 1 give the pairs (1,1), (1,2), (3,0): true counts as 1 and keeps its place before
// the later 1.
std::expected<std::vector<std::pair<std::int64_t, std::uint64_t>>, std::string> int_key_sort_pairs(
    std::span<const IntegerKey> keys, std::string_view guard) {
  std::vector<std::pair<std::int64_t, std::uint64_t>> pairs;
  pairs.reserve(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i].kind == IntegerKey::Kind::other)
      return std::unexpected("internal error: entered unreachable code: " + std::string(guard));
    pairs.emplace_back(keys[i].value, i);
  }
  std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return pairs;
}

}  // namespace krel
