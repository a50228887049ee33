// A page's images: Do and inline images placed by the CTM, forms (nested,
// cached per filter, cycles), the size filter, and the real files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <unistd.h>

#include "filters_test_util.h"
#include "font_dict_builder.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/extractors/image_decoding.h"
#include "pdf_kolim/extractors/page_images.h"
#include "pdf_kolim/parser.h"
#include "pdf_kolim/warnings.h"

namespace pdf_kolim {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// The tests build one-page PDFs in memory, list their images through extract_page_images and check
// count, boxes, sizes and samples. A second listing that skips the samples is compared with the
// full one by expect_same_listing, on built pages, on the fixture files and on damaged copies of
// them. The size filter passed in decides which images are listed, and its presets for listing and
// conversion are checked against each other. The remaining tests take extracted or hand-made
// images on to Markdown lines, data URIs and PNG files. Random data comes from fixed seeds, so a
// failure can be repeated.
TEST(PageImages, PlacementHelpers) {
  ExtractedImage im;
  // An image fills the unit square, which this matrix sends to (100 - y, x + 200). The box
  // therefore starts at 99, 200 and keeps its size of 1 x 1. The image's x axis points straight
  // up, hence 90 degrees.
  place_image(im, Matrix{0, 1, -1, 0, 100, 200});
  EXPECT_EQ(im.rotation_degrees, 90);
  ASSERT_TRUE(im.bbox);
  EXPECT_EQ(im.bbox->x, 99);
  EXPECT_EQ(im.bbox->y, 200);
  EXPECT_EQ(im.bbox->width, 1);
  EXPECT_EQ(im.bbox->height, 1);
  // The axis now points down; the angle is reported as 270 and not as -90. The same image is
  // placed again, so each call must overwrite the earlier rotation.
  place_image(im, Matrix{0, -1, 1, 0, 0, 0});
  EXPECT_EQ(im.rotation_degrees, 270);
  // No angle can be derived from NaN, and the result is 0 degrees.
  place_image(im, Matrix{NAN, 0, 0, 1, 0, 0});
  EXPECT_EQ(im.rotation_degrees, 0);

  // The parse result is dereferenced unchecked, so texts given to this helper must be valid PDF
  // objects.
  auto parse = [](std::string_view t) { return std::move(parse_pdf_object(t)->object); };
  // Numbers past the sixth are ignored, but fewer than six, or a name among the six, gives no
  // matrix.
  EXPECT_EQ(matrix_from_array(parse("[1 2 3 4 5 6 7]")), (Matrix{1, 2, 3, 4, 5, 6}));
  EXPECT_FALSE(matrix_from_array(parse("[1 2 3 4 5]")));
  EXPECT_FALSE(matrix_from_array(parse("[1 2 3 4 5 /x]")));
}

// A page drawing `content` with an image /Im (2 x 2 gray, or `image_entries`)
// and a form /Fm that draws the image and a nested copy of itself.
std::unique_ptr<PdfDocument> page_with(std::string content, std::string image_entries = "/Width 2 /Height 2",
                                       std::string image_data = std::string(4, '\x80')) {
  // Object numbers are fixed: 3 is the page, 4 its content, 5 the image and 6 the form. Callers
  // rely on this when their entries refer to an object, as in /SMask 5 0 R.
  testing::PdfFixtureBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
              "/Resources << /XObject << /Im 5 0 R /Fm 6 0 R >> >> >>");
  b.stream_object(4, "", content);
  // The caller's entries come last, so a /ColorSpace or /BitsPerComponent among them repeats a key
  // that is already there. The palette and bit depth cases depend on the later value winning.
  b.stream_object(5, "/Type /XObject /Subtype /Image /ColorSpace /DeviceGray /BitsPerComponent 8 " + image_entries,
                  image_data);
  // The form shifts by 10, draws /Im at 20 x 20, calls itself and ends with a 1 x 1 inline image.
  // Its resources name the form again, which makes the cycle.
  b.stream_object(6, "/Type /XObject /Subtype /Form /Matrix [1 0 0 1 10 0] "
                     "/Resources << /XObject << /Im 5 0 R /Fm 6 0 R >> >>",
                  "q 20 0 0 20 0 0 cm /Im Do Q /Fm Do BI /W 1 /H 1 /CS /G /BPC 8 ID \x01 EI");
  // /Size counts the free entry 0 and objects 1 to 6; adding an object means raising it.
  b.startxref(b.classic_xref(b.pending_rows_with_free_head(), "/Size 7 /Root 1 0 R"));
  auto doc = PdfDocument::from_bytes(b.take());
  EXPECT_TRUE(doc);
  return doc ? std::move(*doc) : nullptr;
}

// No lower limits and the largest 64-bit upper limit, so even the 1 x 1 inline image of the form
// is listed.
const ImageSizeFilter kAll{0, 0, std::numeric_limits<std::uint64_t>::max(), 0};

// Listing without samples keeps what classification reads of a full
// listing: the same images, boxes, CCITT parameters and codecs.
void expect_same_listing(const PdfResult<std::vector<ExtractedImage>>& full,
                         const PdfResult<std::vector<ExtractedImage>>& skipped, const std::string& label) {
  // An ASSERT here leaves this helper only; the calling test carries on with its next case.
  ASSERT_EQ(full.has_value(), skipped.has_value()) << label;
  // Two failures count as agreement. The errors themselves are not compared.
  if (!full) return;
  ASSERT_EQ(full->size(), skipped->size()) << label;
  for (std::size_t i = 0; i < full->size(); ++i) {
    const ExtractedImage& a = (*full)[i];
    const ExtractedImage& b = (*skipped)[i];
    EXPECT_EQ(a.bbox, b.bbox) << label << " #" << i;
    // Only the kind of data held is compared, not the bytes, since one of the two listings was
    // made without samples.
    EXPECT_EQ(a.data.index(), b.data.index()) << label << " #" << i;
    EXPECT_EQ(a.width, b.width) << label << " #" << i;
    EXPECT_EQ(a.height, b.height) << label << " #" << i;
    ASSERT_EQ(a.ccitt.has_value(), b.ccitt.has_value()) << label << " #" << i;
    if (a.ccitt) {
      EXPECT_EQ(a.ccitt->rows, b.ccitt->rows) << label;
      EXPECT_EQ(a.ccitt->k, b.ccitt->k) << label;
      EXPECT_EQ(a.ccitt->columns, b.ccitt->columns) << label;
      EXPECT_EQ(a.ccitt->black_is_1, b.ccitt->black_is_1) << label;
    }
  }
}

// The filter is taken by value, so switching off the samples does not change the one the caller
// goes on using.
PdfResult<std::vector<ExtractedImage>> without_samples(PdfDocument& doc, std::uint64_t page, ImageSizeFilter filter) {
  filter.samples = ImageSamples::Skipped;
  return doc.extract_page_images(page, filter);
}

TEST(PageImages, DoFormsAndInlineImages) {
  // Four draws: the image scaled to 100 x 50 at (10, 20), the form moved right by 100, the form
  // again without a placement, and a 2 x 1 RGB inline image whose six sample bytes are the
  // letters.
  auto doc = page_with("q 100 0 0 50 10 20 cm /Im Do Q q 1 0 0 1 100 0 cm /Fm Do Q /Fm Do "
                       "BI /W 2 /H 1 /CS /RGB /BPC 8 ID abcdef EI");
  auto images = doc->extract_page_images(0, kAll);
  ASSERT_TRUE(images);
  // /Im; the form twice (its image and inline image, the self-call yields
  // nothing); the page's inline image.
  ASSERT_EQ(images->size(), 6u);
  EXPECT_EQ((*images)[0].bbox->x, 10);
  EXPECT_EQ((*images)[0].bbox->width, 100);
  EXPECT_EQ((*images)[0].bbox->height, 50);
  // Form images: form matrix (10, 0) then the placement (100, 0).
  EXPECT_EQ((*images)[1].bbox->x, 110);
  EXPECT_EQ((*images)[1].bbox->width, 20);
  EXPECT_EQ((*images)[2].width, 1u);  // the form's inline image
  // The value is 10, from the form matrix alone. A form list kept with the first placement applied
  // would give 110 here.
  EXPECT_EQ((*images)[3].bbox->x, 10);  // the cached form list placed again
  EXPECT_EQ((*images)[5].width, 2u);
  EXPECT_EQ(std::get<RawImageData>((*images)[5].data).bytes, (Bytes{'a', 'b', 'c', 'd', 'e', 'f'}));
}

TEST(PageImages, SizeFilter) {
  auto doc = page_with("/Im Do");
  // The presets have a lower limit that the default 2 x 2 image does not reach, so tests using
  // them need larger images.
  EXPECT_EQ(doc->extract_page_images(0, ImageSizeFilter::listing())->size(), 0u);  // 2 x 2 below 8 x 8
  EXPECT_EQ(doc->extract_page_images(0, kAll)->size(), 1u);
  auto indexed =
      page_with("/Im Do", "/Width 40 /Height 40 /ColorSpace [/Indexed /DeviceGray 255 <00>]", std::string(1600, '\0'));
  // This palette image passes the listing preset but not the conversion one, so the two cannot be
  // exchanged even for an image this small.
  EXPECT_EQ(indexed->extract_page_images(0, ImageSizeFilter::conversion())->size(), 0u);
  EXPECT_EQ(indexed->extract_page_images(0, ImageSizeFilter::listing())->size(), 1u);
  // The stream still has just four bytes, but that is not why the image is dropped: the same
  // dimensions with no data at all are listed in the next test.
  auto big = page_with("/Im Do", "/Width 5000 /Height 4000");
  EXPECT_EQ(big->extract_page_images(0, ImageSizeFilter::conversion())->size(), 0u);  // 20,000,000 pixels
}

TEST(PageImages, ListingWithoutSamplesKeepsTheSameImages) {
  // 256 index bytes, one for each pixel of a 16 x 16 image, each selecting the second palette
  // entry.
  const std::string flate_indices = test::text_of(test::deflate_bytes(Bytes(256, 1)));
  const std::string palette = "/ColorSpace [/Indexed /DeviceRGB 1 <FF000000FF00>]";
  const std::string cmyk_palette = "/ColorSpace [/Indexed /DeviceCMYK 1 <00000000FFFFFFFF>]";
  const std::string ccitt = "/BitsPerComponent 1 /Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 16 >>";
  struct Case {
    std::string entries;
    std::string data;
    std::size_t listed;  // by the full listing: /Im, then the form's /Im and inline image
  };
  // A refused /Im is missing twice, on the page and in the form, so the count falls from 3 to the
  // form's inline image. Index streams must be complete: 256 bytes at 8 bits, 8 * 16 = 128 at 4
  // bits, and one byte less drops the image. Plain samples are not held to this: ten bytes for a
  // 16 x 16 RGB image are listed. Bad JPEG data is listed too, while bad JPX, JBIG2 and Flate data
  // is not.
  const Case cases[] = {
      {"/Width 16 /Height 16 " + palette, std::string(256, '\1'), 3},
      {"/Width 16 /Height 16 " + palette, std::string(255, '\1'), 1},  // index stream too short
      {"/Width 16 /Height 16 /BitsPerComponent 4 " + palette, std::string(128, '\1'), 3},
      {"/Width 16 /Height 16 /BitsPerComponent 4 " + palette, std::string(127, '\1'), 1},
      {"/Width 16 /Height 16 /BitsPerComponent 3 " + palette, std::string(256, '\1'), 1},
      {"/Width 100000 /Height 100000 " + palette, std::string(256, '\1'), 1},  // over the buffer cap
      {"/Width 16 /Height 16 /Filter /FlateDecode " + cmyk_palette, flate_indices, 3},
      {"/Width 16 /Height 16 /Filter /FlateDecode " + cmyk_palette, flate_indices.substr(0, 6), 1},
      {"/Width 16 /Height 16 /Filter /FlateDecode " + palette, "not deflated", 1},
      {"/Width 16 /Height 16 /Filter /FlateDecode", "not deflated", 1},
      {"/Width 16 /Height 16 /Filter /FlateDecode", flate_indices, 3},
      {"/Width 16 /Height 16 /ColorSpace [/Indexed /DeviceRGB 1 ()]", std::string(256, '\1'), 1},
      {"/Width 16 /Height 16 /ColorSpace [/Indexed /DeviceRGB 200 <FF0000>]", std::string(256, '\7'), 3},
      {"/Width 16 /Height 16 /Filter /DCTDecode", "not a jpeg", 3},
      {"/Width 16 /Height 16 /Filter /JPXDecode", "x", 1},
      {"/Width 16 /Height 16 /Filter /JBIG2Decode", "x", 1},
      {"/Width 16 /Height 16 " + ccitt, "coded", 3},
      {"/Width 16 /Height 16 /Decode [1 0] " + ccitt, "coded", 3},
      {"/Width 16 /Height 16 /ImageMask true /BitsPerComponent 1 /Decode [1 0]", std::string(32, '\x0F'), 3},
      {"/Width 16 /Height 16 /SMask 5 0 R /BitsPerComponent 16", std::string(512, '\x80'), 3},
      {"/Width 16 /Height 16 /ColorSpace /DeviceRGB /Decode [1 0 1 0 1 0]", std::string(10, 'x'), 3},
      {"/Width 16 /Height 16 /ColorSpace [/DeviceN [/A /B] /DeviceCMYK 1 0 R]", std::string(512, 'x'), 3},
      {"/Width 16 /Height 16 /ColorSpace [/Lab << >>]", std::string(768, 'x'), 3},
      {"/Width 5000 /Height 4000", "", 3},
  };
  for (const Case& c : cases) {
    auto doc = page_with("q 100 0 0 50 10 20 cm /Im Do Q /Fm Do", c.entries, c.data);
    ASSERT_TRUE(doc) << c.entries;
    // Both filters, with and without samples, run on one document, so a form list cached for one
    // of them must not be handed out for another.
    for (const ImageSizeFilter& filter : {ImageSizeFilter::listing(), kAll}) {
      auto full = doc->extract_page_images(0, filter);
      ASSERT_TRUE(full) << c.entries;
      // Checking the count as well keeps the comparison from passing when both listings lose the
      // same image.
      EXPECT_EQ(full->size(), c.listed) << c.entries;
      expect_same_listing(full, without_samples(*doc, 0, filter), c.entries);
    }
  }
  // Inline images: a whole and a short index stream.
  for (const auto& [data, listed] : {std::pair{std::string(4, '\1'), 1u}, std::pair{std::string(3, '\1'), 0u}}) {
    // A 2 x 2 image at 8 bits needs four index bytes, so three drop it. The form is not drawn
    // here, which makes the counts 1 and 0.
    auto doc = page_with("BI /W 2 /H 2 /CS [/I /RGB 1 <FF000000FF00>] /BPC 8 ID " + data + " EI");
    auto full = doc->extract_page_images(0, kAll);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->size(), listed) << data.size();
    expect_same_listing(full, without_samples(*doc, 0, kAll), "inline " + data);
  }
  // Built by hand from the listing preset, so the ready-made variant cannot drift away from it in
  // any compared field.
  ImageSizeFilter skipped = ImageSizeFilter::listing();
  skipped.samples = ImageSamples::Skipped;
  EXPECT_EQ(ImageSizeFilter::listing_without_samples(), skipped);
}

// The bytes depend on the seed alone, so an image made twice with the same arguments is identical.
ExtractedImage rgb_image(std::uint32_t w, std::uint32_t h, std::uint8_t seed) {
  ExtractedImage im;
  // The cast comes first so that the product is computed in std::size_t and not in 32 bits.
  Bytes bytes(static_cast<std::size_t>(w) * h * 3);
  // Noise, so the PNG does not compress below the inline cap.
  std::uint32_t x = seed * 2654435761u + 1;
  // Unsigned arithmetic wraps by definition. The shift takes higher bits of the state because the
  // low bits of such a generator repeat after very few steps.
  for (auto& b : bytes) b = static_cast<std::uint8_t>((x = x * 1103515245u + 12345u) >> 16);
  im.data = RawImageData{std::move(bytes), PixelFormat::Rgb};
  im.width = w;
  im.height = h;
  return im;
}

TEST(PageImages, MarkdownLinesEmbeddedAndFiles) {
  // The page is empty: the document is needed here for its writer and its warning list, not for
  // its own images.
  auto doc = page_with("");
  const std::vector<ExtractedImage> two{rgb_image(2, 2, 1), rgb_image(1, 1, 2)};
  PageImageOptions embed;
  embed.embed_images = true;
  const std::string md = doc->write_page_images(two, 2, embed, 0);
  // The page argument counts from 0 and the text from 1, so page 0 reads "page 1". A result of 0
  // from rfind at position 0 means the text starts this way.
  EXPECT_EQ(md.rfind("\n\n---\n\n![Image 1 from page 1](data:image/png;base64,", 0), 0u);
  EXPECT_NE(md.find(")\n\n![Image 2 from page 1](data:image/png;base64,"), std::string::npos);
  EXPECT_EQ(md.substr(md.size() - 3), ")\n\n");
  // The second argument limits how many images are written, even though the list holds two.
  EXPECT_EQ(doc->write_page_images(two, 1, embed, 0).find("Image 2"), std::string::npos);
  // With neither embedding nor an output directory there is nowhere to put an image, so no line is
  // written.
  EXPECT_EQ(doc->write_page_images(two, 2, PageImageOptions{}, 0), "");

  // A data URI over 200 KiB: no line, one warning.
  (void)doc->warning_list().take();
  // 300 * 300 * 3 is 270,000 bytes of noise, about 360,000 characters in base64, well over the
  // cap. Page 4 does not exist in this document; the number is just carried into the warning.
  const std::string none = doc->write_page_images({rgb_image(300, 300, 3)}, 1, embed, 4);
  EXPECT_EQ(none, "");
  const auto warnings = doc->warning_list().take();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].category, WarningCategory::ImageSuppressed);
  // The field keeps the page counted from 0, while the message below names page 5.
  EXPECT_EQ(warnings[0].page, 4u);
  EXPECT_EQ(warnings[0].message.rfind("image 1 on page 5 is ~", 0), 0u);
  EXPECT_NE(warnings[0].message.find("exceeds the 200 KB inline-image cap, so it was not embedded"), std::string::npos);

  // The process id keeps test runs that share the temporary directory apart.
  const fs::path dir = fs::temp_directory_path() / fmt::format("krel_page_images_{}", ::getpid());
  PageImageOptions files;
  // Neither this directory nor its parent exists yet; the files found below show that the writer
  // creates both.
  files.image_output_dir = (dir / "out").string();
  const std::string lines = doc->write_page_images(two, 2, files, 1);
  EXPECT_NE(lines.find("](" + *files.image_output_dir + "/page2_1.png)"), std::string::npos);
  EXPECT_NE(lines.find("](" + *files.image_output_dir + "/page2_2.png)"), std::string::npos);
  EXPECT_TRUE(fs::exists(dir / "out" / "page2_1.png"));
  EXPECT_TRUE(fs::exists(dir / "out" / "page2_2.png"));
  // The checks after the files are written are EXPECTs, so a failed one does not skip this
  // removal.
  fs::remove_all(dir);
}

TEST(PageImages, PngFilesFromEveryLayout) {
  const fs::path path = fs::temp_directory_path() / fmt::format("krel_png_{}.png", ::getpid());
  struct Case {
    ExtractedImage image;
    // Null means that the image must encode.
    const char* error;
  };
  auto make = [](ImageColorSpace::Kind kind, PixelFormat format, std::uint32_t w, std::uint32_t h, Bytes bytes) {
    ExtractedImage im;
    im.color_space = ImageColorSpace{kind};
    im.data = RawImageData{std::move(bytes), format};
    im.width = w;
    im.height = h;
    return im;
  };
  using K = ImageColorSpace::Kind;
  // Surplus bytes are accepted and missing ones are not: 2 x 1 RGB needs 6, so 7 pass and 5 fail.
  // In the last row the pixel count is 2^62, which would wrap to 0 in 32-bit arithmetic and make
  // three bytes look sufficient.
  const Case cases[] = {
      {make(K::DeviceRGB, PixelFormat::Rgb, 2, 1, Bytes(7, 1)), nullptr},
      {make(K::DeviceRGB, PixelFormat::Rgb, 2, 1, Bytes(5, 1)), "Invalid RGB image dimensions"},
      {make(K::DeviceGray, PixelFormat::Gray, 2, 2, Bytes(4, 1)), nullptr},
      {make(K::DeviceGray, PixelFormat::Gray, 2, 2, Bytes(3, 1)), "Invalid grayscale image dimensions"},
      {make(K::DeviceCMYK, PixelFormat::Cmyk, 1, 1, Bytes{0, 0, 0, 255}), nullptr},
      {make(K::DeviceCMYK, PixelFormat::Cmyk, 2, 1, Bytes{0, 0, 0, 255}), "Invalid CMYK image dimensions"},
      {make(K::DeviceRGB, PixelFormat::Rgb, 0x80000000u, 0x80000000u, Bytes(3)), "Invalid RGB image dimensions"},
  };
  for (const Case& c : cases) {
    auto r = encode_image_png(c.image, path.string());
    if (!c.error) {
      // error() is valid on a failed result only; the message is evaluated just when the check
      // fails, so reading it here is allowed.
      EXPECT_TRUE(r) << r.error().display();
      // A PNG signature takes 8 bytes, so a larger file holds more than the signature. Each case
      // writes to the same path.
      EXPECT_GT(fs::file_size(path), 8u);
    } else {
      ASSERT_FALSE(r) << c.error;
      EXPECT_EQ(r.error().get_if<PdfError::Image>()->text, c.error);
    }
  }
  fs::remove(path);
}

// The root comes from a macro set by the build; the tests named PageImagesFixtures read their
// files from here.
const fs::path kFixtures = fs::path(PDF_KOLIM_FIXTURE_ROOT) / "pdf";

TEST(PageImagesFixtures, ListingAndConversionLimits) {
  struct Case {
    const char* file;
    std::size_t listed;
    std::size_t converted;
    std::uint32_t width, height;
  };
  // The CCITT file is listed but not converted, although the inline image of the same 16 x 16 size
  // passes both presets.
  const Case cases[] = {
      {"008-reportlab-inline-image_inline-image.pdf", 1, 1, 16, 16},
      {"023-cmyk-image_cmyk-image.pdf", 1, 1, 756, 1008},
      {"019-grayscale-image_grayscale-image.pdf", 1, 1, 324, 450},
      {"003-pdflatex-image_pdflatex-image.pdf", 1, 1, 300, 200},
      {"007-imagemagick-images_imagemagick-CCITTFaxDecode.pdf", 1, 0, 16, 16},
  };
  for (const Case& c : cases) {
    auto doc = PdfDocument::open(kFixtures / c.file);
    ASSERT_TRUE(doc) << c.file;
    auto listed = (*doc)->extract_page_images(0, ImageSizeFilter::listing());
    ASSERT_TRUE(listed) << c.file;
    // This has to be an ASSERT because the first image is read next without a check.
    ASSERT_EQ(listed->size(), c.listed) << c.file;
    EXPECT_EQ((*listed)[0].width, c.width) << c.file;
    EXPECT_EQ((*listed)[0].height, c.height) << c.file;
    EXPECT_TRUE((*listed)[0].to_png_bytes()) << c.file;
    EXPECT_EQ((*doc)->extract_page_images(0, ImageSizeFilter::conversion())->size(), c.converted) << c.file;
  }
  auto inline_doc = PdfDocument::open(kFixtures / "008-reportlab-inline-image_inline-image.pdf");
  auto inline_images = (*inline_doc)->extract_page_images(0, ImageSizeFilter::listing());
  const Rect box = *(*inline_images)[0].bbox;
  EXPECT_EQ(box.x, 100);
  EXPECT_EQ(box.y, 100);
  EXPECT_EQ(box.width, 100);
  EXPECT_EQ(box.height, 100);
  auto jpeg_doc = PdfDocument::open(kFixtures / "003-pdflatex-image_pdflatex-image.pdf");
  auto jpeg = (*jpeg_doc)->extract_page_images(0, ImageSizeFilter::listing());
  // In base64, /9j/ is the start of a JPEG stream, FF D8 FF. It shows that the JPEG data is
  // embedded as JPEG and not encoded again as PNG.
  EXPECT_EQ(image_data_uri((*jpeg)[0])->rfind("data:image/jpeg;base64,/9j/", 0), 0u);
}

// Every page of every fixture lists the same images with or without samples.
TEST(PageImagesFixtures, ListingWithoutSamplesOnEveryPage) {
  std::size_t listed = 0;
  for (const auto& entry : fs::directory_iterator(kFixtures)) {
    if (entry.path().extension() != ".pdf") continue;
    auto doc = PdfDocument::open(entry.path());
    // A fixture that does not open is passed over, and one whose page count fails is treated as
    // having no pages.
    if (!doc) continue;
    const std::uint64_t pages = (*doc)->page_count().value_or(0);
    for (std::uint64_t page = 0; page < pages; ++page) {
      auto full = (*doc)->extract_page_images(page, ImageSizeFilter::listing());
      listed += full ? full->size() : 0;
      expect_same_listing(full, without_samples(**doc, page, ImageSizeFilter::listing()),
                          fmt::format("{} page {}", entry.path().filename().string(), page));
    }
  }
  // Guards against an empty pass: with no readable fixtures the loops would compare nothing and
  // still succeed.
  EXPECT_GT(listed, 10u);
}

// Damaged files: every mutation gives images (that encode or fail with an
// error) or an error, never a crash.
TEST(PageImagesFixtures, MutatedFilesGiveImagesOrErrors) {
  std::vector<std::string> sources;
  for (const char* name : {"008-reportlab-inline-image_inline-image.pdf",
                           "007-imagemagick-images_imagemagick-CCITTFaxDecode.pdf",
                           "007-imagemagick-images_imagemagick-lzw.pdf"}) {
    std::ifstream in(kFixtures / name, std::ios::binary);
    sources.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // A file that cannot be read gives an empty string, and the modulo by its size further down
    // would then divide by zero.
    ASSERT_FALSE(sources.back().empty()) << name;
  }
  // The start value is fixed, so the round number in a failure message identifies the same damaged
  // bytes on a new run.
  std::uint32_t state = 12345;
  auto next = [&] { return state = state * 1664525u + 1013904223u; };
  std::size_t opened = 0, encoded = 0;
  for (int round = 0; round < 1000; ++round) {
    // Each round starts from an undamaged copy and takes the three sources in turn, so edits do
    // not add up from round to round.
    std::string bytes = sources[round % sources.size()];
    // One to eight bytes are overwritten and the length stays the same, so the damage is to
    // content and not truncation.
    const int edits = 1 + static_cast<int>(next() % 8);
    for (int e = 0; e < edits; ++e) {
      const std::size_t at = next() % bytes.size();
      bytes[at] = static_cast<char>(next() >> 24);
    }
    auto doc = PdfDocument::from_bytes(std::move(bytes));
    if (!doc) continue;
    ++opened;
    auto images = (*doc)->extract_page_images(0, ImageSizeFilter::listing());
    // Compared before the check for failure, so a page that fails with samples must also fail
    // without them.
    expect_same_listing(images, without_samples(**doc, 0, ImageSizeFilter::listing()), fmt::format("round {}", round));
    if (!images) continue;
    // An image that cannot be encoded is acceptable; successes are counted just for the lower
    // bound below.
    for (const ExtractedImage& image : *images) encoded += image.to_png_bytes().has_value();
  }
  // These bounds show that enough damaged files got as far as the image code; if most failed to
  // open, the rounds would test little beyond the parser.
  EXPECT_GT(opened, 500u);
  EXPECT_GT(encoded, 100u);
}

}  // namespace
}  // namespace pdf_kolim
