/*
 * Builds small EPUB books in memory, reads them with read_epub and checks the Markdown, the model,
 * the error text or the logged warnings. The helper book writes the container, package file and
 * chapters from a list, and xhtml wraps a body and optional head into a chapter. Tests that expect
 * a warning create a CaptureSink before the read, since skipped content is reported through the
 * log and not through the result.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "builders/zip_builder.h"
#include "dovrel/markdown.h"
#include "formats/epub/reader.h"
#include "platform/log.h"

namespace dovrel {
namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

// Both arguments are inserted as raw markup, so they must be well formed; head is where tests put
// style and link elements.
std::string xhtml(std::string_view body, std::string_view head = {}) {
  return "<?xml version='1.0' encoding='utf-8'?><html xmlns='http://www.w3.org/1999/xhtml'><head>" + std::string(head) +
         "</head><body>" + std::string(body) + "</body></html>";
}

// A book under OEBPS/ whose spine lists `chapters` (file names) in order.
std::string book(std::string_view title, const Files& chapters, const Files& extra = {}) {
  testing::ZipBuilder zip;
  // The EPUB container format wants this entry first and uncompressed, so keep it ahead of the
  // other add calls.
  zip.add("mimetype", "application/epub+zip", testing::ZipBuilder::stored());
  zip.add("META-INF/container.xml",
          "<container xmlns='urn:oasis:names:tc:opendocument:xmlns:container'><rootfiles>"
          "<rootfile full-path='OEBPS/content.opf' media-type='application/oebps-package+xml'/></rootfiles></container>");
  std::string manifest, spine;
  for (std::size_t i = 0; i < chapters.size(); ++i) {
    // Ids come from the position and not the name, so a file listed twice gets two manifest items
    // and two spine entries.
    const std::string id = "c" + std::to_string(i);
    manifest += "<item id='" + id + "' href='" + chapters[i].first + "' media-type='application/xhtml+xml'/>";
    spine += "<itemref idref='" + id + "'/>";
  }
  zip.add("OEBPS/content.opf",
          "<package xmlns='http://www.idpf.org/2007/opf' xmlns:dc='http://purl.org/dc/elements/1.1/'><metadata><dc:title>" +
              std::string(title) + "</dc:title></metadata><manifest>" + manifest + "</manifest><spine>" + spine +
              "</spine></package>");
  for (const auto& [name, body] : chapters)
    if (!body.empty()) zip.add("OEBPS/" + name, body);
  // Names here are full package paths, unlike chapter names, which get OEBPS/ put in front.
  for (const auto& [name, data] : extra) zip.add(name, data);
  return zip.build();
}

std::string markdown_of(const std::string& data) {
  auto model = read_epub(data);
  EXPECT_TRUE(model.has_value()) << (model ? "" : model.error().display());
  return model ? render_markdown(*model) : std::string();
}

TEST(EpubReader, TitleAndChapter) {
  // Outer blanks are trimmed from the title but the inner line break stays. In the next check a
  // blank title gives no heading at all.
  EXPECT_EQ(markdown_of(book("  My\nBook ", {{"ch1.xhtml", xhtml("<p>Hello</p>")}})), "# My\nBook\n\nHello\n");
  EXPECT_EQ(markdown_of(book(" ", {{"ch1.xhtml", xhtml("<p>Hello</p>")}})), "Hello\n");
  // A chapter listed twice is converted once.
  EXPECT_EQ(markdown_of(book("T", {{"a.xhtml", xhtml("<p>A</p>")}, {"a.xhtml", xhtml("<p>A</p>")}})), "# T\n\nA\n");
}

TEST(EpubReader, ContainerAndSpineFailures) {
  testing::ZipBuilder none;
  none.add("OEBPS/content.opf", "<package/>");
  auto missing = read_epub(none.build());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().display(), "missing required part: META-INF/container.xml");

  testing::ZipBuilder no_path;
  // The first rootfile lacks a path, and the usable second one does not rescue the book. Since
  // a.opf does exist, the error comes from the container and not from a missing package file.
  no_path.add("META-INF/container.xml",
              "<container><rootfiles><rootfile/><rootfile full-path='a.opf'/></rootfiles></container>");
  no_path.add("a.opf", "<package/>");
  auto rootless = read_epub(no_path.build());
  ASSERT_FALSE(rootless);
  EXPECT_EQ(rootless.error().display(), "malformed document (META-INF/container.xml): no rootfile entry");

  // Stays in place for the rest of the test, so the later check on the unresolvable href reads the
  // same sink.
  platform::log::CaptureSink sink;
  // One chapter is absent and the other has no body. Each is skipped with a warning, and the read
  // fails because no chapter is left.
  auto unreadable = read_epub(book("T", {{"gone.xhtml", ""}, {"svg.xhtml", "<svg xmlns='http://www.w3.org/2000/svg'/>"}}));
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error().display(), "malformed document: no chapter in the book could be read");
  EXPECT_TRUE(sink.contains("skipping unusable chapter OEBPS/gone.xhtml"));
  EXPECT_TRUE(sink.contains("skipping chapter OEBPS/svg.xhtml: no body element"));

  // The href decodes to ../x.xhtml and is refused, but one readable chapter is enough for success.
  // The warning shows the href as written, not decoded.
  auto unresolvable = read_epub(book("T", {{"%2e%2e/x.xhtml", ""}, {"ok.xhtml", xhtml("<p>ok</p>")}}));
  ASSERT_TRUE(unresolvable);
  EXPECT_TRUE(sink.contains("skipping chapter with unresolvable href %2e%2e/x.xhtml"));

  // An empty spine is a title-only book.
  EXPECT_EQ(markdown_of(book("Only", {})), "# Only\n");

  // One small cell asks for 1000 x 4001, just over four million slots. Unlike an unusable chapter,
  // which is skipped, this fails the whole read.
  auto spans = read_epub(book("T", {{"c.xhtml", xhtml("<table><tr><td colspan='1000' rowspan='4001'>x</td></tr></table>")}}));
  ASSERT_FALSE(spans);
  EXPECT_EQ(spans.error().display(),
            "resource limit exceeded (max_expansion): table span expansion exceeds the content budget");
}

TEST(EpubReader, LinksBetweenChaptersAndAssets) {
  const std::string md = markdown_of(
      book("T",
           {{"ch1.xhtml", xhtml("<p><a href='ch2.xhtml#sec'>go</a> <img src='img/p.png' alt='P'/></p>")},
            {"ch2.xhtml", xhtml("<h2 id='sec'>Second</h2><p><img src='img/p.png' alt='Q'/></p>")}},
           {{"OEBPS/img/p.png", "\x89PNG"}}));
  // The link target is made from the heading text "Second", not from the id "sec", because the
  // chapters end up in one Markdown document.
  EXPECT_NE(md.find("[go](#second)"), std::string::npos) << md;

  auto model = read_epub(book("T", {{"a.xhtml", xhtml("<p><img src='p.png' alt='1'/></p>")},
                                    {"b.xhtml", xhtml("<p><img src='p.png' alt='2'/><img src='data:x' alt='d'/></p>")}},
                              {{"OEBPS/p.png", "png"}}));
  ASSERT_TRUE(model);
  // Two chapters show the same image, which is stored once, and the data: image adds no asset.
  EXPECT_EQ(model->assets.size(), 1u);
  EXPECT_EQ(model->assets[0].name, "OEBPS/p.png");
}

TEST(EpubReader, StylesFromTheBook) {
  // The rel value mixes case and has a second word, yet s.css must be applied. The icon link must
  // not be loaded as a stylesheet: its rule would turn the italics of class it off again.
  const std::string md = markdown_of(book(
      "T", {{"c.xhtml", xhtml("<p class='hide'>secret</p><p><span style='font-weight:700'>b</span></p>"
                              "<h1 class='bold'><i>T</i></h1><p class='it'>i</p>",
                              "<style>.hide{display:none}</style><link rel='Alternate StyleSheet' href='s.css'/>"
                              "<link rel='icon' href='i.css'/>")}},
      {{"OEBPS/s.css", ".bold{font-weight:bold} .it{font-style:italic}"}, {"OEBPS/i.css", ".it{font-style:normal}"}}));
  EXPECT_EQ(md.find("secret"), std::string::npos);
  EXPECT_NE(md.find("**b**"), std::string::npos);
  // Bold from the class is dropped inside the heading, which is already strong, while the italics
  // stay. The leading newline keeps the match off the book title.
  EXPECT_NE(md.find("\n# *T*\n"), std::string::npos) << md;
  EXPECT_NE(md.find("*i*"), std::string::npos);
}

// Fifty chapters link one sheet of 200,000 rules, so parsing it per chapter would mean ten million
// rules. The assertions do not measure this; it would show as a slow run.
TEST(EpubReader, HugeSharedStylesheetIsParsedOnce) {
  std::string css;
  for (int i = 0; i < 200000; ++i) css += ".c" + std::to_string(i) + "{font-weight:bold}\n";
  Files chapters;
  for (int i = 0; i < 50; ++i)
    chapters.emplace_back("c" + std::to_string(i) + ".xhtml",
                          xhtml("<p class='c5 c150000'>x</p>", "<link rel='stylesheet' href='s.css'/>"));
  const std::string data = book("T", chapters, {{"OEBPS/s.css", css}});
  platform::log::CaptureSink sink;
  auto model = read_epub(data);
  ASSERT_TRUE(model);
  EXPECT_TRUE(sink.contains("ignoring stylesheet rules beyond 100000"));
  const auto records = sink.records();
  EXPECT_EQ(records.front().target, "dovrel::formats::epub");
  // Class c5 lies within the first 100,000 rules and c150000 beyond them, so the bold has to come
  // from c5: rules before the cap still work after the rest are ignored.
  EXPECT_NE(render_markdown(*model).find("**x**"), std::string::npos);
}

}  // namespace
}  // namespace dovrel
