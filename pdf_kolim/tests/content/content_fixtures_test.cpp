// Content streams of the real-world fixtures: every page reads and
// dispatches, the readers agree on what text is shown, and operations
// survive being written back.
#include <gtest/gtest.h>

#include <filesystem>

#include "content_test_util.h"
#include "pdf_kolim/content/dispatch.h"
#include "pdf_kolim/content/parser.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/fonts/font_cache.h"
#include "pdf_kolim/fonts/unicode_decode.h"

namespace pdf_kolim {
namespace {

namespace fs = std::filesystem;

const fs::path kFixtures = fs::path(PDF_KOLIM_FIXTURE_ROOT) / "pdf";
constexpr std::string_view k001 = "001-trivial_minimal-document.pdf";

// The kinds whose operands carry text to show. The readers must agree on these, whatever else each
// of them leaves out.
bool shows_text(const Operator& o) {
  switch (o.kind()) {
    case OperatorKind::ShowText:
    case OperatorKind::ShowTextArray:
    case OperatorKind::NextLineShowText:
    case OperatorKind::NextLineShowTextSpaced: return true;
    default: return false;
  }
}

// Reduces a list to its text-showing operations, so that a reader that skips paths can be compared
// with one that returns everything.
std::string text_showing(const std::vector<Operator>& ops) {
  std::vector<Operator> shown;
  for (const Operator& o : ops)
    if (shows_text(o)) shown.push_back(o);
  return testing::ops_text(shown);
}

// `file` and `index` serve the failure messages; `content` is what the readers are run on.
struct Page {
  std::string file;
  std::uint64_t index;
  std::string content;
};

// Gives an empty list when the directory is missing, which the callers take as a reason to skip.
std::vector<Page> fixture_pages() {
  std::vector<Page> pages;
  if (!fs::exists(kFixtures)) return pages;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(kFixtures))
    if (entry.path().extension() == ".pdf") files.push_back(entry.path());
  // Directory order is unspecified; sorting keeps the order of pages, and so of failures, the same
  // between runs.
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    auto doc = PdfDocument::open(file);
    // A file that does not open is passed over, but a page of an opened file whose content cannot
    // be read is a failure.
    if (!doc) continue;
    // Unlocking comes before the page count and the content are asked for. Its result is not
    // checked here.
    if ((*doc)->is_locked()) (void)(*doc)->authenticate("openpassword");
    const std::uint64_t count = (*doc)->page_count_or_zero();
    for (std::uint64_t i = 0; i < count; ++i) {
      auto content = (*doc)->page_content_data(i);
      EXPECT_TRUE(content.has_value()) << file.filename() << " page " << i;
      if (content) pages.push_back(Page{file.filename().string(), i, std::move(*content)});
    }
  }
  return pages;
}

TEST(ContentFixtures, EveryPageReadsAndDispatchesAlike) {
  const auto pages = fixture_pages();
  if (pages.empty()) GTEST_SKIP() << "fixtures not present";
  std::size_t shown = 0;
  for (const Page& page : pages) {
    // The full reading is the reference: it keeps operations of each kind, while the dispatcher
    // may drop those that text does not need.
    const auto whole = parse_content_operations(page.content);
    testing::RecordingSink sink;
    ASSERT_TRUE(parse_and_dispatch_content(sink, page.content)) << page.file;
    EXPECT_EQ(text_showing(sink.ops), text_showing(whole)) << page.file << " page " << page.index;
    // Guards the comparison above, which would also hold if both sides found no text at all.
    shown += text_showing(whole).size();
    // These two readers are only run: their results differ from the full reading by design, so
    // returning is what is asked of them.
    parse_content_stream(page.content);
    collect_image_operations(page.content);
  }
  EXPECT_GT(shown, 0u);
}

TEST(ContentFixtures, OperationsReadBackAfterWriting) {
  const auto pages = fixture_pages();
  if (pages.empty()) GTEST_SKIP() << "fixtures not present";
  std::size_t checked = 0;
  for (const Page& page : pages) {
    for (const Operator& o : parse_content_operations(page.content)) {
      std::string written;
      // The operation is written, read and written again, and the two texts are compared. The
      // written form must therefore be stable, and a failure shows it directly.
      serialize_content_operations(written, o);
      auto back = parse_operation(written);
      ASSERT_TRUE(back) << page.file << ": " << written;
      std::string again;
      serialize_content_operations(again, back->operation);
      EXPECT_EQ(again, written) << page.file;
      ++checked;
    }
  }
  // Keeps the test from passing on fixtures that hold next to nothing.
  EXPECT_GT(checked, 1000u);
}

TEST(ContentFixtures, PlanMatchesStreamingBetweenPathBlocks) {
  auto doc = PdfDocument::open(kFixtures / k001);
  if (!doc) GTEST_SKIP() << "fixtures not present";
  auto content = (*doc)->page_content_data(0);
  ASSERT_TRUE(content);
  // At least 1 MiB of balanced path drawing without text, so it leaves the graphics state as it
  // was.
  std::string block;
  while (block.size() < (1u << 20)) block += "q 0.5 w 10 20 m 30 40 l S Q\n";
  // The line break keeps the last operator of the page from running into the q that starts the
  // next block.
  const std::string stream = block + *content + "\n" + block;
  testing::RecordingSink planned, streamed;
  ASSERT_TRUE(parse_and_dispatch_content(planned, stream));
  // dispatch_streaming reads straight through, without the choice that parse_and_dispatch_content
  // makes by size, and so serves as the reference.
  ASSERT_TRUE(dispatch_streaming(streamed, stream));
  EXPECT_EQ(text_showing(planned.ops), text_showing(streamed.ops));
  EXPECT_FALSE(text_showing(planned.ops).empty());
}

TEST(ContentFixtures, FirstTextArrayOf001DecodesThroughItsFont) {
  auto doc = PdfDocument::open(kFixtures / k001);
  if (!doc) GTEST_SKIP() << "fixtures not present";
  auto page = (*doc)->get_page(0);
  ASSERT_TRUE(page);
  const Object* resources = page->dict()->get("Resources");
  ASSERT_TRUE(resources);
  auto fonts = load_resource_fonts(**doc, *resources);
  ASSERT_TRUE(fonts);
  SharedFontInfo f29;
  for (const auto& [name, font] : *fonts)
    if (name == "F29") f29 = font;
  ASSERT_TRUE(f29);
  auto content = (*doc)->page_content_data(0);
  ASSERT_TRUE(content);
  std::string joined;
  for (const Operator& o : parse_content_operations(*content)) {
    if (const auto* tj = o.get_if<op::ShowTextArray>()) {
      // Numbers in the array shift the position and give no text, so the gaps between words are
      // missing from the expected string.
      for (const auto& e : tj->elements)
        if (const std::string* bytes = e.as_text()) joined += decode_text_bytes(*bytes, f29.get(), false);
      // Stops at the first text array, as the expected string covers that one alone.
      break;
    }
  }
  EXPECT_EQ(joined, "Loremipsumdolorsitamet,consetetursadipscingelitr,seddiamnonumyeirmod");
}

}  // namespace
}  // namespace pdf_kolim
