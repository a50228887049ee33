#pragma once
// The per-document cache of resolved objects, bounded by estimated bytes
// and evicting in order of first insertion; and the way every document
// lock is taken (a lock poisoned by a failed holder is logged and used).
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "pdf_kolim/limits.h"
#include "pdf_kolim/object.h"
#include "platform/log.h"
#include "platform/poison_mutex.h"

namespace pdf_kolim {

class ObjectCache {
 public:
  explicit ObjectCache(std::uint64_t max_bytes = limits::kObjectCacheBytes) : max_bytes_(max_bytes) {}

  // A copy of the cached object; never changes the eviction order.
  std::optional<Object> get(const ObjectRef& ref) const;
  // Stores the object unless its estimate alone exceeds the budget.
  void insert(const ObjectRef& ref, Object object);
  std::vector<ObjectRef> refs() const;
  void pin(const ObjectRef& ref) { pinned_.insert(ref); }
  // Keeps only pinned entries, then forgets the pins.
  void retain_pinned();

  std::uint64_t used_bytes() const { return used_bytes_; }
  std::uint64_t max_bytes() const { return max_bytes_; }
  std::size_t size() const { return entries_.size(); }
  bool contains(const ObjectRef& ref) const { return entries_.contains(ref); }
  // The references in eviction order (oldest first).
  const std::deque<ObjectRef>& queue() const { return queue_; }

 private:
  struct Entry {
    Object object;
    std::uint64_t size;
  };
  std::deque<ObjectRef> queue_;
  // Nodes from the thread's small-block cache, as the objects' own.
  std::unordered_map<ObjectRef, Entry, ObjectRefHash, std::equal_to<ObjectRef>,
                     platform::small_blocks::Allocator<std::pair<const ObjectRef, Entry>>>
      entries_;
  std::unordered_set<ObjectRef, ObjectRefHash> pinned_;
  std::uint64_t used_bytes_ = 0;
  std::uint64_t max_bytes_;
};

namespace detail {
void log_poisoned_lock();
}

// Takes the lock whether or not a failed holder poisoned it; a poisoned
// lock logs at debug level on every use.
template <typename T>
typename platform::PoisonMutex<T>::Guard lock_or_recover(platform::PoisonMutex<T>& mutex) {
  auto guard = mutex.lock();
  if (guard.was_poisoned()) detail::log_poisoned_lock();
  return guard;
}

}  // namespace pdf_kolim
