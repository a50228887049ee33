/*
 * Checks the YAML-style front matter built from a page's head, along three routes. Most cases run
 * a whole conversion and cut the leading block out of the Markdown, so they also cover where the
 * block is placed. One test hands a ready map to the renderer, and one gives the head's byte range
 * in the page source, with no conversion. On each route an entry must stay on one line, and a head
 * that yields no entries must yield no block.
 */
#include "converter/head_metadata.h"

#include <gtest/gtest.h>

#include "../convert/convert_support.h"

namespace vornet {
namespace {

using test::md;
using test::tier2_options;

// The front-matter block that leads a tree-path conversion, or "" when the
// output starts with anything else.
std::string block_of(std::string_view head, const HtmlOptions& options = tier2_options()) {
  // The body holds a fixed paragraph, so whatever the block contains can only have come from the
  // head passed in.
  const std::string out = md("<html><head>" + std::string(head) + "</head><body><p>x</p></body></html>", options);
  if (!out.starts_with("---\n")) return "";
  // The search starts at offset 3, the newline ending the opening "---", and the 5 added takes in
  // the closing "\n---\n". With no closing line, npos + 5 wraps to 4 and the result is just
  // "---\n", which matches no expected block.
  return out.substr(0, out.find("\n---\n", 3) + 5);
}

// Entries come out sorted by key, not in source order, and a later duplicate replaces the earlier
// value. One meta tag with both name and property gives two entries. The rel test is a
// case-sensitive substring match, so "noncanonical" counts and "Canonical" does not.
TEST(HeadMetadata, BlocksFromHeads) {
  struct Case {
    const char* head;
    const char* block;
  } cases[] = {
      {"<title>T</title><link rel=\"canonical\" href=\"c\"><meta name=\"x\" content=\"X, y z\">"
       "<meta property=\"og:y\" content=\"Y\">",
       "---\ncanonical: c\nmeta-og:y: Y\nmeta-x: X, y z\ntitle: T\n---\n"},
      {"<meta charset=\"utf-8\">", ""},
      {"<meta name=\"x\" content=\"1\"><meta name=\"x\" content=\"2\">", "---\nmeta-x: 2\n---\n"},
      {"<title> a &amp; b </title>", "---\ntitle: a &amp; b\n---\n"},
      {"<meta name=\"Author\" content=\"A\" property=\"p\">", "---\nmeta-Author: A\nmeta-p: A\n---\n"},
      {"<base href=\"/b/\"><link rel=\"noncanonical\" href=\"n\"><link rel=\"Canonical\" href=\"m\">",
       "---\nbase: /b/\ncanonical: n\n---\n"},
      {"<meta name=\"x\" content>", ""},
      // A value cannot forge a key or close the block early.
      {"<meta name=\"x\" content=\"a\nb\">", "---\nmeta-x: a b\n---\n"},
      {"<meta name=\"x\" content=\"a\r\n---\nevil: 1\">", "---\nmeta-x: a --- evil: 1\n---\n"},
      {"<meta name=\"x\xE2\x80\xA8y\" content=\"a\xC2\x85z\xE2\x80\xA9\">", "---\nmeta-x y: a z\n---\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(block_of(c.head), c.block) << c.head;
}

TEST(HeadMetadata, RenderKeepsEveryEntryOnItsLine) {
  // The renderer gives CR and LF a space each, hence two in the key, while the three bytes of
  // U+2029 become a single space that stays at the end of the value.
  const MetadataMap map{{"k\r\nx", "v\xE2\x80\xA9"}, {"title", "a: b"}};
  EXPECT_EQ(render_front_matter(map), "---\nk  x: v \ntitle: a: b\n---\n");
}

TEST(HeadMetadata, OptionsAndPlacement) {
  HtmlOptions strip = tier2_options();
  // Stripping a tag also drops its metadata entry; the entries of other tags stay.
  strip.strip_tags = {"title"};
  EXPECT_EQ(block_of("<title>T</title><link rel=canonical href=c>", strip), "---\ncanonical: c\n---\n");

  HtmlOptions inline_mode = tier2_options();
  inline_mode.inline_mode = true;
  EXPECT_EQ(md("<html><head><title>T</title></head><body>x</body></html>", inline_mode).find("---"), std::string::npos);

  HtmlOptions off = tier2_options();
  off.extract_metadata = false;
  EXPECT_EQ(md("<html><head><title>T</title></head><body><p>x</p></body></html>", off), "x\n");

  // An empty first head does not end the search: the title of the second one is still found.
  EXPECT_EQ(md("<head></head><head><title>Second</title></head><p>x</p>", tier2_options()),
            "---\ntitle: Second\n---\n\nx\n");
}

TEST(HeadMetadata, FromHeadSource) {
  const std::string page = "<html><head><title>T</title><meta name=a content=b></head><body>x</body></html>";
  const std::size_t start = page.find("<title>"), end = page.find("</head>");
  HtmlOptions options;
  EXPECT_EQ(metadata_from_head_source(page, std::pair{start, end}, options), "---\nmeta-a: b\ntitle: T\n---\n");
  EXPECT_EQ(metadata_from_head_source(page, std::nullopt, options), std::nullopt);
  EXPECT_EQ(metadata_from_head_source(page, std::pair{start, start}, options), std::nullopt);
  // A range beyond the end of the page gives no block instead of an out-of-range access.
  EXPECT_EQ(metadata_from_head_source(page, std::pair{page.size() + 5, page.size() + 9}, options), std::nullopt);
  // The range covers all 20 bytes of the text, so the empty result comes from the charset tag
  // yielding no entry.
  EXPECT_EQ(metadata_from_head_source("<meta charset=utf-8>", std::pair{std::size_t{0}, std::size_t{20}}, options),
            std::nullopt);
  options.extract_metadata = false;
  EXPECT_EQ(metadata_from_head_source(page, std::pair{start, end}, options), std::nullopt);
}

}  // namespace
}  // namespace vornet
