// Reading image XObjects and inline image dictionaries: the dictionary
// rules and errors on generated objects, then the images of real files.
#include "pdf_kolim/extractors/image_extraction.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "font_dict_builder.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/parser.h"

namespace pdf_kolim {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using testing::document_with;

// A parse failure is recorded without ending the test, and an empty Object is returned in place of
// the missing result.
Object parse(std::string_view text) {
  auto parsed = parse_pdf_object(text);
  EXPECT_TRUE(parsed) << text;
  return parsed ? std::move(parsed->object) : Object();
}

// An image stream with dictionary entries `entries` and data `data`.
Object image(std::string_view entries, std::string data) {
  // Type and subtype are supplied here, so a case lists only the entries it is about. No /Length
  // is written; the data is attached directly to the stream.
  auto dict = parse(fmt::format("<< /Type /XObject /Subtype /Image {} >>", entries));
  return Object(Stream{*dict.as_dictionary(), platform::SharedBytes(std::move(data))});
}

// Gives the bare text for image errors and the filter text for unsupported filters, so that both
// kinds can share one table of expected messages.
std::string error_text(const PdfError& e) {
  if (const auto* i = e.get_if<PdfError::Image>()) return i->text;
  if (const auto* f = e.get_if<PdfError::UnsupportedFilter>()) return f->filter;
  return e.display();
}

// Valid only for images holding raw samples: std::get throws if the data is a JPEG. The reference
// lives as long as the image does.
const Bytes& raw(const ExtractedImage& im) { return std::get<RawImageData>(im.data).bytes; }

TEST(ImageExtraction, DictionaryErrors) {
  struct Case {
    Object object;
    const char* message;
  };
  // 4294967296 is 2^32, one past the largest 32-bit width, and gets the same message as 0. A
  // string /Height counts as missing, and /ImageMask does not excuse a missing /ColorSpace. The
  // JPXDecode case has no /ColorSpace either, so its message shows the filter is judged first.
  // /jbig2decode is recognised despite its lower case and its place in an array.
  const Case cases[] = {
      {parse("(not an image)"), "XObject is not a stream"},
      {parse("<< >>"), "XObject missing /Subtype"},
      {parse("<< /Subtype /Form >>"), "XObject subtype is not Image: Form"},
      {image("/Width 0 /Height 2 /ColorSpace /DeviceGray", ""), "Image /Width must be a positive integer"},
      {image("/Width 4294967296 /Height 2 /ColorSpace /DeviceGray", ""), "Image /Width must be a positive integer"},
      {image("/Width 2 /ColorSpace /DeviceGray", ""), "Image missing /Height"},
      {image("/Width 2 /Height (2) /ColorSpace /DeviceGray", ""), "Image missing /Height"},
      {image("/Width 2 /Height 2", ""), "Image missing /ColorSpace"},
      {image("/Width 2 /Height 2 /ImageMask true", ""), "Image missing /ColorSpace"},
      {image("/Width 2 /Height 2 /Filter /JPXDecode", ""),
       "JPXDecode (JPEG 2000) — rebuild with the `jpeg2000` feature to decode"},
      {image("/Width 2 /Height 2 /ColorSpace /DeviceGray /Filter [/jbig2decode]", ""),
       "JBIG2Decode — rebuild with the `rendering` feature to decode"},
      {image("/Width 2 /Height 2 /ColorSpace /Spot", ""), "Unsupported color space: Spot"},
      {image("/Width 2 /Height 2 /ColorSpace [/Indexed /DeviceRGB 1 ()]", ""),
       "Unable to resolve Indexed color space palette"},
  };
  for (const Case& c : cases) {
    // No document is needed, as none of these dictionaries contains a reference.
    auto r = extract_image_xobject(c.object, nullptr);
    ASSERT_FALSE(r) << c.message;
    EXPECT_EQ(error_text(r.error()), c.message);
  }
}

TEST(ImageExtraction, SamplesJpegAndFlags) {
  // 2 x 2 RGB, 8 bits, no /Decode: the bytes as stored.
  auto rgb = extract_image_xobject(image("/Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8",
                                         std::string(12, '\x07')),
                                   nullptr);
  ASSERT_TRUE(rgb);
  EXPECT_EQ(raw(*rgb).size(), 12u);
  EXPECT_TRUE(rgb->samples_as_stored);
  EXPECT_EQ(std::get<RawImageData>(rgb->data).format, PixelFormat::Rgb);
  // The intent used when the dictionary has no /Intent.
  EXPECT_EQ(rgb->rendering_intent, RenderingIntent::RelativeColorimetric);

  // 16-bit gray reduced; /Decode [0 0.5] applied at 8 bits.
  auto deep = extract_image_xobject(image("/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 16",
                                          std::string("\x7F\xFF", 2)),
                                    nullptr);
  // The 16-bit sample 0x7FFF is reduced to one byte, 127. The depth reported afterwards is 8, and
  // the samples no longer count as stored.
  EXPECT_EQ(raw(*deep), (Bytes{127}));
  EXPECT_FALSE(deep->samples_as_stored);
  EXPECT_EQ(deep->bits_per_component, 8);
  auto half = extract_image_xobject(
      image("/Width 1 /Height 1 /ColorSpace /DeviceGray /Decode [0 0.5] /Intent /Perceptual", "\xFF"), nullptr);
  // 0xFF maps to the upper end of the range, 0.5, and 0.5 x 255 = 127.5 is rounded up to 128.
  EXPECT_EQ(raw(*half), (Bytes{128}));
  EXPECT_TRUE(half->decode_applied);
  EXPECT_EQ(half->rendering_intent, RenderingIntent::Perceptual);

  // 1-bit gray inverted through /Decode [1 0].
  auto mask = extract_image_xobject(
      image("/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 1 /Decode [1 0]", "\x40"), nullptr);
  // 0x40 starts with the bits 0 and 1, which would normally be 0 and 255; the reversed /Decode
  // swaps them. One-bit samples leave here as a byte per pixel.
  EXPECT_EQ(raw(*mask), (Bytes{255, 0}));
  EXPECT_TRUE(mask->decode_applied);
  EXPECT_FALSE(mask->samples_as_stored);

  // Kept raw: DeviceN with two colourants, Lab.
  auto devicen = extract_image_xobject(
      image("/Width 1 /Height 1 /ColorSpace [/DeviceN [/A /B] /DeviceCMYK 0] /Decode [1 0 1 0]", "\x01\x02"), nullptr);
  // The reversing /Decode is not applied to these samples: 1 and 2 come out unchanged and are
  // flagged as stored.
  EXPECT_EQ(raw(*devicen), (Bytes{1, 2}));
  EXPECT_EQ(devicen->devicen_components, 2u);
  EXPECT_TRUE(devicen->samples_as_stored);
  auto lab = extract_image_xobject(image("/Width 1 /Height 1 /ColorSpace [/Lab << >>] /BitsPerComponent 4", std::string("\xF0\x00", 2)),
                                   nullptr);
  // Three 4-bit components take 12 bits, padded to two bytes. They stay packed as they are, not
  // widened to a byte each.
  EXPECT_EQ(raw(*lab), (Bytes{0xF0, 0x00}));
  auto icc = extract_image_xobject(image("/Width 1 /Height 1 /ColorSpace [/ICCBased << >>]", "abc"), nullptr);
  // With no /N in the profile dictionary, the component count is 3.
  EXPECT_EQ(icc->color_space.text(), "ICCBased(3)");

  // JPEG data stays coded: through the filters before DCTDecode only; the test is case-sensitive.
  auto jpeg = extract_image_xobject(
      image("/Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 16 /Filter [/AHx /DCTDecode]", "FFD8FF>"),
      nullptr);
  ASSERT_TRUE(jpeg);
  ASSERT_TRUE(std::holds_alternative<JpegImageData>(jpeg->data));
  // The hex filter is undone, turning the text FFD8FF into three bytes, and the JPEG layer is left
  // in place.
  EXPECT_EQ(std::get<JpegImageData>(jpeg->data).bytes, (Bytes{0xFF, 0xD8, 0xFF}));
  // The dictionary says 16, but a JPEG image is reported with 8 bits.
  EXPECT_EQ(jpeg->bits_per_component, 8);
  EXPECT_FALSE(jpeg->samples_as_stored);
  auto lower = extract_image_xobject(image("/Width 1 /Height 1 /ColorSpace /DeviceGray /Filter /dctdecode", "x"),
                                     nullptr);
  ASSERT_TRUE(lower);
  // Lower-case dctdecode is not taken as JPEG, so the data ends up as raw samples; the JBIG2
  // filter name above was matched regardless of case.
  EXPECT_TRUE(std::holds_alternative<RawImageData>(lower->data));

  // Named colour space from the page's resources.
  const Object resources = parse("<< /CS0 [/Indexed /DeviceGray 1 <00FF>] >>");
  // The last argument maps colour space names directly to their definitions. The explicit string
  // length keeps the zero byte, which would otherwise end the literal.
  auto named = extract_image_xobject(image("/Width 2 /Height 1 /ColorSpace /CS0", std::string("\x01\x00", 2)), nullptr,
                                     std::nullopt, resources.as_dictionary());
  ASSERT_TRUE(named);
  EXPECT_EQ(named->color_space.text(), "Indexed");
  // The palette holds 00 and FF, so index 1 gives white and index 0 black, each expanded from gray
  // to three bytes.
  EXPECT_EQ(raw(*named), (Bytes{255, 255, 255, 0, 0, 0}));
}

TEST(ImageExtraction, CcittParameters) {
  const char* base = "/Width 16 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /CCITTFaxDecode";
  auto with = extract_image_xobject(image(fmt::format("{} /DecodeParms << /K -1 /Columns 16 >>", base), "coded"),
                                    nullptr);
  ASSERT_TRUE(with && with->ccitt);
  // /Rows is absent from the parameters, so the image height of 4 is used.
  EXPECT_EQ(with->ccitt->rows, 4u);
  EXPECT_EQ(with->ccitt->columns, 16u);
  EXPECT_FALSE(with->ccitt->black_is_1);
  // CCITT data is left coded at this stage; the parameters travel with the image for a later
  // decode.
  EXPECT_EQ(raw(*with), (Bytes{'c', 'o', 'd', 'e', 'd'}));
  EXPECT_TRUE(with->samples_as_stored);
  auto flipped = extract_image_xobject(
      image(fmt::format("{} /Decode [1 0] /DecodeParms << /K -1 /Rows 3 >>", base), "coded"), nullptr);
  ASSERT_TRUE(flipped && flipped->ccitt);
  // The reversed /Decode is carried by the black_is_1 flag and the coded bytes stay untouched,
  // which is why decode_applied remains false below.
  EXPECT_TRUE(flipped->ccitt->black_is_1);
  // An explicit /Rows wins over /Height, which is 4.
  EXPECT_EQ(flipped->ccitt->rows, 3u);
  EXPECT_FALSE(flipped->decode_applied);
  auto without = extract_image_xobject(image(base, "coded"), nullptr);
  ASSERT_TRUE(without);
  // Without /DecodeParms no parameters are attached, although extraction itself still succeeds.
  EXPECT_FALSE(without->ccitt);
}

TEST(ImageExtraction, InlineDictionaries) {
  const Dictionary d = normalize_inline_image_dict(
      *parse("<< /W 10 /Width 20 /H 5 /CS /G /BPC 8 /F [/AHx /DCT] /Foo /Bar >>").as_dictionary());
  // When an abbreviated key and its full form are both present, the value of the abbreviated one
  // is kept: /W 10 beats /Width 20.
  EXPECT_EQ(d.get("Width")->as_integer(), 10);
  EXPECT_FALSE(d.contains("W"));
  EXPECT_EQ(*d.get("ColorSpace")->as_name(), "DeviceGray");
  // Abbreviated filter names are expanded inside an array too, not only when the filter is a
  // single name.
  EXPECT_EQ(*d.get("Filter")->as_array()->get(1)->as_name(), "DCTDecode");
  EXPECT_EQ(*d.get("Subtype")->as_name(), "Image");
  // Unknown keys and their values pass through unchanged.
  EXPECT_EQ(*d.get("Foo")->as_name(), "Bar");
  const Dictionary kept = normalize_inline_image_dict(*parse("<< /Subtype /Other /CS /g >>").as_dictionary());
  // /Subtype is filled in only when missing, and the abbreviations are case-sensitive: /G becomes
  // DeviceGray, but /g stays as it is.
  EXPECT_EQ(*kept.get("Subtype")->as_name(), "Other");
  EXPECT_EQ(*kept.get("ColorSpace")->as_name(), "g");
}

TEST(ImageExtraction, CmykImagesTakeTheOutputIntentProfile) {
  // The smallest profile that passes the header check: 128 bytes with the colour space at offset
  // 16 and the signature at 36.
  std::string cmyk(128, '\0');
  std::memcpy(cmyk.data() + 16, "CMYK", 4);
  std::memcpy(cmyk.data() + 36, "acsp", 4);
  testing::PdfFixtureBuilder b;
  // Three intents are tried in order. Object 9 is never defined, the second intent leads to stream
  // 6 and the third to stream 5, so the search has to get past two unusable entries.
  b.object(1, "<< /Type /Catalog /Pages 2 0 R /OutputIntents [9 0 R << /DestOutputProfile 6 0 R >> "
              "<< /DestOutputProfile 5 0 R >>] >>");
  b.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  // Streams 5 and 6 hold identical bytes; only /N tells them apart.
  b.stream_object(5, "/N 4", cmyk);
  b.stream_object(6, "/N 3", cmyk);  // skipped: not four components
  b.startxref(b.classic_xref(b.pending_rows_with_free_head(), "/Size 10 /Root 1 0 R"));
  auto doc = PdfDocument::from_bytes(b.take());
  ASSERT_TRUE(doc);
  auto profile = (*doc)->output_intent_profile();
  ASSERT_TRUE(profile);
  EXPECT_EQ(profile->components, 4);
  EXPECT_EQ((*doc)->output_intent_profile(), profile);  // computed once
  auto im = extract_image_xobject(image("/Width 1 /Height 1 /ColorSpace /DeviceCMYK", "abcd"), doc->get());
  ASSERT_TRUE(im);
  // The image shares the document's own profile object; the pointers are compared, not the
  // contents.
  EXPECT_EQ(im->icc_profile, profile);
  auto plain = document_with({});
  // A document without output intents gives a null profile and no error.
  EXPECT_EQ(plain->output_intent_profile(), nullptr);
}

// --- real files ---

const fs::path kFixtures = fs::path(PDF_KOLIM_FIXTURE_ROOT) / "pdf";

// Returns the images of the first page in the order of the XObject dictionary. Missing resources
// yield an empty list, and an image that fails to extract is recorded as a failure and left out,
// so callers check the count before indexing.
std::vector<ExtractedImage> page_xobject_images(std::string_view name) {
  auto opened = PdfDocument::open(kFixtures / name);
  EXPECT_TRUE(opened) << name;
  if (!opened) return {};
  PdfDocument& doc = **opened;
  auto page = doc.get_page(0);
  EXPECT_TRUE(page);
  std::vector<ExtractedImage> out;
  auto resolve = [&](const Object& o) -> Object {
    auto ref = o.as_reference();
    if (!ref) return o;
    auto loaded = doc.load_object(*ref);
    // An object that cannot be loaded turns into an empty one, whose missing dictionary the checks
    // below allow for.
    return loaded ? std::move(*loaded) : Object();
  };
  const Object resources = resolve(page->dict() && page->dict()->get("Resources") ? *page->dict()->get("Resources")
                                                                                  : Object());
  const Dictionary* res = resources.dict();
  const Object xobjects = resolve(res && res->get("XObject") ? *res->get("XObject") : Object());
  const Object spaces = resolve(res && res->get("ColorSpace") ? *res->get("ColorSpace") : Object());
  if (!xobjects.dict()) return out;
  for (const auto& [key, value] : xobjects.dict()->entries()) {
    const Object object = resolve(value);
    const Dictionary* d = object.dict();
    const Object* subtype = d ? d->get("Subtype") : nullptr;
    if (!subtype || !subtype->is_name("Image")) continue;
    // Passes the page's colour spaces along, so an image can name one defined in the resources.
    // The reference is empty when the image is written directly into the dictionary.
    auto im = extract_image_xobject(object, &doc, value.as_reference(), spaces.dict());
    // The streamed message is evaluated only when the check fails, so error() is not called on a
    // successful result.
    EXPECT_TRUE(im) << name << " " << key << ": " << im.error().display();
    if (im) out.push_back(std::move(*im));
  }
  return out;
}

TEST(ImageExtractionFixtures, PageImages) {
  auto cmyk = page_xobject_images("023-cmyk-image_cmyk-image.pdf");
  ASSERT_EQ(cmyk.size(), 1u);
  EXPECT_EQ(cmyk[0].color_space.text(), "Indexed");
  EXPECT_EQ(cmyk[0].width, 756u);
  EXPECT_EQ(cmyk[0].height, 1008u);
  // Palette images are expanded while being extracted: three bytes per pixel, not one index.
  EXPECT_EQ(raw(cmyk[0]).size(), 756u * 1008u * 3u);

  auto gray = page_xobject_images("019-grayscale-image_grayscale-image.pdf");
  ASSERT_EQ(gray.size(), 1u);
  EXPECT_EQ(gray[0].color_space.text(), "Indexed");
  EXPECT_EQ(gray[0].width, 324u);
  EXPECT_EQ(gray[0].height, 450u);
  // A gray palette expands to equal channels.
  const Bytes& px = raw(gray[0]);
  ASSERT_EQ(px.size(), 324u * 450u * 3u);
  // Samples every 997th pixel instead of all 145800. The step is a multiple of three, so i stays
  // on the first channel of a pixel.
  for (std::size_t i = 0; i < px.size(); i += 3 * 997) EXPECT_TRUE(px[i] == px[i + 1] && px[i + 1] == px[i + 2]) << i;

  auto jpeg = page_xobject_images("003-pdflatex-image_pdflatex-image.pdf");
  ASSERT_EQ(jpeg.size(), 1u);
  ASSERT_TRUE(std::holds_alternative<JpegImageData>(jpeg[0].data));
  EXPECT_EQ(jpeg[0].width, 300u);
  EXPECT_EQ(jpeg[0].height, 200u);
  const Bytes& j = std::get<JpegImageData>(jpeg[0].data).bytes;
  // Guards the indexing below; the first two bytes are the JPEG start marker, showing the data is
  // still coded.
  ASSERT_GE(j.size(), 3u);
  EXPECT_EQ(j[0], 0xFF);
  EXPECT_EQ(j[1], 0xD8);

  auto fax = page_xobject_images("007-imagemagick-images_imagemagick-CCITTFaxDecode.pdf");
  ASSERT_EQ(fax.size(), 1u);
  EXPECT_EQ(fax[0].width, 16u);
  EXPECT_EQ(fax[0].height, 16u);
  // The coding parameters must be present before their column count is compared with the image
  // width of 16.
  ASSERT_TRUE(fax[0].ccitt);
  EXPECT_EQ(fax[0].ccitt->columns, 16u);
}

}  // namespace
}  // namespace pdf_kolim
