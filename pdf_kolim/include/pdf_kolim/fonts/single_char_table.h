#pragma once
// The one character of each byte code of a simple font, worked out per code
// on first use and kept, so a font pays only for the codes its text shows.
// The entries are allocated on the first code worked out, so a font that
// never decodes a byte code (a Type0 font) carries only a pointer.
// Fonts are shared between threads; every thread works out the same value
// for a code, so entries are relaxed atomics and a race only repeats work.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace pdf_kolim {

class SingleCharTable {
 public:
  // An entry not yet worked out (no Unicode scalar value has it).
  static constexpr char32_t kUnknown = 0xFFFFFFFF;

  SingleCharTable() = default;
  SingleCharTable(const SingleCharTable& other) {
    if (const Entries* from = other.entries_.load(std::memory_order_acquire)) {
      Entries* to = fresh().release();
      for (std::size_t i = 0; i < to->size(); ++i)
        (*to)[i].store((*from)[i].load(std::memory_order_relaxed), std::memory_order_relaxed);
      entries_.store(to, std::memory_order_relaxed);
    }
  }
  SingleCharTable& operator=(const SingleCharTable&) = delete;
  ~SingleCharTable() { delete entries_.load(std::memory_order_relaxed); }

  // The character of `code`, 0 when the code has no single one, kUnknown
  // when not yet worked out.
  char32_t get(std::uint8_t code) const {
    const Entries* entries = entries_.load(std::memory_order_acquire);
    return entries ? (*entries)[code].load(std::memory_order_relaxed) : kUnknown;
  }
  void set(std::uint8_t code, char32_t c) const { table()[code].store(c, std::memory_order_relaxed); }

 private:
  using Entries = std::array<std::atomic<char32_t>, 256>;

  static std::unique_ptr<Entries> fresh() {
    auto entries = std::make_unique<Entries>();
    for (auto& e : *entries) e.store(kUnknown, std::memory_order_relaxed);
    return entries;
  }
  // The entries, installed by the first thread to set one; a loser of the
  // race drops its own and uses the winner's.
  Entries& table() const {
    Entries* entries = entries_.load(std::memory_order_acquire);
    if (entries) return *entries;
    std::unique_ptr<Entries> made = fresh();
    if (entries_.compare_exchange_strong(entries, made.get(), std::memory_order_acq_rel, std::memory_order_acquire))
      return *made.release();
    return *entries;
  }

  mutable std::atomic<Entries*> entries_{nullptr};
};

}  // namespace pdf_kolim
