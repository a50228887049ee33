/*
 * Tests format detection from bytes alone: signatures, stream names in compound files, and the
 * parts of ZIP packages. Inputs are built in memory by the two builders and small XML helpers,
 * then handed to detect() in tables of cases. Many cases hold two clues that disagree, so the
 * expected format shows which clue wins and whether a failed one ends the search or lets the next
 * be tried. That order is what a change to the detector is most likely to upset.
 */
#include "dovrel/detect.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "builders/cfb_builder.h"
#include "builders/zip_builder.h"

namespace dovrel {
namespace {

using testing::CfbBuilder;
using testing::ZipBuilder;

constexpr const char* kWordNs = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr const char* kOfficeDocument =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";

// Makes a relationships part with a single entry. Target and type are pasted in as they are, so
// they must already be valid inside an XML attribute. The type can be replaced to try the strict
// variant.
std::string package_rels(std::string_view target, std::string_view type = kOfficeDocument) {
  return fmt::format(R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
                     R"(<Relationship Id="rId1" Type="{}" Target="{}"/></Relationships>)",
                     type, target);
}

std::string content_types(std::string_view body) {
  return fmt::format(R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">{}</Types>)", body);
}

// Binds the `manifest` prefix, so the entries passed in may use it on elements and attributes.
std::string manifest(std::string_view entries) {
  return fmt::format(R"(<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0">{})"
                     R"(</manifest:manifest>)",
                     entries);
}

// The PDF marker may follow other bytes but must end within the first 1024: after 1019 spaces it
// ends at exactly 1024 and counts, after 1020 it does not. Both inputs are 2000 bytes long, so
// position is the sole difference. A ZIP or compound-file signature at the start rules PDF out,
// even if the marker comes later.
TEST(Detect, ByteMarkers) {
  const std::string ole("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  const struct {
    std::string data;
    std::optional<DocFormat> format;
  } cases[] = {
      {"{\\rtf1 x", DocFormat::Rtf},
      {"{\\rtf", DocFormat::Rtf},
      {"{\\rt", std::nullopt},
      {std::string(1019, ' ') + "%PDF-" + std::string(976, ' '), DocFormat::Pdf},
      {std::string(1020, ' ') + "%PDF-" + std::string(975, ' '), std::nullopt},
      {"%PDF-", DocFormat::Pdf},
      {"%PDF", std::nullopt},
      {std::string("PK\x03\x04", 4), std::nullopt},
      {std::string("PK\x03\x04 %PDF-1.4", 14), std::nullopt},  // a package that does not open is no PDF
      {ole + "%PDF-", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(detect(c.data), c.format) << c.data.substr(0, 20);
}

// The names of the streams decide, without regard to case, and their content does not: a stream
// that begins like a PDF leads nowhere. Names at the root go before nested ones, so a Word file
// with an embedded workbook stays a Word file, but a nested name is used when the root offers
// none.
TEST(Detect, CompoundFilesByStreamName) {
  const struct {
    const char* what;
    CfbBuilder file;
    std::optional<DocFormat> format;
  } cases[] = {
      {"workbook", CfbBuilder().stream("Workbook", "w"), DocFormat::Spreadsheet},
      {"book, any case", CfbBuilder().stream("BOOK", "b"), DocFormat::Spreadsheet},
      {"word", CfbBuilder().stream("1Table", "t").stream("WordDocument", "w"), DocFormat::Doc},
      {"powerpoint", CfbBuilder(4).stream("PowerPoint Document", "p"), DocFormat::Ppt},
      {"root entries before embedded ones",
       CfbBuilder().stream("ObjectPool/_1/Workbook", "w").stream("WordDocument", "d"), DocFormat::Doc},
      {"embedded only", CfbBuilder().stream("Pool/Book", "b"), DocFormat::Spreadsheet},
      {"unrelated streams", CfbBuilder().stream("Contents", "%PDF-1.4").stream("Other", std::string(5000, 'x')),
       std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(detect(c.file.build().bytes), c.format) << c.what;
  // 511 bytes are one short of the header. The signature is intact, but the file cannot be opened
  // and no format is reported.
  std::string damaged = CfbBuilder().stream("Workbook", "w").build().bytes;
  EXPECT_EQ(detect(damaged.substr(0, 511)), std::nullopt);
}

TEST(Detect, Packages) {
  // A Word root element. Some cases put it into a package whose other clues point elsewhere, to
  // show that those are asked first.
  const std::string word_root = fmt::format(R"(<w:document xmlns:w="{}"/>)", kWordNs);
  // For the main part named by the relationships, the content type goes before the root namespace:
  // the override case says Excel over a Word root and gives Spreadsheet. Part names and extensions
  // match in any case. The folder of the path comes last, and the part need not exist for it, as
  // the strict case shows with nothing but a relationships part in the archive.
  const struct {
    const char* what;
    ZipBuilder zip;
    // No format can also mean that a clue was final. An unknown or unreadable mimetype stops the
    // search although word/document.xml is there, and a main part that was found but not
    // recognized stops it before ppt/presentation.xml is tried. A relationship that is external,
    // broken or has an unresolvable target counts as absent instead, and the well-known parts
    // decide.
    std::optional<DocFormat> format;
  } cases[] = {
      {"odt template", ZipBuilder().add("mimetype", "application/vnd.oasis.opendocument.text-template"),
       DocFormat::Odt},
      {"epub mimetype with white space", ZipBuilder().add("mimetype", " application/epub+zip\n"), DocFormat::Epub},
      {"unknown mimetype decides alone",
       ZipBuilder().add("mimetype", "application/x-foo").add("word/document.xml", word_root), std::nullopt},
      {"mimetype not UTF-8", ZipBuilder().add("mimetype", "\xFF").add("word/document.xml", word_root), std::nullopt},
      {"content type override",
       ZipBuilder()
           .add("_rels/.rels", package_rels("main/part.xml"))
           .add(
               "[Content_Types].xml",
               content_types(
                   R"(<Override PartName="/MAIN/Part.xml" ContentType="application/vnd.ms-excel.sheet.macroEnabled.main+xml"/>)"))
           .add("main/part.xml", word_root),
       DocFormat::Spreadsheet},
      {"content type default by extension",
       ZipBuilder()
           .add("_rels/.rels", package_rels("/main/part.bin"))
           .add(
               "[Content_Types].xml",
               content_types(
                   R"(<Default Extension="BIN" ContentType="application/vnd.openxmlformats-officedocument.presentationml.slideshow.main+xml"/>)")),
       DocFormat::Pptx},
      {"root namespace", ZipBuilder().add("_rels/.rels", package_rels("main/part.xml")).add("main/part.xml", word_root),
       DocFormat::Docx},
      {"path prefix without content types or namespace",
       ZipBuilder().add("_rels/.rels", package_rels("word/document.xml")).add("word/document.xml", "<unknown/>"),
       DocFormat::Docx},
      {"main part outside the known folders",
       ZipBuilder()
           .add("_rels/.rels", package_rels("other/main.xml"))
           .add("[Content_Types].xml", content_types(R"(<Default Extension="xml" ContentType="application/xml"/>)"))
           .add("other/main.xml", "<x/>")
           .add("ppt/presentation.xml", "<p/>"),
       std::nullopt},
      {"strict relationship type",
       ZipBuilder().add(
           "_rels/.rels",
           package_rels("xl/workbook.xml", "http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument")),
       DocFormat::Spreadsheet},
      {"external officeDocument is ignored",
       ZipBuilder()
           .add(
               "_rels/.rels",
               R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
               R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml" TargetMode="External"/>)"
               R"(</Relationships>)")
           .add("xl/workbook.bin", ""),
       DocFormat::Spreadsheet},
      {"unresolvable target",
       ZipBuilder().add("_rels/.rels", package_rels("a%2Fb.xml")).add("ppt/presentation.xml", ""), DocFormat::Pptx},
      {"no relationships, well-known part", ZipBuilder().add("word/document.xml", word_root), DocFormat::Docx},
      {"broken relationships", ZipBuilder().add("_rels/.rels", "<<<").add("xl/workbook.xml", ""),
       DocFormat::Spreadsheet},
      {"manifest",
       ZipBuilder().add(
           "META-INF/manifest.xml",
           manifest(
               R"(<manifest:file-entry manifest:full-path="/" manifest:media-type=" application/vnd.oasis.opendocument.presentation "/>)")),
       DocFormat::Odp},
      {"manifest with unqualified attributes",
       ZipBuilder().add(
           "META-INF/manifest.xml",
           manifest(
               R"(<manifest:file-entry full-path="/" media-type="application/vnd.oasis.opendocument.spreadsheet"/>)")),
       DocFormat::Ods},
      {"manifest root of unknown type is final",
       ZipBuilder()
           .add("META-INF/manifest.xml",
                manifest(R"(<manifest:file-entry manifest:full-path="/" manifest:media-type="text/plain"/>)"))
           .add("META-INF/container.xml", ""),
       std::nullopt},
      {"manifest root without type falls through",
       ZipBuilder()
           .add("META-INF/manifest.xml", manifest(R"(<manifest:file-entry manifest:full-path="/"/>)"))
           .add("META-INF/container.xml", ""),
       DocFormat::Epub},
      {"epub container", ZipBuilder().add("META-INF/container.xml", "<container/>"), DocFormat::Epub},
      {"nothing known", ZipBuilder().add("readme.txt", "hi"), std::nullopt},
  };
  // The manifest cases draw the same line: a root entry with an unknown media type is final, while
  // one with no media type lets META-INF/container.xml make it an EPUB. White space around a
  // mimetype or a media type is dropped before comparing.
  for (const auto& c : cases) EXPECT_EQ(detect(c.zip.build()), c.format) << c.what;
}

TEST(Detect, LimitsEndOnlyTheirTest) {
  // A mimetype declaring too much counts as absent; the well-known part decides.
  const std::string bytes = ZipBuilder()
                                .add("mimetype", "application/epub+zip", ZipBuilder::declaring(200'000'000))
                                .add("ppt/presentation.xml", "")
                                .build();
  // The entry really holds 20 bytes but declares 200,000,000. Had it been read, the answer would
  // be Epub; had it counted as an unknown type, there would be none. Pptx shows that it was passed
  // over.
  EXPECT_EQ(detect(bytes), DocFormat::Pptx);
}

// A "-template" ending is taken off before the lookup, so a template gets the format of its
// document type, and nothing is left of the bare ending. White space is not trimmed at this level,
// unlike for a mimetype entry in detect(), so a caller has to do that first.
TEST(Detect, MediaTypesAndNamespaces) {
  EXPECT_EQ(format_from_media_type("application/vnd.oasis.opendocument.spreadsheet-template"), DocFormat::Ods);
  EXPECT_EQ(format_from_media_type("-template"), std::nullopt);
  EXPECT_EQ(format_from_media_type("application/epub+zip "), std::nullopt);
  EXPECT_EQ(format_from_root_namespace("http://schemas.openxmlformats.org/presentationml/2006/main"), DocFormat::Pptx);
  EXPECT_EQ(format_from_root_namespace(""), std::nullopt);
}

}  // namespace
}  // namespace dovrel
