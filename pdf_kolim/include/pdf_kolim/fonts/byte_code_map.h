/*
 * Pairs four 64-bit presence words with a flat value array; the bit, not the value, decides
 * whether a code is held. Insertion and erasure update both together, and lookups test the bit
 * before they touch the slot. Iteration jumps from one set bit to the next, with 256 as the end
 * position.
 */
#pragma once
// A map from one-byte character codes to values, held flat in 256 slots:
// no allocation, constant-time lookups. Simple fonts and built-in
// encodings use it for code -> character and code -> glyph tables.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <utility>

namespace pdf_kolim {

template <typename V>
class ByteCodeMap {
 public:
  using value_type = std::pair<std::uint8_t, V>;

  // Visits the codes that hold a value, in ascending order.
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = ByteCodeMap::value_type;
    using difference_type = std::ptrdiff_t;
    using reference = value_type;
    using pointer = void;

    // Equals end(), but its null map means it must not be dereferenced or incremented.
    const_iterator() = default;
    // Builds a new pair, so changing the result leaves the map untouched.
    value_type operator*() const { return {static_cast<std::uint8_t>(code_), map_->values_[code_]}; }
    const_iterator& operator++() {
      code_ = map_->next_from(code_ + 1);
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator old = *this;
      ++*this;
      return old;
    }
    // Compares positions only, so iterators of different maps can be equal.
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.code_ == b.code_; }

   private:
    friend class ByteCodeMap;
    const_iterator(const ByteCodeMap* map, std::size_t code) : map_(map), code_(code) {}
    const ByteCodeMap* map_ = nullptr;
    std::size_t code_ = 256;
  };

  ByteCodeMap() = default;
  ByteCodeMap(std::initializer_list<value_type> pairs) {
    // When a code is listed twice, the later value wins.
    for (const auto& [code, value] : pairs) set(code, value);
  }
  // Every code whose value is not V{}; for tables built in one pass.
  static ByteCodeMap from_values(const std::array<V, 256>& values) {
    ByteCodeMap map;
    map.values_ = values;
    for (std::size_t w = 0; w < 4; ++w) {
      std::uint64_t bits = 0;
      // Bit b of word w stands for code w * 64 + b, so code 65 is bit 1 of word 1.
      for (std::size_t b = 0; b < 64; ++b) bits |= std::uint64_t{values[w * 64 + b] != V{}} << b;
      map.present_[w] = bits;
    }
    return map;
  }

  // Inserts or replaces.
  void set(std::uint8_t code, V value) {
    // Sets the bit even when the value is V{}, which from_values would count as absent.
    present_[code >> 6] |= bit(code);
    values_[code] = std::move(value);
  }
  void erase(std::uint8_t code) {
    present_[code >> 6] &= ~bit(code);
    // Without this reset, a leftover value would make two maps with the same entries compare
    // unequal.
    values_[code] = V{};
  }
  const V* find(std::uint8_t code) const { return contains(code) ? &values_[code] : nullptr; }
  bool contains(std::uint8_t code) const { return (present_[code >> 6] & bit(code)) != 0; }
  const V& at(std::uint8_t code) const {
    if (!contains(code)) throw std::out_of_range("ByteCodeMap::at");
    return values_[code];
  }
  std::size_t size() const {
    std::size_t n = 0;
    for (std::uint64_t w : present_) n += static_cast<std::size_t>(std::popcount(w));
    return n;
  }
  bool empty() const { return (present_[0] | present_[1] | present_[2] | present_[3]) == 0; }

  const_iterator begin() const { return const_iterator(this, next_from(0)); }
  const_iterator end() const { return const_iterator(this, 256); }

  friend bool operator==(const ByteCodeMap& a, const ByteCodeMap& b) {
    return a.present_ == b.present_ && a.values_ == b.values_;
  }

 private:
  static std::uint64_t bit(std::size_t code) { return std::uint64_t{1} << (code & 63); }
  // Returns the lowest held code at or above the given one, else 256; a start of 256 skips the
  // loop.
  std::size_t next_from(std::size_t code) const {
    for (std::size_t w = code >> 6; w < 4; ++w) {
      std::uint64_t bits = present_[w];
      // Only the first word is masked: from code 70, bits 0 to 5 (codes 64 to 69) are dropped.
      if (w == code >> 6) bits &= ~std::uint64_t{0} << (code & 63);
      if (bits != 0) return w * 64 + static_cast<std::size_t>(std::countr_zero(bits));
    }
    return 256;
  }

  std::array<std::uint64_t, 4> present_{};
  std::array<V, 256> values_{};  // V{} wherever no value is held
};

}  // namespace pdf_kolim
