/*
 * Runs whole texts through the two preprocessing chains and checks the combined result of passes
 * that work on each other's output. Unlike the repair chain, the full chain also drops bogus
 * markup and closes open list items. Inputs range from one-line snippets and fixture pages to
 * megabytes of unclosed tags. A result may borrow the bytes of its input, so the input has to
 * outlive it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "converter/utility/preprocessing/hidden_elements.h"
#include "converter/utility/preprocessing/list_items.h"
#include "converter/utility/preprocessing/markup_cleanup.h"
#include "converter/utility/preprocessing/preprocess_html.h"
#include "converter/utility/preprocessing/script_style.h"
#include "text/cow_text.h"

namespace vornet {
namespace {

std::string read_file(const std::filesystem::path& path) {
  // Binary mode keeps carriage returns, which some passes act on. A file that cannot be opened
  // reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::filesystem::path html_fixtures() { return std::filesystem::path(KREL_FIXTURE_ROOT) / "html"; }

TEST(PreprocessingChain, ShortExamples) {
  // Two passes act in turn: the comment first gets complete delimiters, then the last pass puts a
  // space between them.
  EXPECT_EQ(run_preprocessing_chain("<!-->x"), "<!-- -->x");
  EXPECT_EQ(run_preprocessing_chain("<!--->x"), "<!-- -->x");
  EXPECT_EQ(run_preprocessing_chain("a<script>x()</script>b<?pi?><p hidden>h</p><ul><li>1<li>2</ul>"),
            "a b<ul><li>1</li><li>2</li></ul>");
  EXPECT_EQ(run_repair_preprocessing_chain("<p hidden>x</p><?pi?><ul><li>1<li>2</ul>"), "<?pi?><ul><li>1<li>2</ul>");
  const std::string clean = "<html><body><p>Plain <b>page</b></p></body></html>";
  const CowText r = run_preprocessing_chain(clean);
  // When no pass changes anything, the result must still point at the caller's bytes, so a clean
  // page costs no copy.
  EXPECT_TRUE(r.is_borrowed());
  EXPECT_EQ(r.data(), clean.data());
}

TEST(PreprocessingChain, EveryPassChanging) {
  // Seven changed results in turn, each built in the buffer of the one
  // before last.
  const std::string page =
      "<!DOCTYPE html>a<script>x()</script>b<?pi?><p hidden>h</p><!--->c</p\n><ul><li>1<li>2</ul><BR>d < e"
      "<style>p{}</style>";
  // The script leaves a space that keeps a and b apart, while the hidden paragraph and the final
  // style go without trace. The repair result below differs only in the kept processing
  // instruction and the open list items.
  EXPECT_EQ(run_preprocessing_chain(page), "a b<!-- -->c</p><ul><li>1</li><li>2</li></ul><br>d &lt; e");
  EXPECT_EQ(run_repair_preprocessing_chain(page), "a b<?pi?><!-- -->c</p><ul><li>1<li>2</ul><br>d &lt; e");
}

TEST(SpareBuffer, BuilderTakesTheLentBuffer) {
  std::string spare;
  // The reserve puts the buffer on the heap. A string short enough for inline storage would change
  // address when moved, and the pointer comparison below would fail.
  spare.reserve(4096);
  const char* lent = spare.data();
  CowText built;
  {
    const SpareBufferScope scope(spare);
    CowBuilder out("abc");
    out.replace(1, 2, "x");
    built = std::move(out).finish();
    // Unchanged results take nothing.
    CowBuilder untouched("abc");
    EXPECT_TRUE(std::move(untouched).finish().is_borrowed());
  }
  EXPECT_EQ(built, "axc");
  EXPECT_EQ(built.data(), lent);
  EXPECT_EQ(SpareBufferScope::lent(), nullptr);
}

TEST(PreprocessingChain, EveryFixturePage) {
  std::size_t pages = 0;
  for (const auto& entry : std::filesystem::directory_iterator(html_fixtures())) {
    const std::string page = read_file(entry.path());
    const CowText full = run_preprocessing_chain(page);
    const CowText repair = run_repair_preprocessing_chain(page);
    // What the passes remove never grows the page beyond its inserted tags.
    EXPECT_LE(full.size(), page.size() + page.size() / 8) << entry.path();
    EXPECT_LE(repair.size(), page.size() + page.size() / 8) << entry.path();
    // Both chains are fixed points of their own stripping of scripts.
    EXPECT_EQ(strip_script_style(full.view()).size(), full.size()) << entry.path();
    ++pages;
  }
  // Guards against a loop that passes because it saw too few pages; adding or removing a fixture
  // means changing this number.
  EXPECT_EQ(pages, 33u);
}

TEST(PreprocessingChain, ScriptHidingACommentedScript) {
  const std::string page = read_file(html_fixtures() / "readability-comment-inside-script-parsing.html");
  const CowText r = run_preprocessing_chain(page);
  for (const char* leak : {"-->", "Silly test", "foo.js"})
    EXPECT_EQ(r.view().find(leak), std::string_view::npos) << leak;
}

// A hang guard, not a speed test: without linear searches each of these
// takes hours and the test runner's timeout ends it.
TEST(PreprocessingChain, HostileRepetitionsEndQuickly) {
  constexpr std::size_t kSize = 8u << 20;
  struct Case {
    std::string unit;
    std::string_view first_unit_after;  // what one unit becomes
  };
  const std::vector<Case> cases = {
      {"<script>", "<script></script>"},
      {"<p hidden>", ""},
      {"<style>", "<style></style>"},
      {"<script><!--<script>", "<script></script><!--<script></script>"},
  };
  for (const auto& c : cases) {
    // Whole units are appended until the size is reached, so the text may overshoot by less than
    // one unit and the division below is exact. For the 8-byte script tag that gives 1048576
    // units, each growing to 17 bytes.
    std::string text;
    text.reserve(kSize + c.unit.size());
    while (text.size() < kSize) text += c.unit;
    const CowText full = run_preprocessing_chain(text);
    const CowText repair = run_repair_preprocessing_chain(text);
    // No end tag anywhere: every unit gets the no-end-tag result.
    const std::size_t units = text.size() / c.unit.size();
    EXPECT_EQ(full.size(), units * c.first_unit_after.size()) << c.unit;
    EXPECT_EQ(full.view().substr(0, c.first_unit_after.size()), c.first_unit_after) << c.unit;
    EXPECT_EQ(repair.size(), full.size()) << c.unit;
  }
}

}  // namespace
}  // namespace vornet
