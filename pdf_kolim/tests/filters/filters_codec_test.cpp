/*
 * Tests the individual decoders (LZW, RunLength, ASCII85, ASCIIHex, Brotli) on small hand-made
 * inputs, then checks that expanding filters stop at the decompression cap. The codec tests call a
 * decoder directly, or through apply_filter_chain when parameters or the chain matter. The cap
 * reaches a decoder as an argument in direct calls and through an environment variable in the
 * chain tests. The last test repeats the cap checks in a child process with little address space
 * left, so holding the full output would fail there.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <string>

#ifdef PDF_KOLIM_TEST_BROTLIENC
#include <brotli/encode.h>
#endif

#include "filters_test_util.h"
#include "pdf_kolim/filters.h"
#include "platform/log.h"

namespace pdf_kolim {
namespace {

using platform::log::CaptureSink;
using test::Bytes;
using test::bytes_of;

// The decoders' messages count in the same unit: a cap of kMiB bytes is reported as "1 MB".
constexpr std::uint64_t kMiB = 1024 * 1024;

// Packs codes of one width, most significant bit first.
Bytes pack_codes(std::initializer_list<unsigned> codes, unsigned width = 9) {
  Bytes out;
  std::uint64_t acc = 0;
  unsigned bits = 0;
  for (unsigned c : codes) {
    // Only the low "bits" bits of acc are still pending; older ones drift upwards and are cut off
    // by the byte cast. A code has to fit in width, or its top bits would overwrite the end of the
    // code before it.
    acc = (acc << width) | c;
    bits += width;
    while (bits >= 8) {
      out.push_back(static_cast<std::uint8_t>(acc >> (bits - 8)));
      bits -= 8;
    }
  }
  // The last byte is filled with zero bits on the right. Code 65 alone, 001000001 in nine bits,
  // gives 0x20 and then 0x80.
  if (bits > 0) out.push_back(static_cast<std::uint8_t>(acc << (8 - bits)));
  return out;
}

// Text with enough variety to fill the LZW table past several width changes.
Bytes varied_text(std::size_t n) {
  Bytes out;
  std::uint32_t x = 12345;
  while (out.size() < n) {
    x = x * 1103515245u + 12345u;
    // The string has 18 characters, so the index never reaches its terminating null. With the
    // fixed seed the text is the same on each run.
    out.push_back(static_cast<std::uint8_t>("abcdefghij klmnop\n"[(x >> 16) % 18]));
  }
  return out;
}

std::string failure(const PdfResult<DecodedBytes>& r) {
  return r ? std::string("<ok>") : r.error().display();
}

TEST(LzwTest, DecodesCodeSequences) {
  struct Case {
    const char* label;
    Bytes in;
    Bytes out;
  };
  // Code 256 clears the table, 257 ends the data and 258 is the first free entry. After A and B,
  // 258 stands for AB. In the second case 258 arrives before its entry is complete, so it means
  // the previous string plus that string's own first character: A, then AA. Neither the leading
  // clear nor the end code is required.
  const Case cases[] = {
      {"clear, A, B, AB, end", pack_codes({256, 65, 66, 258, 257}), {0x41, 0x42, 0x41, 0x42}},
      {"code defined by itself", pack_codes({65, 258, 257}), {0x41, 0x41, 0x41}},
      {"no end code", pack_codes({65, 66}), {0x41, 0x42}},
      {"empty", {}, {}},
      {"stops inside a code", Bytes{0x20, 0x80}, {0x41}},  // 65 then 7 stray bits
  };
  for (const auto& c : cases) {
    auto r = decode_lzw(c.in);
    ASSERT_TRUE(r) << c.label << ": " << failure(r);
    EXPECT_EQ(*r, c.out) << c.label;
  }
}

TEST(LzwTest, InvalidCodeFailsAfterTryingBothSwitches) {
  CaptureSink sink;
  // After a single code the table has no new entries, so 258 is the highest code that could be
  // valid. 300 is beyond it whichever width switch is used, so the fallback fails too and its
  // error is the one returned.
  auto r = decode_lzw(pack_codes({65, 300}));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), "Stream decoding error: Invalid LZW code: 300 (next_code=258, code_bits=9)");
  ASSERT_EQ(sink.records().size(), 1u);
  EXPECT_EQ(sink.records()[0].target, "pdf_kolim::decoders::lzw");
  EXPECT_TRUE(sink.records()[0].message.ends_with(", falling back to custom"));
}

TEST(LzwTest, EarlyChangePicksTheWidthSwitchTriedFirst) {
  // Both switches read a stream alike while codes stay at 9 bits, so the text has to be long
  // enough to force wider codes.
  const Bytes text = varied_text(20000);
  for (bool early : {true, false}) {
    Bytes encoded = test::lzw_encode(text, early);
    {
      CaptureSink sink;
      auto r = decode_lzw(encoded, kDefaultMaxDecompressBytes, early ? 1 : 0);
      ASSERT_TRUE(r) << failure(r);
      EXPECT_EQ(*r, text);
      EXPECT_TRUE(sink.records().empty()) << "matching switch needs no fallback";
    }
    {
      // The other switch goes wrong at the first width change and falls back.
      CaptureSink sink;
      // A wrong setting costs a log record and a second attempt, but the caller still gets the
      // right text.
      auto r = decode_lzw(encoded, kDefaultMaxDecompressBytes, early ? 0 : 1);
      ASSERT_TRUE(r) << failure(r);
      EXPECT_EQ(*r, text);
      EXPECT_TRUE(sink.contains("falling back to custom"));
    }
  }
}

TEST(LzwTest, EarlyChangeIsReadFromDecodeParms) {
  const Bytes text = varied_text(5000);
  Bytes late = test::lzw_encode(text, false);
  DecodeParams p;
  // The default is 1, so 0 shows whether the parameter gets through.
  p.early_change = 0;
  CaptureSink sink;
  auto r = apply_filter_chain(late, {"LZWDecode"}, p);
  ASSERT_TRUE(r) << failure(r);
  EXPECT_EQ(*r, text);
  // This is the check that counts: if the parameter were ignored, the fallback would still produce
  // the right text, but it would leave a record.
  EXPECT_TRUE(sink.records().empty());
}

TEST(RunLengthTest, Table) {
  struct Case {
    const char* label;
    Bytes in;
    std::optional<Bytes> out;
    std::string error;
  };
  // A length byte n up to 127 is followed by n + 1 literal bytes, 128 ends the data, and a larger
  // n repeats the next byte 257 - n times. So 0x02 copies 3 bytes, 0xFE (254) repeats 3 times,
  // 0x81 (129) repeats 128 times, and 0x05 needs 6 bytes where only 2 are left.
  const Case cases[] = {
      {"literal, run, end", {0x02, 0x41, 0x42, 0x43, 0xFE, 0x44, 0x80}, Bytes{0x41, 0x42, 0x43, 0x44, 0x44, 0x44}, ""},
      {"end marker ignores the rest", {0x00, 0x41, 0x80, 0x05}, Bytes{0x41}, ""},
      {"no end marker", {0x81, 0x00}, Bytes(128, 0), ""},
      {"empty", {}, Bytes{}, ""},
      {"short literal", {0x05, 0x41, 0x42}, std::nullopt,
       "RunLengthDecode: not enough data for literal run (need 6, have 2)"},
      {"missing run byte", {0xFF}, std::nullopt, "RunLengthDecode: missing byte for run"},
  };
  for (const auto& c : cases) {
    auto r = decode_run_length(c.in);
    if (c.out) {
      ASSERT_TRUE(r) << c.label << ": " << failure(r);
      EXPECT_EQ(*r, *c.out) << c.label;
    } else {
      EXPECT_EQ(failure(r), "Stream decoding error: " + c.error) << c.label;
    }
  }
}

// Whitespace is skipped even inside a group, and "~" ends the data so that later text is ignored.
// A leading "<~" is therefore not a header: "<" counts as a digit, "~" ends the input, and a group
// of one character is left.
TEST(Ascii85Test, Table) {
  struct Case {
    std::string in;
    std::optional<Bytes> out;
    std::string error;
  };
  // Each character is a base-85 digit counted from "!", so "u" (84) is the highest and "v" is
  // invalid. A short group is padded with "u" and yields one byte fewer than it has characters:
  // "9jqo" gives 3. "s8W-!" would be 0xFFFFFFFF, so "s8W-#" overflows by 2, and "s8W-" overflows
  // once padded. Byte 0xE9 is quoted in the message as a two-byte UTF-8 character.
  const Case cases[] = {
      {"z", Bytes{0, 0, 0, 0}, ""},
      {"9jqo^", Bytes{0x4D, 0x61, 0x6E, 0x20}, ""},
      {"9jqo~>", Bytes{0x4D, 0x61, 0x6E}, ""},
      {"9j qo\n^z", Bytes{0x4D, 0x61, 0x6E, 0x20, 0, 0, 0, 0}, ""},
      {"9jqo^~>9jqo^", Bytes{0x4D, 0x61, 0x6E, 0x20}, ""},
      {"", Bytes{}, ""},
      {"9~>", std::nullopt, "ASCII85Decode: incomplete group (need at least 2 characters)"},
      {"<~9jqo^~>", std::nullopt, "ASCII85Decode: incomplete group (need at least 2 characters)"},
      {"ab z", std::nullopt, "ASCII85Decode: 'z' must not appear in the middle of a group"},
      {"s8W-#", std::nullopt, "ASCII85Decode: overflow in decoding"},
      {"s8W-", std::nullopt, "ASCII85Decode: overflow in padding"},
      {"9jv", std::nullopt, "ASCII85Decode: invalid character 'v'"},
      {"9j\xe9", std::nullopt, "ASCII85Decode: invalid character '\xc3\xa9'"},
  };
  for (const auto& c : cases) {
    auto r = decode_ascii85(bytes_of(c.in));
    if (c.out) {
      ASSERT_TRUE(r) << c.in << ": " << failure(r);
      EXPECT_EQ(*r, *c.out) << c.in;
    } else {
      EXPECT_EQ(failure(r), "Stream decoding error: " + c.error) << c.in;
    }
  }
}

TEST(AsciiHexTest, Table) {
  struct Case {
    std::string in;
    std::optional<Bytes> out;
    std::string error;
  };
  // An odd last digit is paired with 0, so "414" ends in 0x40. The ">" is skipped like whitespace
  // and does not stop decoding: "41>42" gives both bytes, and in "a>f" the digits on either side
  // join into 0xAF.
  const Case cases[] = {
      {"48 65 6C6C 6F>", Bytes{0x48, 0x65, 0x6C, 0x6C, 0x6F}, ""},
      {"414>", Bytes{0x41, 0x40}, ""},
      {"41>42", Bytes{0x41, 0x42}, ""},
      {"4\n1 a>f", Bytes{0x41, 0xAF}, ""},
      {"", Bytes{}, ""},
      {"4G", std::nullopt, "ASCIIHexDecode: invalid hex digit 'G'"},
      {"G4", std::nullopt, "ASCIIHexDecode: invalid hex digit 'G'"},
  };
  for (const auto& c : cases) {
    auto r = decode_ascii_hex(bytes_of(c.in));
    if (c.out) {
      ASSERT_TRUE(r) << c.in << ": " << failure(r);
      EXPECT_EQ(*r, *c.out) << c.in;
    } else {
      EXPECT_EQ(failure(r), "Stream decoding error: " + c.error) << c.in;
    }
  }
}

#ifdef PDF_KOLIM_TEST_BROTLIENC
Bytes brotli_bytes(const Bytes& in) {
  std::size_t size = BrotliEncoderMaxCompressedSize(in.size()) + 16;
  Bytes out(size);
  // The size is the buffer's capacity on the way in and the compressed length on the way out,
  // hence the resize afterwards.
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, in.size(), in.data(), &size,
                        out.data());
  out.resize(size);
  return out;
}

TEST(BrotliTest, DecodesAndBoundsOutput) {
  Bytes text = varied_text(100000);
  auto r = apply_filter_chain(brotli_bytes(text), {"BrotliDecode"}, std::nullopt);
  ASSERT_TRUE(r) << failure(r);
  EXPECT_EQ(*r, text);

  Bytes bomb = brotli_bytes(Bytes(8 * kMiB, 0));
  // The input has to be tiny to show that the limit applies to the output, not to the size of the
  // stream.
  EXPECT_LT(bomb.size(), 1024u);
  EXPECT_EQ(failure(decode_brotli(bomb, kMiB)),
            "Stream decoding error: BrotliDecode output reached the 1 MB safety limit; stream may be a decompression "
            "bomb or an unusually large image");
}

TEST(BrotliTest, EmptyAndTruncatedStreams) {
  auto empty = apply_filter_chain(brotli_bytes(Bytes()), {"BrotliDecode"}, std::nullopt);
  ASSERT_TRUE(empty) << failure(empty);
  EXPECT_TRUE(empty->empty());

  Bytes whole = brotli_bytes(varied_text(50000));
  // A stream cut in half has to be an error, not a shorter text.
  Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2));
  auto truncated = decode_brotli(cut);
  ASSERT_FALSE(truncated);
  EXPECT_EQ(truncated.error().kind(), PdfError::Kind::Decode);
  EXPECT_TRUE(truncated.error().display().starts_with("Stream decoding error: BrotliDecode: "))
      << truncated.error().display();
}
#endif

// Needs no encoder, so it stays outside the conditional block and is built in either case.
TEST(BrotliTest, BrokenDataNamesTheDecoder) {
  auto r = decode_brotli(bytes_of("this is not brotli data at all"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), PdfError::Kind::Decode);
  EXPECT_TRUE(r.error().display().starts_with("Stream decoding error: BrotliDecode: ")) << r.error().display();
}

// Small inputs that expand past a lowered cap fail cleanly in every
// expanding decoder, whichever step of a chain they sit in.
TEST(DecompressionBombTest, ExpandingStepsStopAtTheCap) {
  test::ScopedEnv env("PDF_KOLIM_MAX_DECOMPRESS_MB", "1");
  const std::string tail = " output reached the 1 MB safety limit; stream may be a ";

  Bytes flate_bomb = test::deflate_bytes(Bytes(2 * kMiB, 0));
  EXPECT_LT(flate_bomb.size(), 4096u);
  auto f = apply_filter_chain(flate_bomb, {"FlateDecode"}, std::nullopt);
  EXPECT_NE(failure(f).find("FlateDecode" + tail + "flate bomb"), std::string::npos) << failure(f);

  Bytes rl;
  // Each pair expands to 128 zeros, 2,560,000 bytes in all, while the pairs themselves take
  // 40,000. The Flate step thus stays below the cap and the error has to come from
  // RunLengthDecode.
  for (int i = 0; i < 20000; ++i) rl.insert(rl.end(), {0x81, 0x00});  // 2.5 MB of zeros
  Bytes rl_packed = test::deflate_bytes(rl);
  EXPECT_LT(rl_packed.size(), 1024u);
  auto r = apply_filter_chain(rl_packed, {"FlateDecode", "RunLengthDecode"}, std::nullopt);
  EXPECT_NE(failure(r).find("RunLengthDecode" + tail), std::string::npos) << failure(r);

  Bytes lzw = test::lzw_encode(Bytes(4 * kMiB, 0), true);
  Bytes lzw_packed = test::deflate_bytes(lzw);
  EXPECT_LT(lzw_packed.size(), 8192u);
  auto l = apply_filter_chain(lzw_packed, {"FlateDecode", "LZWDecode"}, std::nullopt);
  EXPECT_NE(failure(l).find("LZWDecode" + tail), std::string::npos) << failure(l);

  // The same data below the cap decodes.
  test::ScopedEnv larger("PDF_KOLIM_MAX_DECOMPRESS_MB", "8");
  // The same input now passes within the same process, so the cap has to be looked up again for
  // later calls rather than fixed at the first one.
  auto ok = apply_filter_chain(lzw_packed, {"FlateDecode", "LZWDecode"}, std::nullopt);
  ASSERT_TRUE(ok) << failure(ok);
  EXPECT_EQ(ok->size(), 4 * kMiB);
}

// Virtual memory of this process in bytes.
std::uint64_t address_space_in_use() {
  // The first number in statm is the total size of the process in pages, hence the multiplication
  // by the page size. This exists on Linux only.
  std::ifstream statm("/proc/self/statm");
  std::uint64_t pages = 0;
  statm >> pages;
  return pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

// With the address space limited to what is in use plus 24 MiB, bombs that
// expand to 32-64 MiB still fail with the cap's error rather than running out
// of memory: no step holds more than the 2 MiB cap.
TEST(DecompressionBombDeathTest, NeverHoldsMoreThanTheCap) {
  // The 1 MiB buffer is fed to deflate 64 times, which makes a 64 MiB bomb without allocating that
  // much here.
  Bytes zeros(kMiB, 0);
  Bytes flate_bomb;
  {
    z_stream zs{};
    deflateInit(&zs, 9);
    Bytes chunk(64 * 1024);
    for (int i = 0; i < 64; ++i) {
      zs.next_in = zeros.data();
      zs.avail_in = static_cast<uInt>(zeros.size());
      // Z_FINISH may come only with the last block, since it closes the stream.
      const int flush = i == 63 ? Z_FINISH : Z_NO_FLUSH;
      // A completely filled chunk means zlib may have more output waiting, so the call is repeated
      // until some room is left over.
      do {
        zs.next_out = chunk.data();
        zs.avail_out = static_cast<uInt>(chunk.size());
        deflate(&zs, flush);
        flate_bomb.insert(flate_bomb.end(), chunk.data(), zs.next_out);
      } while (zs.avail_out == 0);
    }
    deflateEnd(&zs);
  }
  Bytes rl;
  // The pairs take 1 MiB, which is below the 2 MiB cap, so the Flate step lets them through to
  // RunLengthDecode.
  for (int i = 0; i < 512 * 1024; ++i) rl.insert(rl.end(), {0x81, 0x00});  // 64 MiB of zeros
  const Bytes rl_packed = test::deflate_bytes(rl);
  const Bytes lzw = test::lzw_encode(Bytes(32 * kMiB, 0), true);
  // The block runs in a child process, so the lowered hard limit and the environment change do not
  // reach the other tests. The inputs are built beforehand and so count as memory already in use,
  // not against the 24 MiB.
  EXPECT_EXIT(
      {
        test::ScopedEnv env("PDF_KOLIM_MAX_DECOMPRESS_MB", "2");
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = address_space_in_use() + 24 * kMiB;
        setrlimit(RLIMIT_AS, &limit);
        int status = 0;
        auto check = [&](const PdfResult<DecodedBytes>& r, std::string_view filter, int bit) {
          // A success counts as a failure here, as does any other error, running out of memory
          // included. Each filter has its own bit, so exit code 6 would mean that RunLengthDecode
          // and LZWDecode both went wrong.
          if (r || r.error().display().find(std::string(filter) + " output reached the 2 MB") == std::string::npos) {
            status |= bit;
          }
        };
        check(apply_filter_chain(flate_bomb, {"FlateDecode"}, std::nullopt), "FlateDecode", 1);
        check(apply_filter_chain(rl_packed, {"FlateDecode", "RunLengthDecode"}, std::nullopt), "RunLengthDecode", 2);
        check(apply_filter_chain(lzw, {"LZWDecode"}, std::nullopt), "LZWDecode", 4);
        std::_Exit(status);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace pdf_kolim
