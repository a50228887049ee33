// Damage that peers read through: a page-tree root whose entry points past
// the end of the file, a broken /Kids over a damaged page, an /Encrypt that
// is no dictionary, and encryption of embedded files only.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "document_test_files.h"
#include "pdf_fixture_builder.h"
#include "pdf_kolim/document.h"
#include "platform/log.h"

namespace pdf_kolim {
namespace {

using platform::log::CaptureSink;
using platform::log::Level;
using testing::open_bytes;
using testing::PdfFixtureBuilder;
using testing::XrefRow;

// Bodies without their object headers. The references in them fix the numbering the tests rely on:
// the root has to be written as object 2 and its page as object 3.
constexpr std::string_view kCatalog = "<< /Type /Catalog /Pages 2 0 R >>";
constexpr std::string_view kOnePageRoot = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
// The "[" of /Kids overwritten by a NUL.
const std::string kKidsBracketNul = std::string("<< /Type /Pages /Kids ") + '\0' + "3 0 R] /Count 1 >>";
constexpr std::string_view kPage = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>";

// Objects 1 to 3 (catalog, page-tree root, page) with a classic table whose
// entry for object 2 is bent by `entry_for_root` (offset of object 2, file
// size) -> offset written.
std::string with_root_entry(const std::function<std::uint64_t(std::uint64_t, std::uint64_t)>& entry_for_root,
                            bool write_root = true) {
  PdfFixtureBuilder b;
  b.object(1, kCatalog);
  // Without the root, offset_of(2) has no value and root_at falls back to 0. The row pushed below
  // still lists object 2, so the entry exists while its object does not.
  if (write_root) b.object(2, kOnePageRoot);
  b.object(3, kPage);
  std::vector<XrefRow> rows = b.pending_rows_with_free_head();
  const std::uint64_t root_at = b.offset_of(2).value_or(0);
  if (!write_root) rows.push_back(XrefRow::in_use(2, 0));
  std::sort(rows.begin(), rows.end(), [](const XrefRow& a, const XrefRow& c) { return a.id < c.id; });
  // b.size() is taken before the table is written, so it is the end of the objects, not of the
  // finished file. Four 20-byte rows and the trailer add far less than the 5000 of the "past the
  // end" case, which keeps that offset outside the file.
  for (XrefRow& row : rows)
    if (row.id == 2) row.field2 = entry_for_root(root_at, b.size());
  auto xref = b.classic_xref(rows, "/Size 4 /Root 1 0 R");
  b.startxref(xref);
  return b.take();
}

TEST(DamagedFiles, PageTreeRootAwayFromItsEntryIsFoundByTheFileScan) {
  struct Case {
    const char* name;
    std::function<std::uint64_t(std::uint64_t, std::uint64_t)> entry;
  };
  // The root's body is 41 characters; "2 0 obj" and "endobj" add 13 and line breaks a few more. So
  // root + 60 falls past the root only while kOnePageRoot stays this short.
  const Case cases[] = {
      {"past the end", [](std::uint64_t, std::uint64_t size) { return size + 5000; }},
      {"at the header comment", [](std::uint64_t, std::uint64_t) { return std::uint64_t{9}; }},
      {"inside the page", [](std::uint64_t root, std::uint64_t) { return root + 60; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CaptureSink capture(Level::Info);
    auto doc = open_bytes(with_root_entry(c.entry));
    ASSERT_TRUE(doc);
    auto count = doc->page_count();
    ASSERT_TRUE(count.has_value()) << count.error().display();
    EXPECT_EQ(*count, 1u);
    // The view compares characters, where two const char* would compare addresses. Which message
    // the other two cases log is left open.
    if (std::string_view(c.name) == "past the end") {
      EXPECT_TRUE(capture.contains("Object 2 not at its xref offset"))
          << fmt::format("{}", fmt::join(capture.messages(), "\n"));
    }
    EXPECT_EQ(doc->get_page(0)->dict()->get("MediaBox")->debug(),
              "Array([Integer(0), Integer(0), Integer(612), Integer(792)])");
  }
}

TEST(DamagedFiles, UnreadablePageTreeRootIsNoCountOfZero) {
  // The root is nowhere in the file and no page object names itself.
  PdfFixtureBuilder b;
  b.object(1, kCatalog);
  // Without a /Type /Page a scan for pages finds nothing either. The count has to end in an error,
  // as a zero would pass for a valid empty document.
  b.object(3, "<< /Kind /NotAPage >>");
  std::vector<XrefRow> rows = b.pending_rows_with_free_head();
  // The rows are the free head, 1 and 3, so index 2 puts the new one in number order. Offset
  // 900000 lies far behind the end of this small file.
  rows.insert(rows.begin() + 2, XrefRow::in_use(2, 900000));
  auto xref = b.classic_xref(rows, "/Size 4 /Root 1 0 R");
  b.startxref(xref);
  auto doc = open_bytes(b.take());
  ASSERT_TRUE(doc);
  auto count = doc->page_count();
  ASSERT_FALSE(count.has_value()) << *count;
  EXPECT_EQ(count.error().display(),
            "Invalid PDF: Page tree root 2 0 R could not be loaded (End of file reached unexpectedly)");

  // A root that is missing from the table and the file: the same.
  auto missing = open_bytes(with_root_entry([](std::uint64_t, std::uint64_t) { return 0; }, false));
  ASSERT_TRUE(missing);
  // (The page itself is still found by the scan.)
  EXPECT_EQ(missing->page_count().value_or(0), 1u);
}

TEST(DamagedFiles, BrokenKidsAndDamagedPageStillGiveTheirPage) {
  struct Case {
    const char* name;
    std::string pages;
    std::string page;
  };
  // In the first two cases the page's ">>" arrives before its array is closed. The second also has
  // a sound /Kids with a /Count that denies it; in the third the damage is in the root alone.
  const Case cases[] = {
      // "[" of /Kids overwritten by a NUL, and a page whose /MediaBox
      // array is never closed.
      {"NUL for the bracket and an unclosed array", kKidsBracketNul,
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792 >>"},
      {"unclosed array under a zero count", "<< /Type /Pages /Kids [3 0 R] /Count 0 >>",
       "<< /Type /Page /Parent 2 0 R /Resources << >> /MediaBox [0 0 612 792 >>"},
      {"NUL for the bracket over an intact page", kKidsBracketNul,
       std::string(kPage)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PdfFixtureBuilder b;
    b.object(1, kCatalog);
    b.object(2, c.pages);
    b.object(3, c.page);
    auto xref = b.classic_xref(b.pending_rows_with_free_head(), "/Size 4 /Root 1 0 R");
    b.startxref(xref);
    CaptureSink capture(Level::Warn);
    auto doc = open_bytes(b.take());
    ASSERT_TRUE(doc);
    auto count = doc->page_count();
    ASSERT_TRUE(count.has_value()) << count.error().display();
    EXPECT_EQ(*count, 1u) << fmt::format("{}", fmt::join(capture.messages(), "\n"));
    // The right count alone would not tell how it came about; the warning shows that the broken
    // tree was given up for a scan.
    EXPECT_TRUE(capture.contains("trying fallback scan method"));
    auto page = doc->get_page(0);
    ASSERT_TRUE(page.has_value()) << page.error().display();
    EXPECT_TRUE(page->dict()->get("Type")->is_name("Page"));
    EXPECT_FALSE(doc->get_page(1).has_value());
  }
}

TEST(DamagedFiles, EncryptThatIsNoDictionaryReadsAsUnencrypted) {
  // The first body leaves its /O array open; the other two are whole objects of the wrong type.
  // They go in as object 4, which the trailer's /Encrypt names.
  const std::pair<const char*, const char*> cases[] = {
      {"damaged object", "<< /Filter /Standard /V 2 /R 3 /O [ >>"},
      {"an integer", "42"},
      {"a name", "/Standard"},
  };
  for (const auto& [name, body] : cases) {
    SCOPED_TRACE(name);
    PdfFixtureBuilder b;
    b.object(1, kCatalog);
    b.object(2, kOnePageRoot);
    b.object(3, kPage);
    b.object(4, body);
    auto xref = b.classic_xref(b.pending_rows_with_free_head(),
                               "/Size 5 /Root 1 0 R /Encrypt 4 0 R /ID [<0123456789abcdef> <0123456789abcdef>]");
    b.startxref(xref);
    auto doc = open_bytes(b.take());
    ASSERT_TRUE(doc);
    EXPECT_FALSE(doc->is_encrypted());
    EXPECT_TRUE(doc->is_unlocked());
    EXPECT_EQ(doc->page_count().value_or(0), 1u);
    // The snapshot is taken after page_count, and back() expects the encryption warning to be the
    // last one. A call added above that warns about something else would break this check.
    auto warnings = doc->warning_list().snapshot();
    ASSERT_FALSE(warnings.empty());
    EXPECT_EQ(warnings.back().category, WarningCategory::Encryption);
    EXPECT_TRUE(warnings.back().message.starts_with("/Encrypt is "));
    EXPECT_TRUE(warnings.back().message.ends_with(" instead of an encryption dictionary (damaged); the document is read as unencrypted"));
  }
  // A real encryption dictionary that wants a password still does.
  auto locked = open_bytes(testing::encrypted_with_lang(3, "user", "owner"));
  ASSERT_TRUE(locked);
  EXPECT_TRUE(locked->is_encrypted());
  EXPECT_TRUE(locked->is_locked());
}

// Only embedded files encrypted: /StmF and /StrF Identity, /EFF naming an
// AES crypt filter, written by the security handler's own writer with an
// attachment password.
std::string embedded_files_only(std::string_view user_password) {
  // The standard security handler mixes the file ID into its key, so the bytes given to it and the
  // /ID in the trailer must agree. Both come from this string.
  const std::string id = "0123456789abcdef";
  auto enc = build_encryption_for_save(user_password, "owner", -4, true, Algorithm::Aes128, byte_view(id));
  // Throws instead of using ASSERT_TRUE, since gtest's fatal assertions work only in functions
  // that return void.
  if (!enc) throw std::runtime_error(enc.error().display());
  const EncryptDict& d = enc->dictionary;
  if (d.v != 4) throw std::runtime_error("expected a V 4 dictionary");
  // /O, /U and /P belong to the computed key and are copied from the built dictionary. Identity
  // for /StmF and /StrF means strings and page streams are stored as they are, so /Lang and the
  // content below are written in plain text.
  const std::string encrypt = fmt::format(
      "<< /Filter /Standard /V {} /R {} /Length 128 /O <{}> /U <{}> /P {} /CF << /StdCF << /CFM /AESV2 "
      "/AuthEvent /EFOpen /Length 16 >> >> /StmF /Identity /StrF /Identity /EFF /StdCF >>",
      d.v, d.r, testing::hex_of(d.o), testing::hex_of(d.u), d.p);

  PdfFixtureBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R /Lang (en-GB) >>");
  b.object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
  b.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R >>");
  b.object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
  b.object(5, encrypt);
  b.stream_object(6, "", "BT ET");
  auto xref = b.classic_xref(b.pending_rows_with_free_head(),
                             fmt::format("/Size 7 /Root 1 0 R /Encrypt 5 0 R /ID [<{0}> <{0}>]",
                                         testing::hex_of(byte_view(id))));
  b.startxref(xref);
  return b.take();
}

TEST(DamagedFiles, OnlyEmbeddedFilesEncryptedOpensWithoutPassword) {
  // With "attachments" the empty password does not fit, so being unlocked has to follow from the
  // Identity filters; with "" the password would fit as well.
  for (std::string_view password : {"attachments", ""}) {
    SCOPED_TRACE(password);
    auto doc = open_bytes(embedded_files_only(password));
    ASSERT_TRUE(doc);
    EXPECT_TRUE(doc->is_encrypted());
    EXPECT_TRUE(doc->is_unlocked());
    EXPECT_EQ(doc->page_count().value_or(0), 2u);
    EXPECT_EQ(*doc->catalog()->dict()->get("Lang")->as_string(), "en-GB");
    auto content = doc->load_object(ObjectRef{6, 0});
    ASSERT_TRUE(content.has_value());
    // AESV2 keys depend on the object and generation number, hence the 6 and 0. Under Identity the
    // bytes must come through unchanged.
    auto decoded = doc->decode_stream(*content, 6, 0);
    ASSERT_TRUE(decoded.has_value()) << decoded.error().display();
    EXPECT_EQ(std::string(decoded->begin(), decoded->end()), "BT ET");
    for (const auto& w : doc->warning_list().snapshot())
      EXPECT_FALSE(w.message.starts_with("PDF is encrypted and requires a password")) << w.message;
    // The attachment password still authenticates.
    EXPECT_EQ(doc->authenticate(password).value_or(false), true);
  }
}

}  // namespace
}  // namespace pdf_kolim
