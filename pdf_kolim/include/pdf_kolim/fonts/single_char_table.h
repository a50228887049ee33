#pragma once
// The one character of each byte code of a simple font, worked out per code
// on first use and kept, so a font pays only for the codes its text shows.
// Fonts are shared between threads; every thread works out the same value
// for a code, so entries are relaxed atomics and a race only repeats work.
#include <array>
#include <atomic>
#include <cstdint>

namespace pdf_kolim {

class SingleCharTable {
 public:
  // An entry not yet worked out (no Unicode scalar value has it).
  static constexpr char32_t kUnknown = 0xFFFFFFFF;

  SingleCharTable() {
    for (auto& e : entries_) e.store(kUnknown, std::memory_order_relaxed);
  }
  SingleCharTable(const SingleCharTable& other) {
    for (std::size_t i = 0; i < entries_.size(); ++i)
      entries_[i].store(other.entries_[i].load(std::memory_order_relaxed), std::memory_order_relaxed);
  }
  SingleCharTable& operator=(const SingleCharTable&) = delete;

  // The character of `code`, 0 when the code has no single one, kUnknown
  // when not yet worked out.
  char32_t get(std::uint8_t code) const { return entries_[code].load(std::memory_order_relaxed); }
  void set(std::uint8_t code, char32_t c) const { entries_[code].store(c, std::memory_order_relaxed); }

 private:
  mutable std::array<std::atomic<char32_t>, 256> entries_;
};

}  // namespace pdf_kolim
