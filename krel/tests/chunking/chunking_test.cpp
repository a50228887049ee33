/*
 * Checks the chunkers by comparing their spans with hand-worked tables and by testing properties
 * that hold for generated text. Spans are half-open pairs of code point offsets, so a test may
 * compare them with text.size() only where its text is ASCII. The character, unit, hierarchical,
 * token-budget and content-defined chunkers are tested in turn, and a last test runs many of them
 * over random Unicode. Tables state exact results for edge cases, while the overlap tests state
 * only progress, size and shared text.
 */
#include "text/chunking/chunking.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>

#include "platform/utf8.h"

namespace krel {
namespace {

using Spans = SpanList;

struct TextCase {
  std::string text;
  std::uint64_t max_chars;
  std::uint64_t overlap;
  ChunkBoundary boundary;
  Spans want;
};

// A cut goes to the end of a word rather than past the space after it. In "hello world foo" with 8
// characters the space ends at 6, yet the cut is at 5 and the space opens the next chunk. In "ab
// cdefghijkl" the ten-letter word is wider than the budget of 4, so it is cut at 7 and 11. With
// sentences, the first one ends at 9 with its space, but the cut is at 8. CR LF is one cluster, so
// a budget of 2 still gives {0, 1} and then {1, 3}.
TEST(ChunkText, Table) {
  const std::string zwj_family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";  // 5 cps
  const TextCase cases[] = {
      {"", 5, 0, ChunkBoundary::Word, {}},
      {"hello world foo", 8, 0, ChunkBoundary::Word, {{0, 5}, {5, 11}, {11, 15}}},
      {"ab cdefghijkl", 4, 0, ChunkBoundary::Word, {{0, 2}, {2, 3}, {3, 7}, {7, 11}, {11, 13}}},
      {"     ", 2, 0, ChunkBoundary::Word, {{0, 2}, {2, 4}, {4, 5}}},
      {"fits  ", 10, 0, ChunkBoundary::Word, {{0, 6}}},
      // One cluster wider than the budget goes out whole.
      {zwj_family + "ab", 2, 0, ChunkBoundary::Word, {{0, 5}, {5, 7}}},
      {"One two. Three four.", 12, 0, ChunkBoundary::Sentence, {{0, 8}, {8, 20}}},
      {"a\r\nb\r\nc", 2, 0, ChunkBoundary::Word, {{0, 1}, {1, 3}, {3, 4}, {4, 6}, {6, 7}}},
  };
  for (const auto& c : cases) EXPECT_EQ(chunk_text_spans(c.text, c.max_chars, c.overlap, c.boundary), c.want) << c.text;
}

TEST(ChunkText, OverlapStartsAtWordEndsAndProgresses) {
  const std::string text = "alpha beta gamma delta epsilon zeta eta theta iota kappa";
  const auto spans = chunk_text_spans(text, 16, 6, ChunkBoundary::Word);
  ASSERT_GT(spans.size(), 2u);
  EXPECT_EQ(spans.front().first, 0u);
  // The text is ASCII, so its byte size is also its length in code points.
  EXPECT_EQ(spans.back().second, text.size());
  const auto words = word_bound_offsets(text);
  for (std::size_t i = 1; i < spans.size(); ++i) {
    EXPECT_GT(spans[i].first, spans[i - 1].first);
    EXPECT_GT(spans[i].second, spans[i - 1].second);
    EXPECT_LE(spans[i].second - spans[i].first, 16u);
    const bool at_prev_end = spans[i].first == spans[i - 1].second;
    bool at_word_end = false;
    for (const auto& w : words) at_word_end = at_word_end || w.second == spans[i].first;
    // A chunk starts either where the previous one ended, or at a word end that leaves at least
    // the 6 characters of overlap asked for.
    EXPECT_TRUE(at_prev_end || (at_word_end && spans[i - 1].second - spans[i].first >= 6)) << i;
  }
}

// A zero size and an overlap equal to the size both throw. Empty text returns before either check,
// so it accepts a size of 0.
TEST(ChunkText, PreconditionsAreInternalFaults) {
  EXPECT_THROW(chunk_text_spans("abc", 0, 0, ChunkBoundary::Word), std::logic_error);
  EXPECT_THROW(chunk_text_spans("abc", 3, 3, ChunkBoundary::Word), std::logic_error);
  EXPECT_TRUE(chunk_text_spans("", 0, 0, ChunkBoundary::Word).empty());
}

TEST(ChunkUnits, LinesWordsSentencesParagraphs) {
  // Blank lines do not count towards the two lines, but those between counted lines fall inside
  // the span: "a" starts at 0, "b" ends at 5, and the last line feed is left out.
  EXPECT_EQ(chunk_by_lines_spans("a\n\n\nb\n", 2, 0), (Spans{{0, 5}}));
  // CR LF, a lone CR and a lone LF each end one line, so the contents sit at 0, 3 and 5.
  EXPECT_EQ(chunk_by_lines_spans("a\r\nb\rc\n", 1, 0), (Spans{{0, 1}, {3, 4}, {5, 6}}));
  EXPECT_EQ(chunk_by_lines_spans("\xC2\xA0\n\x1C", 1, 0), (Spans{{2, 3}}));  // NBSP blank, U+001C content
  EXPECT_EQ(chunk_by_lines_spans(" \t\n ", 1, 0), (Spans{}));
  // Words start at 0, 2, 4 and so on. Four words with one shared give words 0-3, 3-6 and 6-9; the
  // third window reaches the last word, so no window with word 9 alone follows.
  EXPECT_EQ(chunk_by_words_spans("a b c d e f g h i j", 4, 1), (Spans{{0, 7}, {6, 13}, {12, 19}}));
  EXPECT_EQ(chunk_by_words_spans("a b c d e f g h i j", 4, 0), (Spans{{0, 7}, {8, 15}, {16, 19}}));
  // The comma is a unit of its own: "word" and "," fill the first chunk of two, and "next" gets
  // the second.
  EXPECT_EQ(chunk_by_words_spans("word, next", 2, 0), (Spans{{0, 5}, {6, 10}}));
  EXPECT_EQ(chunk_by_words_spans("   \n", 1, 0), (Spans{}));
  // A sentence keeps its trailing space, so two of them end at 8. A blank text still gives one
  // sentence chunk, unlike lines and words, which give none.
  EXPECT_EQ(chunk_by_sentences_spans("Hi. Yo. Ok.", 2, 0), (Spans{{0, 8}, {8, 11}}));
  EXPECT_EQ(chunk_by_sentences_spans("   ", 1, 0), (Spans{{0, 3}}));
  // A line holding only a space is not empty, so it forms a paragraph at 3..4 between the two
  // empty lines.
  EXPECT_EQ(paragraph_spans("a\n\n \n\nb"), (Spans{{0, 1}, {3, 4}, {6, 7}}));
  // One line terminator alone is a paragraph, while the run of empty lines in the next case gives
  // none.
  EXPECT_EQ(paragraph_spans("\n"), (Spans{{0, 1}}));
  EXPECT_EQ(paragraph_spans("\n\n\r\n"), (Spans{}));
  EXPECT_EQ(paragraph_spans("a\nb\n"), (Spans{{0, 4}}));
  EXPECT_EQ(paragraph_spans("a\r\rb\n\r\nc\r\nd"), (Spans{{0, 1}, {3, 4}, {7, 11}}));
}

TEST(ChunkUnits, CombiningMarkStaysWithItsWord) {
  // A combining mark after a space is its own word segment; merged into the
  // space's cluster it must not start a unit of its own.
  const std::string t = "ab \xCC\x81 cd";  // "ab", " " + U+0301, " ", "cd"
  // The space with its mark is a unit at 2..4; the plain space at 4 is dropped.
  EXPECT_EQ(chunk_by_words_spans(t, 1, 0), (Spans{{0, 2}, {2, 4}, {5, 7}}));
}

TEST(ChunkUnits, Windows) {
  Spans ten;
  for (std::uint64_t i = 0; i < 10; ++i) ten.emplace_back(i * 2, i * 2 + 1);
  EXPECT_EQ(group_unit_windows(ten, 4, 1), (Spans{{0, 7}, {6, 13}, {12, 19}}));
  EXPECT_EQ(group_unit_windows(ten, 4, 0), (Spans{{0, 7}, {8, 15}, {16, 19}}));
  // No units means no windows, and this is decided before the size is checked. In the next case
  // the overlap equals the size, so a window could not advance.
  EXPECT_TRUE(group_unit_windows({}, 0, 0).empty());
  EXPECT_THROW(group_unit_windows(ten, 2, 2), std::logic_error);
}

TEST(ChunkHierarchical, Table) {
  using Seps = std::optional<SeparatorList>;
  struct Case {
    std::string text;
    std::uint64_t max_chars;
    Seps seps;
    Spans want;
  };
  // Headings split the text even when it would fit the limit, and the line feed before a heading
  // belongs to no chunk: the intro ends at 11 and "# A" starts at 12. Blank lines split only when
  // the text is too long, as the limits 100 and 15 show. With the separator ". " and a limit of 4,
  // "a" and "b" merge into 0..4; a limit of 3 keeps them apart. An LF separator does not match
  // inside CR LF, so "ab\r\ncd\r\nef" is cut by size at 5.
  const Case cases[] = {
      {"", 10, std::nullopt, {}},
      {"Intro text.\n# A\nbody a\n# B\nbody b", 1000, std::nullopt, {{0, 11}, {12, 22}, {23, 33}}},
      {"abcdefgh", 3, SeparatorList{}, {{0, 3}, {3, 6}, {6, 8}}},
      {"one para\n\ntwo para", 100, std::nullopt, {{0, 18}}},
      {"first para\n\nsecond para", 15, std::nullopt, {{0, 10}, {12, 23}}},
      // Not headings: inside a fence, four spaces, seven '#', '#' + letter.
      {"x\n```\n# no\n```\n    # no\n####### no\n#no", 1000, std::nullopt, {{0, 38}}},
      {"x\n##\ny", 1000, std::nullopt, {{0, 1}, {2, 6}}},
      // Fences follow the code-fence rules: a tilde fence may carry a backtick
      // in its info string, a backtick fence may not; a shorter run does not
      // close; trailing blanks after a closing run do.
      {"x\n~~~ a`b\n# no\n~~~\ny", 1000, std::nullopt, {{0, 20}}},
      {"x\n``` a`b\n# yes\n```", 1000, std::nullopt, {{0, 9}, {10, 19}}},
      {"x\n````\n# no\n```\n# no\n````  \n# yes", 1000, std::nullopt, {{0, 27}, {28, 33}}},
      {"a. b. c", 4, SeparatorList{". "}, {{0, 4}, {6, 7}}},
      {"a. b. c", 3, SeparatorList{". "}, {{0, 1}, {3, 4}, {6, 7}}},
      {"ab\r\ncd\r\nef", 5, SeparatorList{"\n"}, {{0, 5}, {5, 10}}},
      {"first para\n\nsecond para", 15, SeparatorList{std::nullopt}, {{0, 10}, {12, 23}}},
  };
  for (const auto& c : cases) EXPECT_EQ(chunk_hierarchical_spans(c.text, c.max_chars, c.seps, 0, false), c.want) << c.text;
}

TEST(ChunkHierarchical, DuplicateDefaultsCostNothingExtra) {
  const std::string t = "Some text here. More text follows.\n\nA new paragraph with words.";
  const auto base = chunk_hierarchical_spans(t, 20, std::nullopt, 0, false);
  // A null entry stands for the default separators, so a hundred of them must give the same spans
  // as no list.
  EXPECT_EQ(chunk_hierarchical_spans(t, 20, SeparatorList(100, std::nullopt), 0, false), base);
  EXPECT_EQ(chunk_hierarchical_spans(t, 20, SeparatorList{std::string("heading"), std::nullopt}, 0, false), base);
}

TEST(ChunkHierarchical, OverlapStartsBeforePreviousEnd) {
  std::string t;
  // A word with its space takes 6 or 7 characters, fewer than the overlap of 8, so there is a word
  // start within reach before each cut.
  for (int i = 0; i < 40; ++i) t += "word" + std::to_string(i) + " ";
  for (bool snap : {false, true}) {
    const auto spans = chunk_hierarchical_spans(t, 30, std::nullopt, 8, snap);
    ASSERT_GT(spans.size(), 3u);
    for (std::size_t i = 1; i < spans.size(); ++i) {
      EXPECT_GT(spans[i].first, spans[i - 1].first);
      EXPECT_LE(spans[i].second - spans[i].first, 30u);
      EXPECT_LT(spans[i].first, spans[i - 1].second);  // overlapping
    }
    EXPECT_EQ(spans.back().second, t.size());
  }
}

TEST(ChunkBudget, PacksSentencesUnderTheCounter) {
  // Counts runs of characters other than space and line feed, so trailing blanks add nothing and
  // blank text measures 0.
  auto words = [](std::string_view s) -> std::expected<std::uint64_t, BudgetFailure> {
    std::uint64_t n = 0;
    bool in = false;
    for (char c : s) {
      const bool sp = c == ' ' || c == '\n';
      if (!sp && !in) ++n;
      in = !sp;
    }
    return n;
  };
  EXPECT_EQ(*pack_token_budget("One two. Three four.", 2, 0, words), (Spans{{0, 9}, {9, 20}}));
  EXPECT_EQ(*pack_token_budget("", 2, 0, words), Spans{});
  // A single word wider than the budget is cut alone.
  EXPECT_EQ(*pack_token_budget("a b c d", 2, 0, words), (Spans{{0, 4}, {4, 7}}));
  // A blank line is a sentence measuring 0.
  auto r = pack_token_budget("A b.\n\n C d.", 5, 0, words);
  // Must be an ASSERT, since reading error() from a result that holds a value is undefined.
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, BudgetFailure::Kind::Value);
  // rfind with position 0 matches only at the start, so this tests a prefix and leaves the offsets
  // after it open.
  EXPECT_EQ(r.error().message.rfind("token_counter returned 0 for a non-empty sentence (codepoints ", 0), 0u);
  // Overlap: consecutive chunks share at least one sentence.
  const std::string t = "A a. B b. C c. D d. E e.";
  // Each sentence has two words, so a budget of 4 holds two sentences and an overlap of 2 repeats
  // one.
  const auto o = *pack_token_budget(t, 4, 2, words);
  for (std::size_t i = 1; i < o.size(); ++i) {
    EXPECT_LT(o[i].first, o[i - 1].second);
    EXPECT_GT(o[i].second, o[i - 1].second);
  }
  EXPECT_EQ(o.back().second, t.size());
}

TEST(ChunkBudget, OffsetsCountWholeTokens) {
  const std::string t = "aa bb cc dd";
  const Spans tokens{{0, 2}, {3, 5}, {6, 8}, {9, 11}};
  // A chunk runs on to the start of the next chunk's first token, so the space at 5 goes to the
  // first chunk and the text is covered without gaps. With no tokens the whole text is one chunk.
  EXPECT_EQ(pack_token_offsets(t, tokens, 2, 0), (Spans{{0, 6}, {6, 11}}));
  EXPECT_EQ(pack_token_offsets(t, {}, 1, 0), (Spans{{0, 11}}));
}

TEST(ChunkCdc, ParameterMessages) {
  const std::string d(100, 'x');
  struct Case {
    std::int64_t mn, av, mx;
    const char* msg;
  };
  // The row with an average of 100 also breaks the order of the sizes, so it shows that the range
  // check reports first. The last row is even and within range in each value and fails on order
  // alone.
  const Case cases[] = {
      {32, 16384, 65534, "min_size must be in [64, 1048576], got 32"},
      {4096, 16383, 65534, "min_size, avg_size, and max_size must all be even"},
      {4096, 100, 65534, "avg_size must be in [256, 4194304], got 100"},
      {4096, 16384, 1 << 25, "max_size must be in [1024, 16777216], got 33554432"},
      {4098, 4096, 65534, "min_size <= avg_size <= max_size required, got 4098, 4096, 65534"},
  };
  for (const auto& c : cases) EXPECT_EQ(cdc_parameters(d, c.mn, c.av, c.mx).error(), c.msg);
  // A hundred bytes are fewer than the minimum size, so they come back as one chunk.
  EXPECT_EQ(*cdc_parameters(d, 4096, 16384, 65534), (Spans{{0, 100}}));
  EXPECT_TRUE(cdc_parameters("", 4096, 16384, 65534)->empty());
}

// Every chunker's chunks lie in the text in order; without overlap the
// character chunker partitions it.
TEST(Chunking, RandomUnicodeStaysInOrder) {
  std::mt19937 rng(7);
  // Space appears twice so that it is drawn more often. The marks, the joiner, the regional
  // indicator and CR can combine with their neighbours into clusters wider than a small budget.
  const char32_t alphabet[] = {'a', 'b', ' ', ' ', '.', '\n', '\r', '#', 0xE9, 0x301, 0x200D, 0x1F468, 0x1F1E6,
                               0x4E00, 0x0E01, 0x3000, 0xA0, '!', '?', 'Z', '\t'};
  for (int round = 0; round < 200; ++round) {
    std::string t;
    const int len = static_cast<int>(rng() % 120);
    for (int i = 0; i < len; ++i) platform::utf8::append_code_point(t, alphabet[rng() % std::size(alphabet)]);
    const std::uint64_t n = count_code_points(t);
    const std::uint64_t m = 1 + rng() % 12;
    // For a partition, each span must start where the last one ended and the final end must be n.
    // Otherwise each span need only be non-empty and lie within the text.
    auto check = [&](const Spans& s, bool partition) {
      std::uint64_t at = 0;
      for (const auto& [a, b] : s) {
        ASSERT_LT(a, b);
        ASSERT_LE(b, n);
        if (partition) {
          ASSERT_EQ(a, at);
        }
        at = b;
      }
      if (partition) {
        ASSERT_EQ(at, n);
      }
    };
    check(chunk_text_spans(t, m, 0, ChunkBoundary::Word), true);
    check(chunk_text_spans(t, m, 0, ChunkBoundary::Sentence), true);
    // m is at least 1, so m / 2 is below m and the overlap precondition holds; for m = 1 the
    // overlap is 0.
    check(chunk_text_spans(t, m, m / 2, ChunkBoundary::Word), false);
    check(chunk_by_lines_spans(t, 2, 1), false);
    check(chunk_by_words_spans(t, 3, 1), false);
    check(chunk_by_sentences_spans(t, 2, 0), false);
    check(chunk_by_paragraphs_spans(t, 1, 0), false);
    check(chunk_hierarchical_spans(t, m, std::nullopt, m / 2, true), false);
    check(word_bound_offsets(t), true);
    check(sentence_bound_offsets(t), true);
  }
}

}  // namespace
}  // namespace krel
