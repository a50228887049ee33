/*
 * Pins down which requests convert_document turns down, in what order, and with what wording.
 * Refused requests go through refusal, which builds the options and returns the error, so a test
 * compares its kind, names and text. The html lane is also called directly, past format detection,
 * to show its decoding and its error prefix.
 */
#include "documents/dispatch.h"

#include <gtest/gtest.h>

namespace krel::documents {
namespace {

DocumentsError refusal(std::string bytes, std::optional<std::string_view> format, Backend backend,
                       PageSelection pages = std::nullopt, Password password = std::nullopt,
                       std::optional<std::uint64_t> budget = std::nullopt) {
  // The options hold the address of the password parameter, which lives until refusal returns.
  DispatchOptions options{budget, &password};
  auto r = convert_document(std::move(bytes), std::nullopt, format, backend, pages, options);
  EXPECT_FALSE(r);
  // EXPECT_FALSE does not stop the helper, and error() on a success is undefined, so an unexpected
  // conversion yields a marker error.
  return r ? DocumentsError::msg("converted") : r.error();
}

TEST(Dispatch, BackendRefusalsComeFirst) {
  // The pages argument is a second ground for refusal here; the unsupported backend has to win.
  auto e = refusal("<html>", std::nullopt, Backend::Kolim, std::vector<std::uint64_t>{1});
  EXPECT_EQ(e.kind, DocumentsError::Kind::UnsupportedBackend);
  EXPECT_EQ(e.format_name, "html");
  EXPECT_EQ(e.backend_name, "kolim");
  e = refusal("a,b\n1,2\n", std::nullopt, Backend::Kolim);
  EXPECT_EQ(e.kind, DocumentsError::Kind::UnsupportedBackend);
  EXPECT_EQ(e.format_name, "csv");
}

TEST(Dispatch, PdfOnlyArguments) {
  auto e = refusal("x", "docx", Backend::Auto, std::vector<std::uint64_t>{0});
  EXPECT_EQ(e.kind, DocumentsError::Kind::PagesRefused);
  EXPECT_EQ(e.message, "pages= applies to PDF documents only, not \"docx\"");
  // The message names the canonical xlsx, although the caller asked for xls.
  e = refusal("x", "xls", Backend::Auto, std::nullopt, platform::SecretString("pw"));
  EXPECT_EQ(e.message, "password= applies to PDF documents only, not \"xlsx\"");
  // With both arguments present, pages is reported before password.
  e = refusal("%PDF-1.4", std::nullopt, Backend::Dovrel, std::vector<std::uint64_t>{0}, platform::SecretString(""));
  EXPECT_EQ(e.kind, DocumentsError::Kind::PagesRefused);
  EXPECT_EQ(e.message, "pages= requires the pdf_kolim lane (backend='auto' or 'kolim')");
  e = refusal("%PDF-1.4", std::nullopt, Backend::Dovrel, std::nullopt, platform::SecretString(""));
  EXPECT_EQ(e.message,
            "password= requires the pdf_kolim lane (backend='auto' or 'kolim'); dovrel's PDF reader takes no password");
}

TEST(Dispatch, MeteredLaneCeiling) {
  std::string csv = "a,b\n";
  // One byte over the ceiling, so both sizes round to 32.0 MiB in the text.
  csv.resize(kLaneCeiling + 1, '\n');
  auto e = refusal(csv, "csv", Backend::Auto);
  EXPECT_TRUE(e.message.starts_with("the document is 32.0 MiB and the dovrel engine lane's input ceiling is 32.0 MiB"))
      << e.message;
  // At the ceiling the lane takes it.
  csv.resize(kLaneCeiling);
  Password no_password = std::nullopt;
  DispatchOptions options{std::nullopt, &no_password};
  auto converted = convert_document(std::move(csv), std::nullopt, "csv", Backend::Auto, std::nullopt, options);
  ASSERT_TRUE(converted);
  // This docx lane is not built, so the message also shows that the budget is checked before the
  // lane is reached.
  e = refusal("x", "docx", Backend::Kolim, std::nullopt, std::nullopt, 0);
  EXPECT_EQ(e.message, "max_bytes must be positive");
}

TEST(Dispatch, LanesNotBuiltNameTheirFormat) {
  const std::tuple<const char*, Backend, const char*> cases[] = {
      // The PDF lane is built: bytes that are no PDF get the engine's answer.
      {"pdf", Backend::Auto, "Invalid cross-reference table"},
      {"docx", Backend::Kolim,
       "unsupported format \"docx\": the office_kolim engine lane is not built into this release"},
  };
  for (const auto& [fmt, backend, message] : cases) {
    auto e = refusal("content", fmt, backend);
    EXPECT_EQ(e.kind, DocumentsError::Kind::Message);
    EXPECT_EQ(e.message, message);
  }
}

TEST(Dispatch, HtmlLaneConvertsAndReportsConverterFailures) {
  // The byte order mark is dropped and the lone FF becomes U+FFFD. The literal is split because b
  // is a hex digit and would join the escape.
  auto md = html_lane("\xEF\xBB\xBF<p>a\xFF" "b</p>");
  ASSERT_TRUE(md);
  EXPECT_EQ(*md, "a\xEF\xBF\xBD" "b\n");
  auto refused = html_lane("%PDF-1.7 junk");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "vornet: Invalid input: binary data detected (PDF data); decode/decompress to UTF-8 HTML first");
}

}  // namespace
}  // namespace krel::documents
