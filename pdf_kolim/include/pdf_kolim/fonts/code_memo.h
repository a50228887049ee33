#pragma once
// The memo of a font's decoded codes: code to text, or none when the font
// has nothing for it. Codes below 256 (every code of a simple font) sit in
// a table made at the first such insert and are read and stored without a
// lock; wider codes in a hash map behind one. A code's text never changes
// once stored (a font answers a code the same way every time), so the
// first store stands and a found text may be read without any lock.
#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/poison_mutex.h"

namespace pdf_kolim {

class CodeMemo {
 public:
  using Text = std::optional<std::string>;

  CodeMemo() = default;
  ~CodeMemo() { delete low_.load(std::memory_order_acquire); }
  CodeMemo(const CodeMemo&) = delete;
  CodeMemo& operator=(const CodeMemo&) = delete;

  // The remembered text of `code`, or null when none was stored (or a
  // failed store poisoned the wide codes' lock). Any thread may call it;
  // the text stays valid and unchanged for the memo's life.
  const Text* find(std::uint32_t code) const {
    if (code < 256) {
      const Low* low = low_.load(std::memory_order_acquire);
      if (!low || low->state[code].load(std::memory_order_acquire) != kStored) return nullptr;
      return &low->text[code];
    }
    auto high = high_.lock();
    if (high.was_poisoned()) return nullptr;
    auto it = high->find(code);
    return it == high->end() ? nullptr : &it->second;
  }

  // Stores the text of `code` unless it is stored already or the memo
  // holds `limit` codes. Any thread may call it.
  void insert(std::uint32_t code, Text text, std::size_t limit) {
    if (code < 256) {
      Low* low = low_table();
      std::uint8_t empty = kEmpty;
      if (low->state[code].load(std::memory_order_relaxed) != kEmpty || !reserve(limit)) return;
      if (!low->state[code].compare_exchange_strong(empty, kWriting, std::memory_order_acquire)) {
        size_.fetch_sub(1, std::memory_order_relaxed);
        return;
      }
      low->text[code] = std::move(text);
      low->state[code].store(kStored, std::memory_order_release);
      return;
    }
    auto high = high_.lock();
    if (high.was_poisoned() || high->contains(code) || !reserve(limit)) return;
    high->emplace(code, std::move(text));
  }

  // The number of codes stored.
  std::size_t size() const { return size_.load(std::memory_order_relaxed); }

 private:
  enum : std::uint8_t { kEmpty, kWriting, kStored };
  struct Low {
    std::array<Text, 256> text;
    std::array<std::atomic<std::uint8_t>, 256> state{};
  };

  Low* low_table() {
    Low* low = low_.load(std::memory_order_acquire);
    if (low) return low;
    Low* fresh = new Low();
    if (low_.compare_exchange_strong(low, fresh, std::memory_order_acq_rel)) return fresh;
    delete fresh;
    return low;
  }
  // Counts one more code unless that would pass `limit`.
  bool reserve(std::size_t limit) {
    std::size_t n = size_.load(std::memory_order_relaxed);
    do {
      if (n >= limit) return false;
    } while (!size_.compare_exchange_weak(n, n + 1, std::memory_order_relaxed));
    return true;
  }

  std::atomic<Low*> low_{nullptr};
  mutable platform::PoisonMutex<std::unordered_map<std::uint32_t, Text>> high_;
  std::atomic<std::size_t> size_{0};
};

}  // namespace pdf_kolim
