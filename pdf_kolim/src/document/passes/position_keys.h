#pragma once
// The position keys of a span list, one per span in list order, that the
// position order (top down, then left to right) sorts by: built by its own
// walk, or by a pass that reads every box for more and hands them on.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "pdf_kolim/text_span.h"
#include "platform/default_init_allocator.h"
#include "platform/float_order.h"

namespace pdf_kolim {

// The descending top rank over the x rank, so that integers compare as the
// floats do.
[[gnu::always_inline]] inline std::uint64_t position_key(const Rect& b) {
  return std::uint64_t{~platform::f32_nan_greatest_rank(b.y + b.height)} << 32 | platform::f32_nan_greatest_rank(b.x);
}

// What keying a list learns of it: whether the keys come in order, and the
// bits in which any two of them differ.
struct KeyedList {
  bool sorted;
  std::uint64_t differing;
};

class KeyWatch {
 public:
  void add(std::uint64_t key) {
    sorted_ &= last_ <= key;
    last_ = key;
    any_ |= key;
    every_ &= key;
  }
  KeyedList seen() const { return {sorted_, any_ ^ every_}; }

 private:
  bool sorted_ = true;
  std::uint64_t last_ = 0, any_ = 0, every_ = ~std::uint64_t{0};
};

class PositionKeys {
 public:
  // Room for `n` keys.
  explicit PositionKeys(std::size_t n) : keys_(n) {}

  // Adds the keys one box at a time, as a local of the walk.
  class Writer {
   public:
    [[gnu::always_inline]] void add(const Rect& box) {
      const std::uint64_t key = position_key(box);
      watch_.add(key);
      *next_++ = key;
    }

   private:
    friend class PositionKeys;
    explicit Writer(std::uint64_t* next) : next_(next) {}
    std::uint64_t* next_;
    KeyWatch watch_;
  };
  Writer writer() { return Writer(keys_.data()); }
  // Keeps what the writer added, at most `n` keys.
  void take(const Writer& written) {
    size_ = static_cast<std::size_t>(written.next_ - keys_.data());
    watch_ = written.watch_;
  }

  std::span<const std::uint64_t> keys() const { return {keys_.data(), size_}; }
  KeyedList seen() const { return watch_.seen(); }

 private:
  // Sized for every span: unset until written.
  platform::UnsetVector<std::uint64_t> keys_;
  std::size_t size_ = 0;
  KeyWatch watch_;
};

// The keys of every span, in list order.
inline PositionKeys key_span_positions(std::span<const TextSpan> spans) {
  PositionKeys keys(spans.size());
  PositionKeys::Writer writer = keys.writer();
  for (const TextSpan& s : spans) writer.add(s.bbox);
  keys.take(writer);
  return keys;
}

}  // namespace pdf_kolim
