/*
 * Drives the PDF lane's member templates with a scripted engine, so that a successful open, a
 * refusal, an exception or an I/O failure can be produced on demand. A test writes g_fake and then
 * makes a call; from_bytes copies g_fake into the new document, and the later engine steps answer
 * from that copy. Settings must therefore be in place before the call they are meant to affect.
 * Results come back as std::expected values, while the atomic globals record what the engine did
 * along the way. The last test needs no engine: it checks how a caught exception is turned into
 * text.
 */
#include "documents/pdf_lane.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <stdexcept>

namespace krel::documents {
namespace {

// A stand-in engine whose behaviour each test sets; it runs on the lane's
// worker thread, so its settings are plain globals read there.
struct FakeSettings {
  bool encrypted = false;
  // Read by is_unlocked alone. authenticate ignores it, so it stands for a document that is
  // already open before a password is tried.
  bool opens_with_empty_password = false;
  std::string user_password = "user";
  bool authenticate_fails = false;
  std::uint64_t pages = 3;
  bool count_fails = false;
  bool count_io_fails = false;
  int throw_in_count = 0;  // 1 runtime_error, 2 bad_alloc, 3 an int, 4 a string
  // The largest 64-bit value matches no page index used here, so by default no page fails.
  std::uint64_t failing_page = ~std::uint64_t{0};
  bool classify_fails = false;
};
FakeSettings g_fake;
// Counts calls to from_bytes, including those it rejects for a bad header, so zero means the
// engine was never handed the bytes. The counters are atomic because the worker thread writes them
// and the test thread reads them.
std::atomic<int> g_parsed{0};
// Counts pages that to_markdown converted; the failing page returns before the increment.
std::atomic<int> g_pages_converted{0};
std::atomic<std::size_t> g_stack_size{0};

struct FakeEngine {
  struct Document {
    FakeSettings s;
    bool unlocked = false;
  };
  static PdfResult<std::unique_ptr<Document>> from_bytes(std::string bytes) {
    ++g_parsed;
    if (!bytes.starts_with("%PDF-")) return std::unexpected(PdfError::invalid_pdf("no header"));
    auto d = std::make_unique<Document>();
    // The document keeps its own copy of the settings, so a later change to g_fake does not reach
    // a document that is already open.
    d->s = g_fake;
    return d;
  }
  static bool is_encrypted(Document& d) { return d.s.encrypted; }
  // Has three outcomes: an error when the check itself cannot be done, true, or false for a wrong
  // password. False is a value here, and the lane has to turn it into a failure of its own. A
  // document that is not encrypted accepts whatever password it is given.
  static PdfResult<bool> authenticate(Document& d, std::string_view password) {
    if (d.s.authenticate_fails) return std::unexpected(PdfError::unsupported("security handler R9"));
    d.unlocked = !d.s.encrypted || password == d.s.user_password;
    return d.unlocked;
  }
  static bool is_unlocked(Document& d) { return !d.s.encrypted || d.s.opens_with_empty_password || d.unlocked; }
  static PdfResult<std::uint64_t> page_count(Document& d) {
    pthread_attr_t attr;
    // Reads the attributes of the running thread, so the size recorded is that of the stack the
    // lane really gave the engine. The attributes must be destroyed after a successful read, as
    // they may own memory.
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
      std::size_t size = 0;
      pthread_attr_getstacksize(&attr, &size);
      g_stack_size = size;
      pthread_attr_destroy(&attr);
    }
    // Exceptions come before the two failures returned as values, so a throw mode wins when
    // several settings are on.
    switch (d.s.throw_in_count) {
      case 1: throw std::runtime_error("index out of bounds: the len is 3 but the index is 7");
      case 2: throw std::bad_alloc();
      case 3: throw 42;
      case 4: throw std::string("owned text");
      default: break;
    }
    if (d.s.count_io_fails)
      return std::unexpected(PdfError::io(platform::IoError::custom(platform::IoKind::PermissionDenied, "denied")));
    if (d.s.count_fails) return std::unexpected(PdfError::invalid_pdf("no page tree"));
    return d.s.pages;
  }
  // Turns a failure returned as a value into zero; an exception thrown by page_count still passes
  // through.
  static std::uint64_t page_count_or_zero(Document& d) {
    auto c = page_count(d);
    return c ? *c : 0;
  }
  static PdfResult<std::string> to_markdown(Document& d, std::uint64_t page) {
    if (page == d.s.failing_page) return std::unexpected(PdfError::decode("bad content"));
    ++g_pages_converted;
    return "# page " + std::to_string(page) + "\n";
  }
  // Loops over the configured page total without calling page_count, so the count_* and
  // throw_in_count settings have no effect on it.
  static PdfResult<std::string> to_markdown_all(Document& d) {
    std::string out;
    for (std::uint64_t p = 0; p < d.s.pages; ++p) {
      // The separator goes between pages, not after the last: three pages get two separators.
      if (p > 0) out += PDF_PAGE_SEPARATOR;
      auto page = to_markdown(d, p);
      if (!page) return page;
      out += *page;
    }
    return out;
  }
  static PdfResult<std::string> extract_text(Document& d, std::uint64_t page) {
    if (page == d.s.failing_page) return std::unexpected(PdfError::decode("bad content"));
    // Page 1 has no text, which lets the Extract test see that an empty page keeps its place in
    // the list.
    return page == 1 ? std::string() : "text " + std::to_string(page);
  }
  // Marks page 1 as kind 1 and as needing OCR, and the rest as kind 0: three pages give {0, 1, 0}
  // and {1}, while one page gives {0} and an empty OCR list.
  static PdfResult<LaneClassification> classify_document(Document& d) {
    if (d.s.classify_fails) return std::unexpected(PdfError::EncryptedPdf{});
    LaneClassification c;
    for (std::uint64_t p = 0; p < d.s.pages; ++p) c.page_kinds.push_back(p == 1 ? 1 : 0);
    if (d.s.pages > 1) c.pages_needing_ocr.push_back(1);
    return c;
  }
  static PdfResult<std::vector<LaneAnnotation>> annotations(Document& d, std::uint64_t page) {
    if (page == d.s.failing_page) return std::unexpected(PdfError::invalid_pdf("bad /Annots"));
    switch (page) {
      case 0:  // the same URI twice, a GoTo link, a link without action, a URI on another subtype
        return std::vector<LaneAnnotation>{{true, "https://a.example/x?y=1"},
                                           {true, std::nullopt},
                                           {true, "https://a.example/x?y=1"},
                                           {false, "https://widget.example/"},
                                           {true, "HTTP://B.example"}};
      case 1: return std::vector<LaneAnnotation>{{true, std::nullopt}};
      default: return std::vector<LaneAnnotation>{};
    }
  }
};

// Fixture that resets the shared globals before each test and wraps the calls most tests repeat.
// The default bytes are a bare header, which is all that from_bytes checks.
class PdfLane : public ::testing::Test {
 protected:
  void SetUp() override {
    g_fake = FakeSettings{};
    g_parsed = 0;
    g_pages_converted = 0;
    g_stack_size = 0;
  }
  static std::expected<std::uint64_t, PdfLaneFailure> count(std::string bytes = "%PDF-1.4\n",
                                                            Password password = std::nullopt) {
    return pdf_page_count_member<FakeEngine>(std::move(bytes), password);
  }
  static std::expected<std::string, PdfLaneFailure> convert(PageSelection pages, Password password = std::nullopt) {
    return convert_pdf_member<FakeEngine>("%PDF-1.4\n", pages, password);
  }
};

// Compared in full, so a change of wording in the message breaks the tests. The same text is
// expected from a locked document and from an EncryptedPdf error returned by the engine.
const std::string kEncrypted =
    "PDF is encrypted and requires a password. Call authenticate(password) before extracting content.";
const std::string kWrongPassword = "Invalid PDF: the password did not unlock this PDF (authenticate() returned false)";

TEST_F(PdfLane, OpeningByEncryptionState) {
  struct Case {
    const char* what;
    bool encrypted;
    bool empty_opens;
    Password password;
    std::string failure;  // empty: opens
  };
  // An absent password and an empty one are different inputs: with nullopt a locked document
  // reports that it needs a password, whereas "" is tried against "user" and reported as wrong.
  const Case cases[] = {
      {"plain document", false, false, std::nullopt, ""},
      {"plain document with a password", false, false, platform::SecretString("x"), ""},
      {"locked, no password", true, false, std::nullopt, kEncrypted},
      {"empty user password opens it", true, true, std::nullopt, ""},
      {"right password", true, false, platform::SecretString("user"), ""},
      {"wrong password", true, false, platform::SecretString("nope"), kWrongPassword},
      {"an empty password given is still a password", true, false, platform::SecretString(""), kWrongPassword},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    g_fake.encrypted = c.encrypted;
    g_fake.opens_with_empty_password = c.empty_opens;
    auto r = count("%PDF-1.4\n", c.password);
    if (c.failure.empty()) {
      ASSERT_TRUE(r);
      EXPECT_EQ(*r, 3u);
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().kind, PdfLaneFailure::Kind::Engine);
      EXPECT_EQ(r.error().text, c.failure);
    }
  }
  // A failing authentication is passed on as the engine's failure.
  g_fake.encrypted = true;
  // The password given is the right one, so the failure can come from this setting alone.
  g_fake.authenticate_fails = true;
  auto r = count("%PDF-1.4\n", platform::SecretString("user"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "Unsupported feature: security handler R9");
}

TEST_F(PdfLane, AuditRefusesBeforeParsing) {
  // 101 open brackets are one more than the 100 levels allowed. The header is valid, so from_bytes
  // would have accepted these bytes; the zero count below shows that the refusal came first.
  auto r = count("%PDF-1.4\n" + std::string(101, '[') + std::string(101, ']'));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, PdfLaneFailure::Kind::Engine);
  EXPECT_TRUE(r.error().text.starts_with(
      "Invalid PDF: the document nests arrays/dictionaries more than 100 levels deep: pdf_kolim 0.3.78's object "
      "parser has no depth cap"))
      << r.error().text;
  EXPECT_EQ(g_parsed, 0);
  // A parse failure is the engine's.
  r = count("garbage");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "Invalid PDF: no header");
  // The count is 1 because these bytes passed the nesting check and from_bytes counts a call
  // before it looks at the header.
  EXPECT_EQ(g_parsed, 1);
}

TEST_F(PdfLane, RunsOnTheLargeStack) {
  ASSERT_TRUE(count());
  // A lower bound, since a thread may be given more stack than was asked for.
  EXPECT_GE(g_stack_size.load(), PDF_WORKER_STACK_SIZE);
}

TEST_F(PdfLane, PanicsAreRefusalsAndTheNextCallWorks) {
  struct Case {
    int mode;
    std::string payload;
  };
  // Mode 3 throws an int, which carries no text, so the fixed fallback wording is expected. Mode 2
  // is left out because a failed allocation is not turned into a refusal; it is checked after the
  // loop.
  const Case cases[] = {
      {1, "index out of bounds: the len is 3 but the index is 7"},
      {3, "non-string panic payload"},
      {4, "owned text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.payload);
    g_fake.throw_in_count = c.mode;
    auto r = count();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, PdfLaneFailure::Kind::Engine);
    EXPECT_EQ(r.error().text, "Invalid PDF: the PDF engine panicked while reading this document (" + c.payload +
                                  "): refused as malformed");
    // Without this reset the second call would throw again. Its success shows that a panic leaves
    // nothing behind that spoils the next document.
    g_fake.throw_in_count = 0;
    auto next = count();
    ASSERT_TRUE(next);
    EXPECT_EQ(*next, 3u);
  }
  // A failed allocation reaches the caller as itself (MemoryError in Python).
  g_fake.throw_in_count = 2;
  EXPECT_THROW(count(), std::bad_alloc);
}

TEST_F(PdfLane, EngineIoFailureKeepsItsKind) {
  g_fake.count_io_fails = true;
  auto r = count();
  ASSERT_FALSE(r);
  // An I/O failure has its own kind, and its details are read from the io member, so a caller can
  // still tell a denied permission from a malformed document.
  EXPECT_EQ(r.error().kind, PdfLaneFailure::Kind::EngineIo);
  EXPECT_EQ(r.error().io.kind, platform::IoKind::PermissionDenied);
  EXPECT_EQ(r.error().io.text, "denied");
}

TEST_F(PdfLane, SpawnFailureIsAnIoError) {
  // EAGAIN is what pthread_create returns when resources run out. Its number on Linux is 11, hence
  // the suffix expected below; the system's own wording in between is not checked.
  PdfError e = pdf_spawn_failed(EAGAIN);
  ASSERT_NE(e.io_error(), nullptr);
  EXPECT_EQ(e.io_error()->kind, platform::IoKind::WouldBlock);
  EXPECT_TRUE(e.io_error()->text.starts_with("could not spawn the PDF parser thread: ")) << e.io_error()->text;
  EXPECT_TRUE(e.io_error()->text.ends_with("(os error 11)")) << e.io_error()->text;
}

TEST_F(PdfLane, PageSelection) {
  struct Case {
    const char* what;
    PageSelection pages;
    std::expected<std::string, std::string> result;  // error: a page-selection message
    int converted;
  };
  const std::string whole = "# page 0\n\n---\n\n# page 1\n\n---\n\n# page 2\n";
  // With three pages the valid indexes are 0 to 2. {2, 0, 2} becomes 0, 2 and costs two
  // conversions; {9, 0, 3} names 3, the smallest index out of range, although 9 was given first. A
  // refused selection must convert nothing, even when it also holds a valid page, as {1, 5} does.
  const Case cases[] = {
      {"whole document", std::nullopt, whole, 3},
      {"every page equals the whole document", std::vector<std::uint64_t>{0, 1, 2}, whole, 3},
      {"one page has no separator", std::vector<std::uint64_t>{1}, "# page 1\n", 1},
      {"sorted and without repeats", std::vector<std::uint64_t>{2, 0, 2}, "# page 0\n\n---\n\n# page 2\n", 2},
      {"empty selection", std::vector<std::uint64_t>{},
       std::unexpected("pages= selected no pages: pass None for the whole document"), 0},
      {"out of range", std::vector<std::uint64_t>{5},
       std::unexpected("page index 5 is out of range for a 3-page document (pages= is 0-based)"), 0},
      {"out of range converts no page", std::vector<std::uint64_t>{1, 5},
       std::unexpected("page index 5 is out of range for a 3-page document (pages= is 0-based)"), 0},
      {"the smallest bad index is named", std::vector<std::uint64_t>{9, 0, 3},
       std::unexpected("page index 3 is out of range for a 3-page document (pages= is 0-based)"), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // SetUp runs once for the whole test, so without this the counts of earlier cases would add
    // up.
    g_pages_converted = 0;
    auto r = convert(c.pages);
    if (c.result) {
      ASSERT_TRUE(r) << r.error().text;
      EXPECT_EQ(*r, *c.result);
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().kind, PdfLaneFailure::Kind::PageSelection);
      EXPECT_EQ(r.error().text, c.result.error());
    }
    EXPECT_EQ(g_pages_converted, c.converted);
  }
}

TEST_F(PdfLane, ConversionFailures) {
  // Opening comes before the selection is looked at.
  g_fake.encrypted = true;
  // An empty selection is itself an error, so getting the encryption message shows which check ran
  // first.
  auto r = convert(std::vector<std::uint64_t>{});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, kEncrypted);
  // A failing page count ends a selection.
  g_fake = FakeSettings{};
  g_fake.count_fails = true;
  r = convert(std::vector<std::uint64_t>{0});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, PdfLaneFailure::Kind::Engine);
  EXPECT_EQ(r.error().text, "Invalid PDF: no page tree");
  // A failing page ends the call; nothing gathered is returned.
  g_fake = FakeSettings{};
  // Page 2 is in range and page 0 converts, so the failure arises after some output already
  // exists.
  g_fake.failing_page = 2;
  r = convert(std::vector<std::uint64_t>{0, 2});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, PdfLaneFailure::Kind::Engine);
  EXPECT_EQ(r.error().text, "Stream decoding error: bad content") << r.error().text;
  // A panic on the conversion road is the same refusal.
  g_fake = FakeSettings{};
  // The exception is thrown from page_count, which to_markdown_all does not call, so a page
  // selection is passed to reach it.
  g_fake.throw_in_count = 1;
  r = convert(std::vector<std::uint64_t>{0});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, PdfLaneFailure::Kind::Engine);
  EXPECT_TRUE(r.error().text.starts_with("Invalid PDF: the PDF engine panicked")) << r.error().text;
}

TEST_F(PdfLane, Extract) {
  auto r = pdf_extract_member<FakeEngine>("%PDF-1.4\n", std::nullopt);
  ASSERT_TRUE(r);
  // The extra parentheses keep the preprocessor from splitting the braced list at its commas.
  EXPECT_EQ(r->page_texts, (std::vector<std::string>{"text 0", "", "text 2"}));
  EXPECT_EQ(r->markdown, "# page 0\n\n---\n\n# page 1\n\n---\n\n# page 2\n");
  // A failed count gives no pages, not a failure.
  g_fake.count_fails = true;
  r = pdf_extract_member<FakeEngine>("%PDF-1.4\n", std::nullopt);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->page_texts.empty());
  g_fake = FakeSettings{};
  // Both extract_text and to_markdown fail for page 1, so this checks that the call fails without
  // telling which of them ended it.
  g_fake.failing_page = 1;
  r = pdf_extract_member<FakeEngine>("%PDF-1.4\n", std::nullopt);
  ASSERT_FALSE(r);
}

TEST_F(PdfLane, Classify) {
  auto r = pdf_classify_member<FakeEngine>("%PDF-1.4\n", std::nullopt);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->page_kinds, (std::vector<std::uint8_t>{0, 1, 0}));
  EXPECT_EQ(r->pages_needing_ocr, (std::vector<std::uint64_t>{1}));
  EXPECT_EQ(r->page_count, 3u);
  // A document without pages is a valid result with empty lists, not a failure.
  g_fake.pages = 0;
  r = pdf_classify_member<FakeEngine>("%PDF-1.4\n", std::nullopt);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->page_count, 0u);
  EXPECT_TRUE(r->page_kinds.empty() && r->pages_needing_ocr.empty());
  // The count comes first; then the classification's own failure.
  g_fake = FakeSettings{};
  g_fake.count_fails = true;
  // With both failures set, the message returned tells which step ran first; clearing count_fails
  // then lets the second one show.
  g_fake.classify_fails = true;
  r = pdf_classify_member<FakeEngine>("%PDF-1.4\n", std::nullopt);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "Invalid PDF: no page tree");
  g_fake.count_fails = false;
  r = pdf_classify_member<FakeEngine>("%PDF-1.4\n", std::nullopt);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, kEncrypted);
}

TEST_F(PdfLane, LinkUris) {
  auto r = pdf_link_uris_member<FakeEngine>("%PDF-1.4\n", std::nullopt);
  ASSERT_TRUE(r);
  // Three of the five annotations on page 0 remain: the link without a URI and the URI on a
  // non-link are dropped. Order, repeats and the upper-case scheme are kept, and pages without
  // links still hold an empty list, so the outer index stays the page number.
  const std::vector<std::vector<std::string>> expected = {
      {"https://a.example/x?y=1", "https://a.example/x?y=1", "HTTP://B.example"}, {}, {}};
  EXPECT_EQ(*r, expected);
  g_fake.failing_page = 2;
  r = pdf_link_uris_member<FakeEngine>("%PDF-1.4\n", std::nullopt);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "Invalid PDF: bad /Annots");
  g_fake = FakeSettings{};
  g_fake.count_fails = true;
  r = pdf_link_uris_member<FakeEngine>("%PDF-1.4\n", std::nullopt);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "Invalid PDF: no page tree");
}

TEST(PdfLaneWorker, JoinPanicPayload) {
  // join_pdf_worker is called inside the handler because std::current_exception returns null once
  // no exception is being handled.
  auto payload = [](auto thrown) {
    try {
      throw thrown;
    } catch (...) {
      return join_pdf_worker(std::current_exception());
    }
  };
  EXPECT_EQ(payload(std::logic_error("static text")), "static text");
  EXPECT_EQ(payload(std::string("owned")), "owned");
  // Passing by value turns the literal into a const char*, so this covers thrown C strings apart
  // from std::string.
  EXPECT_EQ(payload("literal"), "literal");
  EXPECT_EQ(payload(3.5), "non-string panic payload");
}

}  // namespace
}  // namespace krel::documents
