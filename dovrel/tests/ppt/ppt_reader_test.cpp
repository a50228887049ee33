/*
 * Feeds built PowerPoint 97 files to the reader and compares the rendered Markdown, the error text
 * or the captured log messages. Two parts are tested more directly: text and style parsing gets
 * hand-made bytes without a compound file, and picture extraction is judged by the model's assets.
 * A log capture has to exist before the read whose messages it checks.
 */
#include <gtest/gtest.h>

#include <string>

#include "dovrel/markdown.h"
#include "formats/ppt/collector.h"
#include "formats/ppt/entry.h"
#include "platform/log.h"
#include "ppt/ppt_builder.h"

namespace dovrel {
namespace {

using namespace testing;

// Gives an empty string on success, so a file that unexpectedly reads fails the comparison with
// its expected message.
std::string error_of(const std::string& bytes) {
  auto model = read_ppt(bytes);
  return model ? "" : model.error().display();
}

TEST(PptReader, SlidesInPersistOrderWithNotes) {
  const auto streams = build_ppt_streams({{u"First", u"Body one", u"Say this"}, {u"Second", u"", u""}});
  auto model = read_ppt(build_ppt_file(streams));
  ASSERT_TRUE(model) << model.error().display();
  EXPECT_EQ(render_markdown(*model), "## First\n\nBody one\n\n> Say this\n\n## Second\n");
}

TEST(PptReader, RefusalsAndRawOrder) {
  PptStreams streams = build_ppt_streams({{u"T", u"", u""}});
  PptStreams encrypted = streams;
  // Only the token differs in meaning here, and the stream ends right after it: encryption must be
  // reported although no edit offset follows.
  encrypted.current_user = std::string(12, '\0') + ppt_u32(0xF3D1C4DFu);
  EXPECT_EQ(error_of(build_ppt_file(encrypted)), "document is encrypted");

  PptStreams raw;
  // A bare slide container with no directory and no current-user stream leaves stream order as the
  // way to find text.
  raw.document = ppt_container(1006, ppt_text(1, u"Recovered"));
  platform::log::CaptureSink capture(platform::log::Level::Warn);
  auto model = read_ppt(build_ppt_file(raw, false));
  ASSERT_TRUE(model);
  EXPECT_EQ(render_markdown(*model), "Recovered\n");
  EXPECT_TRUE(capture.contains("ppt persist directory unusable; recovering text in raw stream order"));

  std::string nested = ppt_text(1, u"deep");
  // Wraps from the inside out to 100 levels, past the limit of 64; the fallback must report this
  // as an error, not return partial text.
  for (int i = 0; i < 100; ++i) nested = ppt_container(1008, nested);
  raw.document = nested;
  EXPECT_EQ(error_of(build_ppt_file(raw, false)),
            "resource limit exceeded (max_record_depth): record nesting exceeds 64");
}

TEST(PptReader, RepeatedPersistIdConvertsOnce) {
  platform::log::CaptureSink capture(platform::log::Level::Warn);
  auto model = read_ppt(build_ppt_file(build_ppt_streams({{u"Once", u"", u""}}, 1000)));
  ASSERT_TRUE(model);
  EXPECT_EQ(render_markdown(*model), "## Once\n");
  std::size_t warnings = 0;
  // Adds one per exact match, so 1000 listings of the same slide must log this message once, not
  // 999 times.
  for (const auto& message : capture.messages()) warnings += message == "skipping repeated slide 2";
  EXPECT_EQ(warnings, 1u);
}

TEST(PptText, LineBreaksStylesAndMasterLevels) {
  ppt::PptCollector collector;
  // The explicit length of 22 (11 UTF-16 units) is needed because the literal contains zero bytes.
  // The 0x0B unit is what turns into the line break.
  ppt::handle_text_atom(collector, ppt::kTextCharsAtom, std::string("H\0e\0l\0l\0o\0\x0b\0W\0o\0r\0l\0d\0", 22));
  ppt::ppt_text_runs(collector);
  ASSERT_EQ(collector.current.size(), 1u);
  const auto& inlines = std::get<Paragraph>(collector.current[0].value).inlines;
  ASSERT_EQ(inlines.size(), 3u);
  EXPECT_EQ(std::get<Text>(inlines[0].value).text, "Hello");
  EXPECT_TRUE(std::holds_alternative<LineBreak>(inlines[1].value));
  EXPECT_EQ(std::get<Text>(inlines[2].value).text, "World");

  // 12 declared levels, each an empty paragraph and character exception.
  std::string body = std::string("\x0c\x00", 2);
  for (int i = 0; i < 12; ++i) body += std::string(8, '\0');
  // Twelve levels are present in the data, but the result stops at ten.
  EXPECT_EQ(ppt::parse_master_text_style(body, 1).size(), 10u);

  // Runs cover the text and its closing mark; bold set in mask and font style.
  const std::string style = ppt_u32(6) + std::string("\0\0", 2) + ppt_u32(0) + ppt_u32(6) + ppt_u32(1) +
                            std::string("\x01\x00", 2);
  // The first ten bytes are the paragraph run (count, level, mask), the next ten the character run
  // (count, mask, style). Both counts are 6 for a text of 5.
  const auto runs = ppt::parse_style_text_prop(style, 5);
  ASSERT_EQ(runs.characters.size(), 1u);
  EXPECT_EQ(runs.characters[0].bold, 1);
}

TEST(PptReader, PicturesStreamKeepsDecodablePictures) {
  const std::string png = "\x89PNG\r\n\x1a\n" + std::string(16, 'p');
  // The unsupported record comes first to show that it still uses up a number: the kept picture is
  // named 2, not 1.
  const std::string pictures = ppt_record(0x7A80, 0xF01F, std::string(40, 'd')) +
                               ppt_record(0x6E00, 0xF01E, std::string(16, 'u') + "\xff" + png);
  platform::log::CaptureSink capture(platform::log::Level::Debug);
  auto model = read_ppt(build_ppt_file(build_ppt_streams({{u"T", u"", u""}}), true, {{"Pictures", pictures}}));
  ASSERT_TRUE(model);
  ASSERT_EQ(model->assets.size(), 1u);
  EXPECT_EQ(model->assets[0].name, "pictures/2.png");
  EXPECT_TRUE(capture.contains("skipping unsupported Pictures record 0xF01F"));
}

}  // namespace
}  // namespace dovrel
