// Object resolution, reading objects at damaged offsets, and object streams.
#include <gtest/gtest.h>

#include <algorithm>

#include "document/resolve.h"
#include "document_test_files.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/parser.h"
#include "platform/log.h"

#include <zlib.h>

namespace pdf_kolim {
namespace {

using platform::log::CaptureSink;
using platform::log::Level;
using testing::PdfFixtureBuilder;

using testing::open_bytes;

// Counts messages instead of merely finding one, so tests can tell something that happened once
// from something repeated on every call.
std::size_t count_containing(const CaptureSink& sink, std::string_view needle) {
  auto messages = sink.messages();
  return std::count_if(messages.begin(), messages.end(),
                       [&](const std::string& m) { return m.find(needle) != std::string::npos; });
}

TEST(ObjectResolution, MissingObjectIsNullOnceThenCached) {
  auto doc = open_bytes(testing::three_page_classic());
  ASSERT_TRUE(doc);
  CaptureSink sink(Level::Debug);
  // The first round searches the table and the file and stores the null. The second is answered
  // from the cache, so the two "not found" messages appear once, while the "Loading" message,
  // written before the cache is consulted, appears twice.
  for (int i = 0; i < 2; ++i) {
    auto obj = doc->load_object(ObjectRef{99, 0});
    ASSERT_TRUE(obj.has_value());
    EXPECT_TRUE(obj->is_null());
  }
  EXPECT_EQ(count_containing(sink, "Object 99 gen 0 not found (xref + file scan failed), treating as Null per §7.3.10"),
            1u);
  EXPECT_EQ(count_containing(sink, "Loading object 99 gen 0"), 2u);
  EXPECT_EQ(count_containing(sink, "Object 99 not in xref table. Total entries: 7."), 1u);
}

TEST(ObjectResolution, NestingBeyondOneHundredReadsIsRefused) {
  auto doc = open_bytes(testing::three_page_classic());
  ASSERT_TRUE(doc);
  // The same guard that load_object uses. Setting its depth by hand stands for a hundred nested
  // reads without building a file that needs them.
  auto& guard = document_detail::object_load_guard();
  // 99 reads in progress: the 100th still reads.
  guard.depth = 99;
  auto ok = doc->load_object(ObjectRef{3, 0});
  EXPECT_TRUE(ok.has_value());
  // A read adds one level and takes it away again; a level left behind would bring later reads
  // closer to the limit.
  EXPECT_EQ(guard.depth, 99u);
  // 100 in progress: the 101st is refused and leaves the guard as it was.
  guard.depth = 100;
  CaptureSink sink(Level::Error);
  auto refused = doc->load_object(ObjectRef{4, 0});
  // Reset before the assertions: a failing ASSERT leaves the test at once, and a depth still at
  // 100 would make later loads on this thread fail too.
  guard.depth = 0;
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().display(), "Recursion depth limit exceeded (max: 100)");
  EXPECT_TRUE(sink.contains("Recursion depth limit exceeded (100) while loading object 4 gen 0"));
  EXPECT_TRUE(guard.loading.empty());
}

TEST(ObjectResolution, CycleOnOneThreadIsReported) {
  auto doc = open_bytes(testing::three_page_classic());
  ASSERT_TRUE(doc);
  auto& guard = document_detail::object_load_guard();
  // Marks object 2 as already being read, the state in which a real cycle would ask for it a
  // second time.
  guard.loading.insert(ObjectRef{2, 0});
  auto r = doc->load_object(ObjectRef{2, 0});
  // Cleared before the assertion, which may leave the test early; otherwise object 2 would look
  // busy to the tests that follow.
  guard.loading.clear();
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind(), PdfError::Kind::CircularReference);
}

TEST(ObjectResolution, FreeEntryFoundInObjectStreamBySweep) {
  // Object 3 is listed free, yet lives in object stream 6.
  PdfFixtureBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.object_stream(6, {{3, "<< /Type /Page /Parent 2 0 R /Marker 42 >>"}});
  auto rows = b.pending_rows_with_free_head();
  // Whether or not the builder listed object 3, the table must end up with exactly one free row
  // for it. A listed row is changed here, another is added below, and sorting followed by removing
  // equal ids leaves one row per object in ascending order.
  for (auto& row : rows)
    if (row.id == 3) row = testing::XrefRow::free(3, 0, 0);
  rows.push_back(testing::XrefRow::free(3, 0, 0));
  std::sort(rows.begin(), rows.end(), [](auto& a, auto& c) { return a.id < c.id; });
  rows.erase(std::unique(rows.begin(), rows.end(), [](auto& a, auto& c) { return a.id == c.id; }), rows.end());
  // /Size 7 covers the highest number, object stream 6.
  auto at = b.classic_xref(rows, "/Size 7 /Root 1 0 R");
  b.startxref(at);
  auto doc = open_bytes(b.take());
  ASSERT_TRUE(doc);
  CaptureSink sink(Level::Debug);
  auto obj = doc->load_object(ObjectRef{3, 0});
  ASSERT_TRUE(obj.has_value());
  ASSERT_TRUE(obj->dict());
  EXPECT_EQ(obj->dict()->get("Marker")->as_integer(), 42);
  // The value alone would not show which route was taken. The message confirms that the object
  // came from searching the object streams and not from the table.
  EXPECT_TRUE(sink.contains("Object 3 recovered from object-stream sweep"));
}

// ---- Reading at an offset ------------------------------------------------

struct ReadCase {
  // Used as the suffix of the generated test name, so it may hold only letters, digits and
  // underscores.
  std::string name;
  std::string file;        // the bytes
  std::uint32_t id;        // object asked for
  std::int64_t offset;     // where; negative counts from the end
  std::string expect;      // debug form of the object, or the error text
};

class ReadObjectAt : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadObjectAt, Reads) {
  const ReadCase& c = GetParam();
  // This header line is 9 bytes long, so offsets in the table count from the byte after it and 9
  // is added back below. The byte positions in the expected errors already include it: offset 6 is
  // reported as byte 15.
  std::string file = "%PDF-1.4\n" + c.file;
  // A document over the bytes, with a table that has nothing to say.
  PdfFixtureBuilder tail;
  // The table lists only the free entry 0, so the document knows no object and the result depends
  // on the offset alone. The file's size so far is where "xref" begins, which keeps startxref
  // correct.
  std::string bytes = file + "xref\n0 1\n0000000000 65535 f \ntrailer\n<< /Size 1 >>\nstartxref\n" +
                      std::to_string(file.size()) + "\n%%EOF\n";
  auto doc = open_bytes(bytes);
  ASSERT_TRUE(doc);
  // A negative offset relies on unsigned wrap-around: adding the converted -3 to the size gives
  // the size minus 3.
  const std::uint64_t offset =
      c.offset >= 0 ? static_cast<std::uint64_t>(c.offset) + 9 : file.size() + static_cast<std::uint64_t>(c.offset);
  auto r = doc->read_object_at(ObjectRef{c.id, 0}, offset, false);
  if (r) {
    EXPECT_EQ(r->debug(), c.expect);
  } else {
    EXPECT_EQ(r.error().display(), c.expect);
  }
}

// A bad header and a bad body end differently: an unusable header is an error with its byte
// position, while a valid header over a corrupt body gives Null. In "offset_shifted" the 5 bytes
// of "12 0 " lie before the keyword and are found by looking back. The same look back over "112 0
// obj" would match "12 0 obj", but the digit in front rules it out.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadObjectAt,
    ::testing::Values(
        ReadCase{"plain", "12 0 obj\n<< /A 1 >>\nendobj\n", 12, 0, "Dictionary({\"A\": Integer(1)})"},
        ReadCase{"body_on_header_line", "12 0 obj<</Type/Page>>\nendobj\n", 12, 0,
                 "Dictionary({\"Type\": Name(\"Page\")})"},
        ReadCase{"header_over_two_lines", "12 0\nobj\n7\nendobj\n", 12, 0, "Integer(7)"},
        // The offset lands on the keyword: the header 5 bytes earlier is found.
        ReadCase{"offset_shifted", "12 0 obj\n7\nendobj\n", 12, 5, "Integer(7)"},
        // "112 0 obj" is not the header of object 12.
        ReadCase{"no_match_inside_longer_number", "112 0 obj\n7\nendobj\n", 12, 6,
                 "Failed to parse object at byte 15: Expected object header, found: obj\n"},
        // A header naming another object is no header of this one.
        ReadCase{"other_object", "13 0 obj\n7\nendobj\n", 12, 0,
                 "Failed to parse object at byte 9: Expected object header, found: 13 0 obj\n"},
        ReadCase{"negative_number", "-12 0 obj\n7\nendobj\n", 12, 0,
                 "Failed to parse object at byte 9: Invalid object number in header: -12"},
        ReadCase{"bad_generation", "12 x obj\n7\nendobj\n", 12, 0,
                 "Failed to parse object at byte 9: Invalid generation number in header: x"},
        ReadCase{"plus_sign", "+12 0 obj\n7\nendobj\n", 12, 0, "Integer(7)"},
        ReadCase{"corrupt_body_is_null", "12 0 obj\n<< /A ]\nendobj\n", 12, 0, "Null"},
        ReadCase{"one_line_object_at_end", "7 0 obj 5 endobj", 7, 0, "Integer(5)"},
        ReadCase{"carriage_return_lines", "12 0 obj\r<< /A 1 >>\rendobj\r13 0 obj\r2\rendobj\r", 12, 0,
                 "Dictionary({\"A\": Integer(1)})"},
        ReadCase{"stream_cut_at_endobj", "12 0 obj\n<< >>\nstream\nabc endobj def\nendstream\nendobj\n", 12, 0,
                 "Null"}),
    [](const auto& info) { return info.param.name; });

TEST(ReadObjectAtEdges, OffsetAtEndOfFileIsUnexpectedEof) {
  auto doc = open_bytes(testing::three_page_classic());
  ASSERT_TRUE(doc);
  CaptureSink sink(Level::Warn);
  // Empties the list of whatever opening the file added, so the single warning counted below is
  // from this read.
  doc->warning_list().take();
  // The offset equals the file size, one past the last byte, so there is nothing left to read.
  auto r = doc->read_object_at(ObjectRef{12, 0}, doc->source().size(), false);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind(), PdfError::Kind::UnexpectedEof);
  EXPECT_TRUE(sink.contains("Unexpected EOF while reading object 12 header"));
  auto warnings = doc->warning_list().take();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].category, WarningCategory::EofPremature);
  EXPECT_EQ(warnings[0].spec_section, std::optional<std::string_view>("7.5"));
}

TEST(ReadObjectAtEdges, ManyObjectsWithCarriageReturnLinesStayLinear) {
  // Lines ending in a lone CR: every header is on one "line" with the rest
  // of the file. Reading each object must not cost the whole file.
  std::string body = "%PDF-1.4\r";
  std::vector<std::uint64_t> offsets;
  for (int i = 1; i <= 20000; ++i) {
    // Taken before the object is appended, so it is the position of the object's header.
    offsets.push_back(body.size());
    body += fmt::format("{} 0 obj\r<< /N {} >>\rendobj\r", i, i);
  }
  auto doc = PdfDocument::from_bytes(body + "xref\r0 1\r0000000000 65535 f\r\ntrailer\r<< /Size 1 >>\rstartxref\r" +
                                     std::to_string(body.size()) + "\r%%EOF\r");
  ASSERT_TRUE(doc.has_value()) << doc.error().display();
  // Turns logging off, since 20000 reads could otherwise write a great deal.
  platform::log::CaptureSink quiet(Level::Off);
  // The file is about 658 kB. Reading from each header to the end of the file would touch some 6.6
  // GB over the loop. No time limit is asserted, so a return to that behaviour shows as a very
  // slow test and not as a failure.
  for (int i = 1; i <= 20000; ++i) {
    auto r = (*doc)->read_object_at(ObjectRef{static_cast<std::uint32_t>(i), 0}, offsets[i - 1], false);
    ASSERT_TRUE(r.has_value());
    ASSERT_EQ(r->dict()->get("N")->as_integer(), i);
  }
}

// ---- Object streams --------------------------------------------------------

Object objstm(std::string dict_entries, std::string data) {
  // /Length is taken from the data itself, so rows can change the contents freely without the two
  // disagreeing.
  auto parsed = parse_pdf_object(fmt::format("<< {} /Length {} >>\nstream\n{}\nendstream", dict_entries, data.size(),
                                             data));
  EXPECT_TRUE(parsed.has_value());
  return parsed ? parsed->object : Object();
}

// The data starts with pairs of object number and offset, and /First says where the objects begin;
// the offsets count from there. In "7 0 9 2 1 2" with /First 8 the object area is "1 2", so object
// 7 is the 1 at offset 0 and object 9 the 2 at offset 2.
struct ObjStmCase {
  std::string name;
  std::string dict;
  std::string data;
  std::string expect;  // "ok:<ids>" or the error text
};

class ParseObjectStream : public ::testing::TestWithParam<ObjStmCase> {};

TEST_P(ParseObjectStream, Parses) {
  const ObjStmCase& c = GetParam();
  CaptureSink quiet(Level::Off);
  auto r = document_detail::parse_object_stream(objstm(c.dict, c.data), nullptr, 0, 0);
  if (r) {
    std::string ids;
    // Writes "id=value " with a space after each entry, the last one too, which is why the
    // expected texts end in a space.
    for (const auto& [id, obj] : *r) ids += fmt::format("{}={} ", id, obj.debug());
    EXPECT_EQ("ok:" + ids, c.expect);
  } else {
    EXPECT_EQ(r.error().display(), c.expect);
  }
}

// Damage to the dictionary or the pairs fails the whole stream, while a bad offset costs only its
// own object. In "offset_at_end_skipped" the object area is "5", of length 1: object 7 at offset 1
// is dropped and object 8 at offset 0 is kept. Pairs are numbered from 0, so the missing second
// pair is reported as pair 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseObjectStream,
    ::testing::Values(
        ObjStmCase{"two_objects", "/Type /ObjStm /N 2 /First 8", "7 0 9 2 1 2", "ok:7=Integer(1) 9=Integer(2) "},
        ObjStmCase{"signed_first_pair", "/N 1 /First 5", "+7 0 5", "ok:7=Integer(5) "},
        ObjStmCase{"negative_number", "/N 1 /First 5", "-7 0 5", "Failed to parse object at byte 0: invalid object number: -7"},
        ObjStmCase{"missing_pair", "/N 2 /First 4", "7 0 5", "Failed to parse object at byte 0: failed to parse object number for pair 1"},
        ObjStmCase{"type_xref", "/Type /XRef /N 1 /First 4", "7 0 5",
                   "Invalid PDF: expected /Type /ObjStm, got /Type /XRef"},
        ObjStmCase{"type_integer_ignored", "/Type 5 /N 1 /First 4", "7 0 5", "ok:7=Integer(5) "},
        ObjStmCase{"n_too_large", "/N 1000001 /First 4", "7 0 5", "Invalid PDF: invalid object stream /N value: 1000001"},
        ObjStmCase{"n_negative", "/N -1 /First 4", "7 0 5", "Invalid PDF: invalid object stream /N value: -1"},
        ObjStmCase{"first_too_large", "/N 1 /First 10000001", "7 0 5",
                   "Invalid PDF: invalid object stream /First value: 10000001"},
        ObjStmCase{"missing_n", "/First 4", "7 0 5", "Invalid PDF: object stream missing /N entry"},
        ObjStmCase{"too_short", "/N 1 /First 40", "7 0 5",
                   "Invalid PDF: object stream data too short: 5 bytes, expected at least 40"},
        // Offset L (the object area's length) is skipped; L - 1 is parsed.
        ObjStmCase{"offset_at_end_skipped", "/N 2 /First 8", "7 1 8 0 5", "ok:8=Integer(5) "},
        ObjStmCase{"duplicate_later_wins", "/N 2 /First 8", "7 0 7 2 1 2", "ok:7=Integer(2) "}),
    [](const auto& info) { return info.param.name; });

TEST(ObjectStreams, ContainsObjStmType) {
  EXPECT_TRUE(document_detail::contains_objstm_type("<< /Type /ObjStm /N 3 >>"));
  // Any run of white space may stand between the two names, line breaks and tabs included.
  EXPECT_TRUE(document_detail::contains_objstm_type("/Type\n\t /ObjStm"));
  EXPECT_FALSE(document_detail::contains_objstm_type("/Type /XRef"));
  // The input ends in the middle of the key, so the search must cope with text shorter than what
  // it looks for.
  EXPECT_FALSE(document_detail::contains_objstm_type("/Ty"));
}

TEST(ObjectStreams, CompressedObjectsResolveThroughXrefStream) {
  auto doc = open_bytes(testing::three_page_object_streams());
  ASSERT_TRUE(doc);
  // Object 2 is loaded before the cache is locked below, because the lock is held until the end of
  // the test.
  auto pages = doc->load_object(ObjectRef{2, 0});
  ASSERT_TRUE(pages.has_value());
  // Reading /Count shows that the right object was taken out of the stream, not just some object.
  EXPECT_EQ(pages->dict()->get("Count")->as_integer(), 3);
  // The stream's other objects are cached by the same parse.
  auto cache = lock_or_recover(doc->object_cache());
  EXPECT_TRUE(cache->contains(ObjectRef{4, 0}));
  EXPECT_TRUE(cache->contains(ObjectRef{7, 0}));
}

}  // namespace
}  // namespace pdf_kolim

namespace pdf_kolim {
namespace {

// Deflate of `n` zero bytes, written in steps so no buffer of that size exists.
std::string deflate_zeros(std::size_t n) {
  z_stream z{};
  deflateInit(&z, 9);
  // One block of zeros is fed again and again, so memory stays at about 1 MiB of input however
  // large n is.
  std::string in(1 << 20, '\0'), out;
  char buf[1 << 16];
  std::size_t left = n;
  int flush = Z_NO_FLUSH;
  do {
    std::size_t take = std::min(left, in.size());
    left -= take;
    // Z_FINISH goes only with the last block, since it ends the deflate stream. With n = 0 the
    // loop still runs once and writes a valid empty stream.
    flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    z.next_in = reinterpret_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(take);
    // A completely filled buffer means that zlib may hold more output, so it is called again until
    // it leaves room. Moving on sooner would replace input that has not been consumed.
    do {
      z.next_out = reinterpret_cast<Bytef*>(buf);
      z.avail_out = sizeof buf;
      deflate(&z, flush);
      out.append(buf, sizeof buf - z.avail_out);
    } while (z.avail_out == 0);
  } while (flush != Z_FINISH);
  deflateEnd(&z);
  return out;
}

TEST(ObjectStreamSweep, StopsAtTheDocumentInflateBudget) {
  // Six object streams of 8 MiB each under a 20 MiB budget: the sweep
  // gives up after the third instead of inflating them all. (The document
  // budget is a gibibyte; a smaller one keeps this test quick.)
  const std::string stream = deflate_zeros(8u << 20);
  PdfFixtureBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  for (std::uint32_t id = 10; id < 16; ++id)
    b.stream_object(id, "/Type /ObjStm /N 1 /First 4 /Filter /FlateDecode", stream);
  auto at = b.classic_xref(b.pending_rows_with_free_head(), "/Size 16 /Root 1 0 R");
  b.startxref(at);
  auto doc = PdfDocument::from_bytes(b.take());
  ASSERT_TRUE(doc.has_value());
  CaptureSink sink(Level::Debug);
  // After two streams 16 MiB are inflated, still below 20 MiB, so a third is started and brings
  // the total to 3 x 8 MiB = 25165824 bytes. The budget is checked between streams, so the total
  // can pass it by one stream.
  document_detail::sweep_object_streams(**doc, 20u << 20);
  EXPECT_TRUE(sink.contains("Object-stream sweep stopped after inflating 25165824 bytes (per-document budget of "
                            "20971520 bytes reached)"));
  // The inflated data is all zero bytes and holds no object numbers, so each stream is skipped
  // after inflating. Its bytes count against the budget even though it yields nothing.
  EXPECT_EQ(count_containing(sink, "Skipping ObjStm"), 3u);
  // The flag is set even though the sweep stopped early, so the remaining streams are not tried
  // again.
  EXPECT_TRUE(*lock_or_recover((*doc)->objstm_sweep_done()));
  // Done once per document: a second call does nothing.
  CaptureSink again(Level::Debug);
  (*doc)->sweep_object_streams();
  EXPECT_TRUE(again.messages().empty());
}

TEST(ObjectStreamSweep, FailedDecodesCountWhatTheyCouldHaveInflated) {
  // With a 1 MiB step cap every stream fails to inflate; each is charged
  // the most its stored size could produce (the cap), so a 2.5 MiB budget
  // stops the sweep after three.
  const char* previous = std::getenv("PDF_KOLIM_MAX_DECOMPRESS_MB");
  // The value is copied, because the pointer from getenv may no longer be valid once setenv has
  // changed the variable.
  std::optional<std::string> saved = previous ? std::optional<std::string>(previous) : std::nullopt;
  setenv("PDF_KOLIM_MAX_DECOMPRESS_MB", "1", 1);
  // Eight MiB of zeros deflate to about 8 kB. At deflate's highest ratio, roughly 1000 to 1, that
  // could inflate to far more than the 1 MiB cap, so the cap is what gets charged.
  const std::string stream = deflate_zeros(8u << 20);
  PdfFixtureBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  for (std::uint32_t id = 10; id < 16; ++id)
    b.stream_object(id, "/Type /ObjStm /N 1 /First 4 /Filter /FlateDecode", stream);
  auto at = b.classic_xref(b.pending_rows_with_free_head(), "/Size 16 /Root 1 0 R");
  b.startxref(at);
  auto doc = PdfDocument::from_bytes(b.take());
  ASSERT_TRUE(doc.has_value());
  CaptureSink sink(Level::Debug);
  // 2.5 MiB written in whole numbers, 2621440 bytes. The charges add up to 1, 2 and then 3 MiB, so
  // the third stream passes the budget and the total is 3145728.
  document_detail::sweep_object_streams(**doc, (5u << 20) / 2);
  // The variable belongs to the whole process, so it is put back, or removed if it was not set
  // before, to keep the small cap from reaching other tests.
  if (saved)
    setenv("PDF_KOLIM_MAX_DECOMPRESS_MB", saved->c_str(), 1);
  else
    unsetenv("PDF_KOLIM_MAX_DECOMPRESS_MB");
  // Without a charge for failed decodes the total would stay at zero and all six streams would be
  // tried.
  EXPECT_EQ(count_containing(sink, "Skipping ObjStm"), 3u);
  EXPECT_TRUE(sink.contains("Object-stream sweep stopped after inflating 3145728 bytes"));
}

}  // namespace
}  // namespace pdf_kolim
