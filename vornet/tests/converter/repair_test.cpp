/*
 * Follows broken HTML through its repair: self-closing tags are rewritten, a pre-scan estimates
 * the load, a tree is built within a budget, and the result is written out as a full document.
 * Input that is too deep or too costly gives no result, and the reason is found in the log or in
 * the error. The last test sends whole fixture pages down the road, with the preprocessing before
 * and after it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "converter/repair/gumbo_adapter.h"
#include "converter/repair/repair_markup.h"
#include "converter/utility/preprocessing/preprocess_html.h"
#include "parser/parse.h"
#include "platform/log.h"
#include "platform/utf8.h"
#include "vornet/limits.h"

namespace vornet {
namespace {

std::string repeat(std::string_view unit, int times) {
  std::string out;
  out.reserve(unit.size() * static_cast<std::size_t>(times));
  for (int k = 0; k < times; ++k) out += unit;
  return out;
}

TEST(RewriteSelfClosingTags, Cases) {
  // Void elements keep their slash, since an end tag would be wrong for them. A "/>" inside a
  // quoted value doesn't end the tag, and a quote that never closes leaves the rest untouched.
  // Comments are not recognised, so a tag inside one is rewritten as well.
  const std::pair<const char*, const char*> cases[] = {
      {"<my-widget/>text", "<my-widget></my-widget>text"},
      {"<img/><BR/><span/>", "<img/><BR/><span></span>"},
      {"<i title=\"a/>b\"/>", "<i title=\"a/>b\"></i>"},
      {"<x a='1' b />", "<x a='1' b ></x>"},
      {"< p/>", "<p></p>"},
      {"</p/><p/ >", "</p/><p/ >"},
      {"<a title=\"x/>", "<a title=\"x/>"},
      {"<!-- <br/> <x/> -->", "<!-- <br/> <x></x> -->"},
      {"<!DOCTYPE html/><?php x/>", "<!DOCTYPE html/><?php x/>"},
      {"a < b/>", "a <b></b>"},
      {"<p>plain</p>", "<p>plain</p>"},
  };
  for (const auto& [in, expected] : cases) EXPECT_EQ(rewrite_self_closing_tags(in), expected) << in;
  const std::string unchanged = "<p>x</p>";
  // Equal pointers show that unchanged input is passed through without a copy. The input is a
  // named string so that its buffer is still there to compare with.
  EXPECT_EQ(rewrite_self_closing_tags(unchanged).data(), unchanged.data());
}

TEST(RepairHtmlMarkup, WritesTheRepairedDocument) {
  // The doctype decides whether a table closes an open paragraph: with it the p ends first,
  // without it the table stays inside. Words directly in a table move in front of it. CDATA is
  // text inside math but turns into a comment in plain HTML, and a div in a span is left where it
  // is.
  const std::pair<const char*, const char*> cases[] = {
      {"<my-widget/>text", "<html><head></head><body><my-widget></my-widget>text</body></html>"},
      {"", "<html><head></head><body></body></html>"},
      {"<!DOCTYPE html><p>a", "<!DOCTYPE html><html><head></head><body><p>a</p></body></html>"},
      {"<img/><BR/><span/>", "<html><head></head><body><img><br><span></span></body></html>"},
      {"<i title=\"a/>b\"/>", "<html><head></head><body><i title=\"a/>b\"></i></body></html>"},
      {"<span><div>x</div></span>", "<html><head></head><body><span><div>x</div></span></body></html>"},
      {"<b><i>x</b>y</i>", "<html><head></head><body><b><i>x</i></b><i>y</i></body></html>"},
      {"<!DOCTYPE html><p>a<table><tr><td>1</table>",
       "<!DOCTYPE html><html><head></head><body><p>a</p><table><tbody><tr><td>1</td></tr></tbody></table></body></html>"},
      {"<p>a<table></table>", "<html><head></head><body><p>a<table></table></p></body></html>"},  // quirks mode
      {"<table>word<tr><td>1", "<html><head></head><body>word<table><tbody><tr><td>1</td></tr></tbody></table></body></html>"},
      {"<p>&lt;&amp;&nbsp;&quot;</p><!-- c -->", "<html><head></head><body><p>&lt;&amp;&nbsp;\"</p><!-- c --></body></html>"},
      {"<svg viewbox='0 0 1 1'><foreignobject><p>q</p></foreignobject><lineargradient/></svg>",
       "<html><head></head><body><svg viewBox=\"0 0 1 1\"><foreignObject><p>q</p></foreignObject>"
       "<linearGradient></linearGradient></svg></body></html>"},
      {"<p><![CDATA[x]]></p><math><![CDATA[y<]]></math>",
       "<html><head></head><body><p><!--[CDATA[x]]--></p><math>y&lt;</math></body></html>"},
      {"<script>a<b</script><noscript><b>n</b></noscript>",
       "<html><head><script>a<b</script><noscript></noscript></head><body><b>n</b></body></html>"},
  };
  for (const auto& [in, expected] : cases) EXPECT_EQ(repair_html_markup(in), expected) << in;

  // The template's tags are written but its content is not. No tag in the output has an "x" in its
  // name, so looking for that one letter is enough.
  const auto t = repair_html_markup("<template><p>x</p></template>");
  ASSERT_TRUE(t);
  EXPECT_NE(t->find("<template></template>"), std::string::npos);
  EXPECT_EQ(t->find('x'), std::string::npos);
}

TEST(RepairHtmlMarkup, LoadEstimate) {
  // Depth counts elements open at the same time, not tags: ten divs left open give 10, ten closed
  // ones give 1. A new p ends the open one, void elements add nothing, and markup inside a script
  // or a comment is not counted.
  EXPECT_EQ(estimate_repair_load(repeat("<div>", 10)).depth, 10u);
  EXPECT_EQ(estimate_repair_load(repeat("<div></div>", 10)).depth, 1u);
  EXPECT_EQ(estimate_repair_load(repeat("<p>x", 10000)).depth, 1u);
  EXPECT_EQ(estimate_repair_load(repeat("<br><img src=x>", 100)).depth, 0u);
  EXPECT_EQ(estimate_repair_load("<script>" + repeat("<div>", 50) + "</script>").depth, 1u);
  EXPECT_EQ(estimate_repair_load("<!--" + repeat("<div>", 50) + "-->").depth, 0u);
  // End tags without a matching start tag do not hide depth.
  EXPECT_EQ(estimate_repair_load(repeat("<b></x>", 100)).depth, 100u);
  EXPECT_EQ(estimate_repair_load(repeat("<b>", 100)).start_tags, 100u);
}

TEST(RepairHtmlMarkup, HostileNestingIsDeclinedQuickly) {
  for (const char* unit : {"<div>", "<b>"}) {
    const std::string html = repeat(unit, 200000);
    EXPECT_FALSE(repair_html_markup(html)) << unit;
  }
  // The sink must be in place before the call whose message it looks for. One level past the limit
  // is enough to be declined, and the log names the limit, while 1000 levels are still repaired.
  platform::log::CaptureSink logs(platform::log::Level::Debug);
  EXPECT_FALSE(repair_html_markup(repeat("<div>", limits::max_repair_depth + 1)));
  EXPECT_TRUE(logs.contains("max_repair_depth"));
  EXPECT_TRUE(repair_html_markup(repeat("<div>", 1000)));
}

TEST(RepairHtmlMarkup, QuadraticTreeBuildingRunsOutOfBudget) {
  // Formatting elements left open across paragraphs are reopened around
  // every later paragraph; shallow to the pre-scan, explosive for the tree
  // builder. The arena budget stops it.
  std::string html;
  // The attribute differs each time because HTML parsers keep at most three identical formatting
  // elements for reopening. With 3000 distinct ones, each later paragraph reopens all of them, so
  // 3000 paragraphs ask for about 9 million elements.
  for (int k = 0; k < 3000; ++k) html += "<p><b a=" + std::to_string(k) + "></p>";
  html += repeat("<p>x</p>", 3000);
  EXPECT_FALSE(repair_html_markup(html));

  // Here 100000 bytes of text meet an arena of 65536 bytes with ample time. The next call turns
  // this round, with 4 GiB of arena and a time budget of zero, so each error must name its own
  // limit.
  const auto tiny = build_repair_tree("<p>" + repeat("x", 100000), TreeBuildBudget{1 << 16, std::chrono::seconds(10)});
  ASSERT_FALSE(tiny);
  EXPECT_NE(tiny.error().find("repair_arena_bytes"), std::string::npos);
  const auto slow = build_repair_tree(repeat("<p>x", 100000), TreeBuildBudget{std::size_t{1} << 32, {}});
  ASSERT_FALSE(slow);
  EXPECT_NE(slow.error().find("repair_time"), std::string::npos);
}

TEST(RepairHtmlMarkup, FixturePagesRepairIntoValidHtml) {
  std::size_t pages = 0;
  // The order of the entries is unspecified, so failures print the path. The files are read in
  // binary mode to keep their bytes as stored.
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(KREL_FIXTURE_ROOT) / "html")) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const CowText page = run_preprocessing_chain(ss.str());
    const auto repaired = repair_html_markup(page.view());
    ASSERT_TRUE(repaired) << entry.path();
    EXPECT_TRUE(platform::utf8::is_valid(*repaired)) << entry.path();
    EXPECT_TRUE(parse_html(std::string(run_repair_preprocessing_chain(*repaired).view()))) << entry.path();
    ++pages;
  }
  // Pins the number of pages so that a folder with files gone can't pass unnoticed. Adding a
  // fixture means raising it.
  EXPECT_EQ(pages, 33u);
}

}  // namespace
}  // namespace vornet
