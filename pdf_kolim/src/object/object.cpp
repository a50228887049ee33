/*
 * Implements shared, copy-on-write containers and the value operations of PDF objects: access,
 * comparison, size and depth measures, and debug text. An array or dictionary holds a counted
 * pointer to its contents, null for a fresh empty one, and the mutators go through items_mut or
 * entries_mut, which clone contents that another copy still uses. Release, comparison and depth
 * measurement walk with explicit worklists, so deep nesting costs heap rather than call stack;
 * debug text and the size estimate recurse under a depth limit. Map order depends on a random
 * seed, so debug text goes through sorted keys.
 */
#include "pdf_kolim/object.h"

#include <algorithm>
#include <atomic>
#include <random>

#include <fmt/format.h>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "object/object_internals.h"
#include "pdf_kolim/limits.h"
#include "platform/debug_text.h"
#include "platform/utf8.h"

namespace pdf_kolim {

// ---------------------------------------------------------------- ObjectRef

std::string ObjectRef::serialize() const { return fmt::format("{{\"id\":{},\"gen\":{}}}", id, gen); }

std::string ObjectRef::debug() const { return fmt::format("ObjectRef {{ id: {}, gen: {} }}", id, gen); }

// ---------------------------------------------------------------- hashing

namespace {
std::uint64_t process_seed() {
  static const std::uint64_t seed = [] {
    std::random_device rd;
    return (static_cast<std::uint64_t>(rd()) << 32) ^ rd();
  }();
  return seed;
}
std::atomic<std::uint64_t> g_map_counter{0};
}  // namespace

// Gives this hasher its own seed: the counter differs for each construction, and the process seed
// varies from run to run. Two maps holding the same keys may therefore iterate in different
// orders, so code that needs stable output must sort.
NameHash::NameHash() {
  std::uint64_t n = g_map_counter.fetch_add(1, std::memory_order_relaxed);
  seed = XXH3_64bits_withSeed(&n, sizeof n, process_seed());
}

std::size_t NameHash::operator()(std::string_view s) const noexcept {
  return static_cast<std::size_t>(XXH3_64bits_withSeed(s.data(), s.size(), seed));
}

// ---------------------------------------------------------------- release
// Destroying a deep tree would recurse once per level; instead the owner
// of the last reference to a container hands its children to a worklist
// that the outermost release drains.

namespace {
// Null while no release runs on this thread; otherwise the worklist of the outermost
// release_items, which lives in that call's frame.
thread_local std::vector<std::shared_ptr<void>>* t_release_stack = nullptr;

void defer_children(std::vector<std::shared_ptr<void>>& stack, Object& child);

template <typename Rep>
void defer_rep(std::vector<std::shared_ptr<void>>& stack, std::shared_ptr<Rep>& rep) {
  // A count of 1 means that the child dies with its parent, so ownership moves to the worklist and
  // the child is left with a null pointer, whose destruction does nothing. A representation with
  // other owners stays put: dropping one reference to it does not run its destructor.
  if (rep && rep.use_count() == 1) stack.push_back(std::move(rep));
}

// For [[[1]]], the outermost array queues the middle one; resetting that runs its destructor,
// which re-enters here, queues the innermost on the same list and returns. The loop then releases
// the innermost, so the call depth stays constant however deep the tree is.
void release_items(Object* first, std::size_t count, Dictionary::Map* map) {
  std::vector<std::shared_ptr<void>> local;
  std::vector<std::shared_ptr<void>>& stack = t_release_stack ? *t_release_stack : local;
  if (first)
    for (std::size_t i = 0; i < count; ++i) defer_children(stack, first[i]);
  if (map)
    for (auto& [k, v] : *map) defer_children(stack, v);
  if (t_release_stack) return;  // the outer release drains it
  t_release_stack = &local;
  while (!local.empty()) {
    // The pointer leaves the list before it is reset, because the nested destructor pushes onto
    // `local` and may reallocate it.
    std::shared_ptr<void> p = std::move(local.back());
    local.pop_back();
    p.reset();  // its destructor pushes its own children onto `local`
  }
  // Cleared before `local` goes out of scope, or the next release on this thread would push onto a
  // dead vector.
  t_release_stack = nullptr;
}
}  // namespace

namespace detail {
ArrayRep::~ArrayRep() {
  // Arrays of plain values, the common case, have nothing to hand over.
  for (const Object& item : items) {
    const Object::Type t = item.type();
    // One container is enough to hand over the whole array in a single call, so the scan can stop
    // there. A stream counts because its dictionary can nest.
    if (t == Object::Type::Array || t == Object::Type::Dictionary || t == Object::Type::Stream) {
      release_items(items.data(), items.size(), nullptr);
      return;
    }
  }
}
DictRep::~DictRep() {
  if (!map.empty()) release_items(nullptr, 0, &map);
}
}  // namespace detail

namespace {
void defer_children(std::vector<std::shared_ptr<void>>& stack, Object& child) {
  auto& v = ObjectInternals::variant(child);
  if (auto* a = std::get_if<Array>(&v)) {
    defer_rep(stack, ObjectInternals::rep(*a));
  } else if (auto* d = std::get_if<Dictionary>(&v)) {
    defer_rep(stack, ObjectInternals::rep(*d));
  } else if (auto* s = std::get_if<Stream>(&v)) {
    defer_rep(stack, ObjectInternals::rep(s->dict));
  }
}
}  // namespace

// ---------------------------------------------------------------- Array

namespace {
// The shared representations of arrays and dictionaries, with their
// reference counts, come from the thread's small-block cache too.
using RepAllocator = platform::small_blocks::Allocator<std::byte>;

const Array::Items& empty_items() {
  static const Array::Items items;
  return items;
}
const Dictionary::Map& empty_map() {
  static const Dictionary::Map map;
  return map;
}
}  // namespace

Array::Array() = default;
Array::Array(std::initializer_list<Object> items) : Array(Items(items)) {}
// An empty list allocates nothing: a null rep_ and a representation with no items both read as
// empty.
Array::Array(Items items) {
  if (!items.empty()) rep_ = std::allocate_shared<detail::ArrayRep>(RepAllocator{}, std::move(items));
}
std::size_t Array::size() const { return rep_ ? rep_->items.size() : 0; }
// Requires i < size(): neither the index nor a null rep_ is checked. Use get() when the index may
// be out of range.
const Object& Array::operator[](std::size_t i) const { return rep_->items[i]; }
const Object* Array::get(std::size_t i) const { return i < size() ? &rep_->items[i] : nullptr; }
const Array::Items& Array::items() const { return rep_ ? rep_->items : empty_items(); }
Array::Items::const_iterator Array::begin() const { return items().begin(); }
Array::Items::const_iterator Array::end() const { return items().end(); }
// Gives exclusive contents to write to: created if absent, cloned if shared, reused otherwise. The
// clone is shallow, so nested containers remain shared until they are modified themselves. Do not
// keep the returned reference across a copy of this array, since later writes through it would
// show in the copy too.
Array::Items& Array::items_mut() {
  if (!rep_)
    rep_ = std::allocate_shared<detail::ArrayRep>(RepAllocator{});
  else if (rep_.use_count() > 1)
    rep_ = std::allocate_shared<detail::ArrayRep>(RepAllocator{}, *rep_);
  return rep_->items;
}
void Array::push_back(Object value) { items_mut().push_back(std::move(value)); }
// Replaces an existing element; at() throws std::out_of_range for i >= size(), so this cannot grow
// the array.
void Array::set(std::size_t i, Object value) { items_mut().at(i) = std::move(value); }


// ---------------------------------------------------------------- Dictionary

Dictionary::Dictionary() = default;
// Entries go in one by one, so for a repeated key the last value wins.
Dictionary::Dictionary(std::initializer_list<std::pair<std::string, Object>> entries) {
  for (const auto& [k, v] : entries) set(k, v);
}
std::size_t Dictionary::size() const { return rep_ ? rep_->map.size() : 0; }
const Object* Dictionary::get(std::string_view key) const {
  if (!rep_) return nullptr;
  auto it = rep_->map.find(key);
  return it == rep_->map.end() ? nullptr : &it->second;
}
const Dictionary::Map& Dictionary::entries() const { return rep_ ? rep_->map : empty_map(); }
Dictionary::Map::const_iterator Dictionary::begin() const { return entries().begin(); }
Dictionary::Map::const_iterator Dictionary::end() const { return entries().end(); }
// Returns views of the keys in byte order, without copying the text; they must not be used after
// the entries they point to are gone.
std::vector<std::string_view> Dictionary::sorted_keys() const {
  std::vector<std::string_view> keys;
  keys.reserve(size());
  for (const auto& [k, v] : entries()) keys.emplace_back(k);
  std::sort(keys.begin(), keys.end());
  return keys;
}
// Same copy-on-write rule as Array::items_mut, including the limit on holding the reference.
Dictionary::Map& Dictionary::entries_mut() {
  if (!rep_)
    rep_ = std::allocate_shared<detail::DictRep>(RepAllocator{});
  else if (rep_.use_count() > 1)
    rep_ = std::allocate_shared<detail::DictRep>(RepAllocator{}, *rep_);
  return rep_->map;
}
void Dictionary::set(std::string key, Object value) { entries_mut().insert_or_assign(std::move(key), std::move(value)); }
bool Dictionary::erase(std::string_view key) {
  // Tested first so that a missing key does not clone a shared map.
  if (!contains(key)) return false;
  auto& m = entries_mut();
  // Looked up again in the map now owned, because entries_mut() may have replaced the one that
  // contains() searched.
  m.erase(m.find(key));
  return true;
}

// ---------------------------------------------------------------- Object

std::string_view Object::type_name(Type t) {
  switch (t) {
    case Type::Null: return "Null";
    case Type::Boolean: return "Boolean";
    case Type::Integer: return "Integer";
    case Type::Real: return "Real";
    case Type::String: return "String";
    case Type::Name: return "Name";
    case Type::Array: return "Array";
    case Type::Dictionary: return "Dictionary";
    case Type::Stream: return "Stream";
    case Type::Reference: return "Reference";
  }
  return "Null";
}

std::optional<bool> Object::as_bool() const {
  if (auto* b = std::get_if<bool>(&v_)) return *b;
  return std::nullopt;
}
std::optional<std::int64_t> Object::as_integer() const {
  if (auto* i = std::get_if<std::int64_t>(&v_)) return *i;
  return std::nullopt;
}
std::optional<double> Object::as_real() const {
  if (auto* d = std::get_if<double>(&v_)) return *d;
  return std::nullopt;
}
// Integers beyond 2^53 in magnitude may be rounded: 9007199254740993 comes back as
// 9007199254740992.
std::optional<double> Object::as_number() const {
  if (auto* i = std::get_if<std::int64_t>(&v_)) return static_cast<double>(*i);
  if (auto* d = std::get_if<double>(&v_)) return *d;
  return std::nullopt;
}
const std::string* Object::as_string() const {
  if (auto* s = std::get_if<PdfString>(&v_)) return &s->bytes;
  return nullptr;
}
const std::string* Object::as_name() const {
  if (auto* n = std::get_if<PdfName>(&v_)) return &n->text;
  return nullptr;
}
std::optional<ObjectRef> Object::as_reference() const {
  if (auto* r = std::get_if<ObjectRef>(&v_)) return *r;
  return std::nullopt;
}
// Accepts a stream as well as a dictionary, which lets nesting_depth() and operator== treat both
// alike.
const Dictionary* Object::dict() const {
  if (auto* d = std::get_if<pdf_kolim::Dictionary>(&v_)) return d;
  if (auto* s = std::get_if<pdf_kolim::Stream>(&v_)) return &s->dict;
  return nullptr;
}

namespace {

// Marks whole values as real: "3" becomes "3.0", while "2.5", "1e+20", "inf" and "nan" already
// contain one of the listed characters and stay as they are.
std::string real_debug(double d) {
  std::string s = fmt::format("{}", d);
  if (s.find_first_of(".eEna") == std::string::npos) s += ".0";
  return s;
}

void append_byte_literal(std::string& out, std::string_view bytes) {
  out += "b\"";
  for (unsigned char c : bytes) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case 0: out += "\\0"; break;
      default:
        if (c >= 0x20 && c < 0x7f)
          out += static_cast<char>(c);
        else
          out += fmt::format("\\x{:02x}", c);
    }
  }
  out += '"';
}

void append_dict_body(std::string& out, const Dictionary& d, std::size_t depth);

void append_debug(std::string& out, const Object& o, std::size_t depth) {
  // Bounds the recursion: the root is at depth 0, and anything nested deeper than the limit is
  // printed as "...".
  if (depth > limits::kMaxObjectNesting) {
    out += "...";
    return;
  }
  switch (o.type()) {
    case Object::Type::Null: out += "Null"; break;
    case Object::Type::Boolean: out += *o.as_bool() ? "Boolean(true)" : "Boolean(false)"; break;
    case Object::Type::Integer: out += fmt::format("Integer({})", *o.as_integer()); break;
    case Object::Type::Real: out += "Real(" + real_debug(*o.as_real()) + ")"; break;
    case Object::Type::String: {
      out += "String([";
      bool first = true;
      // Bytes are listed as decimal numbers, since a PDF string need not be text: "Hi" gives
      // String([72, 105]).
      for (unsigned char c : *o.as_string()) {
        if (!first) out += ", ";
        first = false;
        out += fmt::format("{}", c);
      }
      out += "])";
      break;
    }
    case Object::Type::Name:
      out += "Name(" + platform::debug_quoted(platform::utf8::decode_lossy(*o.as_name())) + ")";
      break;
    case Object::Type::Array: {
      out += "Array([";
      bool first = true;
      for (const auto& e : *o.as_array()) {
        if (!first) out += ", ";
        first = false;
        append_debug(out, e, depth + 1);
      }
      out += "])";
      break;
    }
    case Object::Type::Dictionary:
      out += "Dictionary(";
      // `depth` goes in unchanged because append_dict_body adds the level for the values.
      append_dict_body(out, *o.as_dictionary(), depth);
      out += ")";
      break;
    case Object::Type::Stream:
      out += "Stream { dict: ";
      append_dict_body(out, o.as_stream()->dict, depth);
      out += ", data: ";
      append_byte_literal(out, o.as_stream()->data.view());
      out += " }";
      break;
    case Object::Type::Reference: out += "Reference(" + o.as_reference()->debug() + ")"; break;
  }
}

void append_dict_body(std::string& out, const Dictionary& d, std::size_t depth) {
  out += "{";
  bool first = true;
  for (auto key : d.sorted_keys()) {
    if (!first) out += ", ";
    first = false;
    out += platform::debug_quoted(platform::utf8::decode_lossy(key));
    out += ": ";
    append_debug(out, *d.get(key), depth + 1);
  }
  out += "}";
}

std::uint64_t entries_estimate(const Dictionary& d, std::uint8_t depth);

}  // namespace

std::string Object::debug() const {
  std::string out;
  append_debug(out, *this, 0);
  return out;
}

namespace {
// `depth` counts the levels still to look into; at 0 a flat 64 stands for whatever is there, which
// also keeps the `depth - 1` of the recursive calls from wrapping. For [1 2], depth 1 gives 64 +
// 64 + 64 = 192 and depth 2 gives 64 + 32 + 32 = 128.
std::uint64_t estimate(const Object& o, std::uint8_t depth) {
  if (depth == 0) return 64;
  switch (o.type()) {
    case Object::Type::Null:
    case Object::Type::Boolean:
    case Object::Type::Integer:
    case Object::Type::Real:
    case Object::Type::Reference: return 32;
    case Object::Type::String: return 32 + o.as_string()->size();
    case Object::Type::Name: return 32 + o.as_name()->size();
    case Object::Type::Array: {
      std::uint64_t sum = 64;
      for (const auto& e : *o.as_array()) sum += estimate(e, depth - 1);
      return sum;
    }
    case Object::Type::Dictionary: return 64 + entries_estimate(*o.as_dictionary(), depth);
    case Object::Type::Stream: return 64 + o.as_stream()->data.size() + entries_estimate(o.as_stream()->dict, depth);
  }
  return 32;
}
// Needs depth >= 1, which estimate() ensures. A dictionary whose one entry maps Type to the name
// Page, estimated at depth 2, counts 64 + (4 + 32) + (32 + 4) = 136.
std::uint64_t entries_estimate(const Dictionary& d, std::uint8_t depth) {
  std::uint64_t sum = 0;
  for (const auto& [k, v] : d) sum += k.size() + 32 + estimate(v, depth - 1);
  return sum;
}
}  // namespace

std::uint64_t Object::estimated_size(std::uint8_t depth) const { return estimate(*this, depth); }

// Counts the containers on the longest path: a plain value gives 0, [] gives 1 and [[1]] gives 2.
// A stream counts as one level through its dictionary.
std::size_t Object::nesting_depth() const {
  std::size_t deepest = 0;
  std::vector<std::pair<const Object*, std::size_t>> stack{{this, 0}};
  while (!stack.empty()) {
    auto [o, d] = stack.back();
    stack.pop_back();
    const Dictionary* dict = o->dict();
    const Array* arr = o->as_array();
    if (!dict && !arr) continue;
    deepest = std::max(deepest, d + 1);
    if (arr)
      for (const auto& e : *arr) stack.emplace_back(&e, d + 1);
    if (dict)
      for (const auto& [k, v] : *dict) stack.emplace_back(&v, d + 1);
  }
  return deepest;
}

// Compares pairs from an explicit stack and stops at the first difference. Kinds must match, so
// Integer 1 and Real 1.0 differ.
bool operator==(const Object& a, const Object& b) {
  std::vector<std::pair<const Object*, const Object*>> stack{{&a, &b}};
  while (!stack.empty()) {
    auto [x, y] = stack.back();
    stack.pop_back();
    if (x->type() != y->type()) return false;
    switch (x->type()) {
      case Object::Type::Null: break;
      case Object::Type::Boolean:
        if (*x->as_bool() != *y->as_bool()) return false;
        break;
      case Object::Type::Integer:
        if (*x->as_integer() != *y->as_integer()) return false;
        break;
      case Object::Type::Real:
        if (*x->as_real() != *y->as_real()) return false;
        break;
      case Object::Type::String:
        if (*x->as_string() != *y->as_string()) return false;
        break;
      case Object::Type::Name:
        if (*x->as_name() != *y->as_name()) return false;
        break;
      case Object::Type::Reference:
        if (*x->as_reference() != *y->as_reference()) return false;
        break;
      case Object::Type::Array: {
        const Array& p = *x->as_array();
        const Array& q = *y->as_array();
        if (p.shares_with(q)) break;
        if (p.size() != q.size()) return false;
        for (std::size_t i = 0; i < p.size(); ++i) stack.emplace_back(&p[i], &q[i]);
        break;
      }
      case Object::Type::Dictionary:
      case Object::Type::Stream: {
        if (x->is_stream() && x->as_stream()->data != y->as_stream()->data) return false;
        const Dictionary& p = *x->dict();
        const Dictionary& q = *y->dict();
        if (p.shares_with(q)) break;
        if (p.size() != q.size()) return false;
        // With equal sizes and unique keys, finding every key of p in q proves that the key sets
        // are the same. Lookup by key is needed because the two maps may iterate in different
        // orders.
        for (const auto& [k, v] : p) {
          const Object* w = q.get(k);
          if (!w) return false;
          stack.emplace_back(&v, w);
        }
        break;
      }
    }
  }
  return true;
}

}  // namespace pdf_kolim
