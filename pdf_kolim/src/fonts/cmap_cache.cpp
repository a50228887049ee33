/*
 * Parses embedded CMap streams on demand and shares the results through one process-wide cache
 * bounded by entry count and bytes. A LazyCMap looks in its own slot, then in the cache under a
 * hash of its data, and parses only when both miss, storing the result in both. The cache keeps
 * its map, recency list and byte total in step and evicts from the list's front.
 */
#include "pdf_kolim/fonts/cmap_cache.h"

#include <fmt/format.h>

#include "pdf_kolim/cache.h"
#include "platform/log.h"
#include "platform/siphash.h"

namespace pdf_kolim {
namespace {

constexpr std::string_view kTarget = "pdf_kolim::fonts::cmap";

// Estimated bytes of a cache entry: the record and the stream it keeps.
std::uint64_t entry_size(const platform::SharedBytes& bytes, const CMap& cmap) {
  return cmap.estimated_size() + bytes.size();
}

}  // namespace

CMapKey CMapKey::of(std::string_view bytes) {
  platform::SipHasher13 h(0, 0);
  h.write_u64_le(bytes.size());
  h.write(bytes);
  return CMapKey{h.finish()};
}

std::string CMapKey::debug() const { return fmt::format("CMapKey({})", value); }

LazyCMap::LazyCMap(platform::SharedBytes data)
    : data_(std::move(data)), slot_(std::make_shared<Slot>()), key_(CMapKey::of(data_.view())) {}

bool LazyCMap::is_loaded() const { return *lock_or_recover(slot_->cmap) != nullptr; }

std::shared_ptr<const CMap> LazyCMap::get() const {
  // Held through lookup and parse, so threads sharing this slot parse at most once. The cache lock
  // is taken inside it.
  auto slot = lock_or_recover(slot_->cmap);
  if (*slot) return *slot;
  {
    auto cache = lock_cmap_cache();
    if (auto hit = cache->find(key_, data_.view())) {
      *slot = hit;
      slot_->ready.store(hit.get(), std::memory_order_release);
      LOG_DEBUG(kTarget, "CMap cache hit (global) for stream hash {}", key_.debug());
      return hit;
    }
  }
  // The cache lock is already released here, so a long parse does not hold up other fonts.
  auto parsed = std::make_shared<const CMap>(parse_cmap(data_.view()));
  *slot = parsed;
  slot_->ready.store(parsed.get(), std::memory_order_release);
  lock_cmap_cache()->insert(key_, data_, parsed);
  LOG_DEBUG(kTarget, "CMap parsed and cached (stream hash {})", key_.debug());
  return parsed;
}

const CMap* LazyCMap::parsed() const {
  // Pairs with the release stores in get(): a thread that sees the pointer also sees the finished
  // CMap.
  if (const CMap* ready = slot_->ready.load(std::memory_order_acquire)) return ready;
  return get().get();
}

std::shared_ptr<const CMap> CMapCache::find(CMapKey key, std::string_view bytes) {
  auto it = entries_.find(key);
  // Different streams can share a hash, so the bytes decide; a collision counts as a miss.
  if (it == entries_.end() || it->second.bytes.view() != bytes) return nullptr;
  order_.splice(order_.end(), order_, it->second.position);
  return it->second.cmap;
}

void CMapCache::erase(std::unordered_map<CMapKey, Entry, CMapKeyHash>::iterator it) {
  used_bytes_ -= it->second.size;
  order_.erase(it->second.position);
  entries_.erase(it);
}

void CMapCache::insert(CMapKey key, const platform::SharedBytes& bytes, std::shared_ptr<const CMap> cmap) {
  if (auto it = entries_.find(key); it != entries_.end()) erase(it);
  const std::uint64_t size = entry_size(bytes, *cmap);
  if (size > max_bytes_ || capacity_ == 0) return;
  // With a limit of 100 bytes, 90 used and 20 to add, entries go until at most 80 remain.
  while (!order_.empty() && (entries_.size() >= capacity_ || used_bytes_ + size > max_bytes_)) {
    erase(entries_.find(order_.front()));
  }
  order_.push_back(key);
  entries_.emplace(key, Entry{bytes, std::move(cmap), size, std::prev(order_.end())});
  used_bytes_ += size;
}

platform::PoisonMutex<CMapCache>::Guard lock_cmap_cache() {
  // Never destroyed: fonts may still be read while the process exits.
  static auto* cache = new platform::PoisonMutex<CMapCache>();
  return lock_or_recover(*cache);
}

}  // namespace pdf_kolim
