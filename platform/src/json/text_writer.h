#pragma once
// The output cursor of the canonical writers (the tree writer and the
// one-pass rewrite of strict text) and the float spelling they share.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/float_repr.h"

namespace platform::json {

// Appends to a std::string through a raw cursor: the string is kept at its
// full capacity while writing and cut to what was written at the end.
class TextWriter {
 public:
  explicit TextWriter(std::string& s) : s_(s) {
    const std::size_t used = s.size();
    s.resize_and_overwrite(std::max(s.capacity(), used), [](char*, std::size_t n) { return n; });
    p_ = s.data() + used;
    end_ = s.data() + s.size();
  }
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;
  ~TextWriter() { s_.resize(static_cast<std::size_t>(p_ - s_.data())); }

  char* room(std::size_t n) {
    if (static_cast<std::size_t>(end_ - p_) < n) grow(n);
    return p_;
  }
  void advance(std::size_t n) { p_ += n; }
  // What is written so far (from the start of the string), and a cut back
  // to its first `n` bytes.
  std::size_t size() const { return static_cast<std::size_t>(p_ - s_.data()); }
  const char* data() const { return s_.data(); }
  void truncate(std::size_t n) { p_ = s_.data() + n; }
  void append(std::string_view v) {
    std::memcpy(room(v.size()), v.data(), v.size());
    p_ += v.size();
  }
  void append(char c) {
    *room(1) = c;
    ++p_;
  }
  // A literal of fixed length: copied without a call.
  template <std::size_t N>
  void put(const char (&literal)[N]) {
    std::memcpy(room(N - 1), literal, N - 1);
    p_ += N - 1;
  }

 private:
  void grow(std::size_t n) {
    const std::size_t used = static_cast<std::size_t>(p_ - s_.data());
    const std::size_t want = std::max(s_.size() * 2, used + n + 256);
    s_.resize_and_overwrite(want, [](char*, std::size_t k) { return k; });
    p_ = s_.data() + used;
    end_ = s_.data() + s_.size();
  }

  std::string& s_;
  char* p_;
  char* end_;
};

inline void write_float(TextWriter& out, double v) {
  if (std::isnan(v)) {
    out.put("NaN");
  } else if (std::isinf(v)) {
    if (v < 0) out.put("-Infinity");
    else out.put("Infinity");
  } else {
    out.advance(format_float_repr(v, out.room(kFloatReprCapacity)));
  }
}

}  // namespace platform::json
