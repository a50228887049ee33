#pragma once
// Finding the next line break (CR or LF) of a text in increasing order, with
// the library's byte search for each kind, remembering the next of each.
#include <cstddef>
#include <cstring>
#include <string_view>

namespace krel {

class LineBreakFinder {
 public:
  explicit LineBreakFinder(std::string_view text) : t_(text) {}
  // The first CR or LF at or after `from`, or the text's size. Calls must
  // not go back: `from` never decreases.
  std::size_t next(std::size_t from) {
    if (!started_ || lf_ < from) lf_ = find(from, '\n');
    if (!started_ || cr_ < from) cr_ = find(from, '\r');
    started_ = true;
    return lf_ < cr_ ? lf_ : cr_;
  }

 private:
  std::size_t find(std::size_t from, char c) const {
    if (from >= t_.size()) return t_.size();
    const void* q = std::memchr(t_.data() + from, c, t_.size() - from);
    return q ? static_cast<std::size_t>(static_cast<const char*>(q) - t_.data()) : t_.size();
  }
  std::string_view t_;
  std::size_t lf_ = 0, cr_ = 0;
  bool started_ = false;
};

}  // namespace krel
