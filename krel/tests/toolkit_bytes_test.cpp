/*
 * Checks the byte-level helpers in two ways: against fixed vectors and tables, and by running two
 * implementations on the same input and requiring equal answers. The second way covers hex
 * encoding, UTF-8 validation and the ChaCha20 keystream, where a fast path must not differ from
 * the plain one at any block edge. Time and randomness are pinned by passing in explicit time
 * points, seeds or raw bytes; the reservoir test is the exception and can only check that its
 * output does not repeat.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "json_repair/validity.h"
#include "scan/escaped.h"
#include "text/bytes/base64.h"
#include "text/unicode/charset.h"
#include "text/deadline.h"
#include "text/bytes/digest.h"
#include "text/bytes/hex.h"
#include "text/bytes/random.h"
#include "text/bytes/random_reservoir.h"
#include "text/bytes/utf16.h"
#include "text/bytes/utf8_check.h"

namespace krel {
namespace {

TEST(Hex, LoopsAgreeOnEveryLength) {
  std::string data;
  for (int i = 0; i < 200; ++i) data.push_back(static_cast<char>(i * 37 + 11));
  // The lengths sit on and beside multiples of 16 and 32, where a vector loop hands its remainder
  // to a tail loop.
  for (std::size_t n : {0, 1, 15, 16, 17, 31, 32, 33, 47, 48, 63, 64, 65, 199}) {
    std::string scalar(2 * n, '?');
    hex_encode_lower_into(reinterpret_cast<const unsigned char*>(data.data()), n, scalar.data(), HexPath::scalar);
    for (HexPath p : {HexPath::ssse3, HexPath::avx2, HexPath::automatic}) {
      // A path the running machine does not offer is skipped, since its instructions could not be
      // executed there.
      if (!hex_path_available(p)) continue;
      std::string out(2 * n, '?');
      hex_encode_lower_into(reinterpret_cast<const unsigned char*>(data.data()), n, out.data(), p);
      EXPECT_EQ(out, scalar) << "length " << n;
    }
  }
  // The explicit length is needed because the string starts with a zero byte, which would end a
  // plain C string.
  EXPECT_EQ(hex_encode_lower(std::string("\x00\xff\x01\xab", 4)), "00ff01ab");
  EXPECT_EQ(hex_encode_lower(""), "");
}

TEST(Digest, KnownVectors) {
  EXPECT_EQ(hex_encode_lower(digest(DigestKind::sha256, "abc")),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(hex_encode_lower(digest(DigestKind::md5, "")), "d41d8cd98f00b204e9800998ecf8427e");
  auto mac = hmac_sha256("key", "The quick brown fox jumps over the lazy dog");
  EXPECT_EQ(hex_encode_lower(std::string_view(reinterpret_cast<const char*>(mac.data()), mac.size())),
            "f7bc83f430538424b13298e6aa6fb143ef4d59a14946175997479dbc2d1a3cd8");
}

TEST(Deadline, TimeoutMessageHasThreeDecimals) {
  // 0.0625 is exact in binary, so three decimals are a true tie, and it rounds to the even digit:
  // 0.062, not 0.063.
  EXPECT_EQ(format_timeout("fuzzy metric", 10.0, 0.0625),
            "fuzzy metric deadline exceeded: elapsed 10.000ms > deadline_ms 0.062ms");
}

TEST(Deadline, BudgetRoundsToNearestNanosecond) {
  EXPECT_EQ(deadline_from_ms(10.0), (Budget{0, 10'000'000}));
  EXPECT_EQ(deadline_from_ms(1500.0), (Budget{1, 500'000'000}));
  EXPECT_EQ(deadline_from_ms(0.0000004), (Budget{0, 0}));   // 0.4 ns
  EXPECT_EQ(deadline_from_ms(0.0000006), (Budget{0, 1}));   // 0.6 ns
  EXPECT_EQ(deadline_from_ms(4.9406564584124654e-324), (Budget{0, 0}));
  EXPECT_EQ(deadline_from_ms(1e300), Budget::unbounded());
  // A negative budget means no limit, unlike a zero budget, which runs out as soon as any time has
  // passed.
  EXPECT_EQ(deadline_from_ms(-1.0), Budget::unbounded());
  // 2^64 s is the first value that no longer fits.
  EXPECT_EQ(deadline_from_ms(18446744073709551616.0 * 1000.0), Budget::unbounded());
  EXPECT_EQ(deadline_from_ms(1e21).secs, 1'000'000'000'000'000'000ULL);
}

TEST(Deadline, ExpiresOnlyWhenElapsedExceedsBudget) {
  // A fixed start and check_at keep the test independent of the real clock. Exactly 1 ms elapsed
  // is still within budget; one nanosecond more is not.
  const auto start = Deadline::Clock::time_point{} + std::chrono::seconds(100);
  Deadline d(1.0, start);  // 1 ms
  EXPECT_FALSE(d.check_at(start + std::chrono::microseconds(1000)));
  auto e = d.check_at(start + std::chrono::nanoseconds(1'000'001));
  ASSERT_TRUE(e);
  EXPECT_DOUBLE_EQ(e->deadline_ms, 1.0);
  EXPECT_NEAR(e->elapsed_ms, 1.000001, 1e-12);
  EXPECT_FALSE(d.check_at(start - std::chrono::seconds(1)));  // a clock behind the start is zero elapsed
  EXPECT_FALSE(Deadline().check());
  EXPECT_FALSE(Deadline(1e300, start).search_deadline());
  EXPECT_EQ(*Deadline(2.0, start).search_deadline(), start + std::chrono::milliseconds(2));
}

TEST(ChaCha20, Rfc8439BlockVector) {
  // Four constant words, eight key words, the block counter and three nonce words. The key is the
  // bytes 00 to 1f read as little-endian words, so the first is 0x03020100.
  std::array<std::uint32_t, 16> state = {0x61707865, 0x3320646e, 0x79622d32, 0x6b206574, 0x03020100, 0x07060504,
                                         0x0b0a0908, 0x0f0e0d0c, 0x13121110, 0x17161514, 0x1b1a1918, 0x1f1e1d1c,
                                         0x00000001, 0x09000000, 0x4a000000, 0x00000000};
  auto block = ChaCha20Stream::block(state);
  std::string_view raw(reinterpret_cast<const char*>(block.data()), block.size());
  EXPECT_EQ(hex_encode_lower(raw),
            "10f1e7e4d13b5915500fdd1fa32071c4c7d1f4c733c068030422aa9ac3d46c4e"
            "d2826446079faa0914c2d705d98b02a2b5129cd1de164eb9cbd083e8a2503c4e");
}

TEST(ChaCha20, StreamIsContinuousAcrossRefills) {
  auto key = ChaCha20Stream::key_from_seed(42);
  ChaCha20Stream whole(key), pieces(key);
  std::vector<std::uint8_t> a(2048), b(2048);
  whole.fill(a.data(), a.size());
  // A block is 64 bytes, so four of these 16-byte requests share one; bytes left over from a call
  // must be served by the next, or the two buffers would differ.
  for (std::size_t off = 0; off < b.size(); off += 16) pieces.fill(b.data() + off, 16);
  EXPECT_EQ(a, b);
}

TEST(ChaCha20, ReservoirExpansionIsTheSameKeystream) {
  // The crypto library's cipher, when present, must give our stream's bytes.
  auto key = ChaCha20Stream::key_from_seed(7);
  ChaCha20Stream ours(key);
  std::vector<std::uint8_t> a(16384), b(16384, 0xAA);
  ours.fill(a.data(), a.size());
  chacha20_keystream(key, b.data(), b.size());
  EXPECT_EQ(a, b);
}

TEST(RandomReservoir, HandsOutFreshBytesAcrossRefills) {
  // Requests straddling many 16 KiB refills never repeat a run of bytes.
  std::vector<std::uint8_t> a(40000), b(40000);
  // The three-byte request shifts the later ones off the refill boundaries, so a refill falls in
  // the middle of a copy.
  ASSERT_TRUE(reservoir_random(a.data(), 3));
  ASSERT_TRUE(reservoir_random(a.data(), a.size()));
  ASSERT_TRUE(reservoir_random(b.data(), b.size()));
  EXPECT_NE(a, b);
  for (std::size_t off = 0; off + 32 <= a.size(); off += 16384) {
    // The buffer starts out zeroed, so a stretch that was never written would show up as 32 zero
    // bytes.
    EXPECT_NE(std::vector<std::uint8_t>(a.begin() + off, a.begin() + off + 32), std::vector<std::uint8_t>(32, 0));
    EXPECT_FALSE(std::equal(a.begin() + off, a.begin() + off + 32, b.begin() + off));
  }
}

TEST(RandomString, SeededOutputIsAPrefixAndRejectsEmptyAlphabet) {
  auto s5 = random_string_from_alphabet(5, "abc", 3);
  auto s10 = random_string_from_alphabet(10, "abc", 3);
  ASSERT_TRUE(s5 && s10);
  EXPECT_EQ(*s5, s10->substr(0, 5));
  // An empty alphabet is refused even when no characters are requested.
  auto empty = random_string_from_alphabet(0, "", std::nullopt);
  ASSERT_FALSE(empty);
  EXPECT_EQ(random_error_message(empty.error()), "alphabet must be a non-empty str");
  // Nearly 2^63 characters of four bytes each do not fit in 64 bits; the reported size stops at
  // the maximum instead of wrapping to a small number.
  auto huge = random_string_from_alphabet(UINT64_MAX / 2, "\xf0\x9f\x98\x80", 1);
  ASSERT_FALSE(huge);
  EXPECT_EQ(random_error_message(huge.error()), "cannot allocate 18446744073709551615 bytes for the output string");
}

TEST(Uuid, Version7Layout) {
  // The first random byte gives only its low four bits, below version 7, so 0xFF becomes 7f. The
  // third keeps its low six bits under the variant bits 10, so 0xFF becomes bf. The other bytes
  // pass through unchanged.
  std::array<std::uint8_t, 10> r{0xFF, 0x11, 0xFF, 3, 4, 5, 6, 7, 8, 9};
  Uuid u = uuid7_from_parts(0x0123456789AB, r);
  EXPECT_EQ(uuid_to_text(u), "01234567-89ab-7f11-bf03-040506070809");
}

TEST(Base64, StrictAndLenientTables) {
  struct Case {
    const char* in;
    bool strict;
    const char* out;  // nullptr: failure with `message`
    const char* message;
  };
  // In the lenient case YQ==YQ== the inner padding is skipped and YQYQ is read as one group of
  // four, giving the bytes 61 06 10. A single data character carries six bits, less than a byte,
  // so Y=== fails even there.
  const Case cases[] = {
      {"YWJj", true, "abc", nullptr},
      {"YQ==", true, "a", nullptr},
      {"YWJj=", true, nullptr, "Excess padding not allowed"},
      {"=YQ==", true, nullptr, "Leading padding not allowed"},
      {"YQ=Y", true, nullptr, "Discontinuous padding not allowed"},
      {"YQ", true, nullptr, "Incorrect padding"},
      {"YQ==YQ==", false, "a\x06\x10", nullptr},
      {"Y===", false, nullptr,
       "Invalid base64-encoded string: number of data characters (1) cannot be 1 more than a multiple of 4"},
  };
  for (const Case& c : cases) {
    auto r = b64_decode_core(c.in, c.strict);
    if (c.out) {
      ASSERT_TRUE(r) << c.in;
      EXPECT_EQ(*r, c.out) << c.in;
    } else {
      ASSERT_FALSE(r) << c.in;
      EXPECT_EQ(b64_error_message(r.error()), c.message) << c.in;
    }
  }
  EXPECT_EQ(b64_encode("ab"), "YWI=");
  EXPECT_EQ(b64_encode(""), "");
}

TEST(Utf16, LengthOfUtf8) {
  // The length is in bytes, two per UTF-16 unit; a character beyond U+FFFF takes a surrogate pair
  // and so counts four.
  EXPECT_EQ(utf16_len_of_utf8("abc"), 6u);
  EXPECT_EQ(utf16_len_of_utf8("\xf0\x9f\x98\x80"), 4u);
  std::string mixed;
  for (int i = 0; i < 50; ++i) mixed += "a\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80";  // 1+1+1+2 units
  EXPECT_EQ(utf16_len_of_utf8(mixed), 50u * 5 * 2);
}

TEST(Utf8, FastAndScalarCheckersAgree) {
  std::string base(130, 'a');
  const char* inserts[] = {"\xc3\xa9", "\xe2\x82", "\xed\xa0\x80", "\xf0\x9f\x98\x80", "\x80", "\xf4\x90\x80\x80"};
  // Steps of seven move the inserted sequence across different positions within a vector block,
  // including across its edges.
  for (std::size_t at = 0; at < base.size(); at += 7) {
    for (const char* ins : inserts) {
      std::string s = base;
      s.insert(at, ins);
      EXPECT_EQ(utf8_is_valid(s), utf8_is_valid_scalar(s)) << at << " " << ins;
      EXPECT_EQ(utf8_is_valid(s.substr(0, s.size() - 1 - at % 3)), utf8_is_valid_scalar(s.substr(0, s.size() - 1 - at % 3)));
    }
  }
}

TEST(Utf8, VectorLaneAndScalarAgreeOnRandomInputs) {
  const char* pieces[] = {"a", "abcdefghijklmnopqrstuvwxyz0123456789", "\xc3\xa9", "\xe2\x82\xac",
                          "\xf0\x9f\x98\x80", "\x80", "\xc3", "\xe2\x82", "\xed\xa0\x80", "\xed\x9f\xbf",
                          "\xf4\x8f\xbf\xbf", "\xf4\x90\x80\x80", "\xf5", "\xc0\xaf", "\xe0\x9f\x80",
                          "\xf0\x8f\xbf\xbf", "\xef\xbf\xbf", "\xff"};
  // The fixed seed gives the same inputs on every run, so a reported round can be repeated. It
  // must not be zero, because xorshift would then yield only zeros.
  std::uint64_t state = 88172645463325252ULL;
  auto next = [&] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  int valid = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string s;
    const int count = static_cast<int>(next() % 90);
    // Pieces 0 to 4 are well formed, so a clean round is valid by construction. Without such
    // rounds nearly every longer string would be invalid, and the final count guards against that.
    const bool clean = next() % 3 == 0;  // mostly well-formed inputs too
    for (int i = 0; i < count; ++i) {
      std::size_t k = next() % std::size(pieces);
      if (clean) k = std::array<std::size_t, 5>{0, 1, 2, 3, 4}[next() % 5];
      s += pieces[k];
    }
    // Validity belongs to the joined string, not to its pieces: "\xc3" followed by "\x80" forms
    // one valid character.
    const bool expect = utf8_is_valid_scalar(s);
    valid += expect;
    ASSERT_EQ(utf8_is_valid(s), expect) << round;
    ASSERT_EQ(utf8_is_valid_without_vectors(s), expect) << round;
  }
  EXPECT_GT(valid, 2000);
}

TEST(EscapedSearch, ParityOfBackslashRuns) {
  // The match at offset 1 follows a single backslash and is escaped; the overlapping match at 2
  // follows a 0 and counts.
  EXPECT_EQ(find_unescaped_offset("\\000", "00"), 2u);
  EXPECT_EQ(find_unescaped_offset("\\\\u0000", "u0000"), 2u);
  EXPECT_EQ(find_unescaped_offset("\\\\\\u0000", "u0000"), std::nullopt);
  // The x at 99 follows an odd run of backslashes and is passed over; the one at 99 + 1 + 100 =
  // 200 follows an even run.
  EXPECT_EQ(find_unescaped_offset(std::string(99, '\\') + "x" + std::string(100, '\\') + "x", "x"), 200u);
  EXPECT_EQ(find_unescaped_offset(std::string(101, '\\') + "x", "x"), std::nullopt);
}

TEST(JsonValidity, Table) {
  EXPECT_TRUE(json_is_valid_core(" [1, {\"a\": \"b\"}, true] "));
  EXPECT_FALSE(json_is_valid_core("[1,]"));
  // A number too large for a double is rejected, while one too small for it is accepted.
  EXPECT_FALSE(json_is_valid_core("1e309"));
  EXPECT_TRUE(json_is_valid_core("1e-400"));
  EXPECT_TRUE(json_is_valid_core(std::string(1024, '[') + std::string(1024, ']')));
  EXPECT_FALSE(json_is_valid_core(std::string(1025, '[') + std::string(1025, ']')));
  // Far beyond the nesting limit of 1024, the check must answer false rather than recurse until
  // the stack runs out.
  EXPECT_FALSE(json_is_valid_core(std::string(100000, '[')));
}

TEST(Charset, Offender) {
  std::vector<std::string_view> items = {"a1", "_x", "a-b"};
  // The first set governs an item's first character and the second the rest, so "a1" passes
  // although a leading digit would not.
  auto o = first_invalid_offender_core(items, std::string_view("abcdefghijklmnopqrstuvwxyz_"),
                                       "abcdefghijklmnopqrstuvwxyz0123456789_");
  ASSERT_TRUE(o);
  EXPECT_EQ(o->item, 2u);
  EXPECT_EQ(o->position, 1u);
  EXPECT_EQ(o->character, "-");
}

}  // namespace
}  // namespace krel
