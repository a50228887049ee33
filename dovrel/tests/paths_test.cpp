/*
 * Checks how a relative reference inside a document package becomes a part path plus an optional
 * fragment. One table lists references that resolve, a second lists references that are refused
 * with an exact error text, and a last test drives the segment decoder on its own. Each table runs
 * through a single loop that prints the failing reference.
 */
#include <gtest/gtest.h>

#include "package/paths.h"

namespace dovrel {
namespace {

TEST(PartPath, Resolves) {
  struct Case {
    const char* source;
    const char* reference;
    const char* path;
    const char* fragment;  // nullptr: none
  };
  const Case cases[] = {
      {"word/document.xml", "media/image1.png", "word/media/image1.png", nullptr},
      {"word/document.xml", "../customXml/item1.xml", "customXml/item1.xml", nullptr},
      {"word/document.xml", "/xl/workbook.xml", "xl/workbook.xml", nullptr},
      {"word/document.xml", "../../../../x.xml", "x.xml", nullptr},
      {"word/document.xml", "media/a%20b.png", "word/media/a b.png", nullptr},
      {"word/document.xml", "media/%zz.png", "word/media/%zz.png", nullptr},
      {"word/document.xml", "media/%C3%A9%FF.png", "word/media/\u00E9\uFFFD.png", nullptr},
      {"word/document.xml", "media/\xFF.png", "word/media/\uFFFD.png", nullptr},
      {"word/document.xml", "a%20b/../c%20d/e.png", "word/c d/e.png", nullptr},
      {"ppt/slides/slide1.xml", "#slide2", "ppt/slides/slide1.xml", "slide2"},
      {"OEBPS/c.xhtml", "chapter.xhtml?x=1#p%203", "OEBPS/chapter.xhtml", "p 3"},
      {"OEBPS/c.xhtml", "chapter.xhtml#", "OEBPS/chapter.xhtml", ""},
      {"x.xml", "a//b/./c", "a/b/c", nullptr},
      {"x.xml", "b.xml", "b.xml", nullptr},
      {"", "word/document.xml", "word/document.xml", nullptr},
      {"a/b.xml", "https://example.com/x", "a/https:/example.com/x", nullptr},
  };
  for (const Case& c : cases) {
    auto r = resolve_part_path(c.source, c.reference);
    ASSERT_TRUE(r) << c.reference;
    EXPECT_EQ(r->path, c.path) << c.reference;
    // Separates an absent fragment from an empty one: "chapter.xhtml#" must give "", while a
    // reference without "#" must give no value.
    if (c.fragment) EXPECT_EQ(r->fragment, c.fragment) << c.reference;
    else EXPECT_FALSE(r->fragment) << c.reference;
  }
}

// A literal ".." may climb, but "%2E%2E" is refused. A raw backslash shares the message for
// encoded separators, and the message quotes the segment undecoded.
TEST(PartPath, RefusesSegmentsThatDecodeToSeparatorsOrTraversal) {
  struct Case {
    const char* reference;
    const char* message;
  };
  const Case cases[] = {
      {"media/%2E%2E/x.png", "malformed document: percent-encoded traversal in package reference segment %2E%2E"},
      {"%2e/x.png", "malformed document: percent-encoded traversal in package reference segment %2e"},
      {"media%2Fx.png", "malformed document: percent-encoded separator in package reference segment media%2Fx.png"},
      {"..\\x.png", "malformed document: percent-encoded separator in package reference segment ..\\x.png"},
      {"a%5Cb", "malformed document: percent-encoded separator in package reference segment a%5Cb"},
  };
  for (const Case& c : cases) {
    auto r = resolve_part_path("word/document.xml", c.reference);
    ASSERT_FALSE(r) << c.reference;
    EXPECT_EQ(r.error().display(), c.message);
    EXPECT_FALSE(r.error().get_if<DocError::Malformed>()->part);
  }
}

TEST(PartPath, PercentDecodeSegment) {
  // 0x41 is "A" and 0x4a is "J"; a "%" without two hex digits stays as written.
  EXPECT_EQ(percent_decode_segment("a%41%4a%"), "aAJ%");
  EXPECT_EQ(percent_decode_segment("%4"), "%4");
  EXPECT_EQ(percent_decode_segment("%80"), "\uFFFD");
}

}  // namespace
}  // namespace dovrel
