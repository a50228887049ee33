#pragma once
// Parsed ToUnicode CMaps shared process-wide: a font keeps its stream as a
// LazyCMap, parsed on first use; fonts (in any document) whose streams have
// the same bytes share one parsed record while it stays among the most
// recently used.
#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "pdf_kolim/fonts/cmap.h"
#include "pdf_kolim/fonts/limits.h"
#include "platform/poison_mutex.h"
#include "platform/shared_bytes.h"

namespace pdf_kolim {

// SipHash-1-3 (zero key) of the byte count (8 bytes, little-endian) and the
// bytes of a CMap stream.
struct CMapKey {
  std::uint64_t value = 0;
  static CMapKey of(std::string_view bytes);
  // "CMapKey(1234)"
  std::string debug() const;
  friend bool operator==(const CMapKey&, const CMapKey&) = default;
};

struct CMapKeyHash {
  std::size_t operator()(const CMapKey& k) const noexcept { return static_cast<std::size_t>(k.value); }
};

class LazyCMap {
 public:
  explicit LazyCMap(platform::SharedBytes data);

  // The parsed CMap: this record's slot, else the process-wide cache, else
  // a parse (then cached). Copies of a LazyCMap share one slot.
  std::shared_ptr<const CMap> get() const;
  // The same record as a plain pointer, valid while this LazyCMap (or a
  // copy) lives; once parsed, read without a lock.
  const CMap* parsed() const;

  const platform::SharedBytes& data() const { return data_; }
  CMapKey key() const { return key_; }
  // Whether this record (or a copy) already holds its parsed CMap.
  bool is_loaded() const;

 private:
  struct Slot {
    platform::PoisonMutex<std::shared_ptr<const CMap>> cmap;
    // Set once, after `cmap` holds the record.
    std::atomic<const CMap*> ready{nullptr};
  };
  platform::SharedBytes data_;
  std::shared_ptr<Slot> slot_;
  CMapKey key_;
};

// Least recently used first out, bounded in records and in estimated bytes.
// A hit is confirmed by comparing the stream bytes, not by key alone.
class CMapCache {
 public:
  explicit CMapCache(std::size_t capacity = limits::kCMapCacheEntries,
                     std::uint64_t max_bytes = limits::kCMapCacheBytes)
      : capacity_(capacity), max_bytes_(max_bytes) {}

  // The cached record for these bytes, made the most recently used.
  std::shared_ptr<const CMap> find(CMapKey key, std::string_view bytes);
  // Adds or replaces the record, evicting the least recently used first. A
  // record larger than the whole byte budget is not kept.
  void insert(CMapKey key, const platform::SharedBytes& bytes, std::shared_ptr<const CMap> cmap);

  // Inspection that leaves the order alone.
  bool contains(CMapKey key) const { return entries_.contains(key); }
  std::size_t size() const { return entries_.size(); }
  std::uint64_t used_bytes() const { return used_bytes_; }

 private:
  struct Entry {
    platform::SharedBytes bytes;
    std::shared_ptr<const CMap> cmap;
    std::uint64_t size;
    std::list<CMapKey>::iterator position;
  };
  void erase(std::unordered_map<CMapKey, Entry, CMapKeyHash>::iterator it);

  std::list<CMapKey> order_;  // least recently used first
  std::unordered_map<CMapKey, Entry, CMapKeyHash> entries_;
  std::uint64_t used_bytes_ = 0;
  std::size_t capacity_;
  std::uint64_t max_bytes_;
};

// The process-wide cache, created on first use, locked; a lock poisoned by
// a failed holder is logged and used.
platform::PoisonMutex<CMapCache>::Guard lock_cmap_cache();

}  // namespace pdf_kolim
