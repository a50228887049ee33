// Pages whose text mostly runs sideways: the vote for a dominant angle, its
// class, the move into the upright frame, and the document entry.
#include "document/passes/dominant_rotation.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "pdf_kolim/document.h"
#include "span_builders.h"

namespace pdf_kolim {
namespace {

namespace fs = std::filesystem;
using testing::kNaN;
const fs::path kFixtures = fs::path(PDF_KOLIM_FIXTURE_ROOT) / "pdf";

// Makes count spans for each angle, in the order given, which matters because ties and the
// reported angle depend on it. The y grows with the number of spans so far, so no two spans of one
// call share a line.
std::vector<TextSpan> with_angles(std::initializer_list<std::pair<std::size_t, float>> groups,
                                  const char* text = "word") {
  std::vector<TextSpan> spans;
  for (auto [count, angle] : groups) {
    for (std::size_t i = 0; i < count; ++i) {
      spans.push_back(testing::make_span({text, 100, 50 + 12.0f * static_cast<float>(spans.size()), 30, 10, 10, angle}));
    }
  }
  return spans;
}

// The winning bucket needs at least half of the non-blank spans: 1 of 2 and 3 of 6 pass, 5 of 11
// does not. Angles 89.8 and 90.2 must share a bucket to reach 2 of 3, and the first one seen is
// reported, not a mean.
TEST(DominantRotation, MajorityVote) {
  struct Case {
    const char* name;
    std::vector<TextSpan> spans;
    std::optional<float> expected;
  };
  // Were blank spans counted, 90 would win here with 6 of 7; without them one upright word
  // remains.
  std::vector<TextSpan> blanks = with_angles({{6, 90.0f}}, "  ");
  for (auto& s : with_angles({{1, 0.0f}})) blanks.push_back(s);
  // The blank upright spans must stay out of the total too: 3 of 5 is a majority, 3 of 7 would not
  // be.
  std::vector<TextSpan> blank_upright = with_angles({{3, 90.0f}, {2, 0.0f}});
  for (auto& s : with_angles({{2, 0.0f}}, " ")) blank_upright.push_back(s);
  const Case cases[] = {
      {"6 of 10 at 90", with_angles({{6, 90.0f}, {4, 0.0f}}), 90.0f},
      {"5 at 90 and 6 at 0", with_angles({{5, 90.0f}, {6, 0.0f}}), std::nullopt},
      {"one bucket, first angle represents", with_angles({{1, 89.8f}, {1, 90.2f}, {1, 0.0f}}), 89.8f},
      {"later bucket wins a tie", with_angles({{2, 90.0f}, {2, 180.0f}}), 180.0f},
      {"blank spans neither count nor vote", blanks, std::nullopt},
      {"3 of 5 at 90 beside blank upright spans", blank_upright, 90.0f},
      {"all upright", with_angles({{10, 0.0f}}), std::nullopt},
      // The vote starts at the first turned span, wherever it lies.
      {"upright spans first, then 6 of 10 at 90", with_angles({{4, 0.0f}, {6, 90.0f}}), 90.0f},
      {"the last of two turned", with_angles({{1, 0.0f}, {1, 90.0f}}), 90.0f},
      {"negative zero is upright", with_angles({{6, -0.0f}, {4, 90.0f}}), std::nullopt},
      {"upright, turned, upright", with_angles({{2, 0.0f}, {3, 180.0f}, {1, 0.0f}}), 180.0f},
      {"no spans", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dominant_span_rotation(c.spans), c.expected);
  }
}

// A lone NaN can still win the vote, so a returned angle is not yet a usable one. Callers have to
// pass it through frame_rotation_for, which gives nothing for NaN.
TEST(DominantRotation, NanAnglesVoteApartAndNeverClassify) {
  // NaN matches no bucket: three NaN spans are three votes of one.
  EXPECT_FALSE(dominant_span_rotation(with_angles({{3, kNaN}, {1, 0.0f}})).has_value());
  EXPECT_FALSE(dominant_span_rotation(with_angles({{2, 0.0f}, {1, kNaN}})).has_value()) << "1 vote of 3";
  EXPECT_TRUE(dominant_span_rotation(with_angles({{1, 0.0f}, {1, kNaN}})).has_value()) << "1 vote of 2";
  auto angle = dominant_span_rotation(with_angles({{1, kNaN}}));
  ASSERT_TRUE(angle.has_value());
  EXPECT_FALSE(frame_rotation_for(*angle).has_value());
}

// An angle is accepted when it lies less than 0.5 from 90, 180 or -90, and -90 is reported as 270.
// The input 270 itself has no class, so angles are expected in signed form.
TEST(DominantRotation, AngleClasses) {
  const std::pair<float, std::optional<std::uint16_t>> cases[] = {
      {90.0f, 90}, {90.4f, 90}, {179.6f, 180}, {-90.0f, 270}, {-89.7f, 270},
      {270.0f, std::nullopt}, {0.2f, std::nullopt}, {45.0f, std::nullopt}, {90.5f, std::nullopt},
  };
  for (auto [angle, expected] : cases) EXPECT_EQ(frame_rotation_for(angle), expected) << angle;
}

// Only the corner of the box is turned, and width and height are not swapped. For the corner (100,
// 50) in a 612 by 792 frame, 90 gives (50, 612 - 100), 180 gives (612 - 100, 792 - 50) and 270
// gives (792 - 50, 100). The span's own 33 degrees are reset to 0 whatever the turn.
TEST(DominantRotation, MovesEverySpanIntoTheFrame) {
  const std::pair<std::uint16_t, std::pair<float, float>> cases[] = {
      {90, {50, 512}}, {180, {512, 742}}, {270, {742, 100}}};
  for (auto [turn, expected] : cases) {
    std::vector<TextSpan> spans{testing::make_span({"x", 100, 50, 30, 8, 8, 33.0f})};
    move_spans_into_frame(spans, RotatedFrame{0, 0, 612, 792, turn});
    EXPECT_FLOAT_EQ(spans[0].bbox.x, expected.first) << turn;
    EXPECT_FLOAT_EQ(spans[0].bbox.y, expected.second) << turn;
    EXPECT_EQ(spans[0].bbox.width, 30);
    EXPECT_EQ(spans[0].bbox.height, 8);
    EXPECT_EQ(spans[0].rotation_degrees, 0.0f);
  }
  // An offset media box turns around its own corner.
  std::vector<TextSpan> spans{testing::at("x", 110, 70)};
  // Relative to the corner (10, 20) the span lies at (100, 50), which turns to (50, 600 - 100).
  // Adding the corner back gives (60, 520).
  move_spans_into_frame(spans, RotatedFrame{10, 20, 600, 800, 90});
  EXPECT_FLOAT_EQ(spans[0].bbox.x, 60);
  EXPECT_FLOAT_EQ(spans[0].bbox.y, 520);
}

// Returns null when the file does not open, so each caller asserts the pointer before using it.
std::unique_ptr<PdfDocument> open_fixture(const char* name) {
  auto doc = PdfDocument::open(kFixtures / name);
  return doc ? std::move(*doc) : nullptr;
}

TEST(DominantRotation, DocumentEntry) {
  // /Rotate 90: left alone, whatever the spans say.
  auto turned = open_fixture("015-arabic_habibi-rotated.pdf");
  ASSERT_TRUE(turned);
  // All ten spans agree on 90, so the vote alone would turn them; the page's own rotation is what
  // keeps the spans as they were and the frame empty.
  auto sideways = with_angles({{10, 90.0f}});
  RotatedSpans kept = turned->apply_dominant_rotation(0, sideways);
  EXPECT_FALSE(kept.frame.has_value());
  EXPECT_EQ(kept.spans[0].bbox, sideways[0].bbox);

  // An upright page with sideways text: moved into the media box frame.
  auto upright = open_fixture("026-latex-multicolumn_multicolumn.pdf");
  ASSERT_TRUE(upright);
  ASSERT_EQ(*upright->page_rotation(1), 0);
  auto media = *upright->page_media_box(1);
  // Six of ten carry the vote. The frame takes its size from the media box's corner differences,
  // since the box need not start at 0.
  RotatedSpans moved = upright->apply_dominant_rotation(1, with_angles({{6, 90.0f}, {4, 0.0f}}));
  ASSERT_TRUE(moved.frame.has_value());
  EXPECT_EQ(moved.frame->rotation, 90);
  EXPECT_EQ(moved.frame->width, media[2] - media[0]);
  EXPECT_EQ(moved.frame->height, media[3] - media[1]);
  for (const TextSpan& s : moved.spans) EXPECT_EQ(s.rotation_degrees, 0.0f);  // the upright minority moves too

  // A page that does not exist: default frame, no failure.
  RotatedSpans missing = upright->apply_dominant_rotation(9999, with_angles({{3, 180.0f}}));
  ASSERT_TRUE(missing.frame.has_value());
  EXPECT_EQ(missing.frame->width, 612);
  EXPECT_EQ(missing.frame->height, 792);
}

}  // namespace
}  // namespace pdf_kolim
