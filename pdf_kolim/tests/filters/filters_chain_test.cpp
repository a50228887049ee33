/*
 * Checks how a stream object turns into decoded bytes: filter names are resolved to decoders, an
 * optional decryptor runs first, the filters follow in listed order and the predictor is undone at
 * the end. Inputs are built backwards, by deflating and sometimes hex-encoding known content, then
 * wrapped with a dictionary for decode_stream or passed straight to apply_filter_chain. Failures
 * are compared by their displayed text, so rewording a message breaks these tests. Some tests also
 * compare captured log messages, whose wording matters in the same way.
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

constexpr std::string_view kContent = "BT /F1 12 Tf 72 712 Td (Hello) Tj ET";

// Writes two uppercase digits per byte, high half first, so 0x4D becomes "4D". No end marker is
// added; a caller that wants the closing ">" appends it.
std::string hex_of(const Bytes& b) {
  static const char* digits = "0123456789ABCDEF";
  std::string s;
  for (auto c : b) {
    s.push_back(digits[c >> 4]);
    s.push_back(digits[c & 15]);
  }
  return s;
}

// The bytes are copied into a string of their own, so the object does not depend on the caller's
// vector staying alive.
Object stream_of(Dictionary dict, const Bytes& data) {
  return Object::stream(std::move(dict), platform::SharedBytes(std::string(data.begin(), data.end())));
}

// Gives "<ok>" for a success, so a comparison with an expected error text fails readably instead
// of reading an error that is not there.
std::string failure(const PdfResult<DecodedBytes>& r) { return r ? std::string("<ok>") : r.error().display(); }

TEST(FilterChainTest, DispatchByName) {
  const Bytes packed = test::deflate_bytes(bytes_of(kContent));
  struct Case {
    std::string name;
    bool flate;
  };
  // Full names match in any case, and the decoder reports the canonical spelling whichever form
  // was asked for.
  const Case accepted[] = {{"FlateDecode", true}, {"Fl", true}, {"flatedecode", true}, {"FLATEDECODE", true}};
  for (const auto& c : accepted) {
    auto d = create_decoder(c.name);
    ASSERT_TRUE(d) << c.name;
    EXPECT_EQ((*d)->name(), "FlateDecode");
    auto r = (*d)->decode(packed);
    ASSERT_TRUE(r) << c.name;
    EXPECT_EQ(test::text_of(*r), kContent);
  }
  struct Known {
    std::string name;
    std::string_view full;
  };
  const Known known[] = {{"AHx", "ASCIIHexDecode"}, {"A85", "ASCII85Decode"}, {"LZW", "LZWDecode"},
                         {"RL", "RunLengthDecode"}, {"DCT", "DCTDecode"},     {"CCF", "CCITTFaxDecode"},
                         {"jbig2decode", "JBIG2Decode"}, {"JPXDecode", "JPXDecode"}, {"brotlidecode", "BrotliDecode"}};
  for (const auto& k : known) {
    auto d = create_decoder(k.name);
    ASSERT_TRUE(d) << k.name;
    EXPECT_EQ((*d)->name(), k.full);
  }
  // Abbreviations match only in their exact case: "Fl" is accepted above while "fl" and "FL" are
  // refused. The error quotes the name as it was given, not a normalized form.
  for (std::string name : {"fl", "FL", "ahx", "Foo", ""}) {
    auto d = create_decoder(name);
    ASSERT_FALSE(d) << name;
    EXPECT_EQ(d.error().kind(), PdfError::Kind::UnsupportedFilter);
    EXPECT_EQ(d.error().display(), "Unsupported filter: " + name);
  }
}

TEST(FilterChainTest, PassThroughFiltersKeepTheirData) {
  const Bytes data = {0xFF, 0xD8, 0x00, 0x01, 0x02};
  CaptureSink sink(platform::log::Level::Debug);
  for (std::string name : {"DCTDecode", "JPXDecode", "CCITTFaxDecode", "JBIG2Decode"}) {
    auto r = apply_filter_chain(data, {name}, std::nullopt);
    ASSERT_TRUE(r) << name;
    EXPECT_EQ(*r, data) << name;
  }
  // The 5 is the size of data, so the two have to change together.
  EXPECT_TRUE(sink.contains("CCITTFaxDecode: Pass-through 5 bytes"));
  EXPECT_TRUE(sink.contains("JBIG2Decode: Pass-through 5 bytes"));
}

TEST(FilterChainTest, PredictorRunsOnceAfterAllFilters) {
  // Two PNG rows of 5 columns, Sub and Up.
  const Bytes rows = {1, 1, 1, 1, 1, 1, 2, 1, 1, 1, 1, 1};
  // The first byte of each stored row is its tag and is dropped, so 12 bytes become 10. Sub adds
  // the byte to the left: 1, 1+1=2, up to 5. Up adds the byte above: 1+1=2, 1+2=3, up to 1+5=6.
  const Bytes expected = {1, 2, 3, 4, 5, 2, 3, 4, 5, 6};
  // Encoding goes in the reverse of the /Filter order: deflate first, hex around it.
  const Bytes stored = bytes_of(hex_of(test::deflate_bytes(rows)) + ">");
  Dictionary params{{"Predictor", Object(12)}, {"Columns", Object(5)}};
  // The parameters sit at the index of the filter they belong to, with a null for the hex step. A
  // second predictor pass could not go unnoticed, since the 10 decoded bytes are not a multiple of
  // the 6-byte row.
  Dictionary dict{{"Filter", Object(Array{Object::name("ASCIIHexDecode"), Object::name("FlateDecode")})},
                  {"DecodeParms", Object(Array{Object(), Object(params)})}};
  auto r = decode_stream(stream_of(dict, stored));
  ASSERT_TRUE(r) << failure(r);
  EXPECT_EQ(*r, expected);

  // A Real /Predictor leaves the predictor at 1: the rows come back as they are.
  Dictionary real_params{{"Predictor", Object::real(12.0)}, {"Columns", Object(5)}};
  Dictionary plain{{"Filter", Object::name("FlateDecode")}, {"DecodeParms", Object(real_params)}};
  auto same = decode_stream(stream_of(plain, test::deflate_bytes(rows)));
  ASSERT_TRUE(same);
  EXPECT_EQ(*same, rows);

  // The predictor's failure ends the chain.
  Dictionary bad{{"Filter", Object::name("FlateDecode")}, {"DecodeParms", Object(params)}};
  // A row is 5 columns plus one tag byte, so 13 bytes are two rows and one byte over.
  auto odd = decode_stream(stream_of(bad, test::deflate_bytes(Bytes(13, 0))));
  EXPECT_EQ(failure(odd), "Stream decoding error: Data length 13 is not a multiple of row size 6");
}

// A /Filter that is neither a name nor an array holding names counts as no filter: the call
// succeeds and returns the stored bytes still packed. Inside an array, an indirect reference is
// passed over and the names around it still run.
TEST(FilterChainTest, FilterEntryForms) {
  const Bytes packed = test::deflate_bytes(bytes_of(kContent));
  struct Case {
    const char* label;
    std::optional<Object> filter;
    bool decoded;
  };
  const Case cases[] = {
      {"no /Filter", std::nullopt, false},
      {"name", Object::name("FlateDecode"), true},
      {"array skipping a reference", Object(Array{Object::name("FlateDecode"), Object::reference(12, 0)}), true},
      {"indirect reference", Object::reference(12, 0), false},
      {"empty array", Object(Array{}), false},
      {"integer", Object(3), false},
  };
  for (const auto& c : cases) {
    Dictionary dict;
    if (c.filter) dict.set("Filter", *c.filter);
    // A broken /DecodeParms is never looked at when no filter runs.
    dict.set("DecodeParms", Object(Dictionary{{"Predictor", Object(99)}}));
    // In the rows where the filter does run, the parameters would come into play, so they are
    // taken out again.
    if (c.decoded) dict.erase("DecodeParms");
    auto r = decode_stream(stream_of(dict, packed));
    ASSERT_TRUE(r) << c.label << ": " << failure(r);
    EXPECT_EQ(*r, c.decoded ? bytes_of(kContent) : packed) << c.label;
  }
}

TEST(FilterChainTest, ObjectKinds) {
  {
    CaptureSink sink;
    // A dictionary has no data, yet its filter is accepted: Flate on zero bytes gives an empty
    // result here, not an error.
    auto r = decode_stream(Object(Dictionary{{"Filter", Object::name("FlateDecode")}}));
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->empty());
    // The whole list is compared, so one extra message would fail the test too.
    EXPECT_EQ(sink.messages(), std::vector<std::string>{"Dictionary used where Stream expected, treating as empty stream"});
  }
  // The filter names of a bare dictionary are still resolved, so an unknown one fails even with no
  // bytes to decode.
  auto foo = decode_stream(Object(Dictionary{{"Filter", Object::name("Foo")}}));
  EXPECT_EQ(failure(foo), "Unsupported filter: Foo");
  auto integer = decode_stream(Object(7));
  ASSERT_FALSE(integer);
  EXPECT_EQ(integer.error().display(), "Invalid object type: expected Stream, found Integer");
}

TEST(FilterChainTest, DecryptorRunsBeforeTheFilters) {
  const Bytes packed = test::deflate_bytes(bytes_of(kContent));
  Bytes scrambled = packed;
  // XOR with a fixed byte undoes itself, so the same operation scrambles here and restores in the
  // decryptor. It also keeps the length, which is why both log messages below can expect
  // packed.size().
  for (auto& b : scrambled) b ^= 0x5A;
  StreamDecryptor unscramble = [](ByteSpan in) -> PdfResult<DecodedBytes> {
    DecodedBytes out(in.begin(), in.end());
    for (auto& b : out) b ^= 0x5A;
    return out;
  };
  Object s = stream_of(Dictionary{{"Filter", Object::name("FlateDecode")}}, scrambled);
  {
    CaptureSink sink(platform::log::Level::Debug);
    // The 7 and 0 identify the object and reappear as "object 7 0" in the log messages.
    auto r = decode_stream(s, &unscramble, 7, 0);
    ASSERT_TRUE(r) << failure(r);
    EXPECT_EQ(test::text_of(*r), kContent);
    EXPECT_TRUE(sink.contains("Decrypting stream for object 7 0 (length: " + std::to_string(packed.size()) + " bytes)"));
    EXPECT_TRUE(sink.contains("Decryption successful: " + std::to_string(packed.size()) + " bytes"));
  }
  StreamDecryptor refuse = [](ByteSpan) -> PdfResult<DecodedBytes> {
    return std::unexpected(PdfError::invalid_pdf("bad key"));
  };
  CaptureSink sink;
  // The decryptor's error comes back unchanged as the result; the object's number is added only in
  // the log.
  auto r = decode_stream(s, &refuse, 7, 0);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), "Invalid PDF: bad key");
  EXPECT_TRUE(sink.contains("Decryption failed for object 7 0: Invalid PDF: bad key"));
}

TEST(FilterChainTest, DecodeParamsReaders) {
  Dictionary p{{"Predictor", Object(12)}, {"Columns", Object::real(4.0)}, {"Colors", Object(3)}};
  // With a null in front, the two readers differ: read_decode_params goes on to the dictionary at
  // index 1, while read_xref_decode_params finds nothing. With the dictionary at index 0, as in
  // first below, the latter reads it.
  Object in_array = Object(Array{Object(), Object(p)});
  auto a = read_decode_params(&in_array);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->predictor, 12);
  EXPECT_EQ(a->columns, 1);  // a Real is not read
  EXPECT_EQ(a->colors, 3);
  EXPECT_EQ(a->bits_per_component, 8);
  EXPECT_FALSE(read_xref_decode_params(in_array));
  EXPECT_FALSE(read_decode_params(nullptr));
  Object ref = Object::reference(3, 0);
  // A reference is not followed and gives no parameters at all, unlike the empty dictionary below,
  // which gives a full set of defaults.
  EXPECT_FALSE(read_decode_params(&ref));
  Object first = Object(Array{Object(p)});
  ASSERT_TRUE(read_xref_decode_params(first));
  EXPECT_EQ(read_xref_decode_params(first)->predictor, 12);
  Object empty = Object(Dictionary{});
  auto defaults = read_decode_params(&empty);
  ASSERT_TRUE(defaults);
  EXPECT_EQ(defaults->predictor, 1);
  EXPECT_EQ(defaults->early_change, 1);
}

TEST(FilterChainTest, FailureInAnyStepEndsTheChain) {
  auto r = apply_filter_chain(bytes_of("4G"), {"ASCIIHexDecode", "FlateDecode"}, std::nullopt);
  EXPECT_EQ(failure(r), "Stream decoding error: ASCIIHexDecode: invalid hex digit 'G'");
  // The hex step succeeds with one byte, but that partial result is dropped once the next name
  // proves unknown.
  auto unknown = apply_filter_chain(bytes_of("41"), {"ASCIIHexDecode", "Bogus"}, std::nullopt);
  EXPECT_EQ(failure(unknown), "Unsupported filter: Bogus");
}

// A font program's declared lengths only pick how the stream is inflated:
// whether they are right, overstated, understated or junk, the bytes (or the
// error) are those of the same stream without them.
TEST(FilterChainTest, DeclaredProgramLengthsNeverChangeTheOutput) {
  Bytes program;
  for (int i = 0; i < 40000; ++i) program.push_back(static_cast<std::uint8_t>((i * 7 + i / 13) & 0xFF));
  const Bytes packed = test::deflate_bytes(program);
  // Half a stream has no proper end. The test does not say whether that is an error or a shorter
  // result, only that declared lengths make no difference to it.
  const Bytes cut(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(packed.size() / 2));
  Bytes bad_sum = packed;
  // A zlib stream ends with its checksum, so changing the last byte spoils the sum and leaves the
  // compressed data intact.
  bad_sum.back() ^= 0x55;
  const Bytes zeros = test::deflate_bytes(Bytes(3 * 1024 * 1024, 0));
  const auto n = [](std::int64_t v) { return Object(v); };
  struct Lengths {
    std::optional<Object> l1, l2, l3;
  };
  const std::int64_t size = static_cast<std::int64_t>(program.size());
  // With a size of 40000, the Type 1 row declares 39400 + 500 + 100 = 40000. An empty field leaves
  // its key out of the dictionary.
  const Lengths lengths[] = {
      {n(size), {}, {}},                    // exact, as a TrueType program declares
      {n(size - 600), n(500), n(100)},      // exact as Type 1 parts
      {n(size - 1), {}, {}},                // one byte short
      {n(1), {}, {}},                       // far short
      {n(size + 532), {}, {}},              // trailer declared, not present
      {n(size * 3), {}, {}},                // overstated
      {n(std::int64_t{1} << 50), {}, {}},   // absurd
      {n(-5), {}, {}},                      // negative
      {n(size), n(-1), {}},                 // a negative part
      {Object(ObjectRef(9, 0)), {}, {}},    // indirect, not followed
      {Object::name("Big"), {}, {}},        // not a number
      {{}, n(size), {}},                    // parts without /Length1
      {n(0), {}, {}},                       // nothing declared
  };
  struct Data {
    const char* what;
    const Bytes* bytes;
  };
  // Of the same size, but barely compressible: every declared size up to
  // sixteen times its stream is trusted with an allocation.
  Bytes noise_program(program.size());
  // The fixed seed makes the noise the same on each run. The top byte is taken because the low
  // bits of such a generator repeat after short periods.
  std::uint32_t state = 23;
  for (auto& b : noise_program) b = static_cast<std::uint8_t>((state = state * 1103515245u + 12345u) >> 24);
  const Bytes noise = test::deflate_bytes(noise_program);
  const Data inputs[] = {{"clean", &packed},   {"cut", &cut},   {"bad checksum", &bad_sum},
                         {"bomb", &zeros},     {"noise", &noise}};
  // The cap has to lie between the 40000-byte programs and the 3 MiB of zeros, so that only the
  // "bomb" input runs into it.
  test::ScopedEnv env("PDF_KOLIM_MAX_DECOMPRESS_MB", "2");
  for (const Data& data : inputs) {
    const Dictionary plain{{"Filter", Object::name("FlateDecode")}};
    // The baseline is the same stream without declared lengths, decoded under the same cap.
    auto expected = decode_stream(stream_of(plain, *data.bytes));
    for (const Lengths& l : lengths) {
      Dictionary dict{{"Filter", Object::name("FlateDecode")}};
      if (l.l1) dict.set("Length1", *l.l1);
      if (l.l2) dict.set("Length2", *l.l2);
      if (l.l3) dict.set("Length3", *l.l3);
      auto got = decode_stream(stream_of(dict, *data.bytes));
      // Rows whose /Length1 is absent or not an integer all show "-" in the trace.
      SCOPED_TRACE(std::string(data.what) + " " + (l.l1 && l.l1->as_integer() ? std::to_string(*l.l1->as_integer()) : "-"));
      // This has to stop the test on a mismatch, because the branches below read the value or the
      // error of both results.
      ASSERT_EQ(got.has_value(), expected.has_value());
      if (expected) {
        EXPECT_TRUE(*got == *expected);
      } else {
        EXPECT_EQ(failure(got), failure(expected));
      }
      // The shared-buffer form gives the same bytes or the same failure.
      auto shared = decode_stream_shared(stream_of(dict, *data.bytes));
      ASSERT_EQ(shared.has_value(), expected.has_value());
      if (expected) {
        EXPECT_EQ(shared->view(), std::string_view(reinterpret_cast<const char*>(expected->data()), expected->size()));
      } else {
        EXPECT_EQ(shared.error().display(), expected.error().display());
      }
    }
  }
  const Dictionary exact{{"Filter", Object::name("FlateDecode")}, {"Length1", n(size)}};
  // The loop only compares the decoder with itself; this ties the result to the original program.
  auto clean = decode_stream(stream_of(exact, packed));
  ASSERT_TRUE(clean);
  EXPECT_TRUE(*clean == program);
  // Streams without a filter, or with an empty one, keep their stored bytes.
  for (const Dictionary& dict : {Dictionary{{"Length1", n(size)}}, Dictionary{{"Filter", Object(Array{})}}}) {
    auto stored = decode_stream_shared(stream_of(dict, packed));
    ASSERT_TRUE(stored);
    // A /Length1 alone does not cause inflating: the result is still the packed data.
    EXPECT_EQ(stored->view(), std::string_view(reinterpret_cast<const char*>(packed.data()), packed.size()));
  }
}

}  // namespace
}  // namespace pdf_kolim
