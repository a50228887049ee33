#pragma once
// Counts of equal floats, for the median of a list that holds few distinct
// values many times.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/float_order.h"

namespace pdf_kolim {

// -0 and 0 are one value, so is every NaN.
class FloatTally {
 public:
  void add(float v, std::size_t count) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
    total_ += count;
    // The last two values entered answer most adds: text mostly keeps a
    // size, or alternates between two, which missed the last one every
    // time. Neither is moved on a hit: an alternation hits each in turn.
    // Their keys' bits as met are compared first, without the key made.
    if (!entries_.empty()) {
      if (bits == last_bits_) {
        entries_[last_].count += count;
        return;
      }
      if (bits == before_bits_) {
        entries_[before_].count += count;
        return;
      }
    }
    // From the bits alone: any NaN is one key, so are both zeros.
    const std::uint32_t magnitude = bits & 0x7FFFFFFFu;
    const std::uint32_t key = magnitude > 0x7F800000u ? 0x7FC00000u : magnitude == 0 ? 0u : bits;
    if (!entries_.empty()) {
      if (entries_[last_].key == key) {
        entries_[last_].count += count;
        last_bits_ = bits;
        return;
      }
      if (entries_[before_].key == key) {
        entries_[before_].count += count;
        before_bits_ = bits;
        return;
      }
    }
    // The last value becomes the one before; the first value met is both.
    before_bits_ = entries_.empty() ? bits : last_bits_;
    add_other(key, count);
    last_bits_ = bits;
  }

  std::size_t total() const { return total_; }

  // The value at index total / 2 of the ascending order (NaN last); the
  // tally must not be empty. Taken last: the entries are sorted in place,
  // and the tally takes no adds after it.
  float median() {
    std::sort(entries_.begin(), entries_.end(),
              [](const Entry& a, const Entry& b) { return platform::compare_f32_nan_greatest(value(a.key), value(b.key)) < 0; });
    const std::size_t mid = total_ / 2;
    std::size_t seen = 0;
    for (const Entry& e : entries_) {
      seen += e.count;
      if (seen > mid) return value(e.key);
    }
    return value(entries_.back().key);
  }

 private:
  struct Entry {
    std::uint32_t key;
    std::size_t count;
  };
  // A value other than the last two met. Out of line: the adds that meet
  // one of those, most of them, keep their caller's values in registers.
  [[gnu::noinline]] void add_other(std::uint32_t key, std::size_t count) {
    if (2 * (entries_.size() + 1) > slots_.size()) grow();
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash(key) & mask;; i = (i + 1) & mask) {
      if (slots_[i] == 0) {
        slots_[i] = static_cast<std::uint32_t>(entries_.size()) + 1;
        before_ = last_;
        last_ = entries_.size();
        entries_.push_back({key, count});
        return;
      }
      if (entries_[slots_[i] - 1].key == key) {
        before_ = last_;
        last_ = slots_[i] - 1;
        entries_[last_].count += count;
        return;
      }
    }
  }
  static float value(std::uint32_t key) { return std::bit_cast<float>(key); }
  static std::size_t hash(std::uint32_t key) { return (key * 0x9E3779B1u) >> 7; }
  void grow() {
    slots_.assign(slots_.empty() ? 64 : 2 * slots_.size(), 0);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t e = 0; e < entries_.size(); ++e) {
      std::size_t i = hash(entries_[e].key) & mask;
      while (slots_[i] != 0) i = (i + 1) & mask;
      slots_[i] = static_cast<std::uint32_t>(e) + 1;
    }
  }

  std::vector<Entry> entries_;
  std::vector<std::uint32_t> slots_;  // entry position + 1, 0 when free
  std::size_t last_ = 0;
  std::uint32_t last_bits_ = 0;  // bits last met of the last value's key
  std::size_t before_ = 0;  // the value entered before the last one
  std::uint32_t before_bits_ = 0;  // and of its key
  std::size_t total_ = 0;
};

}  // namespace pdf_kolim
