/*
 * Keeps objects by reference under a byte budget. Each entry remembers its estimated size,
 * used_bytes_ tracks their sum, and queue_ holds the insertion order from which insert evicts,
 * oldest first, passing over pinned references. Lookups leave that order alone.
 */
#include "pdf_kolim/cache.h"

namespace pdf_kolim {

namespace {
constexpr std::uint8_t kEstimateDepth = 8;
inline std::uint64_t saturating_sub(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }
}  // namespace

namespace detail {
void log_poisoned_lock() { LOG_DEBUG("pdf_kolim::cache", "Mutex was poisoned, recovering"); }
}  // namespace detail

std::optional<Object> ObjectCache::get(const ObjectRef& ref) const {
  auto it = entries_.find(ref);
  if (it == entries_.end()) return std::nullopt;
  return it->second.object;
}

void ObjectCache::insert(const ObjectRef& ref, Object object) {
  const std::uint64_t size = object.estimated_size(kEstimateDepth);
  if (size > max_bytes_) return;
  auto existing = entries_.find(ref);
  // The replaced entry's bytes are given back first, so the loop below does not count both
  // versions.
  if (existing != entries_.end()) used_bytes_ = saturating_sub(used_bytes_, existing->second.size);

  std::size_t pops = 0;
  bool met_self = false;
  while (used_bytes_ + size > max_bytes_) {
    // Pinned references go round the queue, so this stops the loop when nothing can be evicted:
    // with three queued, all pinned, it ends after four pops and the object is still stored.
    if (queue_.empty() || pops > queue_.size()) break;
    ObjectRef front = queue_.front();
    queue_.pop_front();
    ++pops;
    if (pinned_.contains(front)) {
      queue_.push_back(front);
      continue;
    }
    // The reference being replaced must not be evicted: its bytes are already subtracted and its
    // entry is overwritten below.
    if (front == ref) {
      if (!met_self) {
        met_self = true;
        queue_.push_back(front);
        continue;
      }
      queue_.push_front(front);
      break;
    }
    auto it = entries_.find(front);
    if (it != entries_.end()) {
      used_bytes_ = saturating_sub(used_bytes_, it->second.size);
      entries_.erase(it);
    }
  }

  auto it = entries_.find(ref);
  if (it != entries_.end()) {
    it->second = Entry{std::move(object), size};
  } else {
    entries_.emplace(ref, Entry{std::move(object), size});
    queue_.push_back(ref);
  }
  used_bytes_ += size;
}

std::vector<ObjectRef> ObjectCache::refs() const {
  std::vector<ObjectRef> out;
  out.reserve(entries_.size());
  for (const auto& [ref, entry] : entries_) out.push_back(ref);
  return out;
}

void ObjectCache::retain_pinned() {
  std::deque<ObjectRef> kept;
  for (const ObjectRef& ref : queue_)
    if (pinned_.contains(ref)) kept.push_back(ref);
  std::erase_if(entries_, [&](const auto& kv) { return !pinned_.contains(kv.first); });
  queue_ = std::move(kept);
  // Pins are cleared only after both filters have used them; the survivors can be evicted from
  // then on.
  pinned_.clear();
  used_bytes_ = 0;
  for (const auto& [ref, entry] : entries_) used_bytes_ += entry.size;
}

}  // namespace pdf_kolim
