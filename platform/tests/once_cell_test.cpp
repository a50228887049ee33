/*
 * Checks that a OnceCell keeps the first value it is given, whether by set or by a builder, under
 * racing threads, copying and a builder that throws.
 */
#include "platform/once_cell.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(OnceCell, BuildsOnceAcrossThreads) {
  platform::OnceCell<int> cell;
  std::atomic<int> builds{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      // Whichever thread gets there first runs the builder, and the other threads must still
      // receive 42.
      EXPECT_EQ(cell.get_or_init([&] {
        ++builds;
        return 42;
      }), 42);
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(builds.load(), 1);
}

TEST(OnceCell, SetFirstWinsAndCopiesCarryTheValue) {
  platform::OnceCell<std::string> cell;
  EXPECT_EQ(cell.get(), nullptr);
  EXPECT_TRUE(cell.set("a"));
  EXPECT_FALSE(cell.set("b"));
  EXPECT_EQ(cell.get_or_init([] { return std::string("c"); }), "a");
  platform::OnceCell<std::string> copy(cell);
  ASSERT_NE(copy.get(), nullptr);
  EXPECT_EQ(*copy.get(), "a");
  platform::OnceCell<std::string> empty_copy{platform::OnceCell<std::string>()};
  EXPECT_EQ(empty_copy.get(), nullptr);
}

TEST(OnceCell, ThrowingBuildLeavesItUnbuilt) {
  platform::OnceCell<int> cell;
  // A throw must not mark the cell as built, or the later call could not run its own builder and
  // return 7.
  EXPECT_THROW(cell.get_or_init([]() -> int { throw 1; }), int);
  EXPECT_EQ(cell.get(), nullptr);
  EXPECT_EQ(cell.get_or_init([] { return 7; }), 7);
}

}  // namespace
