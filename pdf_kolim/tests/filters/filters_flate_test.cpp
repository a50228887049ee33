/*
 * Checks how decode_flate turns zlib data into bytes and which recovery step answers when the data
 * is damaged. Intact input decodes with nothing logged, while damaged input may pass through raw
 * deflate, a skip of the header, a corrected header and a scan by offset. Several steps can yield
 * the same bytes, so the tests tell them apart by the messages in a CaptureSink, which has to
 * exist before the call. The later tests cover the output cap, from environment variable to
 * refusal, and the checks that judge whether bytes look like PDF content.
 */
#include <gtest/gtest.h>

#include <string>

#include "filters_test_util.h"
#include "pdf_kolim/filters.h"
#include "platform/log.h"

namespace pdf_kolim {
namespace {

using platform::log::CaptureSink;
using test::Bytes;
using test::bytes_of;
using test::deflate_bytes;
using test::text_of;

constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr std::string_view kContent = "BT /F1 12 Tf 72 712 Td (Hello) Tj ET";

// Gives "<ok>" for a success, so it can be streamed into an assertion or compared with an expected
// error without first testing the result.
std::string error_text(const PdfResult<DecodedBytes>& r) { return r ? std::string("<ok>") : r.error().display(); }

TEST(FlateTest, IntactZlibStreamDecodesWithoutLogging) {
  CaptureSink sink;
  Bytes content = bytes_of(std::string(5000, 'q') + std::string(kContent));
  auto r = decode_flate(kDefaultMaxDecompressBytes, deflate_bytes(content));
  ASSERT_TRUE(r) << error_text(r);
  EXPECT_EQ(*r, content);
  EXPECT_TRUE(sink.records().empty());
}

TEST(FlateTest, IntactStreamsOfAnyRatioDecodeWhole) {
  // Ratios below and far above the first output guess of four times the input.
  for (std::size_t n : {std::size_t{1}, std::size_t{3000}, std::size_t{70000}, std::size_t{3} * kMiB}) {
    Bytes content(n);
    // Small inputs get scattered byte values that compress poorly; large ones repeat "abc", so 3
    // MiB packs into far less than a quarter of its size and the output buffer must grow past its
    // first guess.
    for (std::size_t i = 0; i < n; ++i) content[i] = static_cast<std::uint8_t>(n < 5000 ? (i * 7919) >> 3 : 'a' + i % 3);
    CaptureSink sink;
    auto r = decode_flate(kDefaultMaxDecompressBytes, deflate_bytes(content));
    ASSERT_TRUE(r) << n << ": " << error_text(r);
    EXPECT_EQ(*r, content) << n;
    EXPECT_TRUE(sink.records().empty()) << n;
  }
}

TEST(FlateTest, WrongCheckValueGoesThroughTheRecoveryLadder) {
  Bytes packed = deflate_bytes(bytes_of(kContent));
  // The last byte belongs to the Adler-32 check value that ends a zlib stream. The deflate data
  // before it is whole, so all 36 bytes of kContent still come out.
  packed.back() ^= 0x01;
  CaptureSink sink;
  auto r = decode_flate(kDefaultMaxDecompressBytes, packed);
  ASSERT_TRUE(r) << error_text(r);
  EXPECT_EQ(text_of(*r), kContent);
  EXPECT_EQ(sink.messages(), (std::vector<std::string>{
                                 "FlateDecode partial recovery: extracted 36 bytes before corruption: incorrect data check",
                             }));
}

TEST(FlateTest, EmptyInputIsEmptyWhateverTheCap) {
  // A cap of 0 refuses non-empty input, so empty input has to be answered before the cap is looked
  // at.
  for (std::uint64_t cap : {std::uint64_t{0}, std::uint64_t{1}, kDefaultMaxDecompressBytes}) {
    auto r = decode_flate(cap, {});
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->empty());
  }
}

TEST(FlateTest, DamagedFirstHeaderByteRecoversBySkippingTheHeader) {
  CaptureSink sink;
  // The low four bits of the first zlib byte name the method and must be 8; 0x79 gives 9.
  // Everything after the two header bytes is intact, so skipping them is enough, and the exact
  // message list shows that no later step runs.
  Bytes damaged = test::from_hex("799c730a51d07733543034520849533037523007b15214343c527372f2351542b2145c4300977908d1");
  auto r = decode_flate(kDefaultMaxDecompressBytes, damaged);
  ASSERT_TRUE(r) << error_text(r);
  EXPECT_EQ(text_of(*r), kContent);
  auto lines = sink.messages();
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "Zlib decode failed, trying raw deflate",
                       "Trying deflate after skipping potential corrupt zlib header",
                       "Deflate with header skip succeeded: 36 bytes",
                   }));
  for (const auto& rec : sink.records()) EXPECT_EQ(rec.target, "pdf_kolim::decoders::flate");
}

TEST(FlateTest, RawDeflateWithoutHeader) {
  CaptureSink sink;
  Bytes content = bytes_of(kContent);
  // Window bits of -15 make zlib write bare deflate data with no header and no check value.
  auto r = decode_flate(kDefaultMaxDecompressBytes, deflate_bytes(content, -15));
  ASSERT_TRUE(r) << error_text(r);
  EXPECT_EQ(*r, content);
  EXPECT_EQ(sink.messages(), (std::vector<std::string>{"Zlib decode failed, trying raw deflate",
                                                       "Raw deflate recovery succeeded: 36 bytes"}));
}

TEST(FlateTest, TruncatedStreamKeepsTheBytesBeforeTheCut) {
  std::string text;
  for (int i = 0; i < 400; ++i) text += "BT /F1 12 Tf " + std::to_string(i) + " 700 Td (line) Tj ET\n";
  Bytes full = deflate_bytes(bytes_of(text));
  Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(full.size() / 2));
  CaptureSink sink;
  auto r = decode_flate(kDefaultMaxDecompressBytes, cut);
  ASSERT_TRUE(r) << error_text(r);
  ASSERT_FALSE(r->empty());
  EXPECT_LT(r->size(), text.size());
  // Bytes recovered from a cut stream must be an exact prefix of the text, not merely some output.
  EXPECT_EQ(text.substr(0, r->size()), text_of(*r));
  EXPECT_TRUE(sink.contains("FlateDecode partial recovery: extracted"));
}

TEST(FlateTest, GarbageBeforeRawDeflateIsFoundByTheScan) {
  // A deflate block that begins with 0xFF has the reserved type 3. Starting at 0 or after a
  // two-byte skip therefore fails, and offset 5 is the first at which the real data begins.
  Bytes data = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  Bytes raw = deflate_bytes(bytes_of(kContent), -15);
  data.insert(data.end(), raw.begin(), raw.end());
  CaptureSink sink;
  auto r = decode_flate(kDefaultMaxDecompressBytes, data);
  ASSERT_TRUE(r) << error_text(r);
  EXPECT_EQ(text_of(*r), kContent);
  EXPECT_TRUE(sink.contains("Trying brute-force scan for valid deflate data"));
  EXPECT_TRUE(sink.contains("Brute-force deflate recovery succeeded at offset 5: 36 bytes (validated PDF content)"));
}

TEST(FlateTest, HeaderCorrectionNamesTheMethodAndByte) {
  CaptureSink sink;
  // The low four bits of 0x1A are 10, the method number named in the message.
  Bytes data = {0x1A, 0x00, 0x01};
  auto r = decode_flate(kDefaultMaxDecompressBytes, data);
  EXPECT_FALSE(r);
  EXPECT_TRUE(sink.contains("Detected invalid compression method 10 in header byte 0x1a, trying with corrected header"));
  EXPECT_TRUE(sink.contains("Header correction failed"));
}

TEST(FlateTest, AllStagesFailingGivesTheFinalError) {
  Bytes data = {0xFF, 0xFF, 0xFF, 0xFF};
  CaptureSink sink;
  auto r = decode_flate(kDefaultMaxDecompressBytes, data);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), PdfError::Kind::Decode);
  std::string text = r.error().display();
  // Passing 0 to rfind allows a match only at the start, so this tests for a prefix.
  EXPECT_EQ(text.rfind("Stream decoding error: FlateDecode decompression failed: stream is labeled as compressed", 0),
            0u)
      << text;
  EXPECT_NE(text.find("Compressed size: 4 bytes."), std::string::npos) << text;
  EXPECT_TRUE(sink.contains("Stream labeled as FlateDecode but cannot be decompressed - this violates PDF spec"));
}

TEST(FlateTest, ShortInputsSkipStagesThatNeedMoreBytes) {
  // One byte: no header skip, no header correction, no scan offsets.
  CaptureSink one;
  EXPECT_FALSE(decode_flate(kDefaultMaxDecompressBytes, Bytes{0x1A}));
  EXPECT_FALSE(one.contains("skipping potential corrupt zlib header"));
  EXPECT_FALSE(one.contains("Detected invalid compression method"));
}

TEST(FlateTest, CapFromEnvironment) {
  struct Case {
    std::optional<std::string> value;
    std::uint64_t cap;
  };
  // A plain count of mebibytes with an optional single plus sign is accepted; other text falls
  // back to the default. "0" is a real setting, not a request for the default. 2^64 does not
  // parse, whereas 2^64 - 1 does, and its product with 1 MiB is held at UINT64_MAX instead of
  // wrapping.
  const Case cases[] = {
      {"+64", 64 * kMiB},
      {"64", 64 * kMiB},
      {" 64", kDefaultMaxDecompressBytes},
      {"64 ", kDefaultMaxDecompressBytes},
      {"-1", kDefaultMaxDecompressBytes},
      {"1.5", kDefaultMaxDecompressBytes},
      {"+", kDefaultMaxDecompressBytes},
      {"", kDefaultMaxDecompressBytes},
      {"++1", kDefaultMaxDecompressBytes},
      {std::nullopt, kDefaultMaxDecompressBytes},
      {"0", 0},
      {"18446744073709551616", kDefaultMaxDecompressBytes},  // overflows 64 bits
      {"18446744073709551615", UINT64_MAX},                  // product saturates
  };
  for (const auto& c : cases) {
    test::ScopedEnv env("PDF_KOLIM_MAX_DECOMPRESS_MB", c.value);
    EXPECT_EQ(max_decompress_bytes(), c.cap) << (c.value ? "'" + *c.value + "'" : "unset");
  }
}

TEST(FlateTest, ZeroCapRefusesEveryNonEmptyInput) {
  test::ScopedEnv env("PDF_KOLIM_MAX_DECOMPRESS_MB", "0");
  // The third stream decodes to no bytes at all, yet it is refused too: reaching the cap is
  // enough, and an output of 0 reaches a cap of 0.
  const Bytes inputs[] = {deflate_bytes(bytes_of(kContent)), Bytes{0xFF}, deflate_bytes({}), Bytes{0x00, 0x01}};
  for (const auto& in : inputs) {
    auto r = apply_filter_chain(in, {"FlateDecode"}, std::nullopt);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(),
              "Stream decoding error: FlateDecode output reached the 0 MB safety limit; stream may be a flate bomb or "
              "an unusually large image");
  }
}

TEST(FlateTest, OutputEqualToTheCapIsRefused) {
  Bytes content(kMiB, 'a');
  Bytes packed = deflate_bytes(content);
  EXPECT_FALSE(decode_flate(kMiB, packed));
  // The cap is exclusive: 1,048,576 bytes fail under a cap of 1,048,576 and pass under 1,048,577.
  auto below = decode_flate(kMiB + 1, packed);
  ASSERT_TRUE(below);
  EXPECT_EQ(below->size(), kMiB);
  EXPECT_EQ(error_text(decode_flate(kMiB, packed)),
            "Stream decoding error: FlateDecode output reached the 1 MB safety limit; stream may be a flate bomb or "
            "an unusually large image");
  auto check = check_decompressed_size(kDefaultMaxDecompressBytes, kDefaultMaxDecompressBytes);
  ASSERT_FALSE(check);
  EXPECT_NE(check.error().display().find("the 256 MB safety limit"), std::string::npos);
  EXPECT_TRUE(check_decompressed_size(kDefaultMaxDecompressBytes - 1, kDefaultMaxDecompressBytes));
}

TEST(FlateTest, ContentHeuristics) {
  struct Case {
    std::string_view bytes;
    bool looks;
    bool op;
  };
  // An operator counts even inside other letters, as in "xxTjxx". Without a keyword the share of
  // printable bytes decides, and 4 of 5 is just enough.
  const Case cases[] = {
      {"", false, false},
      {"xxTjxx", true, true},
      {"stream", true, false},
      {"endob", true, false},  // printable
      {"%PDF-", true, false},
      {"\x01\x02\x03\x04\x05\x06\x07\x08\x0b\x0e", false, false},
      {"abcd\x01", true, false},      // exactly 80 per cent printable
      {"abc\x01\x02", false, false},  // 60 per cent
  };
  for (const auto& c : cases) {
    Bytes b = bytes_of(c.bytes);
    EXPECT_EQ(looks_like_pdf_content(b), c.looks) << c.bytes;
    EXPECT_EQ(contains_text_operator(b), c.op) << c.bytes;
  }
}

}  // namespace
}  // namespace pdf_kolim
