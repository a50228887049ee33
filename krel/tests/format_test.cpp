/*
 * Pins how a document's format is settled and how much input may then be read. An explicit name
 * comes first; without one the content signatures decide, and the path's extension is consulted
 * when the content is not recognised. Detection works on raw bytes, so many cases sit on its
 * window limits or carry invalid UTF-8. The read ceiling depends on the format found and on the
 * backend.
 */
#include "documents/format.h"

#include <gtest/gtest.h>

namespace krel::documents {
namespace {

TEST(FormatName, ParsesAcceptedSpellings) {
  // Leading dots are stripped before white space is trimmed, and U+3000 counts as white space. A
  // space in front of .pdf shows the order: the dot is not leading at first, survives the trim,
  // and the name stays unknown.
  const std::pair<const char*, std::optional<SourceFormat>> cases[] = {
      {"pdf", SourceFormat::Pdf},        {"..PDF", SourceFormat::Pdf},     {" pdf ", SourceFormat::Pdf},
      {"\u3000pdf\n", SourceFormat::Pdf}, {" .pdf", std::nullopt},          {"TSV", SourceFormat::Csv},
      {"htm", SourceFormat::Html},       {"XHTML", SourceFormat::Html},    {".DocM", SourceFormat::Docx},
      {"xlsb", SourceFormat::Spreadsheet}, {"pps", SourceFormat::Ppt},     {"ppsm", SourceFormat::Pptx},
      {"epub", SourceFormat::Epub},      {"dotx", std::nullopt},           {"xltx", std::nullopt},
      {"", std::nullopt},                {"p df", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parse_format_name(text), expected) << text;
}

TEST(Detection, NamesContentBySignature) {
  const std::string ole2("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 rest", 13);
  // The PDF marker must end within the first 1024 bytes: 1019 spaces plus its 5 bytes just fit,
  // 1020 do not. The html tag is matched as a prefix, so htmlfoo passes. One delimited line is not
  // enough for CSV, and an invalid byte rules it out.
  const std::pair<std::string, std::optional<std::string_view>> cases[] = {
      {"%PDF-1.7\n", "pdf"},
      {std::string(1019, ' ') + "%PDF-" + std::string(976, 'x'), "pdf"},
      {std::string(1020, ' ') + "%PDF-" + std::string(975, 'x'), std::nullopt},
      {"{\\rtf1 hello}", "rtf"},
      {"{\\rt", std::nullopt},
      {"\xEF\xBB\xBF\n\n<!DOCTYPE HTML><p>", "html"},
      {"<?xml version=\"1.0\"?>\n<html xmlns=\"x\">", "html"},
      {"<?xml " + std::string(1100, ' ') + "?><html>", std::nullopt},
      {"<htmlfoo>", "html"},
      {"< html>", std::nullopt},
      {"<html", "html"},
      {"<htm", std::nullopt},
      {"a,b,c\n1,2,3\n", "csv"},
      {"a,b\nc;d\n", std::nullopt},
      {"[1,2]\n[3,4]\n", std::nullopt},
      {"a\tb\r\nc\td\r\n", "csv"},
      {"a,b,c\n", std::nullopt},
      {"plain prose without structure", std::nullopt},
      {"a,b\xFF\nc,d\n", std::nullopt},
      {"", std::nullopt},
      // a compound file never falls through to the later tests
      {ole2 + "%PDF-", std::nullopt},
  };
  for (const auto& [bytes, expected] : cases) EXPECT_EQ(format_name(bytes), expected) << bytes.substr(0, 40);
}

TEST(Detection, CsvLooksAtTheFirst64NonEmptyLinesOnly) {
  std::string text;
  for (int i = 0; i < 64; ++i) text += "a,b\n\n";
  // This is the 65th non-empty line; the blank ones do not count towards the 64.
  text += "no delimiter here\n";
  EXPECT_EQ(format_name(text), "csv");
}

TEST(Detection, HtmlDecisionMatchesWholeInputDecoding) {
  // Leading white space far beyond the decoding step, with invalid bytes
  // after the tag that must not matter.
  std::string text = std::string(10000, ' ') + "\xE2\x80\x83<!DocType HTML>" + std::string(5000, '\xFF');
  EXPECT_EQ(format_name(text), "html");
  // Here the invalid byte comes before the tag and is not white space, so the tag no longer leads
  // the text.
  EXPECT_EQ(format_name(std::string(10000, '\n') + "\xFF<html>"), std::nullopt);
}

TEST(Resolution, OrderAndMessages) {
  const std::optional<std::string> no_path;
  auto r = resolve_document_format("hello world", no_path, std::nullopt);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "unrecognized content and no name to consult: pass format= (or sniff(data) first)");

  // The PDF signature does not rescue an unknown explicit name. The message escapes the quote and
  // the newline.
  r = resolve_document_format("%PDF-1.4", no_path, "dot\"x\n");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "unknown format name \"dot\\\"x\\n\"");

  // An explicit name wins over the content.
  EXPECT_EQ(resolve_document_format("PK\x03\x04 docx bytes", no_path, "pdf").value(), SourceFormat::Pdf);
  // Unrecognised content falls back to the extension.
  EXPECT_EQ(resolve_document_format("x", std::string("/tmp/report.CSV"), std::nullopt).value(), SourceFormat::Csv);
  EXPECT_EQ(resolve_document_format("x", std::string("/tmp/weird."), "csv").value(), SourceFormat::Csv);
  r = resolve_document_format("x", std::string("/tmp/README"), std::nullopt);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "unrecognized content and extension: /tmp/README");
}

TEST(Resolution, SpreadsheetNameFollowsTheBytes) {
  const std::string ole2("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  // Both generations share one enumerator, so the bytes decide: the compound file signature gives
  // xls, the ZIP one xlsx.
  EXPECT_EQ(format_name_for_bytes(SourceFormat::Spreadsheet, ole2), "xls");
  EXPECT_EQ(format_name_for_bytes(SourceFormat::Spreadsheet, "PK\x03\x04"), "xlsx");
  EXPECT_EQ(canonical_format_name(SourceFormat::Spreadsheet), "xlsx");
}

TEST(ReadCeiling, PdfLaneGetsTheBackstop) {
  const std::optional<std::string> no_path;
  EXPECT_EQ(read_ceiling_for("%PDF-1.7\n", no_path, std::nullopt, Backend::Auto, kMaxInputRead), kMaxInputRead);
  EXPECT_EQ(read_ceiling_for("%PDF-1.7\n", no_path, std::nullopt, Backend::Kolim, kMaxInputRead), kMaxInputRead);
  // Auto sends a PDF to the kolim lane, which gets the caller's limit. Forcing dovrel puts the
  // same bytes under the lane ceiling.
  EXPECT_EQ(read_ceiling_for("%PDF-1.7\n", no_path, std::nullopt, Backend::Dovrel, kMaxInputRead), kLaneCeiling);
  EXPECT_EQ(read_ceiling_for("???", no_path, std::nullopt, Backend::Auto, kMaxInputRead), kLaneCeiling);
  EXPECT_EQ(read_ceiling_for("???", std::string("a.pdf"), std::nullopt, Backend::Auto, kMaxInputRead), kMaxInputRead);
}

}  // namespace
}  // namespace krel::documents
