/*
 * Logs through the macros and write_fields and reads the records back from a CaptureSink. The
 * maximum level is shared state outside the sinks: a sink opens it up for as long as it lives, so
 * the scopes in these tests decide what is recorded.
 */
#include "platform/log.h"

#include <gtest/gtest.h>

namespace {

// Counts its own formatting through a pointer, since the formatter sees it as const.
struct Costly {
  int* formatted;
};

}  // namespace

// A specialization has to stand in a namespace enclosing fmt, so the unnamed namespace is closed
// before it and reopened after.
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
    // The default sink lets Trace through, so the same call now formats once. When the sink goes,
    // the level falls back to Error.
    platform::log::CaptureSink capture;
    LOG_TRACE("t", "{}", Costly{&formatted});
    EXPECT_EQ(formatted, 1);
  }
  EXPECT_EQ(platform::log::max_level(), platform::log::Level::Error);
  platform::log::set_max_level(platform::log::Level::Off);
}

}  // namespace

namespace {

TEST(Log, FieldsAndSpansReachTheCapture) {
  platform::log::CaptureSink capture(platform::log::Level::Debug);
  {
    platform::log::Span span(platform::log::Level::Info, "vornet::convert_api", "vornet::convert",
                             {{"input_len", "5"}});
    platform::log::write_fields(platform::log::Level::Debug, "vornet::convert", "stage done", {{"output_len", "3"}});
  }
  LOG_WARN("t", "outside");
  auto records = capture.records();
  // Entering the span, the stage and the outside warning make three records; leaving the span adds
  // none.
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].message, "enter");
  EXPECT_EQ(records[0].target, "vornet::convert_api");
  ASSERT_NE(records[0].field("input_len"), nullptr);
  EXPECT_EQ(*records[0].field("input_len"), "5");
  EXPECT_EQ(records[1].spans, std::vector<std::string>{"vornet::convert"});
  EXPECT_EQ(*records[1].field("output_len"), "3");
  EXPECT_EQ(records[1].field("missing"), nullptr);
  EXPECT_TRUE(records[2].spans.empty());
}

}  // namespace
