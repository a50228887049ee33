// Image sample work: colour spaces, /Decode tables, unpacking, palettes
// (direct, indirect, ICC-based, Lab) and the size guards.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "font_dict_builder.h"
#include "pdf_kolim/extractors/image_palette.h"
#include "pdf_kolim/extractors/image_samples.h"
#include "extractors/auto/ocr_languages.h"
#include "pdf_kolim/parser.h"
#include "platform/json/writer.h"

namespace pdf_kolim {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::document_with;

// The tests feed small PDF objects and hand-made sample buffers to the image code and compare the
// result byte for byte. Object text goes through parse, whose result is handed to the colour
// space, palette, /Decode or array readers; sample buffers go straight to the table, unpacking and
// index expansion functions. Expected errors are reduced to their message by image_error_text, so
// wording is pinned as well as failure. An in-memory document is built only where a reference must
// be resolved, and other palette lookups pass a null document. A separate test at the top covers
// the OCR language table and its manifest entries.
Object parse(std::string_view text) {
  auto parsed = parse_pdf_object(text);
  // A failed parse is recorded but does not stop the test: the caller goes on with a default
  // Object, so later failures in the same test may follow from this one.
  EXPECT_TRUE(parsed) << text;
  return parsed ? std::move(parsed->object) : Object();
}

// An error of another kind comes back as its full display text, so a comparison with an image
// message fails and shows what was returned instead of dereferencing null.
std::string image_error_text(const PdfError& e) {
  const auto* image = e.get_if<PdfError::Image>();
  return image ? image->text : e.display();
}

TEST(OcrLanguages, ManifestEntries) {
  const std::vector<OcrLanguage> languages{OcrLanguage::English, OcrLanguage::Chinese, OcrLanguage::Japan,
                                           OcrLanguage::Kannada};
  platform::json::JsonArray entries;
  model_manifest_language_entries(languages, entries);
  // Entries follow the order of the input list, which is why index 2 below is Japan. The size is
  // asserted first because that index is read without a check.
  ASSERT_EQ(entries.size(), 4u);
  std::string text;
  platform::json::dumps_value(text, entries[2], false);
  // A find result of 0 makes this a prefix check. It pins the key order and the spacing of the
  // written JSON, and stops where the URL begins.
  EXPECT_EQ(text.find("{\"language\": \"japan\", \"rec_file\": \"rec_japan.onnx\", \"dict_file\": \"japan_dict.txt\", "
                      "\"rec_url\": \""),
            0u)
      << text;
  EXPECT_NE(text.find("/resolve/main/rec/japan_PP-OCRv3_rec/model.onnx\""), std::string::npos);
  EXPECT_NE(text.find("/main/ppocr/utils/dict/japan_dict.txt\""), std::string::npos);
  // English does not follow the rec_<name>.onnx pattern that the Japan entry shows, so its file
  // names are checked on their own.
  const OcrLanguageModel english = ocr_language_model(OcrLanguage::English);
  EXPECT_EQ(english.rec_file, "rec.onnx");
  EXPECT_EQ(english.dict_file, "en_dict.txt");
  EXPECT_TRUE(english.rec_url.ends_with("/resolve/main/languages/english/rec.onnx"));
  EXPECT_EQ(ocr_language_model(OcrLanguage::Chinese).dict_file, "chinese_dict.txt");
  EXPECT_EQ(ocr_language_model(OcrLanguage::Kannada).name, "ka");
  EXPECT_EQ(ocr_language_from_code(11), OcrLanguage::Kannada);
  EXPECT_FALSE(ocr_language_from_code(12));  // no Hebrew entry, nothing past ka
  EXPECT_TRUE(ocr_detector_url().ends_with("/resolve/main/det/ch_PP-OCRv4_det/model.onnx"));
}

TEST(ImageColorSpaces, ParsedWithCountsAndFormats) {
  struct Case {
    const char* object;
    const char* text;
    std::uint32_t components;
    PixelFormat format;
  };
  // The counts are those of the image's own samples: an Indexed image has one index per pixel
  // although its format is Rgb. ICCBased falls back to 3 components both when /N is absent and
  // when the array has no second element. Pattern reports 0 components and still has a format, so
  // a component count must not be derived from the format.
  const Case cases[] = {
      {"/DeviceRGB", "DeviceRGB", 3, PixelFormat::Rgb},
      {"/DeviceGray", "DeviceGray", 1, PixelFormat::Gray},
      {"/DeviceCMYK", "DeviceCMYK", 4, PixelFormat::Cmyk},
      {"/Pattern", "Pattern", 0, PixelFormat::Rgb},
      {"[/Indexed /DeviceRGB 1 (abcdef)]", "Indexed", 1, PixelFormat::Rgb},
      {"[/ICCBased << /N 1 >>]", "ICCBased(1)", 1, PixelFormat::Gray},
      {"[/ICCBased << /N 4 >>]", "ICCBased(4)", 4, PixelFormat::Cmyk},
      {"[/ICCBased << >>]", "ICCBased(3)", 3, PixelFormat::Rgb},
      {"[/ICCBased]", "ICCBased(3)", 3, PixelFormat::Rgb},
      {"[/Lab << >>]", "Lab", 3, PixelFormat::Rgb},
      {"[/Separation /Spot /DeviceCMYK 0]", "Separation", 1, PixelFormat::Gray},
      {"[/DeviceN [/A /B] /DeviceCMYK 0]", "DeviceN", 4, PixelFormat::Cmyk},
  };
  for (const Case& c : cases) {
    auto cs = parse_image_color_space(parse(c.object));
    ASSERT_TRUE(cs) << c.object;
    EXPECT_EQ(cs->text(), c.text);
    EXPECT_EQ(cs->components(), c.components) << c.object;
    EXPECT_EQ(cs->pixel_format(), c.format) << c.object;
  }
  // Names are matched with case, so DeviceRgb is refused. An empty array has a message of its own,
  // distinct from an array whose first element is not a name.
  const std::pair<const char*, const char*> errors[] = {
      {"/DeviceRgb", "Unsupported color space: DeviceRgb"},
      {"[/HSV]", "Unsupported array color space: HSV"},
      {"[1 2]", "Color space array must start with a name"},
      {"[]", "Invalid color space object: Array([])"},
  };
  for (const auto& [object, message] : errors) {
    auto cs = parse_image_color_space(parse(object));
    ASSERT_FALSE(cs) << object;
    EXPECT_EQ(image_error_text(cs.error()), message);
  }
  EXPECT_EQ(rendering_intent_from_name("Perceptual"), RenderingIntent::Perceptual);
  EXPECT_EQ(rendering_intent_from_name("AbsoluteColorimetric"), RenderingIntent::AbsoluteColorimetric);
  // A name that does not match exactly, here by case alone, falls back to RelativeColorimetric
  // instead of failing.
  EXPECT_EQ(rendering_intent_from_name("perceptual"), RenderingIntent::RelativeColorimetric);
}

TEST(ImageSamples, DecodeTablesAndReductions) {
  // The last two arguments are the number of sample values and the largest one, here 2 and 1 for
  // one bit. Value 1 maps to 1/1 * 255 = 255, and entry 2, past the sample values, stays 0.
  auto one_bit = build_decode_tables(0, 1, nullptr, 2, 1);
  EXPECT_EQ(one_bit[0][0], 0);
  EXPECT_EQ(one_bit[0][1], 255);
  EXPECT_EQ(one_bit[0][2], 0);
  const std::vector<std::pair<float, float>> inverted{{1, 0}};
  auto inv = build_decode_tables(0, 1, &inverted, 2, 1);
  EXPECT_EQ(inv[0][0], 255);
  EXPECT_EQ(inv[0][1], 0);
  const std::vector<std::pair<float, float>> half{{0, 0.5f}};
  // The top sample gives 0.5 * 255 = 127.5, expected as 128, so the tables round and do not
  // truncate.
  EXPECT_EQ(build_decode_tables(0, 1, &half, 256, 255)[0][255], 128);
  // A list shorter than the range is not read past its end.
  EXPECT_EQ(build_decode_tables(0, 3, &half, 256, 255)[2][255], 255);

  std::vector<DecodeTable> tables(3);
  // Each table is constant, so an output byte tells which table was applied to it, whatever the
  // input value was.
  for (int c = 0; c < 3; ++c) tables[c].fill(static_cast<std::uint8_t>(c + 1));
  EXPECT_EQ(apply_decode_tables(Bytes{10, 20, 30, 40}, 0, tables, 3), (Bytes{1, 2, 3, 1}));
  // The second argument is the component at which the buffer starts. Starting at 2 uses table 2
  // and then wraps to table 0, so a buffer may begin in the middle of a pixel.
  EXPECT_EQ(apply_decode_tables(Bytes{10, 20}, 2, tables, 3), (Bytes{3, 1}));

  // Samples are big-endian pairs: 0x8000 gives 128 and 0x7FFF gives 127. The ninth byte has no
  // partner and yields no sample.
  EXPECT_EQ(samples16_to_8(Bytes{0x80, 0x00, 0x7F, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x12}), (Bytes{128, 127, 255, 0}));
  EXPECT_EQ(gray_to_rgb_bytes(Bytes{0, 9}), (Bytes{0, 0, 0, 9, 9, 9}));
}

TEST(ImageSamples, PlacedBoxesAndArrayReaders) {
  ExtractedImage boxed;
  boxed.bbox = Rect{0, 0, 10, 20};
  boxed.data = RawImageData{Bytes{1, 2, 3}, PixelFormat::Rgb};
  ExtractedImage bare;
  // This matrix sends (x, y) to (5 - y, x + 5). The 10 x 20 box therefore spans x from -15 to 5
  // and y from 5 to 15, so width and height change places.
  const auto placed = clone_images_placed({boxed, bare}, Matrix{0, 1, -1, 0, 5, 5});
  ASSERT_EQ(placed.size(), 2u);
  ASSERT_TRUE(placed[0].bbox);
  EXPECT_EQ(placed[0].bbox->x, -15);
  EXPECT_EQ(placed[0].bbox->y, 5);
  EXPECT_EQ(placed[0].bbox->width, 20);
  EXPECT_EQ(placed[0].bbox->height, 10);
  EXPECT_EQ(std::get<RawImageData>(placed[0].data).bytes, (Bytes{1, 2, 3}));
  // An image that had no box stays without one; placing it does not invent a position.
  EXPECT_FALSE(placed[1].bbox);

  // The Array is copied out because the parsed Object is a temporary that dies with this
  // statement. Strings and names are collected and the number is skipped; the FEFF prefix selects
  // UTF-16, and octal 351 becomes a two-byte UTF-8 character.
  const Array texts = *parse("[<FEFF0041> /Opt2 3 (Caf\\351)]").as_array();
  EXPECT_EQ(collect_array_texts(texts.items()), (std::vector<std::string>{"A", "Opt2", "Caf\xC3\xA9"}));
  // The real number 2.5 is skipped. 4294967297 is 2^32 + 1 and arrives as 1, its low 32 bits,
  // which is where the second 1 comes from.
  const Array dashes = *parse("[3 2.5 1 4294967297]").as_array();
  EXPECT_EQ(collect_array_integers(dashes.items()), (std::vector<std::int32_t>{3, 1, 1}));
  const std::u32string chars = U"a@b@";
  // The second argument is added to each index: the signs at 1 and 3 are reported as 11 and 13.
  EXPECT_EQ(at_sign_positions(chars, 10), (std::vector<std::size_t>{11, 13}));
}

TEST(ImageSamples, DecodePairsAndNormalisation) {
  const Object three = parse("[0 1 0 1 0 1]");
  EXPECT_EQ(parse_decode_pairs(&three, 3)->size(), 3u);
  const Object short_pairs = parse("[0 1]");
  // One pair cannot serve three components, so the whole list is refused; the missing pairs are
  // not filled in with defaults.
  EXPECT_FALSE(parse_decode_pairs(&short_pairs, 3));
  const Object named = parse("[0 /One]");
  EXPECT_FALSE(parse_decode_pairs(&named, 1));
  const Object empty = parse("[]");
  // With no components an empty array is a valid list of no pairs, which differs from the empty
  // result given for a bad array.
  EXPECT_EQ(parse_decode_pairs(&empty, 0)->size(), 0u);
  EXPECT_TRUE(decode_is_inverted(&short_pairs) == false);
  // The ends may be written as an integer or a real; both forms are mixed here on purpose of
  // comparing values, not types.
  const Object inv = parse("[1 0.0]");
  EXPECT_TRUE(decode_is_inverted(&inv));
  EXPECT_FALSE(decode_is_inverted(nullptr));

  // 1 bit: 0 -> 0, 1 -> 255; a 2 x 2 image with one byte per row ignores the low bits.
  EXPECT_EQ(normalize_image_samples(Bytes{0b10111111, 0b01000000}, 2, 2, 1, 1, nullptr), (Bytes{255, 0, 0, 255}));
  // 4 bits: 15 -> 255, 8 -> 136; a missing last byte reads as 0.
  EXPECT_EQ(normalize_image_samples(Bytes{0xF8}, 3, 1, 1, 4, nullptr), (Bytes{255, 136, 0}));
  const DecodePairs flip{{1, 0}};
  // With the pair (1, 0) an 8-bit sample v becomes 255 - v, so 10 gives 245.
  EXPECT_EQ(normalize_image_samples(Bytes{0, 10, 255}, 3, 1, 1, 8, &flip), (Bytes{255, 245, 0}));
  EXPECT_FALSE(normalize_image_samples(Bytes{1}, 1, 1, 1, 16, nullptr));
  EXPECT_FALSE(normalize_image_samples(Bytes{1}, 1, 1, 0, 8, nullptr));
  // The sample count here is about 2^66 and does not fit in 64 bits, so it has to be refused
  // before a buffer size is computed from it.
  EXPECT_FALSE(normalize_image_samples(Bytes{1}, 0xFFFFFFFF, 0xFFFFFFFF, 4, 8, nullptr));  // overflow
  EXPECT_FALSE(normalize_image_samples(Bytes{1}, 20000, 20000, 1, 8, nullptr));           // over the cap
}

TEST(ImageSamples, IndexedExpansionAndGuards) {
  const Bytes palette{255, 0, 0, 0, 255, 0};
  // Three 2-bit indices take the top six bits, 01 10 00; the last two bits pad the row. The
  // palette holds just red and green.
  auto rgb = expand_indexed_image(Bytes{0b01100000}, palette, PixelFormat::Rgb, 3, 1, 2, nullptr);
  ASSERT_TRUE(rgb);
  // Indices 1, 2, 0; 2 is past the last entry and paints the last one.
  EXPECT_EQ(*rgb, (Bytes{0, 255, 0, 0, 255, 0, 255, 0, 0}));
  auto gray = expand_indexed_image(Bytes{1, 0}, Bytes{7, 9}, PixelFormat::Gray, 2, 1, 8, nullptr);
  EXPECT_EQ(*gray, (Bytes{9, 9, 9, 7, 7, 7}));
  auto cmyk = expand_indexed_image(Bytes{0}, Bytes{0, 0, 0, 255}, PixelFormat::Cmyk, 1, 1, 8, nullptr);
  // Full black ink converts to a dark grey, not to 0, 0, 0, so this also shows that the palette
  // entry went through the CMYK conversion.
  EXPECT_EQ(*cmyk, (Bytes{35, 31, 32}));
  // Two bytes do not make one RGB entry, so there is no last entry to fall back on. The pixels
  // come out black and the call still succeeds.
  auto none = expand_indexed_image(Bytes{0, 0}, Bytes{1, 2}, PixelFormat::Rgb, 2, 1, 8, nullptr);
  EXPECT_EQ(*none, (Bytes{0, 0, 0, 0, 0, 0}));

  struct Case {
    std::uint32_t width, height, bpc;
    std::size_t available;
    const char* message;
  };
  // Each row breaks one guard and shows their order. Eight bytes would be enough for 2 x 2 at 16
  // bits, so the depth alone fails. The second row has no index bytes at all, yet the output size,
  // 20000 * 20000 * 3, is reported first. The third is one byte short of 4 * 3.
  const Case cases[] = {
      {2, 2, 16, 8, "Indexed image has invalid /BitsPerComponent 16 (PDF spec requires 1, 2, 4, or 8)"},
      {20000, 20000, 8, 0,
       "Indexed image decode would produce 1200000000 bytes, exceeds guard limit of 268435456 bytes (width=20000, "
       "height=20000)"},
      {4, 3, 8, 11, "Indexed image index stream truncated: 11 bytes available, 12 required (4 bytes/row × 3 rows)"},
  };
  for (const Case& c : cases) {
    const Bytes indices(c.available, 0);
    auto r = expand_indexed_image(indices, palette, PixelFormat::Rgb, c.width, c.height, c.bpc, nullptr);
    ASSERT_FALSE(r) << c.message;
    EXPECT_EQ(image_error_text(r.error()), c.message);
  }
}

TEST(ImagePalettes, LookupsBasesAndProfiles) {
  struct Case {
    const char* space;
    Bytes bytes;
    PixelFormat base;
  };
  // The number after the base is the highest index, so 1 means two entries: RGB keeps 6 of the 9
  // bytes. A shorter lookup is kept at its own length without padding, and 300 does not stretch it
  // either. A Lab lookup is already converted when it is returned, hence the Rgb base.
  const Case cases[] = {
      {"[/Indexed /DeviceRGB 1 <000102030405060708>]", {0, 1, 2, 3, 4, 5}, PixelFormat::Rgb},
      {"[/Indexed /DeviceRGB 1 <00010203>]", {0, 1, 2, 3}, PixelFormat::Rgb},
      {"[/Indexed /DeviceRGB 300 <000102030405060708>]", {0, 1, 2, 3, 4, 5, 6, 7, 8}, PixelFormat::Rgb},
      {"[/Indexed /DeviceGray 0 <0A0B>]", {10}, PixelFormat::Gray},
      {"[/Indexed /DeviceCMYK 0 <0102030405>]", {1, 2, 3, 4}, PixelFormat::Cmyk},
      {"[/Indexed [/Lab << >>] 1 <FF8080 008080>]", {255, 255, 255, 0, 0, 0}, PixelFormat::Rgb},
  };
  for (const Case& c : cases) {
    auto palette = resolve_indexed_palette(parse(c.space), nullptr);
    ASSERT_TRUE(palette) << c.space;
    // There are two levels to check: the outer result tells of an error, the inner one whether
    // there is a palette at all.
    ASSERT_TRUE(*palette) << c.space;
    EXPECT_EQ((*palette)->bytes, c.bytes) << c.space;
    EXPECT_EQ((*palette)->base, c.base) << c.space;
  }
  // A lookup that is missing, empty or not a string is no error; it gives a success that holds no
  // palette. An unknown base, checked after the loop, is an error.
  for (const char* space : {"[/Indexed /DeviceRGB 1]", "[/Indexed /DeviceRGB 1 ()]", "[/Indexed /DeviceRGB 1 5]"}) {
    auto palette = resolve_indexed_palette(parse(space), nullptr);
    ASSERT_TRUE(palette) << space;
    EXPECT_FALSE(*palette) << space;
  }
  EXPECT_FALSE(resolve_indexed_palette(parse("[/Indexed /Foo 1 (abc)]"), nullptr));

  // An ICC-based base through references: gray for N 1, CMYK with its profile for N 4.
  std::string cmyk_profile(128, '\0');
  // An ICC header is 128 bytes, with the colour space signature at offset 16 and the fixed mark
  // acsp at offset 36. These two fields are enough for the profile to be accepted here.
  std::memcpy(cmyk_profile.data() + 16, "CMYK", 4);
  std::memcpy(cmyk_profile.data() + 36, "acsp", 4);
  std::string gray_profile = cmyk_profile;
  std::memcpy(gray_profile.data() + 16, "GRAY", 4);
  // Both the base and the lookup are reached through references: object 7 leads to the profile
  // stream 5, object 9 to 6, and stream 8 is the lookup for both palettes.
  auto doc = document_with({{5, "/N 4", cmyk_profile},
                            {6, "/N 1", gray_profile},
                            {7, "[/ICCBased 5 0 R]"},
                            {8, "/Length 4", std::string("\x01\x02\x03\x04", 4)},
                            {9, "[/ICCBased 6 0 R]"}});
  auto cmyk = resolve_indexed_palette(parse("[/Indexed 7 0 R 0 8 0 R]"), doc.get());
  ASSERT_TRUE(cmyk && *cmyk);
  EXPECT_EQ((*cmyk)->base, PixelFormat::Cmyk);
  EXPECT_EQ((*cmyk)->bytes, (Bytes{1, 2, 3, 4}));
  ASSERT_TRUE((*cmyk)->profile);
  EXPECT_EQ((*cmyk)->profile->components, 4);
  // The same four lookup bytes now make four one-byte gray entries, where the CMYK base read them
  // as a single entry.
  auto gray = resolve_indexed_palette(parse("[/Indexed 9 0 R 3 8 0 R]"), doc.get());
  ASSERT_TRUE(gray && *gray);
  EXPECT_EQ((*gray)->base, PixelFormat::Gray);
  EXPECT_EQ((*gray)->profile->components, 1);
  // A profile whose header disagrees with /N is not used.
  EXPECT_FALSE(icc_profile_for_color_space(parse("[/ICCBased 6 0 R]"), doc.get()) == nullptr);
  // The header says CMYK, which has four components, while /N says 3.
  auto mismatched = document_with({{5, "/N 3", cmyk_profile}});
  EXPECT_EQ(icc_profile_for_color_space(parse("[/ICCBased 5 0 R]"), mismatched.get()), nullptr);
  EXPECT_EQ(icc_profile_for_color_space(parse("[/ICCBased 5 0 R]"), nullptr), nullptr);
}

TEST(ImagePalettes, LabConversionAndWhitePoint) {
  // Byte 128 stands for a neutral a or b, and the first byte scales lightness from 0 to 100. The
  // seventh byte begins an entry without its a and b; it still yields a pixel, a black one.
  EXPECT_EQ(lab_palette_to_rgb(Bytes{255, 128, 128, 0, 128, 128, 9}, {0.9505, 1.0, 1.089}),
            (Bytes{255, 255, 255, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(lab_white_point(parse("[/Lab << /WhitePoint [0.9 1 1.1] >>]")), (std::array<double, 3>{0.9, 1, 1.1}));
  // Two numbers are not a white point: the given part is ignored and the whole default is used,
  // the same as when the dictionary is absent.
  EXPECT_EQ(lab_white_point(parse("[/Lab << /WhitePoint [0.9 1] >>]")), (std::array<double, 3>{0.9505, 1.0, 1.089}));
  EXPECT_EQ(lab_white_point(parse("[/Lab]")), (std::array<double, 3>{0.9505, 1.0, 1.089}));
}

}  // namespace
}  // namespace pdf_kolim
