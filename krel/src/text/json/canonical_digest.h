#pragma once
// The canonical JSON text of a value tree (the bytes of Python's
// json.dumps(obj, sort_keys=True, separators=(",", ":")) with its default
// ensure_ascii and allow_nan), hashed with SHA-256 as it is produced: the
// text itself is never held.
#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "text/bytes/sha256_stream.h"

namespace krel {

struct CanonicalEntry;

// One value of the tree. Texts are borrowed: the builder keeps their storage
// alive until the digest is taken. Object entries arrive in their final
// order. Destroying a node never recurses (drop_json_value_iteratively).
struct CanonicalNode {
  struct IntegerText {
    std::string_view digits;  // an integer outside the 64-bit range, spelled
  };
  struct String {
    std::string_view utf8;
  };
  using List = std::vector<CanonicalNode>;
  using Object = std::vector<CanonicalEntry>;
  // null, boolean, integer, integer text, float (spelled as Python's repr;
  // NaN, Infinity, -Infinity), string, list, object.
  using Value = std::variant<std::monostate, bool, std::int64_t, IntegerText, double, String, List, Object>;

  Value value;

  CanonicalNode() = default;
  CanonicalNode(Value v) : value(std::move(v)) {}
  template <typename T, typename... Args>
  explicit CanonicalNode(std::in_place_type_t<T> kind, Args&&... args) : value(kind, std::forward<Args>(args)...) {}
  CanonicalNode(CanonicalNode&&) noexcept = default;
  CanonicalNode& operator=(CanonicalNode&&) noexcept = default;
  ~CanonicalNode() {
    if (value.index() >= 6) release_children();
  }

 private:
  void release_children();
};

struct CanonicalEntry {
  std::string_view key;
  CanonicalNode value;
};

// SHA-256 fed through a buffer, so that many small appends cost one
// compression call per filled block.
class BufferedSha256 {
 public:
  void append(std::string_view bytes) {
    if (bytes.size() > kSize - used_) {
      flush();
      if (bytes.size() >= kSize) {
        hash_.update(bytes);
        return;
      }
    }
    bytes.copy(buffer_ + used_, bytes.size());
    used_ += bytes.size();
  }
  void append(char c) {
    if (used_ == kSize) flush();
    buffer_[used_++] = c;
  }
  std::array<unsigned char, 32> finish() {
    flush();
    return hash_.finish();
  }

 private:
  void flush() {
    hash_.update(std::string_view(buffer_, used_));
    used_ = 0;
  }
  static constexpr std::size_t kSize = 16384;
  Sha256Stream hash_;
  char buffer_[kSize];
  std::size_t used_ = 0;
};

// The 64 lowercase hex digits of the SHA-256 of the tree's canonical text.
// Written without recursion; cannot fail.
std::string canonical_json_sha256(const CanonicalNode& root);

// Appends `utf8` (well-formed) as a quoted JSON string in ASCII: quotation
// mark and backslash escaped, \b \t \n \f \r by name, other controls and DEL
// as \u00xx, everything above U+007E as \uxxxx (astral characters as a
// surrogate pair), hex digits in lower case.
void write_json_string_ascii(std::string_view utf8, BufferedSha256& out);

// The key of an all-integer dict: a bool or an int within 64 bits.
struct IntegerKey {
  enum class Kind : std::uint8_t { boolean, integer, other } kind;
  std::int64_t value;  // 0 or 1 for a bool
};
// One (key value, position) pair per key, stably sorted by key value; the
// positions give the entries' canonical order. A key of another kind is an
// internal error naming `guard`.
std::expected<std::vector<std::pair<std::int64_t, std::uint64_t>>, std::string> int_key_sort_pairs(
    std::span<const IntegerKey> keys, std::string_view guard = "the all-int/bool guard");

}  // namespace krel
