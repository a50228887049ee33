/*
 * Checks which byte strings audit_pdf_bytes refuses, and with exactly which message. Small helpers
 * build the input in memory: nested brackets, optionally compressed with zlib, are wrapped in a
 * stream object and then in a minimal header and end marker. The result goes through refusal_of,
 * which turns acceptance into an empty string, so a test can compare one string per case. The
 * cases cover nesting depth, object streams, damaged data, filters, escaped names and inflate
 * limits, and the last test calls has_name_token directly. The tests share only constants and pure
 * helpers, so they can run in any order.
 */
#include "documents/pdf_audit.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

namespace krel::documents {
namespace {

// Compared in full, so a change to the audit's wording has to be made here too. The same text is
// expected for arrays, dictionaries and mixtures of them, both in the file body and inside an
// object stream.
const std::string kNesting =
    "the document nests arrays/dictionaries more than 100 levels deep: pdf_kolim 0.3.78's object parser has no "
    "depth cap (its ParserConfig::max_nesting is dead code; the parser cap lands upstream in 0.3.79, commit "
    "68da2cf8) and would exhaust the native stack and kill the process, so the document is refused here, before "
    "parsing";

// Takes the full filter name, even when the document uses a short or escaped one: a stream
// declaring /A85 is expected to be reported as ASCII85Decode.
std::string filter_refusal(std::string_view filter) {
  return "this document's object stream declares the " + std::string(filter) +
         " filter: this pre-scan inflates FlateDecode and unfiltered object streams only, because the engine behind "
         "it parses their contents with an uncapped recursive object parser and this scan must bound what reaches "
         "it: refused as malformed";
}

// Expected when one stream alone inflates too far; budget_refusal is for the sum over several
// streams.
std::string ceiling_refusal(std::uint64_t ceiling) {
  return "a compressed object stream inflates past the " + std::to_string(ceiling) +
         "-byte scan ceiling: refused before parsing (the ceiling bounds the scan's own memory, so the nesting "
         "defense cannot be turned into a decompression bomb)";
}

// Expected when each stream stays within its own ceiling but their total does not.
std::string budget_refusal(std::uint64_t budget) {
  return "the document's compressed object streams inflate past the " + std::to_string(budget) +
         "-byte total scan budget: refused before parsing (the budget bounds the scan's total work, so many small "
         "decompression bombs cannot stall it)";
}

// A count of zero gives an empty string, which nested() relies on when it is asked for arrays only
// or dictionaries only.
std::string repeat(std::string_view s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

// Dictionaries go outside and arrays inside, all balanced, so the greatest depth is arrays +
// dicts: nested(2, 1) gives <<[[]]>>, three levels deep.
std::string nested(std::size_t arrays, std::size_t dicts = 0) {
  return repeat("<<", dicts) + repeat("[", arrays) + repeat("]", arrays) + repeat(">>", dicts);
}

// zlib-format compression of `data`.
std::string deflate_bytes(std::string_view data) {
  // compressBound gives the worst-case size, so compress2 cannot run out of room. The variable
  // goes in as the buffer's capacity and comes back as the number of bytes written.
  uLongf size = compressBound(data.size());
  std::string out(size, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                      data.size(), 9),
            Z_OK);
  // Drops the unused tail; otherwise zero bytes would follow the compressed data in the stream.
  out.resize(size);
  return out;
}

// zlib-format compression of `n` zero bytes, without holding them.
std::string deflate_zeros(std::uint64_t n) {
  // Zeroing the struct leaves the allocator pointers null, which tells deflateInit to use zlib's
  // own allocation.
  z_stream zs{};
  EXPECT_EQ(deflateInit(&zs, 1), Z_OK);
  // One block of 1 MiB is fed again and again, so memory use does not grow with n apart from the
  // compressed output.
  std::string zeros(1 << 20, '\0');
  std::string out;
  char buf[1 << 16];
  std::uint64_t left = n;
  for (;;) {
    // The last block may be shorter: for 1048577 bytes the steps are 1048576 and then 1.
    std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(left, zeros.size()));
    zs.next_in = reinterpret_cast<Bytef*>(zeros.data());
    zs.avail_in = static_cast<uInt>(step);
    left -= step;
    // Z_FINISH goes with the last block, so left must be reduced first. With n of zero the first
    // pass already finishes, giving a valid empty stream.
    int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    int rc;
    // A completely filled buffer may mean that more output is waiting, so deflate is called again
    // until it leaves room. Only then has it used up the block, and next_in may be set back to the
    // start.
    do {
      zs.next_out = reinterpret_cast<Bytef*>(buf);
      zs.avail_out = sizeof buf;
      rc = deflate(&zs, flush);
      out.append(buf, sizeof buf - zs.avail_out);
    } while (zs.avail_out == 0);
    if (rc == Z_STREAM_END) break;
  }
  deflateEnd(&zs);
  return out;
}

// The dictionary is written as given, so there is a /Length only where a case supplies one. The
// eol argument is the break right after the stream keyword; it can be empty, which puts the data
// directly against the keyword.
std::string stream_object(std::string_view dict, std::string_view data, std::string_view eol = "\n") {
  return "1 0 obj\n<< " + std::string(dict) + " >>\nstream" + std::string(eol) + std::string(data) +
         "\nendstream\nendobj\n";
}

// There is no cross-reference table or trailer; the audit works on the raw bytes and these cases
// do not need them. The header line and the end marker both start with a percent sign, so they
// read as comments.
std::string pdf(std::string_view body) { return "%PDF-1.5\n" + std::string(body) + "%%EOF\n"; }

// Always turns object-stream scanning on. An empty result means the bytes were accepted, and
// leaving out limits uses the defaults of AuditLimits.
std::string refusal_of(std::string_view bytes, const AuditLimits& limits = {}) {
  auto r = audit_pdf_bytes(bytes, true, limits);
  return r ? std::string() : r.error();
}

// The limit is 100 open levels, with one counter for both kinds of bracket: 60 arrays in 40
// dictionaries pass, in 41 they do not.
TEST(PdfAudit, NestingBound) {
  struct Case {
    const char* what;
    std::string bytes;
    bool refused;
  };
  // Several rows sit right on the limit, so a small scanning slip changes the result. In the
  // single > row, 50 open arrays plus 51 more make 101 and are refused; if each > closed a level,
  // the count would drop and the row would pass. In the carriage return row, the 101 arrays count
  // only because the comment has ended before them.
  const Case cases[] = {
      {"100 arrays", pdf(nested(100)), false},
      {"101 arrays", pdf(nested(101)), true},
      {"the reported case", "%PDF-1.4\n" + repeat("[", 101) + repeat("]", 101), true},
      {"101 dictionaries", pdf(nested(0, 101)), true},
      {"60 arrays in 41 dictionaries share the counter", pdf(nested(60, 41)), true},
      {"60 arrays in 40 dictionaries", pdf(nested(60, 40)), false},
      {"siblings do not add up", pdf(repeat(nested(60), 50)), false},
      {"stray closers never go below zero", pdf(repeat("]>>", 20) + nested(100)), false},
      {"single > is not a closer", pdf(repeat("[", 50) + repeat("> ", 100) + repeat("[", 51)), true},
      {"brackets in literal strings", pdf("(" + repeat("[", 200) + ")"), false},
      {"nested and escaped parentheses", pdf("(a (b) \\) " + repeat("[", 200) + ")" + nested(100)), false},
      {"escaped parenthesis does not end the string", pdf("(\\)" + repeat("[", 101) + ")"), false},
      {"brackets after a closed string count", pdf("(a(b)c)" + nested(101)), true},
      {"unterminated string runs to the end", pdf("(" + nested(200)), false},
      {"hex strings", pdf("<" + repeat("[", 200) + ">" + nested(100)), false},
      {"comments", pdf("%" + repeat("[", 200) + "\n" + nested(100)), false},
      {"comment ends at a carriage return", pdf("% x\r" + nested(101)), true},
      {"stream data", pdf(stream_object("/Length 400", repeat("[", 400))), false},
  };
  for (const auto& c : cases) {
    // Adds the row's description to a failure message, since the compared strings do not tell
    // which input was used.
    SCOPED_TRACE(c.what);
    std::string r = refusal_of(c.bytes);
    if (c.refused) EXPECT_EQ(r, kNesting);
    else EXPECT_EQ(r, "");
  }
}

TEST(PdfAudit, ObjectStreamsAreScanned) {
  // The leading numbers stand where an object stream keeps its number and offset pairs; they add
  // no depth. The 101 arrays are one level too many, so any case that scans this text must refuse
  // it.
  const std::string deep = "1 0 2 5 " + nested(101);
  struct Case {
    const char* what;
    std::string bytes;
    std::string refusal;
  };
  // Depth is counted separately inside a stream, so 100 levels there and 100 after it pass. The
  // row with a word before the keyword uses this: read as a stream, its 50 and 51 brackets would
  // be counted apart and pass, but as plain text they add up to 101. In the /Length 9 row the data
  // runs to the end of the file instead of stopping after nine bytes, which hides the 150 arrays.
  const Case cases[] = {
      {"flate object stream", pdf(stream_object("/Type /ObjStm /N 2 /Filter /FlateDecode", deflate_bytes(deep))),
       kNesting},
      {"shallow flate object stream",
       pdf(stream_object("/Type /ObjStm /N 2 /Filter /FlateDecode", deflate_bytes("1 0 " + nested(100)))), ""},
      {"filter name in any case", pdf(stream_object("/Type /ObjStm /Filter /flatedecode", deflate_bytes(deep))),
       kNesting},
      {"abbreviated flate", pdf(stream_object("/Type /ObjStm /Filter /Fl", deflate_bytes(deep))), kNesting},
      {"unfiltered object stream", pdf(stream_object("/Type /ObjStm /N 2", deep)), kNesting},
      {"cross-reference stream", pdf(stream_object("/Type /XRef /Filter /FlateDecode", deflate_bytes(deep))),
       kNesting},
      {"plain content stream is not examined",
       pdf(stream_object("/Filter /FlateDecode", deflate_bytes(deep))), ""},
      {"lone carriage return after the keyword",
       pdf(stream_object("/Type /ObjStm /Filter /FlateDecode", deflate_bytes(deep), "\r")), kNesting},
      {"CRLF after the keyword",
       pdf(stream_object("/Type /ObjStm /Filter /FlateDecode", deflate_bytes(deep), "\r\n")), kNesting},
      {"data right after the keyword", pdf(stream_object("/Type /ObjStm", deep, "")), kNesting},
      {"fresh depth inside the stream",
       pdf(nested(0, 0) + stream_object("/Type /ObjStm", nested(100)) + nested(100)), ""},
      {"missing endstream runs to the end",
       "%PDF-1.5\n1 0 obj << /Type /ObjStm >>\nstream\n" + deep, kNesting},
      {"missing endstream hides the rest from the outer scan",
       "%PDF-1.5\n1 0 obj << /Length 9 >>\nstream\n" + nested(150), ""},
      {"a word before the keyword is not a stream",
       pdf("<< /Type /ObjStm >> x stream\n" + repeat("[", 50) + "\nendstream " + repeat("[", 51)), kNesting},
      {"a lone > before the keyword is not the dictionary",
       pdf("<< /Type /ObjStm >> >\nstream\n" + deep + "\nendstream\n"), ""},
      {"streams inside decoded contents are skipped",
       pdf(stream_object("/Type /ObjStm /Filter /FlateDecode",
                         deflate_bytes("<< /Type /ObjStm /Filter /ASCIIHexDecode >>\nstream\n" + nested(150) +
                                       "\nendstream"))),
       ""},
      {"corrupt flate data passes", pdf(stream_object("/Type /ObjStm /Filter /FlateDecode", "not zlib at all")), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(refusal_of(c.bytes), c.refusal);
  }
}

// In the first two cases the brackets come at the front and 131072 bytes of filler follow, so
// damage from the halfway point on leaves the deep part readable.
TEST(PdfAudit, DamagedStreamIsScannedAsFarAsItInflates) {
  // The engine reads what a damaged stream gives before the damage, so the
  // scan does too: a cut-off stream and one with garbage after its first
  // part are both refused when that part nests too deep.
  std::string deep = "1 0 " + nested(101) + repeat(" 0", 1 << 16);
  std::string z = deflate_bytes(deep);
  // Ends the data before its final block and check value, so inflating it can never report a
  // proper end.
  std::string cut = z.substr(0, z.size() / 2);
  std::string corrupt = z;
  // XOR with a nonzero value changes every byte in the second half. The length stays the same,
  // unlike in the cut-off case.
  for (std::size_t i = z.size() / 2; i < z.size(); ++i) corrupt[i] = static_cast<char>(corrupt[i] ^ 0x5a);
  EXPECT_EQ(refusal_of(pdf(stream_object("/Type /ObjStm /Filter /FlateDecode", cut))), kNesting);
  EXPECT_EQ(refusal_of(pdf(stream_object("/Type /ObjStm /Filter /FlateDecode", corrupt))), kNesting);
  // A wrong check value, or bytes after the end of the data, leave every
  // byte of the output in the scan.
  const std::string deep_at_end = deflate_bytes("1 0 " + repeat(" 0", 1 << 16) + nested(101));
  std::string bad_check = deep_at_end;
  // A zlib stream ends with a checksum of the output, so flipping a bit of the last byte spoils
  // the check and leaves the compressed data intact. The brackets now come last, so they are found
  // only if the output is scanned to its end.
  bad_check.back() = static_cast<char>(bad_check.back() ^ 1);
  EXPECT_EQ(refusal_of(pdf(stream_object("/Type /ObjStm /Filter /FlateDecode", bad_check))), kNesting);
  EXPECT_EQ(refusal_of(pdf(stream_object("/Type /ObjStm /Filter /FlateDecode", deep_at_end + "trailing junk"))),
            kNesting);
  std::string shallow = deflate_bytes("1 0 " + nested(100));
  // The counterpart at 100 levels: a wrong checksum is no reason for refusal by itself, only the
  // depth is.
  shallow.back() = static_cast<char>(shallow.back() ^ 1);
  EXPECT_EQ(refusal_of(pdf(stream_object("/Type /ObjStm /Filter /FlateDecode", shallow))), "");
}

// An object or cross-reference stream is refused for the filter it declares, before its contents
// matter.
TEST(PdfAudit, RefusedFilters) {
  struct Case {
    const char* what;
    std::string dict;
    // The full name expected in the message; empty means the document must be accepted.
    std::string filter;
  };
  // Two rows fix which of several filters is named. [/AHx /RunLengthDecode] reports
  // RunLengthDecode, because full names are tried before short ones, and [/DCTDecode
  // /CCITTFaxDecode] reports CCITTFaxDecode, because the audit's own order decides, not the
  // document's. In the escaped rows, # and two hex digits stand for one character: #38 is 8, so
  // /A#385 reads as /A85.
  const Case cases[] = {
      {"hex", "/Type /ObjStm /Filter /ASCIIHexDecode", "ASCIIHexDecode"},
      {"ascii85", "/Type /ObjStm /Filter /ASCII85Decode", "ASCII85Decode"},
      {"full names in any case", "/Type /ObjStm /Filter /lzwdecode", "LZWDecode"},
      {"flate then abbreviation", "/Type /ObjStm /Filter [/FlateDecode /A85]", "ASCII85Decode"},
      {"full names win over abbreviations", "/Type /ObjStm /Filter [/AHx /RunLengthDecode]", "RunLengthDecode"},
      {"first full name in table order", "/Type /ObjStm /Filter [/DCTDecode /CCITTFaxDecode]", "CCITTFaxDecode"},
      {"abbreviation as the last byte", "/Type /XRef /Filter /RL", "RunLengthDecode"},
      {"brotli", "/Type /ObjStm /Filter /BrotliDecode", "BrotliDecode"},
      {"jbig2", "/Type /XRef /Filter /JBIG2Decode", "JBIG2Decode"},
      {"jpx", "/Type /ObjStm /Filter /JPXDecode", "JPXDecode"},
      {"escaped abbreviation", "/Type /ObjStm /Filter /A#385", "ASCII85Decode"},
      {"escaped full name", "/Type /ObjStm /Filter /ASCII#48exDecode", "ASCIIHexDecode"},
      {"escaped type", "/Type /Obj#53tm /Filter /LZW", "LZWDecode"},
      {"escaped cross-reference type", "/Type /#58Ref /Filter /CCF", "CCITTFaxDecode"},
      {"longer abbreviation-like names pass", "/Type /ObjStm /Filter /FlateDecode /A85x 1 /LZWx 2", ""},
      {"other streams may use any filter", "/Type /XObject /Filter /DCTDecode", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The data is the same shallow compressed text whatever filter is declared, so a refusal can
    // come only from the dictionary and an accepted row cannot trip over nesting.
    std::string bytes = pdf(stream_object(c.dict, deflate_bytes("1 0 [1]")));
    EXPECT_EQ(refusal_of(bytes), c.filter.empty() ? "" : filter_refusal(c.filter));
  }
  // The check: an object stream declaring ASCII85Decode.
  std::string a85 = pdf(stream_object("/Type /ObjStm /N 1 /First 4 /Filter /ASCII85Decode", "<~87cURD]i,\"Ebo80~>"));
  EXPECT_EQ(refusal_of(a85), filter_refusal("ASCII85Decode"));
  // Without object-stream scanning nothing is looked into.
  EXPECT_TRUE(audit_pdf_bytes(a85, false));
}

// A hex escape in a name has to be resolved before the type or filter is compared: #53 is S, #61
// is a and #6c is l. The data is one level too deep, so a nesting refusal proves the name was
// recognised and an empty result proves the stream was left alone.
TEST(PdfAudit, EscapedNamesAreRecognised) {
  const std::string deep = deflate_bytes("1 0 " + nested(101));
  EXPECT_EQ(refusal_of(pdf(stream_object("/Type /Obj#53tm /Filter /FlateDecode", deep))), kNesting);
  EXPECT_EQ(refusal_of(pdf(stream_object("/Type /ObjStm /Filter /Fl#61teDecode", deep))), kNesting);
  EXPECT_EQ(refusal_of(pdf(stream_object("/Type /ObjStm /Filter /F#6c", deep))), kNesting);
  // An escape that names something else stays something else.
  EXPECT_EQ(refusal_of(pdf(stream_object("/Type /Obj#54tm /Filter /FlateDecode", deep))), "");
  // A malformed escape is kept as written.
  EXPECT_EQ(refusal_of(pdf(stream_object("/Type /Obj#5 /Filter /A#8", deep))), "");
}

TEST(PdfAudit, InflateCeilingAndBudget) {
  // The first number limits one stream and the second all streams together. Small values let the
  // exact edges be tested with little data.
  AuditLimits small{1000, 2500};
  auto object_stream = [](std::string_view data) {
    return stream_object("/Type /ObjStm /Filter /FlateDecode", deflate_bytes(data));
  };
  EXPECT_EQ(refusal_of(pdf(object_stream(std::string(1000, ' '))), small), "");
  // One byte over the ceiling is enough, though the total of 1001 is far below the budget of 2500.
  EXPECT_EQ(refusal_of(pdf(object_stream(std::string(1001, ' '))), small), ceiling_refusal(1000));
  // Two full streams fit the budget; the third one's first byte past it is refused.
  std::string two = object_stream(std::string(1000, ' ')) + object_stream(std::string(1000, ' '));
  // 1000 + 1000 + 500 is exactly 2500, so the budget itself is still allowed.
  EXPECT_EQ(refusal_of(pdf(two + object_stream(std::string(500, ' '))), small), "");
  // The third stream is well under its own ceiling, but it brings the total to 2501, so the budget
  // message is expected and not the ceiling one.
  EXPECT_EQ(refusal_of(pdf(two + object_stream(std::string(501, ' '))), small), budget_refusal(2500));
  // Unfiltered and content streams cost nothing.
  std::string raw = stream_object("/Type /ObjStm", std::string(5000, ' '));
  std::string content = stream_object("/Filter /FlateDecode", deflate_bytes(std::string(5000, ' ')));
  // The added streams hold 5000 bytes each, more than either limit, so this passes only if neither
  // is counted.
  EXPECT_EQ(refusal_of(pdf(two + raw + content), small), "");
}

// Uses the default limits, and deflate_zeros so that the input is never held uncompressed. The
// audit still has to inflate about 256 MiB for each check, which makes this test heavier than the
// others.
TEST(PdfAudit, RealInflateCeiling) {
  const std::string dict = "/Type /ObjStm /Filter /FlateDecode";
  EXPECT_EQ(refusal_of(pdf(stream_object(dict, deflate_zeros(AUDIT_INFLATE_CEILING)))), "");
  // The number is spelled out, 256 * 1024 * 1024, so changing the constant fails here until the
  // expected message is changed too.
  EXPECT_EQ(refusal_of(pdf(stream_object(dict, deflate_zeros(AUDIT_INFLATE_CEILING + 1)))),
            ceiling_refusal(268435456));
}

// The match is on the exact name after a slash, is case-sensitive and needs the name to end there,
// at a delimiter, a space or the end of the input.
TEST(PdfAudit, HasNameToken) {
  struct Case {
    const char* bytes;
    const char* name;
    bool found;
  };
  // A failed candidate does not stop the search: /A85x /A85 is found at the second name. Escapes
  // are not resolved here, so /A#385 does not match A85, although the audit as a whole does
  // recognise that spelling.
  const Case cases[] = {
      {"/A85", "A85", true},          {"/A85]", "A85", true},        {"/A85/Fl", "A85", true},
      {"[/A85 /B]", "A85", true},     {"/A85x", "A85", false},       {"/a85", "A85", false},
      {"A85", "A85", false},          {"/A8", "A85", false},         {"//A85 ", "A85", true},
      {"/A85x /A85", "A85", true},    {"/A85{", "A85", true},        {"/A85%", "A85", true},
      {"/A#385", "A85", false},       {"", "A85", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.bytes) + " ? " + c.name);
    EXPECT_EQ(has_name_token(c.bytes, c.name), c.found);
  }
}

}  // namespace
}  // namespace krel::documents
