// Content dispatch: the streaming loop, large-stream plans and range runs.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "content_test_util.h"
#include "pdf_kolim/content/dispatch.h"
#include "pdf_kolim/content/large_stream.h"
#include "pdf_kolim/warnings.h"
#include "platform/log.h"

namespace pdf_kolim {
namespace {

using platform::log::CaptureSink;
using platform::log::Level;
using testing::RecordingSink;

// The sink is made without the `true` that the filtering test passes, so operations that text does
// not need may be left out of the result.
std::string dispatched(std::string_view stream) {
  RecordingSink sink;
  EXPECT_TRUE(parse_and_dispatch_content(sink, stream).has_value());
  return sink.text();
}

// Keeps a count instead of the operations, so streams with very many of them cost no memory here.
class CountingSink : public OperatorSink {
 public:
  bool filters_content() const override { return false; }
  PdfResult<void> handle_operator(const Operator&) override {
    ++count;
    return {};
  }
  std::size_t count = 0;
};

TEST(Dispatch, StreamingReadsWhatTextNeeds) {
  EXPECT_EQ(dispatched("q 2 0 0 2 0 0 cm BT (A) Tj ET Q"),
            "q\n2.000000 0.000000 0.000000 2.000000 0.000000 0.000000 cm\nBT\n(A) Tj\nET\nQ\n");
  // A stray closing bracket inside a text object is skipped and the reading goes on to ET.
  EXPECT_EQ(dispatched("BT (A) Tj ) ET"), "BT\n(A) Tj\nET\n");
  // Saved states that lead to no text are never delivered.
  EXPECT_EQ(dispatched("q q q"), "");
  EXPECT_EQ(dispatched(""), "");
  // Path operations and the inline image are dropped, while font and colour reach the sink because
  // later text may depend on them.
  EXPECT_EQ(dispatched("0 0 m 10 10 l S BI /W 1 ID x EI /F1 12 Tf 1 0 0 rg"),
            "/F1 12.000000 Tf\n1.000000 0.000000 0.000000 rg\n");
  // A text object without ET reads on to the end with the text reader.
  EXPECT_EQ(dispatched("BT (a) Tj 5 w"), "BT\n(a) Tj\n5.000000 w\n");
}

TEST(Dispatch, OperatorCapInTheStreamingLoop) {
  // With a cap of 2, BT and the first Tj get through and the second Tj is cut off.
  testing::CapGuard cap(2);
  // Empties what earlier tests on this thread may have left, so that the count below is about this
  // stream alone.
  take_thread_warnings();
  EXPECT_EQ(dispatched("BT (a) Tj (b) Tj ET"), "BT\n(a) Tj\n");
  auto warnings = take_thread_warnings();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].message, "Content stream exceeded 2 operators, truncating");
}

// The same kinds of operation that a sink without filtering never sees, a path start and an inline
// image, both arrive here.
TEST(Dispatch, FilteringSinkGetsEveryOperation) {
  RecordingSink sink(true);
  ASSERT_TRUE(parse_and_dispatch_content(sink, "0 0 m BI /W 1 ID x EI"));
  EXPECT_EQ(sink.ops.size(), 2u);
  EXPECT_EQ(sink.ops[1].kind(), OperatorKind::InlineImage);
}

TEST(Dispatch, SinkErrorsStopTheLoop) {
  // Accepts BT and refuses Tj. If the loop went on after the error, ET would raise `seen` to 2.
  struct Failing : OperatorSink {
    bool filters_content() const override { return false; }
    PdfResult<void> handle_operator(const Operator& o) override {
      if (o.kind() == OperatorKind::ShowText) return std::unexpected(PdfError::invalid_operation("stop"));
      ++seen;
      return {};
    }
    int seen = 0;
  } sink;
  auto r = parse_and_dispatch_content(sink, "BT (a) Tj ET");
  ASSERT_FALSE(r);
  EXPECT_EQ(sink.seen, 1);
}

// Path bytes up to `size`.
std::string paths(std::size_t size) {
  std::string s;
  while (s.size() < size) s += "10 20 m 30 40 l S\n";
  // Cuts the last line short and ends on a line break, so the result is exactly `size` bytes and
  // what is appended starts a new word. `size` must be at least 1, as size - 1 would wrap around.
  s.resize(size - 1);
  return s + '\n';
}

TEST(Dispatch, LargeStreamThreshold) {
  // A Tf outside any text object is dispatched when streaming; a plan of a
  // stream without BT or Do dispatches nothing.
  std::string at_threshold = "/F1 12 Tf\n" + paths(kLargeContentStreamBytes - 10);
  // The Tf line is 10 bytes, hence the 10 taken off the path bytes. The stream is exactly at the
  // threshold and still streamed; one more space sends it to a plan.
  ASSERT_EQ(at_threshold.size(), kLargeContentStreamBytes);
  EXPECT_EQ(dispatched(at_threshold), "/F1 12.000000 Tf\n");
  EXPECT_EQ(dispatched(at_threshold + " "), "");
}

TEST(LargeStream, Plans) {
  auto nothing = parse_large_content_stream(paths(300'000));
  ASSERT_TRUE(nothing);
  EXPECT_EQ(nothing->kind, LargeStreamPlan::Kind::Nothing);

  // Builds streams that differ only in their counts of Do and text objects. 60 Do with 5 text
  // objects are declined, 60 with 6 are planned, and so are 50 without text: both the number of Do
  // and its relation to the text count.
  auto with = [](int xobjects, int texts) {
    std::string s;
    for (int i = 0; i < xobjects; ++i) s += "/Im1 Do\n";
    for (int i = 0; i < texts; ++i) s += "BT (a) Tj ET\n";
    return s + paths(1000);
  };
  EXPECT_FALSE(parse_large_content_stream(with(60, 5)));
  EXPECT_TRUE(parse_large_content_stream(with(60, 6)));
  EXPECT_TRUE(parse_large_content_stream(with(50, 0)));

  // A text object at offset 4,096 needs no context; at 4,097 it does.
  for (std::size_t at : {std::size_t{4096}, std::size_t{4097}}) {
    // paths(at) is exactly `at` bytes long, so BT lands on the offset under test.
    std::string s = paths(at) + "BT (a) Tj ET\n" + paths(1000);
    auto plan = parse_large_content_stream(s);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->kind, at == 4096 ? LargeStreamPlan::Kind::Ranges : LargeStreamPlan::Kind::RangesWithContext);
    ASSERT_EQ(plan->ranges.size(), 1u);
    EXPECT_EQ(plan->ranges[0].start, at);
  }

  // Text under q and a translation, far into the stream.
  std::string s = paths(99'980) + "q 1 0 0 1 50 50 cm ";
  // Taken before the 10-byte "/F2 12 Tf" line is put in front, which is why the range is expected
  // at bt + 10.
  const std::size_t bt = s.size();
  s += "BT /F1 9 Tf (a) Tj ET Q\n" + paths(1000);
  s = "/F2 12 Tf\n" + s;
  auto plan = parse_large_content_stream(s);
  ASSERT_TRUE(plan);
  ASSERT_EQ(plan->kind, LargeStreamPlan::Kind::RangesWithContext);
  ASSERT_EQ(plan->ranges.size(), 1u);
  EXPECT_EQ(plan->ranges[0].start, bt + 10);
  // The context is the state just before the range starts: the translation by 50 and font F2. The
  // F1 set inside the text object comes too late to count.
  EXPECT_EQ(plan->contexts[0].ctm, (Matrix{1, 0, 0, 1, 50, 50}));
  ASSERT_TRUE(plan->contexts[0].font);
  EXPECT_EQ(plan->contexts[0].font->first, "F2");

  // An XObject name operand is part of its range.
  std::string x = paths(10'000) + "/Im1 Do\n" + paths(1000);
  auto xplan = parse_large_content_stream(x);
  ASSERT_TRUE(xplan);
  ASSERT_EQ(xplan->ranges.size(), 1u);
  // Without the name in the range, the dispatched Do would have nothing to paint.
  EXPECT_EQ(x.substr(xplan->ranges[0].start, xplan->ranges[0].end - xplan->ranges[0].start), "/Im1 Do");
}

TEST(LargeStream, ManyHitsAreDeclinedAndReadLinearly) {
  std::string s;
  s.reserve(64u << 20);
  while (s.size() < (64u << 20)) s += " BT";
  EXPECT_FALSE(parse_large_content_stream(s));
  CountingSink sink;
  CaptureSink log(Level::Warn);
  ASSERT_TRUE(parse_and_dispatch_content(sink, s));
  EXPECT_EQ(sink.count, DEFAULT_MAX_OPS_PER_STREAM);
}

TEST(LargeStream, RangesAreBalanced) {
  RecordingSink sink;
  LookaheadBudget budget(100);
  bool spent = false;
  // The leading Q has no matching q within the range and is dropped, since it would pop a state
  // that belongs to the caller.
  ASSERT_TRUE(dispatch_content_range(sink, "Q q BT (x) Tj ET Q", true, budget, spent));
  EXPECT_EQ(sink.text(), "q\nBT\n(x) Tj\nET\nQ\n");
  // The sink keeps adding to its list, so it is emptied before each further range.
  sink.ops.clear();
  // Both marked-content sections are still open at the end of the range, so two EMC are added. The
  // missing property operand is delivered as null.
  ASSERT_TRUE(dispatch_content_range(sink, "/A BDC /B BDC BT (x) Tj ET", true, budget, spent));
  EXPECT_EQ(sink.text(), "/A null BDC\n/B null BDC\nBT\n(x) Tj\nET\nEMC\nEMC\n");
  sink.ops.clear();
  // Two q without Q get two Q at the end.
  ASSERT_TRUE(dispatch_content_range(sink, "q q 1 0 0 1 5 5 cm BT ET", true, budget, spent));
  EXPECT_EQ(sink.text(), "q\nq\n1.000000 0.000000 0.000000 1.000000 5.000000 5.000000 cm\nBT\nET\nQ\nQ\n");
}

TEST(LargeStream, ContextPlanDispatch) {
  std::string s = paths(300'000) + "q 2 0 0 2 0 0 cm BT (A) Tj ET Q\n" + paths(1000);
  RecordingSink sink;
  // The sink must get the same operations as when the short stream is read in
  // StreamingReadsWhatTextNeeds, although q and cm stand before the range that starts at BT.
  ASSERT_TRUE(parse_and_dispatch_content(sink, s));
  EXPECT_EQ(sink.text(),
            "q\n2.000000 0.000000 0.000000 2.000000 0.000000 0.000000 cm\nBT\n(A) Tj\nET\nQ\n");
}

TEST(Dispatch, HostileStreamsReturn) {
  const std::size_t mb = 1 << 20;
  std::string images;
  while (images.size() < mb) images += "BI ID ";
  // Each stream opens something that is never closed, a string, an array or an inline image, over
  // and over for 1 MiB. Both ways of reading must still return success, and at least one warning
  // must tell that they gave up on something.
  for (const std::string& stream : {std::string(mb, '('), std::string(mb, '['), images}) {
    // Made anew for each stream, so a warning about an earlier one cannot satisfy the check.
    CaptureSink log(Level::Warn);
    CountingSink sink;
    EXPECT_TRUE(parse_and_dispatch_content(sink, stream));
    EXPECT_TRUE(dispatch_streaming(sink, stream));
    EXPECT_FALSE(log.messages().empty());
  }
}

}  // namespace
}  // namespace pdf_kolim
