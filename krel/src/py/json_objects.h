#pragma once
// Python objects for JSON values: str from UTF-8, a cache sharing the str
// of repeated keys and short texts, integers past 64 bits, and a pause of
// the cyclic collector while a result is built. The interpreter lock is
// held for all of them.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/short_equal.h"
#include "py/_borrow.h"
#include "py/gc_pause.h"

namespace krel::bindings {

// A str from valid UTF-8 (a repaired String always is). ASCII goes through
// the interpreter's UTF-8 decoder, whose ASCII path is a copy; other text
// is decoded here into wide characters and handed over in one piece, which
// spares the interpreter's decoder its repeated widening of mixed text.
PyObject* new_py_str(std::string_view utf8);

// Repeated member keys, and repeated short string values, share one str
// (str objects are immutable; only identity tells copies apart): a
// direct-mapped table of short texts, so a hostile set only costs misses.
// Texts are copied in (the tree may be released while it is converted). The
// table starts small (a small result pays little to set it up) and grows
// once when its misses show many texts; a full table that still almost
// never hits is left for good (texts that do not repeat, such as names or
// ids, would only cost the release of an evicted str long gone cold).
class KeyCache {
 public:
  KeyCache() = default;
  explicit KeyCache(std::size_t longest) : longest_(longest < kMaxCachedKey ? longest : kMaxCachedKey) {}
  KeyCache(const KeyCache&) = delete;
  KeyCache& operator=(const KeyCache&) = delete;
  ~KeyCache() { clear(); }

  // A new reference, or nullptr with the interpreter's error set.
  PyObject* get(std::string_view key) {
    if (key.size() > longest_ || unused_) return decode(key);
    Slot& s = slots_[hash(key) & (slots_.size() - 1)];
    if (s.str != nullptr && platform::same_bytes(std::string_view(s.key, s.size), key)) {
      ++hits_;
      Py_INCREF(s.str);
      return s.str;
    }
    PyObject* str = decode(key);
    if (str == nullptr) return nullptr;
    if (++misses_ > slots_.size() * 4 && slots_.size() < kMaxSlots) {
      clear();
      slots_.assign(kMaxSlots, Slot{});
      return str;
    }
    if (slots_.size() == kMaxSlots && misses_ > kMaxSlots * 8 && hits_ < misses_ / 8) {
      clear();
      unused_ = true;
      return str;
    }
    Py_XDECREF(s.str);
    Py_INCREF(str);
    s.str = str;
    std::memcpy(s.key, key.data(), key.size());
    s.size = static_cast<std::uint8_t>(key.size());
    return str;
  }

  static PyObject* decode(std::string_view utf8) { return new_py_str(utf8); }

 private:
  static constexpr std::size_t kFirstSlots = 64;
  static constexpr std::size_t kMaxSlots = 1024;
  static constexpr std::size_t kMaxCachedKey = 64;
  struct Slot {
    PyObject* str = nullptr;
    std::uint8_t size = 0;
    char key[kMaxCachedKey];
  };
  void clear() {
    for (Slot& s : slots_) {
      Py_XDECREF(s.str);
      s.str = nullptr;
    }
  }
  // The bytes from `i` on (fewer than eight) as one word, by fixed-size
  // loads that may overlap ones already hashed (a copy of a variable length
  // would stall the load that follows it).
  static std::uint64_t tail_word(std::string_view s, std::size_t i) {
    const std::size_t n = s.size();
    const char* p = s.data();
    std::uint64_t w = 0;
    if (n >= 8) {
      if (i < n) std::memcpy(&w, p + n - 8, 8);
    } else if (n >= 4) {
      std::uint32_t a, b;
      std::memcpy(&a, p, 4);
      std::memcpy(&b, p + n - 4, 4);
      w = a | static_cast<std::uint64_t>(b) << 32;
    } else if (n > 0) {
      w = static_cast<unsigned char>(p[0]) | static_cast<unsigned>(static_cast<unsigned char>(p[n / 2])) << 8 |
          static_cast<unsigned>(static_cast<unsigned char>(p[n - 1])) << 16;
    }
    return w;
  }
  static std::size_t hash(std::string_view s) {
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ s.size();
    std::size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
      std::uint64_t w;
      std::memcpy(&w, s.data() + i, 8);
      h = (h ^ w) * 0xFF51AFD7ED558CCDull;
      h ^= h >> 29;
    }
    h = (h ^ tail_word(s, i)) * 0xC4CEB9FE1A85EC53ull;
    return static_cast<std::size_t>(h ^ (h >> 32));
  }
  std::vector<Slot> slots_ = std::vector<Slot>(kFirstSlots);
  std::size_t longest_ = kMaxCachedKey;
  std::size_t misses_ = 0;
  std::size_t hits_ = 0;
  bool unused_ = false;
};

// builtins.int(text, 10): the interpreter's own limit on integer text
// applies, and its ValueError reaches the caller as json.loads' would.
PyObject* big_int_to_py(std::string_view digits);

}  // namespace krel::bindings
