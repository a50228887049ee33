/*
 * Tests the CCITT fax decoder against streams written out bit by bit. BitWriter packs strings of 0
 * and 1 into bytes, `params` sets up the decoder and `failure` turns a result into text that can
 * be compared. Decoded rows are packed with 1 for black, the leftmost pixel in the top bit. When
 * PDF_KOLIM_TEST_LIBTIFF is defined, a generated picture is also encoded by libtiff in several
 * modes and must decode to the very same bytes.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#ifdef PDF_KOLIM_TEST_LIBTIFF
#include <tiffio.h>
#include <unistd.h>
#endif

#include "filters_test_util.h"
#include "pdf_kolim/ccitt.h"

namespace pdf_kolim {
namespace {

using test::Bytes;

// Builds a bit stream from strings of '0' and '1'.
class BitWriter {
 public:
  // Characters other than 0 and 1 are skipped, so spaces can set codes apart in the tests. Bits
  // fill each byte from the top and unused ones stay zero: "1 1" gives the single byte 0xC0.
  BitWriter& bits(std::string_view s) {
    for (char c : s) {
      if (c != '0' && c != '1') continue;
      if (n_ % 8 == 0) out_.push_back(0);
      if (c == '1') out_.back() |= static_cast<std::uint8_t>(0x80 >> (n_ % 8));
      ++n_;
    }
    return *this;
  }
  // Fills with zeros up to the next byte and adds nothing when already on a boundary.
  BitWriter& align() {
    while (n_ % 8 != 0) bits("0");
    return *this;
  }
  Bytes bytes() const { return out_; }

 private:
  Bytes out_;
  std::size_t n_ = 0;
};

constexpr std::string_view kEol = "000000000001";
constexpr std::string_view kWhite8 = "10011";
// The code for three white pixels, then the one for five black. Rows start with white, so at eight
// columns this is a full row, 0001 1111 or 0x1F.
constexpr std::string_view kWhite3Black5 = "1000 0011";

// A negative `k` selects G4, zero one-dimensional G3 and a positive one mixed G3. Without `rows`
// the decoder has to find the end of the image from the data.
CcittParams params(std::int64_t k, std::uint32_t columns, std::optional<std::uint32_t> rows = std::nullopt) {
  CcittParams p;
  p.k = k;
  p.columns = columns;
  p.rows = rows;
  return p;
}

std::string failure(const PdfResult<CcittDecodeResult>& r) { return r ? "<ok>" : r.error().display(); }

TEST(CcittTest, PackRows) {
  struct Case {
    std::vector<std::uint16_t> changes;
    std::uint32_t width;
    Bytes packed;
  };
  // Each number is a column where the colour flips, starting from white. {2, 5} makes columns 2 to
  // 4 black, which is 0011 1000 or 0x38. An odd count leaves the last run black up to the width,
  // and bits past the width stay zero.
  const Case cases[] = {
      {{3}, 8, {0x1F}},
      {{}, 8, {0x00}},
      {{}, 13, {0x00, 0x00}},
      {{0}, 8, {0xFF}},
      {{2, 5}, 8, {0x38}},
      {{3, 20}, 10, {0x1F, 0xC0}},     // the run stops at the width
      {{1, 2, 4, 6}, 8, {0x4C}},
      {{8}, 8, {0x00}},                // a change at the width sets nothing
      {{0, 9, 12, 30}, 20, {0xFF, 0x8F, 0xF0}},
      {{}, 0, {}},
  };
  for (const auto& c : cases) {
    auto r = ccitt_bilevel_pack_rows(c.changes, c.width);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, c.packed) << c.width;
  }
}

TEST(CcittTest, SmallImages) {
  struct Case {
    const char* label;
    Bytes data;
    CcittParams p;
    Bytes out;
    std::uint64_t rows;
    bool partial;
  };
  // In the second case 001 opens a horizontal pair, 0111 is white 2, 10 is black 3 and the last 1
  // runs white to the edge, giving 0x38. Each later 111 follows the three edges of the row above.
  // Leftover bits make the result partial in the third case, which has no row count, but not in
  // the first, which asks for two rows. In the mixed case a 1 or 0 before each row tells whether
  // it is coded alone or against the row above.
  const Case cases[] = {
      {"G4 two V0 rows", BitWriter().bits("1 1").bytes(), params(-1, 8, 2), {0x00, 0x00}, 2, false},
      {"G4 rows end with the data", BitWriter().bits("001 0111 10 1  111  111").bytes(), params(-1, 8),
       {0x38, 0x38, 0x38}, 3, false},
      {"G4 stray bits after the rows", BitWriter().bits("001 1000 0011  1 1").bytes(), params(-1, 8), {0x1F, 0x1F}, 2,
       true},
      // Row 0 (VL1, VL2, V0) records the changes 12 then 11; against that line
      // row 1's pass goes to 11, and b1 for VL1 is still 12, left of the end.
      {"G4 reference line whose changes go backwards", BitWriter().bits("010 000010 1  0001 010 0000011").bytes(),
       params(-1, 13), {0x00, 0x00, 0x00, 0x18}, 2, false},
      {"G3 white 3 black 5", BitWriter().bits(kWhite3Black5).bytes(), params(0, 8, 1), {0x1F}, 1, false},
      {"G3 EOLs before rows", BitWriter().bits(kEol).bits(kWhite3Black5).bits(kEol).bits(kWhite8).bytes(),
       params(0, 8, 2), {0x1F, 0x00}, 2, false},
      {"G3 mixed: 1-D row then a 2-D V0 row", BitWriter().bits("1").bits(kWhite3Black5).bits("0 1 1").bytes(),
       params(2, 8, 2), {0x1F, 0x1F}, 2, false},
      {"G3 black run past the width ends the row", BitWriter().bits("1000 000101").bytes(), params(0, 8, 1), {0x1F},
       1, false},
  };
  for (const auto& c : cases) {
    auto r = decode_ccitt(c.data, c.p);
    ASSERT_TRUE(r) << c.label << ": " << failure(r);
    EXPECT_EQ(r->data, c.out) << c.label;
    EXPECT_EQ(r->rows, c.rows) << c.label;
    EXPECT_EQ(r->partial, c.partial) << c.label;
  }
}

TEST(CcittTest, EndOfBlockAndPadding) {
  BitWriter g4;
  // A row equal to the white line above it takes a single bit.
  for (int i = 0; i < 10; ++i) g4.bits("1");
  // Two EOLs in a row end a G4 image, so stopping after 10 of the 12 rows counts as clean.
  g4.bits(kEol).bits(kEol);
  auto r = decode_ccitt(g4.bytes(), params(-1, 16, 12));
  ASSERT_TRUE(r) << failure(r);
  EXPECT_EQ(r->rows, 10u);
  EXPECT_FALSE(r->partial);
  // Twelve rows of two bytes: the two rows not in the data are filled with white, though `rows`
  // still reports 10.
  EXPECT_EQ(r->data, Bytes(24, 0));
}

TEST(CcittTest, DamagedStreamsKeepTheGoodRows) {
  BitWriter broken;
  for (int i = 0; i < 5; ++i) broken.bits(kWhite3Black5);
  broken.bits("00000000 1 0101");  // matches no code, and is no EOL
  auto r = decode_ccitt(broken.bytes(), params(0, 8, 8));
  ASSERT_TRUE(r) << failure(r);
  EXPECT_EQ(r->rows, 5u);
  EXPECT_TRUE(r->partial);
  // Three white rows bring the output up to the eight asked for. `rows` and `partial` are what
  // tell a caller that they were not decoded.
  EXPECT_EQ(r->data, (Bytes{0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0, 0, 0}));

  // Without /Rows there is no padding.
  auto unpadded = decode_ccitt(broken.bytes(), params(0, 8));
  ASSERT_TRUE(unpadded);
  EXPECT_EQ(unpadded->data.size(), 5u);
  EXPECT_TRUE(unpadded->partial);

  // Six EOLs return to control: a clean end.
  BitWriter rtc;
  rtc.bits(kWhite3Black5);
  for (int i = 0; i < 6; ++i) rtc.bits(kEol);
  // A good row after the end mark, which must not be decoded; `rows` staying at 1 proves it.
  rtc.bits(kWhite3Black5);
  auto ended = decode_ccitt(rtc.bytes(), params(0, 8));
  ASSERT_TRUE(ended) << failure(ended);
  EXPECT_EQ(ended->rows, 1u);
  EXPECT_FALSE(ended->partial);
}

TEST(CcittTest, ByteAlignStopsAtANonZeroFill) {
  CcittParams p = params(0, 8, 6);
  p.encoded_byte_align = true;
  BitWriter w;
  // Each row is the five bits 10011 plus three zero fill bits, exactly one byte.
  w.bits(kWhite8).align().bits(kWhite8).align();
  w.bits(kWhite8).bits("001");  // a fill bit set before row 3, which starts at it:
  w.bits("000 0011");            // "1" + "000 0011" is white 3, black 5
  w.bits(kWhite8).bits(kWhite3Black5).bits(kWhite8);  // later rows are not aligned
  auto r = decode_ccitt(w.bytes(), p);
  ASSERT_TRUE(r) << failure(r);
  EXPECT_EQ(r->rows, 6u);
  EXPECT_FALSE(r->partial);
  EXPECT_EQ(r->data, (Bytes{0x00, 0x00, 0x00, 0x1F, 0x00, 0x1F}));
}

TEST(CcittTest, Failures) {
  struct Case {
    const char* label;
    Bytes data;
    CcittParams p;
    std::string text;
  };
  // 65544 cut to 16 bits would be 8, a valid width, so the limit has to be checked on the full
  // number. The last two cases hold end marks and no row, which is reported as an error and not as
  // an empty image.
  const Case cases[] = {
      {"columns 0", Bytes{0xFF}, params(-1, 0), "CCITT decode requires /Columns"},
      {"columns wrap", Bytes{0xFF}, params(-1, 65536 + 8), "CCITT decode supports at most 65535 /Columns, got 65544"},
      {"G3 first row", Bytes{0x00, 0x80}, params(0, 8), "CCITT G3: stream undecodable from first row"},
      {"G4 first row", BitWriter().bits("0000001").bytes(), params(-1, 8), "CCITT: stream undecodable from first row"},
      {"G4 no output", BitWriter().bits(kEol).bytes(), params(-1, 8), "CCITT: no output produced"},
      {"G3 no output", BitWriter().bits(kEol).bits(kEol).bits(kEol).bits(kEol).bits(kEol).bits(kEol).bytes(),
       params(0, 8), "CCITT G3: no output produced"},
  };
  for (const auto& c : cases) {
    auto r = decode_ccitt(c.data, c.p);
    EXPECT_EQ(failure(r), "Stream decoding error: " + c.text) << c.label;
  }
}

TEST(CcittTest, OutputStaysBelowTheCap) {
  // A row of 65535 columns takes 8192 bytes, so 200 rows need 1,638,400 bytes, more than the
  // 1,048,576 allowed.
  constexpr std::uint64_t kMiB = 1024 * 1024;
  const std::string text =
      "Stream decoding error: CCITTFaxDecode output reached the 1 MB safety limit; stream may be a decompression bomb "
      "or an unusually large image";
  // /Rows promising more than the cap is refused before anything is reserved.
  EXPECT_EQ(failure(decode_ccitt(Bytes{0xFF}, params(-1, 65535, 200), kMiB)), text);
  // 1 KB of V0 codes is 8,192 rows of 8 KiB each.
  EXPECT_EQ(failure(decode_ccitt(Bytes(1024, 0xFF), params(-1, 65535), kMiB)), text);
  // The same 8192 one-bit rows at 64 columns take 8 bytes each, 65,536 in all, so the cap limits
  // output size and not the number of rows.
  auto fits = decode_ccitt(Bytes(1024, 0xFF), params(-1, 64), kMiB);
  ASSERT_TRUE(fits);
  EXPECT_EQ(fits->rows, 8192u);
}

TEST(CcittTest, ReadParams) {
  Dictionary d{{"K", Object(-1)}, {"Rows", Object(20)}, {"BlackIs1", Object(true)}, {"EndOfBlock", Object(false)}};
  // The null entry ahead of the dictionary has to be passed over to reach the parameters.
  Object arr = Object(Array{Object(), Object(d)});
  auto p = read_ccitt_params(&arr, 100);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->k, -1);
  EXPECT_EQ(p->rows, 20u);
  EXPECT_EQ(p->columns, 100u);  // the image width stands in for /Columns
  EXPECT_TRUE(p->black_is_1);
  EXPECT_FALSE(p->end_of_block);
  EXPECT_FALSE(p->encoded_byte_align);

  // An empty dictionary still yields parameters with their defaults, unlike the inputs at the end
  // of this test, which yield none. With no image width to fall back on, the missing column count
  // shows up when decoding.
  Object empty = Object(Dictionary{});
  auto defaults = read_ccitt_params(&empty, std::nullopt);
  ASSERT_TRUE(defaults);
  EXPECT_EQ(defaults->k, 0);
  EXPECT_FALSE(defaults->rows);
  EXPECT_TRUE(defaults->end_of_block);
  EXPECT_EQ(failure(decode_ccitt(Bytes{0x98}, *defaults)), "Stream decoding error: CCITT decode requires /Columns");

  Object name = Object::name("X");
  EXPECT_FALSE(read_ccitt_params(&name, 8));
  EXPECT_FALSE(read_ccitt_params(nullptr, 8));
  Object no_dict = Object(Array{Object(1)});
  EXPECT_FALSE(read_ccitt_params(&no_dict, 8));
}

#ifdef PDF_KOLIM_TEST_LIBTIFF
// A bi-level test picture: discs, stripes, a checkerboard and noise, packed
// with 1 = black like the decoder's output.
Bytes test_picture(std::uint32_t width, std::uint32_t height) {
  const std::uint32_t row_bytes = (width + 7) / 8;
  Bytes img(row_bytes * height, 0);
  std::uint32_t seed = 7;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      // Stepped for each pixel whether used or not, so the noise at a point depends just on its
      // position and the width. Unsigned wrap-around is well defined, which makes the picture the
      // same on all platforms.
      seed = seed * 1664525u + 1013904223u;
      const int dx = static_cast<int>(x % 97) - 48, dy = static_cast<int>(y % 61) - 30;
      // Discs of radius about 24, one in each 97 by 61 cell. The tests below overwrite this choice
      // in their own regions, so their order matters where regions overlap.
      bool black = dx * dx + dy * dy < 600;
      if (y > height / 3 && y < height / 2) black = (x / 7) % 2 == 0;
      if (x > width * 2 / 3) black = ((x / 3) + (y / 3)) % 2 == 0;
      // The top four bits give 0 to 15, so about 6 pixels in 16 turn black.
      if (y > height * 3 / 4 && x < width / 3) black = (seed >> 28) < 6;
      if (black) img[y * row_bytes + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
  }
  return img;
}

// Writes the picture with libtiff and returns the raw strip.
Bytes tiff_encode(const Bytes& img, std::uint32_t width, std::uint32_t height, std::uint16_t compression,
                  std::uint32_t g3_options) {
  // The process id keeps test programs running side by side from sharing a file. Calls within one
  // process reuse the name, one after another.
  const std::string path =
      (std::filesystem::temp_directory_path() / ("filters_ccitt_" + std::to_string(getpid()) + ".tif")).string();
  TIFFSetWarningHandler(nullptr);
  TIFF* t = TIFFOpen(path.c_str(), "w");
  if (t == nullptr) return {};
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  // Zero means white here, which matches the decoder's packing, so the rows can be compared
  // without inverting them.
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
  // Puts the whole image in one strip, so that reading strip 0 later returns all the encoded rows.
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, height);
  TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
  // This tag belongs to the Group 3 codec and is not set for the others.
  if (compression == COMPRESSION_CCITTFAX3) TIFFSetField(t, TIFFTAG_GROUP3OPTIONS, g3_options);
  const std::uint32_t row_bytes = (width + 7) / 8;
  Bytes row(row_bytes);
  for (std::uint32_t y = 0; y < height; ++y) {
    // libtiff asks for a writable buffer, so each row is copied and `img` stays unchanged.
    std::copy_n(img.begin() + y * row_bytes, row_bytes, row.begin());
    TIFFWriteScanline(t, row.data(), y, 0);
  }
  // Closing writes out the last data and the directory, without which the file could not be opened
  // for reading.
  TIFFClose(t);
  t = TIFFOpen(path.c_str(), "r");
  Bytes raw;
  if (t != nullptr) {
    raw.resize(TIFFRawStripSize(t, 0));
    tmsize_t n = TIFFReadRawStrip(t, 0, raw.data(), static_cast<tmsize_t>(raw.size()));
    // A failed read returns a negative size, which becomes an empty result that the caller checks
    // for.
    raw.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    TIFFClose(t);
  }
  std::filesystem::remove(path);
  return raw;
}

TEST(CcittTest, MatchesImagesEncodedByLibtiff) {
  struct Case {
    const char* label;
    std::uint16_t compression;
    std::uint32_t g3_options;
    std::int64_t k;
    bool byte_align;
  };
  // Each row pairs a libtiff setting with the decoder parameters that describe the same stream.
  // Modified Huffman has no EOLs and starts each row on a byte boundary, so it is the one case
  // that needs `byte_align`.
  const Case cases[] = {
      {"G4", COMPRESSION_CCITTFAX4, 0, -1, false},
      {"G3 1-D", COMPRESSION_CCITTFAX3, 0, 0, false},
      {"G3 1-D, EOLs byte-aligned", COMPRESSION_CCITTFAX3, GROUP3OPT_FILLBITS, 0, false},
      {"G3 2-D", COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING, 4, false},
      {"Modified Huffman, rows byte-aligned", COMPRESSION_CCITTRLE, 0, 0, true},
  };
  // 301 columns leave five pixels in the last byte of a row, while 2560 fill whole bytes.
  for (std::uint32_t width : {301u, 2560u}) {
    const std::uint32_t height = 90;
    const Bytes img = test_picture(width, height);
    for (const auto& c : cases) {
      const Bytes raw = tiff_encode(img, width, height, c.compression, c.g3_options);
      ASSERT_FALSE(raw.empty()) << c.label;
      CcittParams p = params(c.k, width, height);
      p.encoded_byte_align = c.byte_align;
      auto r = decode_ccitt(raw, p);
      ASSERT_TRUE(r) << c.label << " " << width << ": " << failure(r);
      EXPECT_EQ(r->rows, height) << c.label << " " << width;
      EXPECT_FALSE(r->partial) << c.label << " " << width;
      // Comparing inside EXPECT_TRUE keeps a mismatch from printing both images byte by byte.
      EXPECT_TRUE(r->data == img) << c.label << " " << width;
    }
  }
}
#endif

}  // namespace
}  // namespace pdf_kolim
