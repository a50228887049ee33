#include "platform/thread.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

namespace {

int deep(int n) {
  volatile char pad[1024];
  pad[0] = static_cast<char>(n);
  return n == 0 ? pad[0] : deep(n - 1) + 1;
}

TEST(Worker, RunsOnALargeStackAndReturnsTheResult) {
  // 100,000 frames of 1 KiB need far more than a default thread stack.
  auto r = platform::run_with_stack(256u << 20, [] { return deep(100000); });
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, 100000);
}

TEST(Worker, EscapingExceptionComesBackAsPanic) {
  auto r = platform::run_with_stack(1u << 20, []() -> int { throw std::runtime_error("boom"); });
  ASSERT_FALSE(r.has_value());
  EXPECT_FALSE(r.error().spawn_failed());
  EXPECT_EQ(platform::panic_text(r.error().panic), "boom");
  auto m = platform::run_with_stack(1u << 20, []() -> int { throw 42; });
  ASSERT_FALSE(m.has_value());
  EXPECT_EQ(platform::panic_text(m.error().panic), std::nullopt);
}

TEST(Worker, SpawnFailureIsReported) {
  // A stack size far beyond the address space cannot be reserved.
  auto r = platform::run_with_stack(std::size_t(1) << 62, [] { return 1; });
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().spawn_failed());
  EXPECT_NE(r.error().spawn_error.find("(os error "), std::string::npos);
}

}  // namespace
