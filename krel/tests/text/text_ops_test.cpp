/*
 * Pins the text helpers to exact expected bytes, from Unicode normalization and quoting to fence
 * scanning, truncation and Merkle roots. Many of the helpers return an optional-like result whose
 * empty state is part of the contract: for a rewriting helper it means the input already stands as
 * wanted, for a fence extractor that the input does not qualify. Hence the mix of dereferenced
 * results and EXPECT_FALSE. A local SHA-256 helper recomputes digests separately from the code
 * being checked.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/markdown/code_fences.h"
#include "text/bytes/hex.h"
#include "text/bytes/merkle.h"
#include "text/unicode/normalize.h"
#include "text/quote.h"
#include "text/bytes/sha256_stream.h"
#include "text/truncate.h"

namespace krel {
namespace {

// An empty result stands for unchanged input, so the input must be passed along to recover the
// text.
std::string text_of(const TextResult& r, std::string_view in) { return std::string(result_text(r, in)); }

TEST(Normalize, FormsAndIdentity) {
  EXPECT_EQ(*nfc_core("e\xcc\x81"), "\xc3\xa9");
  EXPECT_EQ(*nfd_core("\xc3\xa9"), "e\xcc\x81");
  EXPECT_EQ(*nfkc_core("\xef\xac\x81"), "fi");
  EXPECT_EQ(*nfkd_core("\xef\xac\x81"), "fi");
  // U+FB01 has only a compatibility decomposition, so the canonical forms leave it alone while the
  // two K forms above split it into letters.
  EXPECT_FALSE(nfc_core("\xef\xac\x81"));
  EXPECT_FALSE(nfd_core("\xef\xac\x81"));
  EXPECT_FALSE(nfc_core("plain ascii"));
  EXPECT_FALSE(nfc_core("caf\xc3\xa9"));
  EXPECT_FALSE(nfkd_core("\xc2\x85 below nbsp"));
  EXPECT_EQ(*nfkd_core("\xc2\xa0"), " ");
}

TEST(Normalize, WhitespaceTable) {
  struct Case {
    std::string in, out;
  };
  // Interior lines lose only trailing spaces and tabs, while the ends of the text also lose
  // U+00A0, U+3000 and 0x1C. For example, "a\r\n\r\n\r\nb \t" first has three line breaks, which
  // are capped at two, and its tail is trimmed, giving "a\n\nb". The literal "\x1c" "a" is split
  // because the hex escape would otherwise take in the a.
  const std::vector<Case> cases = {
      {"a\r\nb", "a\nb"}, {"a\rb", "a\nb"}, {"a\r\rb", "a\n\nb"},
      {"a\n\nb", "a\n\nb"}, {"a\n\n\nb", "a\n\nb"}, {"a" + std::string(10, '\n') + "b", "a\n\nb"},
      {"a \t\nb", "a\nb"}, {"a   b", "a   b"}, {"a\tb", "a\tb"}, {"a\n   \nb", "a\n\nb"},
      {"\xc2\xa0 a \xe3\x80\x80", "a"}, {"\x1c" "a", "a"},
      {"a\n\xc2\xa0\nb", "a\n\xc2\xa0\nb"}, {" \t\n\xc2\xa0", ""},
      {"e\xcc\x81", "\xc3\xa9"}, {"a\r\n\r\n\r\nb \t", "a\n\nb"},
      {"x\n\n  y", "x\n\n  y"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_of(normalize_text_core(c.in), c.in), c.out) << c.in;
  EXPECT_FALSE(normalize_text_core(""));
  EXPECT_FALSE(normalize_text_core("clean text\n\nwith one blank line"));
  EXPECT_FALSE(normalize_text_core("a\n\xc2\xa0\nb"));
}

std::string sha_hex(std::string_view s) {
  Sha256Stream h;
  h.update(s);
  const auto d = h.finish();
  return hex_encode_lower(std::string_view(reinterpret_cast<const char*>(d.data()), d.size()));
}

TEST(Normalize, FinalizeDigestMatchesResultAcrossChunkSize) {
  // Each pass adds 50 bytes, so the loop stops at exactly 200000. This text ends in a space, which
  // is trimmed; the variant with x appended keeps it.
  std::string big;
  while (big.size() < 200000) big += "line with trailing blanks \t\r\n\n\n\nand more text e\xcc\x81 ";
  for (const std::string& t : {std::string(), std::string("abc"), std::string(" abc\n"), big, big + "x"}) {
    auto [r, hex] = finalize_text(t);
    EXPECT_EQ(hex, sha_hex(result_text(r, t)));
  }
  EXPECT_EQ(finalize_text("").second, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(StripControls, RunsBecomeOneSpace) {
  EXPECT_EQ(*strip_controls_core("a\t\tb\n"), "a b ");
  EXPECT_EQ(*strip_controls_core("\t\n\x7f" "x\xc2\x85"), " x\xc2\x85");
  EXPECT_FALSE(strip_controls_core("clean \xc2\x85 text"));
}

TEST(Quote, MatchesUrllib) {
  EXPECT_EQ(*percent_encode("a b/c", "/"), "a%20b/c");
  EXPECT_EQ(*percent_encode("a b/c", ""), "a%20b%2Fc");
  EXPECT_FALSE(percent_encode("~user_1.x-y", "/"));
  EXPECT_EQ(*percent_encode("100%", "/"), "100%25");
  EXPECT_FALSE(percent_encode("100%", "%"));
  // Listing non-ASCII bytes as safe has no effect; they are still escaped.
  EXPECT_EQ(*percent_encode("\xc3\xa9", "\xc3\xa9"), "%C3%A9");
  EXPECT_EQ(*quote_plus_core("a b+c", ""), "a+b%2Bc");
  EXPECT_EQ(*quote_plus_core("a b+c", "+"), "a+b+c");
  EXPECT_EQ(*quote_plus_core("a/b", ""), "a%2Fb");
  EXPECT_EQ(*quote_plus_core(" x y", ""), "+x+y");
  EXPECT_EQ(*percent_decode("%41%2f%2F"), "A//");
  EXPECT_FALSE(percent_decode("%zz%4"));
  EXPECT_EQ(*percent_decode("%C3%A9"), "\xc3\xa9");
  EXPECT_EQ(*percent_decode("%C3"), "\xef\xbf\xbd");
  // The literal character keeps the escapes C3 and A9 apart, so each is decoded alone and becomes
  // U+FFFD; adjacent, they would form one character.
  EXPECT_EQ(*percent_decode("%C3\xc3\xa9%A9"), "\xef\xbf\xbd\xc3\xa9\xef\xbf\xbd");
  EXPECT_FALSE(percent_decode("a+b"));
  EXPECT_EQ(*unquote_plus_core("a+b%2B"), "a b+");
  EXPECT_EQ(*unquote_plus_core("%2B+"), "+ ");
  EXPECT_FALSE(unquote_plus_core("ab"));
}

TEST(CodeFences, ScanTable) {
  const std::string closed = "```python\nprint(1)\n```";
  auto b = scan_code_fences(closed);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].language, "python");
  EXPECT_EQ(b[0].code, "print(1)\n");
  EXPECT_EQ(b[0].start, 0u);
  EXPECT_EQ(b[0].end, closed.size());
  const std::string open = "```python\nprint(1)";
  b = scan_code_fences(open);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].code, "print(1)");
  EXPECT_EQ(b[0].end, open.size());

  EXPECT_EQ(parse_opening_fence("``` python title=x")->language, "python");
  EXPECT_FALSE(parse_opening_fence("```")->language);
  // A backtick in the info string rules out a backtick fence but not a tilde fence.
  EXPECT_FALSE(parse_opening_fence("``` a`b"));
  EXPECT_TRUE(parse_opening_fence("~~~ a`b"));
  EXPECT_FALSE(parse_opening_fence("    ```"));
  EXPECT_FALSE(parse_opening_fence("\t```"));
  const OpeningFence three{std::nullopt, '`', 3, 0};
  EXPECT_FALSE(is_closing_fence("``", three));
  EXPECT_TRUE(is_closing_fence("````", three));
  EXPECT_FALSE(is_closing_fence("```x", three));
  EXPECT_TRUE(is_closing_fence("```  \r", three));
  EXPECT_FALSE(is_closing_fence("    ```", three));

  // The opening fence is indented by two, so up to two leading spaces come off each code line:
  // four leave two, one leaves none, and a tab stays.
  b = scan_code_fences("  ```\n    a\n b\n\tc\n```\n");
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].code, "  a\nb\n\tc\n");

  b = scan_code_fences("\xc3\xa9\n```js\r\nx\r\n```\r\ntail");
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].language, "js");
  EXPECT_EQ(b[0].code, "x\r\n");
  // Offsets count code points, not bytes: the two-byte first character counts once, so the fence
  // starts at 2. The end is 17 because the closing line's \r\n, at 15 and 16, belongs to the
  // block.
  EXPECT_EQ(b[0].start, 2u);
  EXPECT_EQ(b[0].end, 17u);
}

TEST(CodeFences, StripAndSingleContent) {
  EXPECT_FALSE(strip_code_fences_core("Here:\n```\nx\n```"));
  EXPECT_EQ(*strip_code_fences_core("  ```\nx\n```  "), "x\n");
  EXPECT_FALSE(strip_code_fences_core("```\na\n```\n```\nb\n```"));
  EXPECT_EQ(*strip_code_fences_core("```json\n{\"a\": 1}"), "{\"a\": 1}");
  EXPECT_EQ(*single_fenced_block_content(" ```json\n  {}\n```\n"), "  {}\n");
  EXPECT_FALSE(single_fenced_block_content("x ```json\n{}\n```"));
}

TEST(Dedent, FollowsTheStandardLibrary) {
  EXPECT_FALSE(dedent_text("  a\n\tb"));
  EXPECT_EQ(*dedent_text("    a\n  b"), "  a\nb");
  // A whitespace-only line has no say in the common margin and comes out empty.
  EXPECT_EQ(*dedent_text("  a\n      \n  b"), "a\n\nb");
  EXPECT_EQ(*dedent_text("a\n\x1c\nb"), "a\n\nb");
  EXPECT_FALSE(dedent_text("a\nb"));
  EXPECT_EQ(*dedent_text("\t x\n\t y"), "x\ny");
}

TEST(Truncate, Ellipsis) {
  const std::string e5 = [] {
    std::string s;
    for (int i = 0; i < 5; ++i) s += "e\xcc\x81";
    return s;
  }();
  // The limit counts code points and includes the ellipsis. Four leaves three for text: e, its
  // accent and the next e, which is dropped because its own accent no longer fits.
  EXPECT_EQ(*truncate_ellipsis_core(e5, 4), "e\xcc\x81\xe2\x80\xa6");
  EXPECT_FALSE(truncate_ellipsis_core("abc", 3));
  EXPECT_EQ(*truncate_ellipsis_core("abcd", 3), "ab\xe2\x80\xa6");
  EXPECT_EQ(*truncate_ellipsis_core("abcd", 1), "\xe2\x80\xa6");
  EXPECT_EQ(*truncate_ellipsis_core("abcd", 0), "");
  EXPECT_EQ(*truncate_ellipsis_core("ab  cd", 4), "ab \xe2\x80\xa6");
}

TEST(Truncate, ToBounds) {
  EXPECT_EQ(*truncate_to_bounds_core("Hello world foo", 13, ChunkBoundary::Word), "Hello world");
  EXPECT_EQ(*truncate_to_bounds_core("Hello world foo", 5, ChunkBoundary::Word), "Hello");
  EXPECT_EQ(*truncate_to_bounds_core("Hello world foo", 3, ChunkBoundary::Word), "Hel");
  EXPECT_EQ(*truncate_to_bounds_core("Hello world foo", 0, ChunkBoundary::Word), "");
  EXPECT_EQ(*truncate_to_bounds_core("     abcdefghij", 3, ChunkBoundary::Word), "");
  // Seven characters hold five spaces and "ab"; backing up to a word boundary leaves only spaces,
  // and those are trimmed.
  EXPECT_EQ(*truncate_to_bounds_core("     abcdefghij", 7, ChunkBoundary::Word), "");
  EXPECT_FALSE(truncate_to_bounds_core("short", 5, ChunkBoundary::Word));
  // A flag straddling the budget is dropped whole.
  EXPECT_EQ(*truncate_to_bounds_core("ab\xf0\x9f\x87\xab\xf0\x9f\x87\xb7", 3, ChunkBoundary::Word), "ab");
  EXPECT_EQ(*truncate_to_bounds_core("One two. Three four. Five.", 22, ChunkBoundary::Sentence),
            "One two. Three four.");
  EXPECT_EQ(*truncate_to_bounds_core("A very long first sentence. B.", 10, ChunkBoundary::Sentence), "A very lon");
}

TEST(Merkle, RootsAndDiffs) {
  auto root = [](std::vector<std::string_view> v) { return merkle_root_core(v); };
  EXPECT_EQ(*root({""}), "6e340b9cffb37a989ca544e6bb780a2c78901d3fb33738768511a30617afa01d");
  EXPECT_FALSE(root({}));
  const auto l0 = merkle_leaf_hash("a"), l1 = merkle_leaf_hash("b");
  // An inner node hashes the byte 0x01 followed by the two raw 32-byte child digests, left before
  // right.
  std::string two(1, '\x01');
  two.append(reinterpret_cast<const char*>(l0.data()), 32).append(reinterpret_cast<const char*>(l1.data()), 32);
  EXPECT_EQ(*root({"a", "b"}), sha_hex(two));
  EXPECT_NE(*root({"a", "b"}), *root({"b", "a"}));
  // An unpaired last leaf must not be paired with a copy of itself, or these two lists would share
  // a root.
  EXPECT_NE(*root({"a", "b", "c"}), *root({"a", "b", "c", "c"}));
  // A leaf holding the two child digests as its content must not hash like their parent; the
  // differing prefix bytes ensure that.
  EXPECT_NE(*root({std::string_view(two).substr(1)}), *root({"a", "b"}));
  auto diff = [](std::vector<std::string_view> a, std::vector<std::string_view> b) { return merkle_diff_core(a, b); };
  EXPECT_EQ(diff({"x"}, {"x", "y", "z"}), (std::vector<std::uint64_t>{1, 2}));
  EXPECT_EQ(diff({"x", "y"}, {"x", "z"}), (std::vector<std::uint64_t>{1}));
  EXPECT_TRUE(diff({}, {}).empty());
}

}  // namespace
}  // namespace krel
