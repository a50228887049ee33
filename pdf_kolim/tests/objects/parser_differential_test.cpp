// The inline lexer and the object parser against the plain reference they
// replaced: every token, value, remaining input, failure and warning must
// be the same on random and mutated input. Each input sits in a buffer of
// exactly its size so that a read past its end shows under AddressSanitizer.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "pdf_kolim/lexer.h"
#include "pdf_kolim/parser.h"
#include "pdf_kolim/warnings.h"
#include "reference_parser.h"

namespace pdf_kolim {
namespace {

// A std::string keeps a terminator after its last character, so reading one byte too far would go
// unnoticed there. Views taken from this buffer are valid only while it lives.
class ExactBuffer {
 public:
  // Empty input still gets one byte of storage, but size_ stays 0 and so the view is empty.
  explicit ExactBuffer(const std::string& s) : bytes_(new char[s.size() ? s.size() : 1]), size_(s.size()) {
    if (size_) std::memcpy(bytes_.get(), s.data(), size_);
  }
  std::string_view view() const { return std::string_view(bytes_.get(), size_); }

 private:
  std::unique_ptr<char[]> bytes_;
  std::size_t size_;
};

// Makes the first 120 bytes of an input printable for failure messages, writing other bytes as
// hex: E9 becomes \xe9.
std::string describe(const std::string& input) {
  std::string out;
  // The unsigned type matters: as a negative char, a byte from 0x80 up would pass the wrong index
  // to the digit table.
  for (unsigned char c : input.substr(0, 120)) {
    if (c >= 0x20 && c < 0x7f)
      out += static_cast<char>(c);
    else
      out += "\\x" + std::string(1, "0123456789abcdef"[c >> 4]) + "0123456789abcdef"[c & 15];
  }
  return out;
}

void expect_same_failure(const ParseFailure& a, const ParseFailure& b, const std::string& input) {
  EXPECT_EQ(a.severity, b.severity) << describe(input);
  EXPECT_EQ(a.kind, b.kind) << describe(input);
  // Addresses are compared, not text. Both sides read the same buffer, so the same characters
  // found at another offset still count as a difference.
  EXPECT_EQ(a.remaining.data(), b.remaining.data()) << describe(input);
  EXPECT_EQ(a.remaining.size(), b.remaining.size()) << describe(input);
  EXPECT_EQ(a.needed, b.needed) << describe(input);
}

void expect_same_lex(const LexResult& a, const LexResult& b, const std::string& input) {
  // A fatal assertion leaves only this helper and the caller carries on. Callers therefore guard
  // their own access to the results, and the tests look at HasFailure to stop.
  ASSERT_EQ(a.has_value(), b.has_value()) << describe(input);
  if (!a) return expect_same_failure(a.error(), b.error(), input);
  const Token& x = a->token;
  const Token& y = b->token;
  EXPECT_EQ(x.kind, y.kind) << describe(input);
  EXPECT_EQ(x.bare_word, y.bare_word) << describe(input);
  EXPECT_EQ(x.integer, y.integer) << describe(input);
  // The bits are compared because == treats -0.0 and 0.0 as equal.
  EXPECT_EQ(std::bit_cast<std::uint64_t>(x.real), std::bit_cast<std::uint64_t>(y.real))
      << describe(input) << ": " << x.real << " vs " << y.real;
  EXPECT_EQ(x.raw.data(), y.raw.data()) << describe(input);
  EXPECT_EQ(x.raw.size(), y.raw.size()) << describe(input);
  EXPECT_EQ(a->rest.data(), b->rest.data()) << describe(input);
  EXPECT_EQ(a->rest.size(), b->rest.size()) << describe(input);
}

// Runs every lexer function on the start of the input, whether or not it suits that function, so
// that refusals are compared as well as tokens. Both implementations get the same view, which the
// address checks depend on.
void compare_lexers(const std::string& input) {
  ExactBuffer buf(input);
  std::string_view in = buf.view();
  expect_same_lex(read_token(in), reference::read_token(in), input);
  expect_same_lex(read_token_or_word(in), reference::read_token_or_word(in), input);
  expect_same_lex(lex_number(in), reference::lex_number(in), input);
  expect_same_lex(lex_keyword(in), reference::lex_keyword(in), input);
  expect_same_lex(lex_name(in), reference::lex_name(in), input);
  expect_same_lex(lex_literal_string(in), reference::lex_literal_string(in), input);
  expect_same_lex(lex_hex_string(in), reference::lex_hex_string(in), input);
  expect_same_lex(lex_bare_word(in), reference::lex_bare_word(in), input);
  EXPECT_EQ(skip_whitespace_and_comments(in).data(), reference::skip_whitespace_and_comments(in).data());
  // Token by token to the end, as a content reader walks.
  std::string_view rest = in;
  for (int i = 0; i < 256 && !rest.empty(); ++i) {
    auto a = read_token_or_word(rest);
    auto b = reference::read_token_or_word(rest);
    expect_same_lex(a, b, input);
    // Stops at a failure or when nothing was consumed, since the same token would otherwise be
    // read again. The test of both sides also covers the case where only one of them failed.
    if (!a || !b || a->rest.size() >= rest.size()) break;
    rest = a->rest;
  }
}

// Values compared through their printed form, which spells every kind,
// every byte and the shortest exact text of every real (so -0 differs
// from 0).
void compare_parsers(const std::string& input) {
  // The buffer must outlive the loop, because the remaining input and the failures are views into
  // it.
  ExactBuffer buf(input);
  std::string_view rest = buf.view();
  for (int i = 0; i < 64; ++i) {
    auto a = parse_pdf_object(rest);
    // Both parsers add to the same per-thread list. Taking it right after each call empties it, so
    // the warnings of one are not charged to the other.
    auto wa = take_thread_warnings();
    auto b = reference::parse_pdf_object(rest);
    auto wb = take_thread_warnings();
    EXPECT_EQ(wa, wb) << describe(input);
    // Here one side may hold a value and the other an error, so the message picks the form that
    // fits each side.
    ASSERT_EQ(a.has_value(), b.has_value()) << describe(input) << "\n"
                                            << (a ? a->object.debug() : a.error().display()) << "\n"
                                            << (b ? b->object.debug() : b.error().display());
    if (!a) {
      expect_same_failure(a.error(), b.error(), input);
      // Step over an operator word, as the content reader does.
      auto w = read_token_or_word(rest);
      // If no word can be read either, or it consumes nothing, there is no way forward and the
      // comparison ends.
      if (!w || w->rest.size() >= rest.size()) return;
      rest = w->rest;
      continue;
    }
    EXPECT_EQ(a->object.debug(), b->object.debug()) << describe(input);
    EXPECT_EQ(a->rest.data(), b->rest.data()) << describe(input);
    ASSERT_EQ(a->rest.size(), b->rest.size()) << describe(input);
    if (a->rest.empty() || a->rest.size() >= rest.size()) return;
    rest = a->rest;
  }
}

// Builds number-like text, including forms with no digits: the result can be empty, a lone sign or
// a lone point. One in three carries a sign.
std::string random_number(std::mt19937& rng) {
  std::string s;
  switch (rng() % 6) {
    case 0: s += '-'; break;
    case 1: s += '+'; break;
    default: break;
  }
  auto digits = [&](std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) s += static_cast<char>('0' + rng() % 10);
  };
  // Lengths around the eight-byte steps and the 15-digit and 64-bit limits.
  static constexpr std::size_t kLengths[] = {0, 1, 2, 3, 5, 7, 8, 9, 15, 16, 17, 18, 19, 20, 24, 40, 320, 400};
  // Two times in three the length is 0 to 9 digits. The rest take a length from the list, so that
  // the limits are hit far more often than by chance.
  std::size_t int_len = rng() % 3 ? rng() % 10 : kLengths[rng() % std::size(kLengths)];
  if (rng() % 4 == 0) s.append(rng() % 24, '0');
  digits(int_len);
  if (rng() % 2) {
    s += '.';
    std::size_t frac_len = rng() % 3 ? rng() % 10 : kLengths[rng() % std::size(kLengths)];
    // Zeros after the point push the significant digits further down, which gives many decimal
    // places with few significant digits.
    if (rng() % 4 == 0) s.append(rng() % 24, '0');
    digits(frac_len);
  }
  return s;
}

// Joins 1 to 24 pieces, about a third of them numbers, with nothing in between. Neighbours can
// therefore merge into new tokens, such as R followed by RG, or a number that runs straight into a
// keyword.
std::string random_input(std::mt19937& rng) {
  static const char* const kPieces[] = {
      " ", "  ", "\n", "\r\n", "\t", "\f", ""  /* a NUL byte */, "%c\n", "%", "[", "]", "<<", ">>",
      "<", ">", "(", ")", "\\", "/", "/N", "/N#41", "/#", "/A#4", "/\xe9", "/Caf#E9", "R", "RG", "R1", "obj",
      "endobj", "stream\n", "stream\r\n", "stream", "endstream", "true", "false", "null", "nul", "Tf", "BT", "{",
      "}", "#", "e5", "(a\\101\\\nb)", "<4 1 4>", "/Length 3", "/Length 100", "\xff", "0 R", "1 0 R", "-1 0 R"};
  std::string s;
  int parts = 1 + static_cast<int>(rng() % 24);
  for (int i = 0; i < parts; ++i) {
    switch (rng() % 3) {
      case 0: s += random_number(rng); break;
      default: {
        const char* piece = kPieces[rng() % std::size(kPieces)];
        // A C string ends at its first NUL and cannot carry one as content, so a piece that starts
        // with the terminator adds a single zero byte.
        if (*piece == '\0')
          s += '\0';
        else
          s += piece;
      }
    }
  }
  return s;
}

TEST(ParserDifferentialTest, NumbersMatchTheReference) {
  // Besides the numeric limits, the list has runs just below, at and above eight digits. The bytes
  // 2F and 3A are the neighbours of the digits 30 to 39, and B0 and B9 are digits with the top bit
  // set, which a digit test that ignores that bit would accept.
  std::vector<std::string> cases = {
      "", "+", "-", ".", "+.", "-.", "0", "00000000", "12345678", "123456789", "1234567.", ".12345678",
      "9223372036854775807", "9223372036854775808", "-9223372036854775808", "18446744073709551616",
      "99999999999999999999", "123456789012345.", "1234567890123456.", "0.000000000000001", "0.0000000000000001",
      "1" + std::string(400, '0') + ".0", "-1" + std::string(400, '0') + ".5", "0." + std::string(400, '0') + "1",
      "-0.0", "-0", "+0.5", "4.", "1.2.3", "1e5", "7/", "12345678/", "1234567/", "123abc", "9\xff", "5\x80",
      "5\x3a", "5\x2f", "5\xb0", "5\xb9", "\xb5", "--5", "+-5", "1.7976931348623157" + std::string(300, '9') + ".0",
      "000000000000000000000009223372036854775807", "00000000000000000000000000000000000.5"};
  // The fixed seed gives the same inputs on every run, so a failure can be repeated.
  std::mt19937 rng(99);
  for (int i = 0; i < 20'000; ++i) {
    std::string s = random_number(rng);
    // Half of the numbers get one more character: a space, a bracket, a slash or a letter.
    if (rng() % 2) s += " ]/x"[rng() % 4];
    cases.push_back(s);
  }
  // Each number alone (read up to the end of input) and followed by enough
  // bytes for the word-at-a-time path.
  for (const auto& c : cases) {
    compare_lexers(c);
    compare_lexers(c + " 12345678 /x ]" + std::string(9, ' '));
    compare_lexers(c + "/" + c);
    // Stops at the first bad input, otherwise thousands of similar failures could follow.
    if (testing::Test::HasFailure()) return;
  }
}

TEST(ParserDifferentialTest, StringDecodingMatchesTheReference) {
  std::mt19937 rng(7);
  // The backslash is listed three times to make escapes frequent. The NUL near the end is a real
  // choice, so the size of the array less its terminator is used and not a string length.
  const char alphabet[] = "\\\\\\nrtbf()01234567 89aAfFgZ\t\f\r\n\x00\xff";
  for (int i = 0; i < 20'000; ++i) {
    std::string raw;
    std::size_t len = rng() % 40;
    for (std::size_t k = 0; k < len; ++k) raw += alphabet[rng() % (sizeof alphabet - 1)];
    ExactBuffer buf(raw);
    ASSERT_EQ(unescape_literal_string(buf.view()), reference::unescape_literal_string(buf.view())) << describe(raw);
    ASSERT_EQ(decode_hex_string(buf.view()), reference::decode_hex_string(buf.view())) << describe(raw);
  }
  // Long runs between escapes, copied whole rather than byte by byte.
  for (int i = 0; i < 2'000; ++i) {
    std::string raw;
    // The loop includes its upper bound, which gives one to four runs of up to 99 equal letters.
    for (int piece = 0, pieces = static_cast<int>(rng() % 4); piece <= pieces; ++piece) {
      raw.append(rng() % 100, static_cast<char>('a' + rng() % 26));
      // The first 13 characters of the alphabet are the backslashes, the escape letters, both
      // parentheses and the digits 0 to 2, so the break between runs is often an escape.
      if (rng() % 3) raw += alphabet[rng() % 13];
    }
    ExactBuffer buf(raw);
    ASSERT_EQ(unescape_literal_string(buf.view()), reference::unescape_literal_string(buf.view())) << describe(raw);
  }
}

TEST(ParserDifferentialTest, TokensAndObjectsMatchTheReference) {
  const std::string seeds[] = {
      "<</Type/Page/Parent 3 0 R/MediaBox[0 0 612 792]/Contents 5 0 R/Resources<</Font<</F1 7 0 R>>>>>>",
      "<</Length 12/Filter/FlateDecode>>stream\r\n0123456789ab\r\nendstream",
      "<</Length 3>>stream\r\nhello\nendstream",
      "[(Hello\\051 \\\\ World) <48656c6c6f> /N#41me 1.5 -.25 true false null [1 [2 [3]]]]",
      "<</A<</B<</C[1 2 3 R]>>>>/D(\\101\\102)/E<>>>",
      "<</K bare /L ] /M 1 2>>",
      "BT /F1 12 Tf 72 712 Td (text) Tj ET q 1 0 0 1 10.5 20.25 cm [(A) -120 (B)] TJ Q <</MCID 3>> BDC EMC",
      "[1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 -1 -2 +3 .5 6. /A /B 1 0 R 2 0 R]",
  };
  // Nesting around the limit, with the failure deep inside.
  for (int depth : {99, 100, 101, 150}) {
    // The third opener adds two levels per repeat, so a depth of 99 already means 198 levels.
    for (const char* open : {"[", "<</K ", "[<</K "}) {
      std::string s;
      for (int i = 0; i < depth; ++i) s += open;
      // Each nesting is tried with a reference at the bottom, with one closing bracket and with no
      // closers at all, so the failure or the early end is met at full depth.
      compare_parsers(s + "1 2 R");
      compare_parsers(s + "]");
      compare_parsers(s);
    }
  }
  std::mt19937 rng(4242);
  const char alphabet[] = "[]<>()/\\#%0123456789.+-RnulltrueobjendstreamN \r\n\t\x00\xff";
  for (int i = 0; i < 30'000; ++i) {
    std::string input;
    switch (i % 3) {
      case 0: input = random_input(rng); break;
      case 1: {
        // Only every third i gets here. The list has eight seeds, and as 3 and 8 share no factor,
        // each seed still gets its turn.
        input = seeds[static_cast<std::size_t>(i) % std::size(seeds)];
        int edits = 1 + static_cast<int>(rng() % 8);
        // Edits can erase the whole input, and the loop must then stop because the position is
        // taken modulo its size.
        for (int e = 0; e < edits && !input.empty(); ++e) {
          std::size_t at = rng() % input.size();
          switch (rng() % 5) {
            case 0: input[at] = static_cast<char>(rng()); break;
            case 1: input.erase(at, 1 + rng() % 4); break;
            case 2: input.insert(at, 1, alphabet[rng() % (sizeof alphabet - 1)]); break;
            // Copies up to 15 bytes in front of themselves, which doubles brackets, keys or half a
            // token.
            case 3: input.insert(at, input.substr(at, rng() % 16)); break;
            case 4: input.insert(at, random_number(rng) + " "); break;
          }
        }
        // One input in four is cut at a random point. The + 1 allows the full length and avoids a
        // modulo by zero when the input is empty.
        if (rng() % 4 == 0) input.resize(rng() % (input.size() + 1));
        break;
      }
      case 2: {
        std::size_t len = rng() % 200;
        for (std::size_t k = 0; k < len; ++k) input += alphabet[rng() % (sizeof alphabet - 1)];
        break;
      }
    }
    compare_lexers(input);
    compare_parsers(input);
    if (testing::Test::HasFailure()) return;
  }
}

}  // namespace
}  // namespace pdf_kolim
