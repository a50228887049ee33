#include "pipeline/text_pipeline.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/reading_order_elements.h"
#include "pipeline/unicode_spaces.h"
#include "platform/log.h"
#include "span_builders.h"

namespace pdf_kolim {
namespace {

using testing::texts;
using testing::at;
using testing::make_span;

// Keeps the spans as given and marks them, so that its hand shows.
class InputOrder final : public ReadingOrderStrategy {
 public:
  explicit InputOrder(int* calls = nullptr) : calls_(calls) {}
  PdfResult<std::vector<OrderedSpan>> order(std::vector<TextSpan> spans, const ReadingOrderContext&) const override {
    if (calls_) ++*calls_;
    std::vector<OrderedSpan> out;
    for (std::size_t i = 0; i < spans.size(); ++i)
      out.push_back(make_ordered_span(std::move(spans[i]), i, OrderSource::XYCut));
    return out;
  }
  std::string_view name() const override { return "InputOrder"; }

 private:
  int* calls_;
};

class Failing final : public ReadingOrderStrategy {
 public:
  PdfResult<std::vector<OrderedSpan>> order(std::vector<TextSpan>, const ReadingOrderContext&) const override {
    return std::unexpected(PdfError::invalid_operation("strategy failed"));
  }
  std::string_view name() const override { return "Failing"; }
};

std::vector<OrderedSpan> process(const TextPipeline& pipeline, std::vector<TextSpan> spans,
                                 ReadingOrderContext context = {}) {
  auto result = pipeline.process(std::move(spans), std::move(context));
  EXPECT_TRUE(result.has_value());
  return result ? std::move(*result) : std::vector<OrderedSpan>{};
}

const std::string kHebrew = "\u05E9\u05DC\u05D5\u05DD";
const std::string kArabic = "\u0633\u0644\u0627\u0645";

TEST(TextPipeline, RightToLeftRunsOnOneLineAreReversed) {
  const TextPipeline pipeline(std::make_unique<InputOrder>());
  // 1.5 apart: one line, swapped and renumbered; 2.0 apart: two lines.
  auto ordered = process(pipeline, {at(kHebrew + "1", 100, 700), at(kHebrew + "2", 200, 701.5f)});
  EXPECT_EQ(texts(ordered), (std::vector<std::string>{kHebrew + "2", kHebrew + "1"}));
  EXPECT_EQ(ordered[0].order, 0u);
  EXPECT_EQ(ordered[1].order, 1u);
  EXPECT_EQ(ordered[0].source, OrderSource::XYCut);
  ordered = process(pipeline, {at(kHebrew + "1", 100, 700), at(kHebrew + "2", 200, 702)});
  EXPECT_EQ(texts(ordered), (std::vector<std::string>{kHebrew + "1", kHebrew + "2"}));

  // A blank span inside the run turns with it; one after the run stays.
  ordered = process(pipeline, {at("a", 0, 700), at(kArabic, 10, 700), at(kHebrew, 20, 700), at(" ", 30, 700),
                               at("\u05D0", 40, 700), at("\t", 50, 700), at("end", 60, 700)});
  EXPECT_EQ(texts(ordered), (std::vector<std::string>{"a", "\u05D0", " ", kHebrew, kArabic, "\t", "end"}));

  // Arabic with Latin letters is not right-to-left and ends the run.
  ordered = process(pipeline, {at(kArabic, 0, 700), at(kArabic + " PDF", 10, 700), at(kHebrew, 20, 700),
                               at(kArabic, 30, 700)});
  EXPECT_EQ(texts(ordered), (std::vector<std::string>{kArabic, kArabic + " PDF", kArabic, kHebrew}));
  for (std::size_t i = 0; i < ordered.size(); ++i) EXPECT_EQ(ordered[i].order, i);
}

TEST(TextPipeline, RightToLeftRunsWhereverTheyStart) {
  const TextPipeline pipeline(std::make_unique<InputOrder>());
  const std::string h1 = kHebrew + "1", h2 = kHebrew + "2", h3 = kHebrew + "3", h4 = kHebrew + "4";
  struct Case {
    std::vector<TextSpan> spans;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      // No right-to-left span at all.
      {{at("a", 0, 700), at(" ", 10, 700), at("b", 20, 700)}, {"a", " ", "b"}},
      // A blank span before the run is not part of it.
      {{at(" ", 0, 700), at(h1, 10, 700), at(h2, 20, 700), at("x", 30, 700)}, {" ", h2, h1, "x"}},
      // A run that changes line ends there; the next line's run turns alone.
      {{at(h1, 0, 700), at(h2, 10, 700), at(h3, 0, 690), at(h4, 10, 690)}, {h2, h1, h4, h3}},
      // Trailing blank spans at the end of the page stay.
      {{at("x", 0, 700), at(h1, 10, 700), at(h2, 20, 700), at(" ", 30, 700), at("\t", 40, 700)},
       {"x", h2, h1, " ", "\t"}},
      // One right-to-left span with blanks after it has nothing to turn.
      {{at(h1, 0, 700), at(" ", 10, 700), at("x", 20, 700)}, {h1, " ", "x"}},
      // Two runs on one line, apart by a Latin word.
      {{at(h1, 0, 700), at(h2, 10, 700), at("x", 20, 700), at(h3, 30, 700), at(h4, 40, 700)},
       {h2, h1, "x", h4, h3}},
      // The last span of the page ends a run.
      {{at("x", 0, 700), at(h1, 10, 700), at(h2, 20, 700)}, {"x", h2, h1}},
      // Runs after four and after five Latin words, and after an empty
      // span among the first four.
      {{at("a", 0, 700), at("b", 10, 700), at("c", 20, 700), at("d", 30, 700), at(h1, 40, 700), at(h2, 50, 700)},
       {"a", "b", "c", "d", h2, h1}},
      {{at("a", 0, 700), at("b", 10, 700), at("c", 20, 700), at("d", 30, 700), at("e", 40, 700), at(h1, 50, 700),
        at(h2, 60, 700), at("f", 70, 700)},
       {"a", "b", "c", "d", "e", h2, h1, "f"}},
      {{at("a", 0, 700), at("", 10, 700), at("b", 20, 700), at("c", 30, 700), at(h1, 40, 700), at(h2, 50, 700)},
       {"a", "", "b", "c", h2, h1}},
  };
  for (const Case& c : cases) {
    const auto ordered = process(pipeline, c.spans);
    EXPECT_EQ(texts(ordered), c.expected);
    for (std::size_t i = 0; i < ordered.size(); ++i) EXPECT_EQ(ordered[i].order, i);
  }
}

TEST(TextPipeline, GeometricOrderThenRightToLeftReading) {
  // The strategy reads the line by increasing x; the pipeline then reads
  // the right-to-left words from the right.
  const TextPipeline pipeline(create_reading_order_strategy(ReadingOrderKind::Geometric));
  const auto ordered = process(pipeline, {at("\u05D0", 200, 700), at("\u05D1", 100, 700.5f), at("\u05D2", 300, 699)});
  EXPECT_EQ(texts(ordered), (std::vector<std::string>{"\u05D2", "\u05D0", "\u05D1"}));
}

std::vector<TextSpan> with_vertical(std::size_t vertical, std::size_t total) {
  std::vector<TextSpan> spans;
  for (std::size_t i = 0; i < total; ++i)
    spans.push_back(make_span({"s", 50 + 15 * static_cast<float>(i), 700, 10, 10, 10, 0,
                               static_cast<std::uint8_t>(i < vertical ? 1 : 0)}));
  return spans;
}

TEST(TextPipeline, VerticalMajorityTakesTheVerticalOrder) {
  int calls = 0;
  const TextPipeline pipeline(std::make_unique<InputOrder>(&calls));
  platform::log::CaptureSink capture;
  auto ordered = process(pipeline, with_vertical(3, 6));
  EXPECT_EQ(calls, 0);
  for (const auto& s : ordered) {
    EXPECT_EQ(s.source, OrderSource::Simple);
    EXPECT_FLOAT_EQ(s.confidence, 0.75f);
  }
  // Columns right to left: the rightmost span first.
  EXPECT_EQ(ordered.front().span.bbox.x, 125);
  EXPECT_TRUE(capture.contains(
      "TextPipeline: vertical-majority page detected (3/6 spans wmode=1) \u2014 routing through TategakiStrategy "
      "regardless of configured strategy."));

  ordered = process(pipeline, with_vertical(2, 5));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(ordered.front().source, OrderSource::XYCut);

  // An empty page goes to the held strategy.
  EXPECT_TRUE(process(pipeline, {}).empty());
  EXPECT_EQ(calls, 2);
}

TEST(TextPipeline, CallerOrderOnlyWithoutStructureOrder) {
  const TextPipeline pipeline(std::make_unique<Failing>());
  ReadingOrderContext keep;
  keep.keep_caller_order = true;
  platform::log::CaptureSink capture;
  const auto kept = process(pipeline, {at("b", 100, 0), at("a", 0, 700)}, keep);
  EXPECT_EQ(texts(kept), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(kept[1].order, 1u);
  EXPECT_EQ(kept[1].source, OrderSource::Simple);
  EXPECT_FLOAT_EQ(kept[1].confidence, 0.75f);
  EXPECT_TRUE(capture.contains(
      "TextPipeline: preserving caller-supplied order for 2 spans (reading-order strategy skipped)."));
  const auto records = capture.records();
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.front().target, "pdf_kolim::pipeline");
  EXPECT_EQ(records.front().level, platform::log::Level::Trace);

  // With a structure order (even an empty one) the strategy orders, and
  // its error comes back unchanged.
  keep.structure_order = std::vector<McidKey>{};
  const auto failed = pipeline.process({at("b", 100, 0)}, keep);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().display(), PdfError::invalid_operation("strategy failed").display());

  int calls = 0;
  const TextPipeline held(std::make_unique<InputOrder>(&calls));
  EXPECT_EQ(process(held, {at("b", 100, 0)}, keep).front().source, OrderSource::XYCut);
  EXPECT_EQ(calls, 1);
}

// The index order is the process_spans() order where the structure
// strategy reads the spans alone, and none where spans of its own are
// needed: a vertical page, a structure order, article beads.
TEST(TextPipeline, SpanOrderPicksTheProcessedOrder) {
  const TextPipeline pipeline(create_reading_order_strategy(ReadingOrderKind::StructureTree));
  const std::string h1 = kHebrew + "1", h2 = kHebrew + "2";
  const std::vector<TextSpan> spans{at("x", 0, 700), at(h1, 10, 700), at(h2, 20, 700), at("b", 300, 600),
                                    at("a", 0, 600)};
  ReadingOrderContext plain, keep, suspect, tree, beads;
  keep.keep_caller_order = true;
  tree.structure_order = std::vector<McidKey>{McidKey{}};
  suspect.structure_order = tree.structure_order;
  suspect.structure_suspect = true;
  beads.article_beads = std::vector<Rect>{{0, 0, 100, 800}, {200, 0, 100, 800}};
  for (const ReadingOrderContext* context : {&plain, &keep, &suspect}) {
    const auto order = pipeline.span_order(spans, *context);
    ASSERT_TRUE(order.has_value());
    std::vector<TextSpan> picked;
    for (const std::size_t i : *order) picked.push_back(spans[i]);
    EXPECT_EQ(picked, *pipeline.process_spans(spans, *context));
  }
  EXPECT_FALSE(pipeline.span_order(with_vertical(3, 6), plain).has_value());
  EXPECT_FALSE(pipeline.span_order(spans, tree).has_value());
  EXPECT_FALSE(pipeline.span_order(spans, beads).has_value());
  // A strategy of no index order gives none.
  EXPECT_FALSE(TextPipeline(std::make_unique<InputOrder>()).span_order(spans, plain).has_value());
}

TEST(TextPipeline, NeedsAStrategy) { EXPECT_THROW(TextPipeline(nullptr), std::logic_error); }

TEST(NormalizeUnicodeSpaces, TypographicSpacesBecomePlain) {
  const struct {
    std::string in;
    std::string out;
  } changed[] = {
      {"a\u2009b\u200Bc", "a bc"},
      {"\u2000\u200A\u202F\u205F", "    "},
      {"\u200B", ""},
      {"x\u2003y\u2003", "x y "},
  };
  for (const auto& c : changed) {
    const auto result = normalize_unicode_spaces(c.in);
    ASSERT_TRUE(result.has_value()) << c.in;
    EXPECT_EQ(*result, c.out);
  }
  // Left as they are: no-break space, other E2 sequences, a cut-off one.
  const std::string unchanged_texts[] = {"a\u00A0b", "\u2010\u2060\u2030", "abc", std::string("a\xE2\x80", 3), ""};
  for (const auto& unchanged : unchanged_texts)
    EXPECT_FALSE(normalize_unicode_spaces(unchanged).has_value()) << unchanged;
}

}  // namespace
}  // namespace pdf_kolim
