// Pixels, PNG bytes and data URIs of extracted images: raw layouts, CMYK
// with and without profiles, JPEG (plain and CMYK, Adobe inversion), CCITT
// and 1-bit gray, the length checks and the size guards.
#include "pdf_kolim/extractors/image_decoding.h"

#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>
#include <turbojpeg.h>

#include <cstring>
#include <filesystem>

#include <unistd.h>

#include "pdf_kolim/document.h"
#include "pdf_kolim/extractors/image_extraction.h"
#include "pdf_kolim/warnings.h"
#include "extractors/ccitt_bilevel/fax_decoder.h"

namespace pdf_kolim {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using K = ImageColorSpace::Kind;

// Performs no length check, so tests can pair a size with a buffer that is too long or too short
// for it.
ExtractedImage raw_image(K kind, PixelFormat format, std::uint32_t w, std::uint32_t h, Bytes bytes,
                         std::uint8_t bpc = 8) {
  ExtractedImage im;
  im.color_space = ImageColorSpace{kind};
  im.data = RawImageData{std::move(bytes), format};
  im.width = w;
  im.height = h;
  im.bits_per_component = bpc;
  return im;
}

struct Png {
  std::uint32_t width = 0, height = 0;
  std::uint32_t format = 0;
  Bytes pixels;
};

// Leaves the format as libpng reports it, so the caller sees whether the file was written as gray
// or RGB and gets the pixels in that layout.
Png read_png(const Bytes& bytes) {
  png_image img;
  // The simplified libpng API requires a zeroed structure with its version set before reading
  // begins.
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  EXPECT_TRUE(png_image_begin_read_from_memory(&img, bytes.data(), bytes.size()));
  Png out{img.width, img.height, img.format, Bytes(PNG_IMAGE_SIZE(img))};
  // A row stride of 0 means tightly packed rows, which matches the buffer sized by PNG_IMAGE_SIZE.
  // Finishing the read also releases what libpng allocated for the image.
  EXPECT_TRUE(png_image_finish_read(&img, nullptr, out.pixels.data(), 0, nullptr));
  return out;
}

// Fills the picture with the single value 40, since the tests using it look at sizes, channel
// counts and errors and not at pixel values.
Bytes make_jpeg(std::uint32_t w, std::uint32_t h, int pixel_format, int subsampling) {
  tjhandle tj = tjInitCompress();
  const Bytes pixels(static_cast<std::size_t>(w) * h * tjPixelSize[pixel_format], 40);
  // A null pointer with size 0 lets TurboJPEG allocate the output, which must then go back through
  // tjFree after being copied.
  unsigned char* out = nullptr;
  unsigned long size = 0;
  EXPECT_EQ(tjCompress2(tj, pixels.data(), static_cast<int>(w), 0, static_cast<int>(h), pixel_format, &out, &size,
                        subsampling, 90, 0),
            0);
  Bytes jpeg(out, out + size);
  tjFree(out);
  tjDestroy(tj);
  return jpeg;
}

// Returns the bare text of decode and encode errors, so expectations can match the message without
// whatever display() adds around it.
std::string text_of(const PdfError& e) {
  if (const auto* d = e.get_if<PdfError::Decode>()) return d->text;
  if (const auto* en = e.get_if<PdfError::Encode>()) return en->text;
  return e.display();
}

TEST(ImageDecoding, RawLayoutsToPng) {
  auto rgb = raw_image(K::DeviceRGB, PixelFormat::Rgb, 2, 2, Bytes(12, 9)).to_png_bytes();
  ASSERT_TRUE(rgb);
  const Png png = read_png(*rgb);
  EXPECT_EQ(png.width, 2u);
  EXPECT_EQ(png.format, PNG_FORMAT_RGB);
  EXPECT_EQ(png.pixels, Bytes(12, 9));
  // 2 x 2 RGB needs 12 bytes. One byte more and one byte less are both refused, but with different
  // messages: the long buffer is reported with its length, the short one as bad dimensions.
  auto longer = raw_image(K::DeviceRGB, PixelFormat::Rgb, 2, 2, Bytes(13, 9)).to_png_bytes();
  ASSERT_FALSE(longer);
  EXPECT_EQ(text_of(longer.error()), "image buffer length 13 does not match 2x2 RGB image (12 expected)");
  auto shorter = raw_image(K::DeviceRGB, PixelFormat::Rgb, 2, 2, Bytes(11, 9)).to_png_bytes();
  EXPECT_EQ(text_of(shorter.error()), "Invalid image dimensions");

  // CalGray: a gray PNG when exact, RGB with equal channels when decoded.
  const auto calgray = raw_image(K::CalGray, PixelFormat::Gray, 2, 1, Bytes{10, 200});
  // Two bytes for two pixels is an exact fit, so the PNG stays gray, while decoding the same image
  // to pixels repeats each value three times.
  EXPECT_EQ(read_png(*calgray.to_png_bytes()).format, PNG_FORMAT_GRAY);
  EXPECT_EQ(decode_image_pixels(calgray)->pixels, (Bytes{10, 10, 10, 200, 200, 200}));
  // A longer gray buffer still makes a PNG of the image's pixels.
  const auto long_gray = raw_image(K::DeviceGray, PixelFormat::Gray, 2, 1, Bytes{10, 200, 7});
  // The surplus byte 7 is dropped, and the PNG comes out as RGB with equal channels instead of
  // gray.
  EXPECT_EQ(read_png(*long_gray.to_png_bytes()).pixels, (Bytes{10, 10, 10, 200, 200, 200}));
  const auto long_separation = raw_image(K::Separation, PixelFormat::Gray, 2, 1, Bytes{10, 200, 7});
  // The same surplus byte is an error for Separation: three bytes expand to nine RGB bytes, where
  // 2 x 1 pixels need six.
  EXPECT_EQ(text_of(long_separation.to_png_bytes().error()),
            "image buffer length 9 does not match 2x1 RGB image (6 expected)");

  // CMYK without a profile; Lab bytes taken as RGB.
  EXPECT_EQ(decode_image_pixels(raw_image(K::DeviceCMYK, PixelFormat::Cmyk, 2, 1, Bytes{0, 0, 0, 0, 0, 0, 0, 255}))
                ->pixels,
            (Bytes{255, 255, 255, 35, 31, 32}));
  EXPECT_EQ(decode_image_pixels(raw_image(K::Lab, PixelFormat::Rgb, 1, 1, Bytes{1, 2, 3}))->pixels, (Bytes{1, 2, 3}));
}

TEST(ImageDecoding, OneBitGrayAndCcitt) {
  struct Case {
    Bytes bytes;
    Bytes expected;
  };
  // Ten one-bit pixels need two bytes. 0xFF 0xC0 has its first ten bits set, giving ten times 255.
  // With only one zero byte, the first eight pixels are black and the two without data become 255.
  const Case cases[] = {
      {{0xFF, 0xC0}, Bytes(10, 255)},
      {{0x00, 0x00}, Bytes(10, 0)},
      {{0x00}, {0, 0, 0, 0, 0, 0, 0, 0, 255, 255}},
  };
  for (const Case& c : cases) {
    auto px = decode_image_pixels(raw_image(K::DeviceGray, PixelFormat::Gray, 10, 1, c.bytes, 1));
    ASSERT_TRUE(px);
    EXPECT_EQ(px->channels, 1);
    EXPECT_EQ(px->pixels, c.expected);
  }
  // Here a set bit means black, the reverse of the DeviceGray cases above. Rows are byte-aligned,
  // so 0x80 supplies row one as 0, 255, and the absent second row is filled with white.
  EXPECT_EQ(unpack_bilevel_to_gray(Bytes{0x80}, 2, 2), (Bytes{0, 255, 255, 255}));
  EXPECT_EQ(hex_preview(Bytes{0x00, 0xAB, 0x1F}), "00 ab 1f");
  // The preview stops at 32 bytes: two digits each plus 31 separating spaces make 95 characters.
  EXPECT_EQ(hex_preview(Bytes(40, 0xFF)).size(), 32u * 3 - 1);

  CcittParams params;
  params.columns = 0;
  auto none = decompress_ccitt_image(Bytes{0}, params);
  ASSERT_FALSE(none);
  EXPECT_EQ(text_of(none.error()), "CCITT decompression requires /Columns parameter");

  // Undecodable data: a white page of the declared size and one warning.
  (void)take_thread_warnings();
  // A row of 100 pixels packs into 13 bytes, so 50 rows give the 650 expected below. With
  // black_is_1 set, zero bits are the white ones.
  params.columns = 100;
  params.rows = 50;
  params.k = -1;
  params.black_is_1 = true;
  auto blank = decompress_ccitt_image(Bytes(6, 0), params);
  ASSERT_TRUE(blank);
  EXPECT_EQ(*blank, Bytes(650, 0));
  const auto warnings = take_thread_warnings();
  // The thread's warnings were taken before the call, so this one can only stem from the decoding
  // above.
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].message.find("substituting blank image"), std::string::npos);
}

TEST(ImageDecoding, JpegPlainCmykAndDataUris) {
  ExtractedImage gray_jpeg;
  gray_jpeg.color_space = ImageColorSpace{K::DeviceGray};
  gray_jpeg.data = JpegImageData{make_jpeg(8, 4, TJPF_GRAY, TJSAMP_GRAY)};
  gray_jpeg.width = 8;
  gray_jpeg.height = 4;
  auto gray = decode_image_pixels(gray_jpeg);
  ASSERT_TRUE(gray);
  EXPECT_EQ(gray->channels, 1);
  // One channel is kept for a gray JPEG: 8 x 4 = 32 bytes, not 96.
  EXPECT_EQ(gray->pixels.size(), 32u);
  EXPECT_EQ(read_png(*gray_jpeg.to_png_bytes()).width, 8u);
  auto uri = image_data_uri(gray_jpeg);
  ASSERT_TRUE(uri);
  // A JPEG goes into the URI under its own media type with its coded bytes; the raw image at the
  // end of this test is turned into a PNG first.
  EXPECT_EQ(uri->rfind("data:image/jpeg;base64,/9j/", 0), 0u);

  // The same one-component JPEG declared CMYK: too few samples.
  ExtractedImage wrong = gray_jpeg;
  wrong.color_space = ImageColorSpace{K::DeviceCMYK};
  auto r = decode_image_pixels(wrong);
  ASSERT_FALSE(r);
  // Four channels would need 8 x 4 x 4 = 128 bytes, but the one-component JPEG decodes to 32.
  EXPECT_EQ(text_of(r.error()), "CMYK JPEG decoded 32 bytes, expected 128");

  ExtractedImage cmyk;
  cmyk.color_space = ImageColorSpace{K::DeviceCMYK};
  cmyk.data = JpegImageData{make_jpeg(8, 8, TJPF_CMYK, TJSAMP_444)};
  cmyk.width = cmyk.height = 8;
  auto rgb = decode_image_pixels(cmyk);
  ASSERT_TRUE(rgb);
  // Four ink channels are decoded and then converted, so the result holds three bytes per pixel.
  EXPECT_EQ(rgb->pixels.size(), 8u * 8u * 3u);

  auto broken = decode_image_pixels([] {
    ExtractedImage im;
    im.data = JpegImageData{Bytes{0xFF, 0xD8, 0x00}};
    return im;
  }());
  ASSERT_FALSE(broken);
  // Only the prefix is compared, which leaves the detail after it free to vary.
  EXPECT_EQ(text_of(broken.error()).rfind("Failed to decode JPEG: ", 0), 0u);

  auto png_uri = image_data_uri(raw_image(K::DeviceRGB, PixelFormat::Rgb, 1, 1, Bytes{1, 2, 3}));
  EXPECT_EQ(png_uri->rfind("data:image/png;base64,iVBORw0KGgo", 0), 0u);
}

TEST(ImageDecoding, AdobeMarkerDecidesInversion) {
  // Builds a start marker, an Adobe segment and a scan header. The segment length 0x000E is 14:
  // two length bytes, five letters, two version bytes, four flag bytes and the transform byte, so
  // the scan marker follows directly.
  auto adobe = [](std::uint8_t transform) {
    return Bytes{0xFF, 0xD8, 0xFF, 0xEE, 0x00, 0x0E, 'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, transform,
                 0xFF, 0xDA, 0x00, 0x02};
  };
  EXPECT_TRUE(cmyk_jpeg_is_inverted(adobe(0)));
  EXPECT_TRUE(cmyk_jpeg_is_inverted(adobe(2)));
  EXPECT_FALSE(cmyk_jpeg_is_inverted(adobe(1)));
  // Without an Adobe marker the answer is inverted; of the transform values tried above, only 1
  // turns it off.
  EXPECT_TRUE(cmyk_jpeg_is_inverted(Bytes{0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x02}));
  // A segment length counts its own two bytes, so 1 is impossible and the scan ends with the
  // default answer.
  EXPECT_TRUE(cmyk_jpeg_is_inverted(Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x01}));  // a bad length stops the scan
  // An Adobe marker after the scan starts is not read.
  Bytes late{0xFF, 0xDA, 0x00, 0x02};
  const Bytes a = adobe(1);
  // Skips the start marker of the second sequence. Transform 1 is used because it would give false
  // if it were read, so true shows that the scan had stopped.
  late.insert(late.end(), a.begin() + 2, a.end());
  EXPECT_TRUE(cmyk_jpeg_is_inverted(late));
}

TEST(ImageDecoding, HostileDimensionsFailBeforeAllocating) {
  const std::uint32_t huge = 0x80000000u;
  // The RGB image claims 3 x 2^62 bytes and the one-bit image 2^59 packed bytes, while the buffers
  // hold 12 and 1. Both must fail on the arithmetic, before any allocation of that size.
  for (const auto& im : {raw_image(K::DeviceRGB, PixelFormat::Rgb, huge, huge, Bytes(12)),
                         raw_image(K::DeviceGray, PixelFormat::Gray, huge, huge, Bytes(1), 1)}) {
    auto r = decode_image_pixels(im);
    ASSERT_FALSE(r);
    EXPECT_EQ(text_of(r.error()), "Invalid image dimensions");
  }
  // A JPEG whose frame header claims 65000 x 65000.
  Bytes jpeg = make_jpeg(8, 8, TJPF_RGB, TJSAMP_444);
  // Looks for the baseline frame header, FF C0. Two length bytes and one precision byte follow the
  // marker, so the height sits at i + 5 and the width at i + 7, both big-endian. The loop bound
  // keeps i + 8 inside the buffer.
  for (std::size_t i = 0; i + 9 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      // 0xFDE8 is 65000, so the high byte FD goes to offsets 5 and 7 and the low byte E8 to 6 and
      // 8.
      jpeg[i + 5] = jpeg[i + 7] = 0xFD;  // 65000 rows and columns
      jpeg[i + 6] = jpeg[i + 8] = 0xE8;
      break;
    }
  }
  ExtractedImage big;
  big.data = JpegImageData{jpeg};
  auto r = decode_image_pixels(big);
  ASSERT_FALSE(r);
  EXPECT_EQ(text_of(r.error()), "Invalid image dimensions");
  // CMYK JPEGs must apply the same size guard, so the altered file is tried again under that
  // colour space.
  big.color_space = ImageColorSpace{K::DeviceCMYK};
  EXPECT_EQ(text_of(decode_image_pixels(big).error()), "Invalid image dimensions");
  // CCITT claiming 2^31 columns and rows: refused, not a 2^59-byte blank page.
  CcittParams params;
  params.columns = huge;
  params.rows = huge;
  params.k = -1;
  // Unlike the 100 x 50 case, undecodable data does not lead to a blank page here, because the
  // declared size is refused.
  auto ccitt = decompress_ccitt_image(Bytes{0x00, 0x01, 0x02}, params);
  ASSERT_FALSE(ccitt);
  EXPECT_EQ(text_of(ccitt.error()), "Invalid image dimensions");
}

// A Group 4 strip of a packed picture, written by libtiff.
Bytes g4_strip(const Bytes& img, std::uint32_t width, std::uint32_t height) {
  // The process id in the name keeps test processes running side by side from overwriting each
  // other's file.
  const std::string path = (fs::temp_directory_path() / ("image_decoding_" + std::to_string(getpid()) + ".tif")).string();
  TIFF* t = TIFFOpen(path.c_str(), "w");
  if (!t) return {};
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  // Zero bits are white and set bits black, so the picture's set bits are its black pixels.
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
  // One strip covers the whole picture, so reading strip 0 below returns all the coded data.
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, height);
  const std::uint32_t stride = (width + 7) / 8;
  for (std::uint32_t y = 0; y < height; ++y) TIFFWriteScanline(t, const_cast<std::uint8_t*>(img.data() + y * stride), y, 0);
  // Closing writes out the buffered strip and the directory; the file has to be complete before it
  // is reopened for reading.
  TIFFClose(t);
  t = TIFFOpen(path.c_str(), "r");
  Bytes raw(static_cast<std::size_t>(TIFFRawStripSize(t, 0)));
  // Trims the buffer to the bytes actually read. A failed read returns -1, which is clamped to 0
  // and gives an empty result that the caller asserts against.
  raw.resize(static_cast<std::size_t>(std::max<tmsize_t>(TIFFReadRawStrip(t, 0, raw.data(), static_cast<tmsize_t>(raw.size())), 0)));
  TIFFClose(t);
  fs::remove(path);
  return raw;
}

TEST(ImageDecoding, FaxDecoderBehindOurOwn) {
  const std::uint32_t width = 40, height = 12, stride = 5;
  Bytes img(stride * height, 0);
  // Gives each row a four-pixel black run that moves: row 0 has F0 in byte 0, row 1 has 78 in byte
  // 1, row 2 has 3C in byte 2. Since neighbouring rows differ, a lost or repeated row would show.
  for (std::uint32_t y = 0; y < height; ++y) img[y * stride + y % stride] = static_cast<std::uint8_t>(0xF0 >> (y % 4));
  const Bytes raw = g4_strip(img, width, height);
  ASSERT_FALSE(raw.empty());
  auto known = decode_with_fax_decoder(raw, width, height, -1);
  ASSERT_TRUE(known);
  EXPECT_EQ(*known, img);
  auto unknown = decode_with_fax_decoder(raw, width, std::nullopt, -1);
  ASSERT_TRUE(unknown);
  // With no row count given, the decoder may return rows beyond the picture, so only the leading
  // part has to match.
  ASSERT_GE(unknown->size(), img.size());
  EXPECT_TRUE(std::equal(img.begin(), img.end(), unknown->begin()));
  // Empty input counts as a successful decode of nothing, not as an error.
  EXPECT_TRUE(decode_with_fax_decoder(Bytes{}, width, height, -1)->empty());

  // Leading zero bytes in front of the coded rows: decoded all the same, no blank substitute.
  Bytes padded(6, 0);
  // Six zero bytes on their own were undecodable in the earlier CCITT test and led to a blank
  // page; with coded rows after them the picture must be recovered.
  padded.insert(padded.end(), raw.begin(), raw.end());
  CcittParams params;
  params.columns = width;
  params.rows = height;
  params.k = -1;
  (void)take_thread_warnings();
  auto rows = decompress_ccitt_image(padded, params);
  ASSERT_TRUE(rows);
  // Extra rows at the end are tolerated, but a short result still fails, because the compared
  // vectors would then differ in length.
  EXPECT_EQ(Bytes(rows->begin(), rows->begin() + static_cast<std::ptrdiff_t>(std::min(rows->size(), img.size()))), img);
  EXPECT_TRUE(take_thread_warnings().empty());
}

const fs::path kFixtures = fs::path(PDF_KOLIM_FIXTURE_ROOT) / "pdf";

TEST(ImageDecodingFixtures, PngsOfPageImages) {
  struct Case {
    const char* file;
    std::uint32_t width, height;
  };
  const Case cases[] = {
      {"023-cmyk-image_cmyk-image.pdf", 756, 1008},
      {"019-grayscale-image_grayscale-image.pdf", 324, 450},
      {"003-pdflatex-image_pdflatex-image.pdf", 300, 200},
      {"007-imagemagick-images_imagemagick-CCITTFaxDecode.pdf", 16, 16},
  };
  for (const Case& c : cases) {
    auto opened = PdfDocument::open(kFixtures / c.file);
    ASSERT_TRUE(opened) << c.file;
    PdfDocument& doc = **opened;
    auto page = doc.get_page(0);
    ASSERT_TRUE(page);
    // Follows a reference one step and returns direct objects as they are. An object that cannot
    // be loaded becomes a default Object.
    auto load = [&](const Object& o) {
      auto ref = o.as_reference();
      return ref ? doc.load_object(*ref).value_or(Object()) : o;
    };
    const Object resources = load(*page->dict()->get("Resources"));
    const Object xobjects = load(*resources.dict()->get("XObject"));
    bool found = false;
    for (const auto& [name, value] : xobjects.dict()->entries()) {
      const Object object = load(value);
      // Other XObjects, such as forms, are passed over; every image on the page has to match the
      // expected size.
      if (!object.dict() || !object.dict()->get("Subtype")->is_name("Image")) continue;
      (void)take_thread_warnings();
      auto image = extract_image_xobject(object, &doc, value.as_reference());
      ASSERT_TRUE(image) << c.file;
      auto png = image->to_png_bytes();
      ASSERT_TRUE(png) << c.file << ": " << png.error().display();
      const Png read = read_png(*png);
      EXPECT_EQ(read.width, c.width) << c.file;
      EXPECT_EQ(read.height, c.height) << c.file;
      // Matching dimensions would not expose a blank page put in place of undecodable fax data,
      // but its warning would.
      EXPECT_TRUE(take_thread_warnings().empty()) << c.file;
      found = true;
    }
    // Without this check, a page on which no image was recognised would pass, since the loop would
    // have tested nothing.
    EXPECT_TRUE(found) << c.file;
  }
}

}  // namespace
}  // namespace pdf_kolim
