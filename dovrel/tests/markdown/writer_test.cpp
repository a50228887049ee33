// The document writer on built models: blocks, lists, notes, math, links.
#include <gtest/gtest.h>

#include "dovrel/markdown.h"
#include "model_builders.h"
#include "platform/log.h"

namespace dovrel {
namespace {

using namespace test;

TEST(MarkdownWriter, Headings) {
  EXPECT_EQ(render_markdown(doc({heading("T", 0)})), "# T\n");
  EXPECT_EQ(render_markdown(doc({heading("T", 9)})), "###### T\n");
  EXPECT_EQ(render_markdown(doc({heading("   ", 2)})), "");
  EXPECT_EQ(render_markdown(doc({heading("Item #", 2)})), "## Item \\#\n");
  EXPECT_EQ(render_markdown(doc({})), "");
}

TEST(MarkdownWriter, ParagraphCleanUp) {
  EXPECT_EQ(render_markdown(doc({para({text("word  "), LineBreak{}})})), "word\n");
  EXPECT_EQ(render_markdown(doc({para("  x  ")})), "x\n");
  EXPECT_EQ(render_markdown(doc({para("_ _ _")})), "\\_ _ _\n");
  EXPECT_EQ(render_markdown(doc({para({text("a"), LineBreak{}, text("b")})})), "a\\\nb\n");
  // A literal backslash alone on a line is text, not a hard break.
  EXPECT_EQ(render_markdown(doc({para({text("a"), LineBreak{}, text("\\")})})), "a\\\n\\\\\n");
  EXPECT_EQ(render_markdown(doc({para("    ")})), "");
}

}  // namespace
}  // namespace dovrel
