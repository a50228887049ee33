#pragma once
// The PDF object model: a tagged value of ten kinds. Arrays and
// dictionaries share an immutable representation, so copying any object is
// cheap; changing a shared container first copies its top level. Stream
// data is an immutable shared buffer.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "platform/shared_bytes.h"
#include "platform/small_block_allocator.h"

namespace pdf_kolim {

// Names an indirect object.
struct ObjectRef {
  std::uint32_t id = 0;
  std::uint16_t gen = 0;

  constexpr ObjectRef() = default;
  constexpr ObjectRef(std::uint32_t id_, std::uint16_t gen_) : id(id_), gen(gen_) {}
  friend constexpr bool operator==(const ObjectRef&, const ObjectRef&) = default;

  // '{"id":12,"gen":0}'
  std::string serialize() const;
  // 'ObjectRef { id: 12, gen: 0 }'
  std::string debug() const;
};

struct ObjectRefHash {
  std::size_t operator()(const ObjectRef& r) const noexcept {
    std::uint64_t v = (static_cast<std::uint64_t>(r.id) << 16) | r.gen;
    v ^= v >> 33;
    v *= 0xff51afd7ed558ccdULL;
    v ^= v >> 33;
    return static_cast<std::size_t>(v);
  }
};

class Object;
struct ObjectInternals;

// Seeded hashing of dictionary keys: each map draws its own seed, so
// hostile key sets cannot be tuned to collide and no order is promised.
struct NameHash {
  std::uint64_t seed = 0;
  NameHash();
  std::size_t operator()(std::string_view s) const noexcept;
  std::size_t operator()(const std::string& s) const noexcept { return (*this)(std::string_view(s)); }
  using is_transparent = void;
};
struct NameEq {
  bool operator()(std::string_view a, std::string_view b) const noexcept { return a == b; }
  using is_transparent = void;
};

namespace detail {
struct ArrayRep;
struct DictRep;
}  // namespace detail

// An ordered list of objects.
class Array {
 public:
  using Items = std::vector<Object>;
  Array();
  Array(std::initializer_list<Object> items);
  explicit Array(Items items);

  std::size_t size() const;
  bool empty() const { return size() == 0; }
  const Object& operator[](std::size_t i) const;
  // Null when `i` is out of range.
  const Object* get(std::size_t i) const;
  const Items& items() const;
  Items::const_iterator begin() const;
  Items::const_iterator end() const;

  void push_back(Object value);
  void set(std::size_t i, Object value);
  // Writable access; copies the top level first when shared.
  Items& items_mut();
  // Whether both refer to the same representation (not merely equal).
  bool shares_with(const Array& other) const { return rep_ == other.rep_; }

 private:
  friend struct ObjectInternals;
  std::shared_ptr<detail::ArrayRep> rep_;
};

// A map from name text to object, keyed by the name without its "/".
// Iteration order is unspecified; writers sort keys themselves.
class Dictionary {
 public:
  // Its nodes come from the thread's small-block cache: a document's
  // dictionaries are built and dropped by the thousand.
  using Map = std::unordered_map<std::string, Object, NameHash, NameEq,
                                 platform::small_blocks::Allocator<std::pair<const std::string, Object>>>;
  Dictionary();
  Dictionary(std::initializer_list<std::pair<std::string, Object>> entries);

  std::size_t size() const;
  bool empty() const { return size() == 0; }
  const Object* get(std::string_view key) const;
  bool contains(std::string_view key) const { return get(key) != nullptr; }
  const Map& entries() const;
  Map::const_iterator begin() const;
  Map::const_iterator end() const;
  // Keys in byte order, for writers and stable output.
  std::vector<std::string_view> sorted_keys() const;

  // Inserts or replaces: a later duplicate key wins.
  void set(std::string key, Object value);
  bool erase(std::string_view key);
  Map& entries_mut();
  bool shares_with(const Dictionary& other) const { return rep_ == other.rep_; }

 private:
  friend struct ObjectInternals;
  std::shared_ptr<detail::DictRep> rep_;
};

// A stream: its dictionary and its raw bytes as stored in the file (still
// filtered and, in an encrypted file, still encrypted).
struct Stream {
  Dictionary dict;
  platform::SharedBytes data;
};

// Payload tags so that byte strings and names stay distinct kinds.
struct PdfString {
  std::string bytes;
  friend bool operator==(const PdfString&, const PdfString&) = default;
};
struct PdfName {
  // UTF-8 text for names whose raw bytes were valid UTF-8; otherwise the
  // raw bytes themselves, so distinct names stay distinct.
  std::string text;
  friend bool operator==(const PdfName&, const PdfName&) = default;
};

class Object {
 public:
  enum class Type : std::uint8_t { Null, Boolean, Integer, Real, String, Name, Array, Dictionary, Stream, Reference };

  Object() = default;
  Object(std::nullptr_t) {}
  Object(bool b) : v_(b) {}
  template <typename I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool>, int> = 0>
  Object(I i) : v_(static_cast<std::int64_t>(i)) {}
  Object(double d) : v_(d) {}
  Object(PdfString s) : v_(std::move(s)) {}
  Object(PdfName n) : v_(std::move(n)) {}
  Object(pdf_kolim::Array a) : v_(std::move(a)) {}
  Object(pdf_kolim::Dictionary d) : v_(std::move(d)) {}
  Object(pdf_kolim::Stream s) : v_(std::move(s)) {}
  Object(ObjectRef r) : v_(r) {}

  static Object string(std::string bytes) { return Object(PdfString{std::move(bytes)}); }
  static Object name(std::string text) { return Object(PdfName{std::move(text)}); }
  static Object real(double d) { return Object(d); }
  static Object integer(std::int64_t i) { return Object(i); }
  static Object reference(std::uint32_t id, std::uint16_t gen) { return Object(ObjectRef{id, gen}); }
  static Object stream(pdf_kolim::Dictionary dict, platform::SharedBytes data) {
    return Object(pdf_kolim::Stream{std::move(dict), std::move(data)});
  }

  Type type() const { return static_cast<Type>(v_.index()); }
  // "Null", "Boolean", ... "Reference".
  std::string_view type_name() const { return type_name(type()); }
  static std::string_view type_name(Type t);

  bool is_null() const { return type() == Type::Null; }
  bool is_bool() const { return type() == Type::Boolean; }
  bool is_integer() const { return type() == Type::Integer; }
  bool is_real() const { return type() == Type::Real; }
  bool is_number() const { return is_integer() || is_real(); }
  bool is_string() const { return type() == Type::String; }
  bool is_name() const { return type() == Type::Name; }
  bool is_array() const { return type() == Type::Array; }
  bool is_dictionary() const { return type() == Type::Dictionary; }
  bool is_stream() const { return type() == Type::Stream; }
  bool is_reference() const { return type() == Type::Reference; }

  std::optional<bool> as_bool() const;
  std::optional<std::int64_t> as_integer() const;
  std::optional<double> as_real() const;
  // Integer or Real as a double.
  std::optional<double> as_number() const;
  // The bytes of a String.
  const std::string* as_string() const;
  // The text of a Name.
  const std::string* as_name() const;
  bool is_name(std::string_view text) const {
    auto n = as_name();
    return n && *n == text;
  }
  const pdf_kolim::Array* as_array() const { return std::get_if<pdf_kolim::Array>(&v_); }
  pdf_kolim::Array* as_array_mut() { return std::get_if<pdf_kolim::Array>(&v_); }
  const pdf_kolim::Dictionary* as_dictionary() const { return std::get_if<pdf_kolim::Dictionary>(&v_); }
  pdf_kolim::Dictionary* as_dictionary_mut() { return std::get_if<pdf_kolim::Dictionary>(&v_); }
  const pdf_kolim::Stream* as_stream() const { return std::get_if<pdf_kolim::Stream>(&v_); }
  pdf_kolim::Stream* as_stream_mut() { return std::get_if<pdf_kolim::Stream>(&v_); }
  std::optional<ObjectRef> as_reference() const;
  // The dictionary of a Dictionary, or the dict of a Stream.
  const pdf_kolim::Dictionary* dict() const;

  // Printed (debug) form, e.g. 'Dictionary({"Type": Name("Page")})'.
  // Nesting past the parser's bound prints as "..." rather than recursing.
  std::string debug() const;

  // Memory estimate used by the object cache's budget.
  std::uint64_t estimated_size(std::uint8_t depth) const;

  // Nesting depth of arrays, dictionaries and stream dictionaries (a
  // scalar is 0); computed without recursion.
  std::size_t nesting_depth() const;

  // Structural equality (stream data compared by bytes), without recursion.
  friend bool operator==(const Object& a, const Object& b);

  using Variant = std::variant<std::monostate, bool, std::int64_t, double, PdfString, PdfName, pdf_kolim::Array,
                               pdf_kolim::Dictionary, pdf_kolim::Stream, ObjectRef>;
  const Variant& variant() const { return v_; }

 private:
  friend struct ObjectInternals;
  Variant v_;
};

namespace detail {
struct ArrayRep {
  Array::Items items;
  ArrayRep() = default;
  explicit ArrayRep(Array::Items i) : items(std::move(i)) {}
  ArrayRep(const ArrayRep&) = default;
  ~ArrayRep();
};
struct DictRep {
  Dictionary::Map map;
  DictRep() = default;
  DictRep(const DictRep&) = default;
  ~DictRep();
};
}  // namespace detail

}  // namespace pdf_kolim

template <>
struct std::hash<pdf_kolim::ObjectRef> : pdf_kolim::ObjectRefHash {};
