#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/poison_mutex.h"
#include "platform/shared_bytes.h"

namespace platform {
namespace {

TEST(PoisonMutexTest, UnwindingHolderPoisonsForGood) {
  PoisonMutex<int> m(0);
  { auto g = m.lock(); *g = 5; }
  EXPECT_FALSE(m.is_poisoned());
  std::thread([&] {
    try {
      auto g = m.lock();
      throw std::runtime_error("x");
    } catch (const std::exception&) {
    }
  }).join();
  EXPECT_TRUE(m.is_poisoned());
  auto g = m.lock();  // still usable
  EXPECT_TRUE(g.was_poisoned());
  EXPECT_EQ(*g, 5);
}

TEST(PoisonMutexTest, LockTakenDuringUnwindingDoesNotPoison) {
  // A guard created and released inside a destructor that runs while an
  // exception is already in flight did not fail itself.
  PoisonMutex<int> m(0);
  struct Cleanup {
    PoisonMutex<int>& m;
    ~Cleanup() { auto g = m.lock(); *g = 1; }
  };
  try {
    Cleanup c{m};
    throw std::runtime_error("x");
  } catch (const std::exception&) {
  }
  EXPECT_FALSE(m.is_poisoned());
  EXPECT_EQ(*m.lock(), 1);
}

TEST(SharedBytesTest, CopiesShareOneBuffer) {
  SharedBytes a(std::string("abc"));
  SharedBytes b = a;
  EXPECT_TRUE(b.shares_buffer_with(a));
  EXPECT_EQ(b.view(), "abc");
  SharedBytes c = SharedBytes::copy_of("abc");
  EXPECT_FALSE(c.shares_buffer_with(a));
  EXPECT_EQ(c, a);
  EXPECT_TRUE(SharedBytes().empty());
  EXPECT_EQ(SharedBytes().view(), "");
}

TEST(SharedBytesTest, TakesOverAByteVectorWithoutACopy) {
  std::vector<std::uint8_t> bytes = {'x', 0, 'y', 0xFF};
  const std::uint8_t* storage = bytes.data();
  const SharedBytes held(std::move(bytes));
  EXPECT_EQ(held.view(), std::string_view("x\0y\xFF", 4));
  EXPECT_EQ(held.span().data(), storage);
  EXPECT_EQ(held, SharedBytes(std::string("x\0y\xFF", 4)));
  EXPECT_TRUE(SharedBytes(std::vector<std::uint8_t>()).empty());
  // A short string's bytes live inside the buffer: still readable once the
  // handle that made it is gone.
  SharedBytes copy;
  { copy = SharedBytes(std::string("ab")); }
  EXPECT_EQ(copy.view(), "ab");
}

}  // namespace
}  // namespace platform
