#include "platform/log.h"

#include <gtest/gtest.h>

namespace {

struct Costly {
  int* formatted;
};

}  // namespace

template <>
struct fmt::formatter<Costly> : fmt::formatter<int> {
  auto format(const Costly& c, fmt::format_context& ctx) const {
    ++*c.formatted;
    return fmt::formatter<int>::format(1, ctx);
  }
};

namespace {

TEST(Log, CapturesRecordsWithTargetAndLevel) {
  platform::log::CaptureSink capture(platform::log::Level::Info);
  LOG_WARN("pdf_kolim::document", "object {} missing", 99);
  LOG_DEBUG("pdf_kolim::document", "not captured at info level");
  auto records = capture.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, platform::log::Level::Warn);
  EXPECT_EQ(records[0].target, "pdf_kolim::document");
  EXPECT_EQ(records[0].message, "object 99 missing");
  EXPECT_TRUE(capture.contains("missing"));
}

TEST(Log, DisabledLevelFormatsNothing) {
  int formatted = 0;
  platform::log::set_max_level(platform::log::Level::Error);
  LOG_TRACE("t", "{}", Costly{&formatted});
  EXPECT_EQ(formatted, 0);
  {
    platform::log::CaptureSink capture;
    LOG_TRACE("t", "{}", Costly{&formatted});
    EXPECT_EQ(formatted, 1);
  }
  EXPECT_EQ(platform::log::max_level(), platform::log::Level::Error);
  platform::log::set_max_level(platform::log::Level::Off);
}

}  // namespace
