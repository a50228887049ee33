#pragma once
// Paths of the values a guided repair visits ("$[3].name"). Most repairs
// succeed without naming where they were, so a path can wait to be
// written until a message or a log entry asks for it.
#include <charconv>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace krel {

// Path of a member and of an element, each written in one go.
inline std::string member_path(std::string_view parent, std::string_view key) {
  std::string p(parent.size() + 1 + key.size(), '.');
  std::memcpy(p.data(), parent.data(), parent.size());
  std::memcpy(p.data() + parent.size() + 1, key.data(), key.size());
  return p;
}
inline std::string element_path(std::string_view parent, std::size_t index) {
  char digits[24];
  const std::size_t count = static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, index).ptr - digits);
  std::string p(parent.size() + count + 2, ']');
  std::memcpy(p.data(), parent.data(), parent.size());
  p[parent.size()] = '[';
  std::memcpy(p.data() + parent.size() + 1, digits, count);
  return p;
}

// A path given whole, or a member's path written on first use. Read
// through the conversion to std::string_view; the parent and key must
// outlive it. Neither copied nor moved: the text read may be its own.
class PathText {
 public:
  PathText(std::string_view whole) : text_(whole), written_(true) {}  // NOLINT: a written path stands for itself
  PathText(std::string_view parent, std::string_view key) : parent_(parent), key_(key) {}
  PathText(const PathText&) = delete;
  PathText& operator=(const PathText&) = delete;

  operator std::string_view() const {  // NOLINT: read wherever a path is
    if (!written_) {
      built_ = member_path(parent_, key_);
      text_ = built_;
      written_ = true;
    }
    return text_;
  }

 private:
  std::string_view parent_;
  std::string_view key_;
  mutable std::string built_;
  mutable std::string_view text_;
  mutable bool written_ = false;
};

}  // namespace krel
