#pragma once
// The memo of a font's decoded codes: code to text, or none when the font
// has nothing for it. Codes below 256 (every code of a simple font) sit in
// a table of eight-byte slots made at the first such insert, read and
// stored without a lock; wider codes in a hash map behind one. A code's
// text never changes once stored (a font answers a code the same way every
// time), so the first store stands.
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/poison_mutex.h"

namespace pdf_kolim {

class CodeMemo {
 public:
  using Text = std::optional<std::string>;

  CodeMemo() = default;
  ~CodeMemo() {
    delete low_.load(std::memory_order_acquire);
    if (LongTexts* long_texts = long_texts_.load(std::memory_order_acquire)) {
      for (auto& text : *long_texts) delete text.load(std::memory_order_relaxed);
      delete long_texts;
    }
  }
  CodeMemo(const CodeMemo&) = delete;
  CodeMemo& operator=(const CodeMemo&) = delete;

  // The remembered text of `code` (which may be none), or no answer when
  // nothing was stored (or a failed store poisoned the wide codes' lock).
  // Any thread may call it.
  std::optional<Text> find(std::uint32_t code) const {
    Text text;
    if (!find_into(code, text)) return std::nullopt;
    return text;
  }
  // The same, written into `out` (left alone on no answer): the caller's
  // own result, so a hit copies the text once.
  bool find_into(std::uint32_t code, Text& out) const {
    if (code < 256) {
      const Low* low = low_.load(std::memory_order_acquire);
      if (!low) return false;
      const Slot& slot = low->slots[code];
      const std::uint8_t tag = slot.tag.load(std::memory_order_acquire);
      if (tag == kNone) {
        out.reset();
        return true;
      }
      if (tag == kLong) {
        out = *(*long_texts_.load(std::memory_order_acquire))[code].load(std::memory_order_relaxed);
        return true;
      }
      if (tag < kShort) return false;
      out.emplace(slot.bytes, tag - kShort);
      return true;
    }
    return find_wide(code, out);
  }

  // Stores the text of `code` unless it is stored already or the memo
  // holds `limit` codes. Any thread may call it. A short text is copied
  // straight into its slot; only longer ones are copied as strings.
  void insert(std::uint32_t code, const Text& text, std::size_t limit) {
    if (code < 256) {
      Low* low = low_table();
      Slot& slot = low->slots[code];
      std::uint8_t empty = kEmpty;
      if (slot.tag.load(std::memory_order_relaxed) != kEmpty || !reserve(limit)) return;
      if (!slot.tag.compare_exchange_strong(empty, kWriting, std::memory_order_acquire)) {
        size_.fetch_sub(1, std::memory_order_relaxed);
        return;
      }
      std::uint8_t tag = kNone;
      if (text && text->size() <= sizeof slot.bytes) {
        std::memcpy(slot.bytes, text->data(), text->size());
        tag = static_cast<std::uint8_t>(kShort + text->size());
      } else if (text) {
        (*long_table())[code].store(new std::string(*text), std::memory_order_relaxed);
        tag = kLong;
      }
      slot.tag.store(tag, std::memory_order_release);
      return;
    }
    insert_wide(code, text, limit);
  }

  // The number of codes stored.
  std::size_t size() const { return size_.load(std::memory_order_relaxed); }

 private:
  // Slot tags: kShort + n holds n text bytes in the slot itself.
  enum : std::uint8_t { kEmpty, kWriting, kNone, kLong, kShort };
  struct Slot {
    std::atomic<std::uint8_t> tag{kEmpty};
    char bytes[7];
  };
  struct Low {
    std::array<Slot, 256> slots{};
  };
  // Texts longer than a slot holds, made at the first one.
  using LongTexts = std::array<std::atomic<const std::string*>, 256>;

  // Codes of 256 and above, kept apart from the narrow ones so that those
  // stay small enough to be inlined where the extractor asks.
  [[gnu::noinline]] bool find_wide(std::uint32_t code, Text& out) const {
    auto high = high_.lock();
    if (high.was_poisoned()) return false;
    auto it = high->find(code);
    if (it == high->end()) return false;
    out = it->second;
    return true;
  }
  [[gnu::noinline]] void insert_wide(std::uint32_t code, const Text& text, std::size_t limit) {
    auto high = high_.lock();
    if (high.was_poisoned() || high->contains(code) || !reserve(limit)) return;
    high->emplace(code, text);
  }

  template <typename T>
  static T* made_once(std::atomic<T*>& cell) {
    T* table = cell.load(std::memory_order_acquire);
    if (table) return table;
    T* fresh = new T();
    if (cell.compare_exchange_strong(table, fresh, std::memory_order_acq_rel)) return fresh;
    delete fresh;
    return table;
  }
  Low* low_table() { return made_once(low_); }
  LongTexts* long_table() { return made_once(long_texts_); }
  // Counts one more code unless that would pass `limit`.
  bool reserve(std::size_t limit) {
    std::size_t n = size_.load(std::memory_order_relaxed);
    do {
      if (n >= limit) return false;
    } while (!size_.compare_exchange_weak(n, n + 1, std::memory_order_relaxed));
    return true;
  }

  std::atomic<Low*> low_{nullptr};
  std::atomic<LongTexts*> long_texts_{nullptr};
  mutable platform::PoisonMutex<std::unordered_map<std::uint32_t, Text>> high_;
  std::atomic<std::size_t> size_{0};
};

}  // namespace pdf_kolim
