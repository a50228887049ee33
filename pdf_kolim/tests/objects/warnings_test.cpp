/*
 * Exercises the per-thread warning list and the per-document lists that a WarningScope fills from
 * it. Pushes pass through a duplicate window and a cap, and taking the list empties it. A scope
 * collects what its thread pushes while it is innermost and hands that to its document when it
 * ends, leaving earlier pending warnings in place. The fixture drains the thread's list around
 * each test, because that list outlives a single test.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include <fmt/format.h>

#include "pdf_kolim/warnings.h"

namespace pdf_kolim {
namespace {

// The section is left unset, so a test that needs one sets it afterwards.
StructuredWarning w(std::string message, std::optional<std::uint64_t> page = std::nullopt,
                    WarningCategory category = WarningCategory::SpecViolation) {
  return StructuredWarning{category, page, std::move(message), std::nullopt};
}

std::vector<std::string> messages(const std::vector<StructuredWarning>& list) {
  std::vector<std::string> out;
  for (const auto& x : list) out.push_back(x.message);
  return out;
}

class WarningsTest : public ::testing::Test {
 protected:
  void SetUp() override { take_thread_warnings(); }
  void TearDown() override { take_thread_warnings(); }
};

TEST_F(WarningsTest, CapAndSummaryRecord) {
  // w0 to w999 fill the cap and the last five are only counted. Taking the list adds one summary
  // record, giving 1001.
  for (int i = 0; i < 1005; ++i) push_thread_warning(w(fmt::format("w{}", i)));
  auto taken = take_thread_warnings();
  ASSERT_EQ(taken.size(), 1001u);
  EXPECT_EQ(taken[999].message, "w999");
  EXPECT_EQ(taken.back(), w("5 further diagnostics were dropped after the 1000-entry cap"));
  // Taking also resets the dropped count; otherwise a summary would appear here again.
  EXPECT_TRUE(take_thread_warnings().empty());
}

TEST_F(WarningsTest, DuplicatesWithinTheRecentWindowAreDropped) {
  StructuredWarning a = w("same");
  a.spec_section = "7.3.8.1";
  push_thread_warning(a);
  push_thread_warning(w("same"));  // differs only in section: a duplicate
  push_thread_warning(w("same", 0));  // page 0 is not "no page"
  push_thread_warning(w("same", std::nullopt, WarningCategory::Font));
  // Sixteen distinct messages push every earlier one out of the window, so the repeat below is
  // stored again. The total is three variants of "same", sixteen others and that repeat.
  for (int i = 0; i < 16; ++i) push_thread_warning(w(fmt::format("other{}", i)));
  push_thread_warning(a);  // now outside the window of 16
  auto taken = take_thread_warnings();
  EXPECT_EQ(taken.size(), 3u + 16u + 1u);
  EXPECT_EQ(taken.back(), a);
}

TEST_F(WarningsTest, ThreadsKeepTheirOwnLists) {
  push_thread_warning(w("main"));
  std::vector<StructuredWarning> other;
  std::thread([&] {
    push_thread_warning(w("worker"));
    // The worker must take its list itself, since no other thread can see it. The join makes
    // reading the result afterwards free of a data race.
    other = take_thread_warnings();
  }).join();
  EXPECT_EQ(messages(other), std::vector<std::string>{"worker"});
  EXPECT_EQ(messages(take_thread_warnings()), std::vector<std::string>{"main"});
}

TEST_F(WarningsTest, JsonForm) {
  StructuredWarning a{WarningCategory::Encryption, 3, "quote \" and\nline", "7.6"};
  EXPECT_EQ(a.to_json(),
            "{\"category\":\"encryption\",\"page\":3,\"message\":\"quote \\\" and\\nline\",\"spec_section\":\"7.6\"}");
  // Absent optional fields are written as null, not left out.
  EXPECT_EQ(w("m").to_json(), "{\"category\":\"spec_violation\",\"page\":null,\"message\":\"m\",\"spec_section\":null}");
  EXPECT_EQ(warning_category_name(WarningCategory::ImageSuppressed), "image_suppressed");
}

TEST_F(WarningsTest, NestedScopesDeliverToTheirOwnDocuments) {
  StructuredWarnings outer_doc;
  StructuredWarnings inner_doc;
  // Pushed before any scope opens, so it belongs to neither document and must still be pending at
  // the end.
  push_thread_warning(w("pending"));
  {
    WarningScope outer(outer_doc);
    push_thread_warning(w("outer1"));
    {
      WarningScope inner(inner_doc);
      push_thread_warning(w("inner"));
    }
    push_thread_warning(w("outer2"));
  }
  EXPECT_EQ(messages(inner_doc.snapshot()), std::vector<std::string>{"inner"});
  EXPECT_EQ(messages(outer_doc.snapshot()), (std::vector<std::string>{"outer1", "outer2"}));
  EXPECT_EQ(messages(take_thread_warnings()), std::vector<std::string>{"pending"});
}

TEST_F(WarningsTest, ScopeEndsAlsoOnException) {
  StructuredWarnings doc;
  try {
    WarningScope scope(doc);
    push_thread_warning(w("raised"));
    // Unwinding destroys the scope before the handler runs, which is what delivers the warning.
    throw std::runtime_error("x");
  } catch (const std::exception&) {
  }
  EXPECT_EQ(messages(doc.take()), std::vector<std::string>{"raised"});
  EXPECT_TRUE(doc.take().empty());
}

TEST_F(WarningsTest, PoisonedDocumentListDropsData) {
  StructuredWarnings doc;
  doc.push(w("kept"));
  try {
    // The guard is destroyed by unwinding, and that marks the mutex as poisoned. From then on push
    // and extend discard their input, and snapshot and take return empty lists.
    auto g = doc.mutex().lock();
    throw std::runtime_error("x");
  } catch (const std::exception&) {
  }
  doc.push(w("dropped"));
  doc.extend({w("dropped too")});
  EXPECT_TRUE(doc.snapshot().empty());
  EXPECT_TRUE(doc.take().empty());
  // Poisoning hides the stored data but does not erase it: locking directly still reaches the
  // first warning.
  EXPECT_EQ(messages(*doc.mutex().lock()), std::vector<std::string>{"kept"});
}

TEST_F(WarningsTest, RestoreAppliesNoCap) {
  std::vector<StructuredWarning> saved;
  for (int i = 0; i < 1000; ++i) saved.push_back(w(fmt::format("s{}", i)));
  push_thread_warning(w("new"));
  // The saved warnings go in front of those pushed since. 1000 plus 1 gives 1001 with "new" last,
  // so nothing was dropped and no summary was added.
  restore_thread_warnings(std::move(saved));
  auto taken = take_thread_warnings();
  ASSERT_EQ(taken.size(), 1001u);
  EXPECT_EQ(taken.front().message, "s0");
  EXPECT_EQ(taken.back().message, "new");
}

}  // namespace
}  // namespace pdf_kolim
