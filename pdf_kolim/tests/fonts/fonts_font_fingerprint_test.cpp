// Font fingerprints, the per-document and process-wide sharing of font
// records built on them.
#include "pdf_kolim/fonts/font_graph_digest.h"
#include "pdf_kolim/fonts/font_fingerprint.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "font_dict_builder.h"
#include "pdf_kolim/fonts/font_cache.h"
#include "pdf_kolim/parser.h"
#include "platform/log.h"

namespace pdf_kolim {
namespace {

using namespace testing;

std::uint64_t fingerprint_of(const std::vector<FixtureObject>& objects) {
  auto doc = document_with(objects);
  if (!doc) return 0;
  return font_fingerprint(*doc, *doc->load_object(ObjectRef(10, 0)));
}

std::vector<FixtureObject> type0_font(std::string program, std::string cmap, std::string w) {
  return {{10, "<< /Type /Font /Subtype /Type0 /BaseFont /F /Encoding /Identity-H /ToUnicode 11 0 R "
               "/DescendantFonts [12 0 R] >>"},
          {11, "", std::move(cmap)},
          {12, "<< /Subtype /CIDFontType2 /FontDescriptor 13 0 R /W " + w + " >>"},
          {13, "<< /Type /FontDescriptor /FontFile2 14 0 R >>"},
          {14, "", std::move(program)}};
}

TEST(FontFingerprint, KnownValueOfAStandardFont) {
  EXPECT_EQ(fingerprint_of({{10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}}), 16732991027209966227ull);
}

TEST(FontFingerprint, CoversProgramsMapsWidthsAndEncodingForm) {
  const std::uint64_t base = fingerprint_of(type0_font("program", "cmap", "[1 [500]]"));
  EXPECT_EQ(base, fingerprint_of(type0_font("program", "cmap", "[1 [500]]")));
  EXPECT_NE(base, fingerprint_of(type0_font("progran", "cmap", "[1 [500]]")));
  EXPECT_NE(base, fingerprint_of(type0_font("program", "cmaq", "[1 [500]]")));
  EXPECT_NE(base, fingerprint_of(type0_font("program", "cmap", "[1 [501]]")));

  const std::uint64_t by_ref = fingerprint_of({{10, "<< /Subtype /Type1 /BaseFont /F /Encoding 11 0 R >>"},
                                               {11, "<< /Differences [65 /B] >>"}});
  const std::uint64_t inline_dict = fingerprint_of({{10, "<< /Subtype /Type1 /BaseFont /F /Encoding << /Differences [65 /B] >> >>"}});
  EXPECT_NE(by_ref, inline_dict);

  EXPECT_NE(fingerprint_of({{10, "<< /Subtype /Type1 /BaseFont /F /Widths [500 null] >>"}}),
            fingerprint_of({{10, "<< /Subtype /Type1 /BaseFont /F /Widths [500 0] >>"}}));
}

// /Widths reach the hasher in blocks; the values are those of one write per
// number, across block edges and for items that are no numbers.
TEST(FontFingerprint, WidthsHashAsWrittenOneByOne) {
  const auto widths = [](int n, bool mixed) {
    std::string s = "[";
    for (int i = 0; i < n; ++i) {
      if (mixed && i % 5 == 1) s += " 250.5";
      else if (mixed && i % 5 == 2) s += " null";
      else if (mixed && i % 5 == 3) s += " /W";
      else s += " " + std::to_string((i * 37) % 1000);
    }
    return s + " ]";
  };
  std::vector<std::string> dicts;
  for (int n : {0, 1, 7, 61, 62, 63, 64, 65, 126, 127, 128, 1000}) {
    dicts.push_back("<< /Subtype /TrueType /BaseFont /F /FirstChar 32 /LastChar 40 /Widths " + widths(n, false) +
                    " /DW 1000 >>");
    dicts.push_back("<< /Subtype /Type1 /BaseFont /F /Widths " + widths(n, true) + " >>");
  }
  dicts.push_back(
      "<< /Subtype /Type1 /BaseFont /F /Widths [ -3 123456789012345678901234567890.5 0.0 -0.0 "
      "9223372036854775807 -9223372036854775807 (s) [1] << >> 5 0 R ] >>");
  const std::uint64_t expected[] = {
      18199052644067625821ull, 29812015809975311ull, 887276298370414150ull,
      14076107383673185194ull, 14129859015821806841ull, 1968996783180902726ull,
      9835203545179942365ull, 6975228922868167812ull, 2069482786844432309ull,
      17612203526303178116ull, 9588996023808376612ull, 6433232160358704243ull,
      2209175577091561359ull, 4036801833444417775ull, 10080250718045749250ull,
      10998810698787610455ull, 17940084088797073415ull, 18336798566207359835ull,
      8173783990469378608ull, 14904263386797188016ull, 12998267683724969716ull,
      16731412868480353256ull, 8567187155222292970ull, 14788507643093604801ull,
      3753605860239150435ull,
  };
  ASSERT_EQ(dicts.size(), std::size(expected));
  for (std::size_t i = 0; i < dicts.size(); ++i) {
    auto parsed = parse_pdf_object(dicts[i]);
    ASSERT_TRUE(parsed) << dicts[i];
    EXPECT_EQ(font_dictionary_hash(parsed->object), expected[i]) << dicts[i];
  }
}

// Stream bytes enter through their digest: every byte and the length still
// tell programs apart, whatever the stream's size.
TEST(FontFingerprint, EveryProgramByteCounts) {
  std::string big(100'000, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 131) % 251);
  const auto changed_at = [&](std::size_t at) {
    std::string s = big;
    s[at] = static_cast<char>(s[at] ^ 1);
    return s;
  };
  const std::uint64_t base = fingerprint_of(type0_font(big, "cmap", "[1 [500]]"));
  EXPECT_EQ(base, fingerprint_of(type0_font(big, "cmap", "[1 [500]]")));
  const std::pair<const char*, std::string> variants[] = {
      {"first byte", changed_at(0)},           {"middle byte", changed_at(big.size() / 2)},
      {"last byte", changed_at(big.size() - 1)}, {"one byte more", big + '\0'},
      {"one byte less", big.substr(1)},         {"empty", ""},
  };
  for (const auto& [what, program] : variants) {
    EXPECT_NE(base, fingerprint_of(type0_font(program, "cmap", "[1 [500]]"))) << what;
  }
  EXPECT_NE(fingerprint_of(type0_font("", "cmap", "[1 [500]]")), fingerprint_of(type0_font("x", "cmap", "[1 [500]]")));
  // A ToUnicode stream counts the same way.
  EXPECT_NE(base, fingerprint_of(type0_font(big, "cmaq", "[1 [500]]")));
}

// Loading what the fingerprint reads meets the same objects in the same
// order, missing ones included, so a font that needs no fingerprint logs
// what it logged when every font took one.
TEST(FontFingerprint, LoadingItsObjectsMeetsThemInOrder) {
  const std::vector<FixtureObject> objects = {
      {10, "<< /Type /Font /Subtype /Type0 /BaseFont /F /Encoding 15 0 R /ToUnicode 11 0 R "
           "/FontDescriptor 16 0 R /DescendantFonts [12 0 R 17 0 R] >>"},
      {12, "<< /Subtype /CIDFontType2 /FontDescriptor 13 0 R /CIDToGIDMap 18 0 R >>"},
      {13, "<< /Type /FontDescriptor /FontFile 19 0 R /FontFile2 14 0 R /FontFile3 20 0 R >>"},
      {14, "", "program"},
      {15, "<< /Differences 21 0 R >>"},
      {16, "<< /FontFile3 22 0 R >>"}};
  const auto messages = [&](bool hashed) {
    auto doc = document_with(objects);
    EXPECT_TRUE(doc);
    if (!doc) return std::vector<std::string>{};
    const Object font = *doc->load_object(ObjectRef(10, 0));
    platform::log::CaptureSink sink(platform::log::Level::Trace);
    if (hashed) {
      (void)font_fingerprint(*doc, font);
    } else {
      load_fingerprint_objects(*doc, font);
    }
    return sink.messages();
  };
  const std::vector<std::string> hashed = messages(true);
  EXPECT_EQ(messages(false), hashed);
  for (int id : {11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22}) {
    const std::string loading = fmt::format("Loading object {} gen 0", id);
    EXPECT_NE(std::find(hashed.begin(), hashed.end(), loading), hashed.end()) << loading;
  }
}

// The document's fingerprint starts from the dictionary hash kept when the
// font was loaded, or takes it afresh: the value is the same either way.
TEST(FontFingerprint, KeptDictionaryHashGivesTheSameFingerprint) {
  for (bool kept : {false, true}) {
    auto doc = document_with(type0_font("program", "cmap", "[1 [500]]"));
    ASSERT_TRUE(doc);
    const Object font = *doc->load_object(ObjectRef(10, 0));
    if (kept) EXPECT_EQ(cached_font_dictionary_hash(*doc, ObjectRef(10, 0), font), font_dictionary_hash(font));
    EXPECT_EQ(doc->cached_font_fingerprint(ObjectRef(10, 0)), font_fingerprint(*doc, font)) << kept;
  }
}

TEST(FontFingerprint, DeeplyNestedValuesHashWithoutRecursion) {
  std::string nested(5000, '[');
  nested += std::string(5000, ']');
  auto parsed = parse_pdf_object(nested);
  Object value = parsed ? parsed->object : Object();
  platform::SipHasher13 h(0, 0);
  hash_object_value(value, h);
  SUCCEED();
}

// The graph digest reaches the hash in gathered pieces: programs around the
// size of a piece still differ by their last byte, and equal graphs agree.
TEST(FontGraphDigest, ProgramsAroundThePieceSizeDifferByTheirLastByte) {
  const auto digest_of = [](const std::string& program) {
    auto doc = document_with({{10, "<< /Type /Font /Subtype /TrueType /BaseFont /Twin /FontDescriptor 11 0 R >>"},
                              {11, "<< /Type /FontDescriptor /FontName /Twin /FontFile2 12 0 R >>"},
                              {12, "", program}});
    return doc ? font_graph_digest(*doc, *doc->load_object(ObjectRef(10, 0))) : std::nullopt;
  };
  for (std::size_t size : {1u, 900u, 1000u, 1023u, 1024u, 1025u, 2100u}) {
    const std::string a(size, 'a');
    const std::string b = a.substr(0, size - 1) + 'b';
    const auto da = digest_of(a), db = digest_of(b);
    ASSERT_TRUE(da && db) << size;
    EXPECT_NE(*da, *db) << size;
    EXPECT_EQ(*da, *digest_of(a)) << size;
  }
}

TEST(FontCache, DocumentSharesRecordsByFingerprint) {
  auto doc = document_with({{10, "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Twin /Widths [1] >>"},
                            {11, "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Twin /Widths [1] >>"},
                            {12, "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Twin /Widths [2] >>"}});
  ASSERT_TRUE(doc);
  auto a = load_font_entry(*doc, "A", Object(ObjectRef(10, 0)));
  auto b = load_font_entry(*doc, "B", Object(ObjectRef(11, 0)));
  auto c = load_font_entry(*doc, "C", Object(ObjectRef(12, 0)));
  ASSERT_TRUE(a && b && c && *a && *b && *c);
  EXPECT_EQ(a->value(), b->value());
  EXPECT_NE(a->value(), c->value());
  // Subset fonts stay out of the process-wide cache.
  EXPECT_EQ(process_font_cache().find(*font_graph_digest(*doc, *doc->load_object(ObjectRef(10, 0)))), nullptr);

  EXPECT_TRUE(font_is_process_cacheable(parse_pdf_object("<< /Subtype /Type1 /BaseFont /Helvetica >>")->object));
  for (std::string_view dict : {"<< >>", "<< /Subtype /Type3 /BaseFont /X >>", "<< /Subtype /Type1 >>",
                                "<< /BaseFont /ABCDEF+Helvetica >>", "<< /BaseFont (Helvetica) >>"}) {
    EXPECT_FALSE(font_is_process_cacheable(parse_pdf_object(dict)->object)) << dict;
  }
}

// Fonts whose dictionaries hash alike are told apart by their programs'
// bytes; the first record built with a fingerprint is the one shared, also
// when the fonts differ only in what the fingerprint leaves out.
TEST(FontCache, EqualDictionariesShareByProgramBytes) {
  const std::string font = "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Twin /FontDescriptor {} 0 R >>";
  const auto descriptor = [](int program, int ascent) {
    return fmt::format("<< /Type /FontDescriptor /Ascent {} /FontFile2 {} 0 R >>", ascent, program);
  };
  auto doc = document_with({{10, fmt::format(fmt::runtime(font), 11)}, {11, descriptor(12, 700)}, {12, "", "program A"},
                            {20, fmt::format(fmt::runtime(font), 21)}, {21, descriptor(22, 700)}, {22, "", "program B"},
                            {30, fmt::format(fmt::runtime(font), 31)}, {31, descriptor(32, 700)}, {32, "", "program A"},
                            {40, fmt::format(fmt::runtime(font), 41)}, {41, descriptor(42, 900)}, {42, "", "program A"}});
  ASSERT_TRUE(doc);
  const auto object = [&](std::uint32_t id) { return *doc->load_object(ObjectRef(id, 0)); };
  EXPECT_EQ(font_dictionary_hash(object(10)), font_dictionary_hash(object(20)));
  EXPECT_NE(font_fingerprint(*doc, object(10)), font_fingerprint(*doc, object(20)));

  SharedFontInfo loaded[4];
  for (std::uint32_t i = 0; i < 4; ++i) {
    auto font_entry = load_font_entry(*doc, "F", Object(ObjectRef(10 * (i + 1), 0)));
    ASSERT_TRUE(font_entry && *font_entry);
    loaded[i] = **font_entry;
  }
  EXPECT_NE(loaded[0], loaded[1]);
  EXPECT_EQ(loaded[0], loaded[2]);
  EXPECT_EQ(loaded[0], loaded[3]);
  EXPECT_FLOAT_EQ(loaded[3]->ascent, 0.7f);
  EXPECT_EQ(std::string(loaded[1]->program()->view()), "program B");
}

// Many fonts of one dictionary hash each take one fingerprint and meet the
// earlier ones through a map, not one by one: the objects loaded grow with
// the font count, not with its square.
TEST(FontCache, FontsOfOneDictionaryHashLoadLinearly) {
  constexpr std::uint32_t kFonts = 300;
  std::vector<FixtureObject> objects;
  for (std::uint32_t i = 0; i < kFonts; ++i) {
    const std::uint32_t id = 10 + 3 * i;
    objects.push_back({id, fmt::format("<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Twin /FontDescriptor {} 0 R >>", id + 1)});
    objects.push_back({id + 1, fmt::format("<< /Type /FontDescriptor /FontFile2 {} 0 R >>", id + 2)});
    objects.push_back({id + 2, "", fmt::format("program {}", i % 150)});
  }
  auto doc = document_with(objects);
  ASSERT_TRUE(doc);
  platform::log::CaptureSink sink(platform::log::Level::Debug);
  std::vector<SharedFontInfo> loaded;
  for (std::uint32_t i = 0; i < kFonts; ++i) {
    auto font = load_font_entry(*doc, "F", Object(ObjectRef(10 + 3 * i, 0)));
    ASSERT_TRUE(font && *font);
    loaded.push_back(**font);
  }
  // Programs repeat after 150 fonts: the second half shares the first's records.
  for (std::uint32_t i = 0; i < 150; ++i) {
    EXPECT_EQ(loaded[i + 150], loaded[i]) << i;
    if (i > 0) EXPECT_NE(loaded[i], loaded[i - 1]) << i;
  }
  std::size_t loads = 0;
  for (const auto& m : sink.messages()) loads += m.starts_with("Loading object");
  EXPECT_LT(loads, 10 * kFonts);
}

TEST(FontCache, ProcessCacheIsFirstInFirstOutAndBoundedInProgramBytes) {
  ProcessFontCache cache(3, 100);
  const auto font = [](std::size_t program) {
    auto f = std::make_shared<FontInfo>();
    if (program > 0) f->font_program = platform::SharedBytes(std::string(program, 'x'));
    return SharedFontInfo(std::move(f));
  };
  cache.insert("1", font(10));
  cache.insert("2", font(10));
  cache.insert("3", font(10));
  (void)cache.find("1");  // lookups do not refresh
  cache.insert("4", font(10));
  EXPECT_FALSE(cache.find("1"));
  EXPECT_TRUE(cache.find("2"));
  EXPECT_EQ(cache.size(), 3u);

  // A present key keeps its place; programs past the byte budget push the oldest out.
  cache.insert("2", font(60));
  EXPECT_EQ(cache.program_bytes(), 80u);
  cache.insert("5", font(30));
  EXPECT_FALSE(cache.find("2"));
  EXPECT_TRUE(cache.find("5"));
  EXPECT_LE(cache.program_bytes(), 100u);
}

}  // namespace
}  // namespace pdf_kolim
