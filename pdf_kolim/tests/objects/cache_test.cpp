/*
 * Checks the byte budget, eviction order and pinning of the object cache, and the recovery of
 * poisoned mutexes. Objects of a known estimated size go in by reference number, so each expected
 * count and byte total can be worked out by hand. Eviction follows insertion order through the
 * queue, and a lookup does not change that order. Pins may be set before the object exists and
 * last until the next retain_pinned call. The lock tests poison a mutex from another thread and
 * then read the captured log.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "pdf_kolim/cache.h"
#include "platform/log.h"

namespace pdf_kolim {
namespace {

// A string object whose estimate (depth 8) is exactly `size` bytes.
Object sized(std::uint64_t size) { return Object::string(std::string(size - 32, 'x')); }

// With the default budget 671 entries of 100,000 bytes fit and a 672nd would not. Of 1000 inserts
// the first 329 are therefore evicted, numbers 0 to 328, which leaves 329 at the front of the
// queue.
TEST(ObjectCacheTest, EvictsOldestFirstWithinTheBudget) {
  ObjectCache cache;
  for (std::uint32_t i = 0; i < 1000; ++i) cache.insert(ObjectRef(i, 0), sized(100'000));
  EXPECT_EQ(cache.size(), 671u);
  EXPECT_EQ(cache.used_bytes(), 67'100'000u);
  EXPECT_FALSE(cache.get(ObjectRef(328, 0)));
  EXPECT_TRUE(cache.get(ObjectRef(329, 0)));
  EXPECT_TRUE(cache.get(ObjectRef(999, 0)));
  EXPECT_EQ(cache.queue().front(), ObjectRef(329, 0));
}

// An object larger than the whole budget has to be refused before any eviction starts. Otherwise
// the cache would be emptied for something that cannot fit.
TEST(ObjectCacheTest, OversizedObjectIsNotCachedAndEvictsNothing) {
  ObjectCache cache;
  cache.insert(ObjectRef(1, 0), sized(1000));
  cache.insert(ObjectRef(2, 0), Object::stream(Dictionary{}, platform::SharedBytes(std::string(70'000'000, 'a'))));
  EXPECT_FALSE(cache.get(ObjectRef(2, 0)));
  EXPECT_TRUE(cache.get(ObjectRef(1, 0)));
  EXPECT_EQ(cache.used_bytes(), 1000u);
  // An older entry of the same reference stays.
  cache.insert(ObjectRef(1, 0), sized(70'000'000));
  EXPECT_EQ(cache.get(ObjectRef(1, 0))->estimated_size(8), 1000u);
}

TEST(ObjectCacheTest, ReplacingKeepsQueuePositionAndAccounting) {
  ObjectCache cache;
  cache.insert(ObjectRef(1, 0), sized(1000));
  cache.insert(ObjectRef(2, 0), sized(500));
  cache.insert(ObjectRef(1, 0), sized(2000));
  EXPECT_EQ(cache.size(), 2u);
  // The replaced 1000 bytes are subtracted before the new size is added: 500 + 2000 = 2500.
  EXPECT_EQ(cache.used_bytes(), 2500u);
  EXPECT_EQ(cache.queue().front(), ObjectRef(1, 0));
  // get never reorders.
  (void)cache.get(ObjectRef(2, 0));
  EXPECT_EQ(cache.queue().front(), ObjectRef(1, 0));
}

TEST(ObjectCacheTest, PinnedEntriesSurviveEvictionAndAuthentication) {
  ObjectCache cache(10'000);
  // Pins are set before either object is inserted, so a pin belongs to the reference and not to a
  // stored entry.
  cache.pin(ObjectRef(1, 0));
  cache.pin(ObjectRef(2, 0));
  cache.insert(ObjectRef(1, 0), sized(5000));
  cache.insert(ObjectRef(2, 0), sized(5000));
  // Only pinned entries: the new object is stored after one pass anyway.
  cache.insert(ObjectRef(3, 0), sized(1000));
  EXPECT_EQ(cache.size(), 3u);
  EXPECT_EQ(cache.used_bytes(), 11'000u);
  cache.retain_pinned();
  EXPECT_EQ(cache.size(), 2u);
  EXPECT_EQ(cache.used_bytes(), 10'000u);
  EXPECT_FALSE(cache.get(ObjectRef(3, 0)));
  // Pins are forgotten: the next retain empties the cache.
  cache.retain_pinned();
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_EQ(cache.used_bytes(), 0u);
  EXPECT_TRUE(cache.queue().empty());
}

// Replacing entry 1 brings the total to 1000 + 2500 = 3500, over the budget of 3000. Entry 1 is
// also the oldest, so eviction has to pass over it and drop entry 2, and the queue must not keep a
// second mention of entry 1.
TEST(ObjectCacheTest, ReinsertUnderPressureDoesNotEvictItself) {
  ObjectCache cache(3000);
  cache.insert(ObjectRef(1, 0), sized(1000));
  cache.insert(ObjectRef(2, 0), sized(1000));
  cache.insert(ObjectRef(1, 0), sized(2500));
  EXPECT_TRUE(cache.get(ObjectRef(1, 0)));
  EXPECT_FALSE(cache.get(ObjectRef(2, 0)));
  EXPECT_EQ(cache.used_bytes(), 2500u);
  EXPECT_EQ(cache.queue().size(), 1u);
}

TEST(LockOrRecoverTest, PoisonedLockStaysUsableAndLogsEachUse) {
  platform::PoisonMutex<int> mutex(0);
  // The guard is destroyed while the exception unwinds, and that poisons the mutex. The exception
  // is caught inside the thread because one that escaped would terminate the process.
  std::thread([&] {
    try {
      auto g = mutex.lock();
      *g = 1;
      throw std::runtime_error("page failed");
    } catch (const std::exception&) {
    }
  }).join();
  EXPECT_TRUE(mutex.is_poisoned());
  platform::log::CaptureSink capture(platform::log::Level::Debug);
  for (int i = 0; i < 2; ++i) {
    auto g = lock_or_recover(mutex);
    // The value 1 written before the throw is kept, and recovery does not clear the poison, so the
    // second pass logs again and reads 2.
    EXPECT_EQ(*g, 1 + i);
    *g += 1;
  }
  auto records = capture.records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].message, "Mutex was poisoned, recovering");
  EXPECT_EQ(records[0].target, "pdf_kolim::cache");
  EXPECT_EQ(records[0].level, platform::log::Level::Debug);
}

TEST(LockOrRecoverTest, HealthyLockLogsNothing) {
  platform::PoisonMutex<int> mutex(0);
  platform::log::CaptureSink capture(platform::log::Level::Debug);
  { auto g = lock_or_recover(mutex); }
  EXPECT_FALSE(mutex.is_poisoned());
  EXPECT_TRUE(capture.records().empty());
}

}  // namespace
}  // namespace pdf_kolim
