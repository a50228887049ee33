// Chunking: by characters, lines, words, sentences and paragraphs (each
// with its streaming twin), hierarchical, and content-defined (bytes).
#include <fmt/format.h>

#include "platform/debug_text.h"
#include "py/spans.h"
#include "text/chunking/chunking.h"

namespace krel::bindings {
namespace {

// Offers several ways to cut text, and one to cut bytes, into spans returned to Python. Each entry
// point reads its arguments and rejects bad counts while holding the interpreter lock, computes
// the spans with the lock released, and converts them afterwards. Most text chunkers exist in two
// forms over one shared body: a null IterClass asks for a list, any other for an iterator. The
// iterator form still computes every span before it returns, so bad arguments raise at the call
// and not at the first next().
const py::Signature k_chunk_text{"chunk_text", nullptr, {"text", "max_chars"}, 2, {{"overlap", false}, {"boundary", false}}};
const py::Signature k_chunk_text_iter{
    "chunk_text_iter", nullptr, {"text", "max_chars"}, 2, {{"overlap", false}, {"boundary", false}}};
const py::Signature k_chunk_by_lines{"chunk_by_lines", nullptr, {"text", "lines_per_chunk"}, 2, {{"overlap", false}}};
const py::Signature k_chunk_by_lines_iter{
    "chunk_by_lines_iter", nullptr, {"text", "lines_per_chunk"}, 2, {{"overlap", false}}};
const py::Signature k_chunk_by_words{"chunk_by_words", nullptr, {"text", "words_per_chunk"}, 2, {{"overlap", false}}};
const py::Signature k_chunk_by_words_iter{
    "chunk_by_words_iter", nullptr, {"text", "words_per_chunk"}, 2, {{"overlap", false}}};
const py::Signature k_chunk_by_sentences{
    "chunk_by_sentences", nullptr, {"text", "sentences_per_chunk"}, 2, {{"overlap", false}}};
const py::Signature k_chunk_by_sentences_iter{
    "chunk_by_sentences_iter", nullptr, {"text", "sentences_per_chunk"}, 2, {{"overlap", false}}};
const py::Signature k_chunk_by_paragraphs{
    "chunk_by_paragraphs", nullptr, {"text", "paragraphs_per_chunk"}, 2, {{"overlap", false}}};
const py::Signature k_chunk_by_paragraphs_iter{
    "chunk_by_paragraphs_iter", nullptr, {"text", "paragraphs_per_chunk"}, 2, {{"overlap", false}}};
// separators is a third positional that may be left out, so it takes slot 2 and moves overlap to
// slot 3 and overlap_boundary to slot 4; in the other text signatures overlap is slot 2.
const py::Signature k_chunk_hierarchical{"chunk_hierarchical",
                                         nullptr,
                                         {"text", "max_chars", "separators"},
                                         2,
                                         {{"overlap", false}, {"overlap_boundary", false}}};
const py::Signature k_chunk_cdc{
    "chunk_cdc", nullptr, {"data"}, 1, {{"min_size", false}, {"avg_size", false}, {"max_size", false}}};

// Each streaming function has its own iterator class, passed by address to the shared bodies; the
// name and doc text tell a Python user which function made the iterator.
IterClass kChunkTextIter{"_krel.ChunkTextIter",
                         "Streaming twin of chunk_text(): yields the same (start, end) pairs one at a time."};
IterClass kChunkByLinesIter{"_krel.ChunkByLinesIter",
                            "Streaming twin of chunk_by_lines(): yields the same (start, end) pairs one at a time."};
IterClass kChunkByWordsIter{"_krel.ChunkByWordsIter",
                            "Streaming twin of chunk_by_words(): yields the same (start, end) pairs one at a time."};
IterClass kChunkBySentencesIter{
    "_krel.ChunkBySentencesIter",
    "Streaming twin of chunk_by_sentences(): yields the same (start, end) pairs one at a time."};
IterClass kChunkByParagraphsIter{
    "_krel.ChunkByParagraphsIter",
    "Streaming twin of chunk_by_paragraphs(): yields the same (start, end) pairs one at a time."};

// Returns nothing when the values are usable, else the error to raise. The callers cast both
// numbers to unsigned afterwards, and without this check an overlap of -1 would become
// 18446744073709551615. With a count of 10 the overlap may be 0 to 9; with a count of 1 only 0
// passes.
std::optional<Failure> check_count_and_overlap(std::string_view name, long long count, long long overlap) {
  if (count < 1) return py::value_error(fmt::format("{} must be >= 1, got {}", name, count));
  if (overlap < 0) return py::value_error(fmt::format("overlap must be >= 0, got {}", overlap));
  if (overlap >= count)
    return py::value_error(fmt::format("overlap must be < {0}, got overlap={1}, {0}={2}", name, overlap, count));
  return std::nullopt;
}

Answer finish(const std::vector<CodepointSpan>& spans, IterClass* cls, PyObject* source) {
  return cls ? spans_to_iter(*cls, spans, source) : spans_to_list(spans);
}

Answer chunk_text_common(const Args& a, IterClass* cls) {
  PY_TRY(text, a.text(0));
  PY_TRY(max_chars, a.i64(1));
  PY_TRY(overlap, a.i64_or(2, 0));
  PY_TRY(boundary_text, a.text_or(3, "word"));
  if (auto f = check_count_and_overlap("max_chars", max_chars, overlap)) return std::unexpected(std::move(*f));
  // The parser returns its complaint as plain text, and since the counts were checked first, a
  // call with both wrong reports the count.
  auto boundary = parse_boundary_argument(boundary_text);
  if (!boundary) return std::unexpected(py::value_error(boundary.error()));
  std::vector<CodepointSpan> spans;
  {
    // text is a view into the str argument, which the caller keeps alive for the whole call, so it
    // can be read without the lock.
    py::GilRelease unlocked;
    spans = chunk_text_spans(text, static_cast<std::uint64_t>(max_chars), static_cast<std::uint64_t>(overlap),
                             *boundary);
  }
  return finish(spans, cls, a[0]);
}

using UnitChunker = SpanList (*)(std::string_view, std::uint64_t, std::uint64_t);

// Serves lines, words, sentences and paragraphs, whose chunkers share one signature. count_name
// appears only in error messages and has to match the parameter name Python users see; the
// compiler cannot check that.
Answer unit_common(const Args& a, const char* count_name, UnitChunker chunker, IterClass* cls) {
  PY_TRY(text, a.text(0));
  PY_TRY(count, a.i64(1));
  PY_TRY(overlap, a.i64_or(2, 0));
  if (auto f = check_count_and_overlap(count_name, count, overlap)) return std::unexpected(std::move(*f));
  std::vector<CodepointSpan> spans;
  {
    py::GilRelease unlocked;
    spans = chunker(text, static_cast<std::uint64_t>(count), static_cast<std::uint64_t>(overlap));
  }
  return finish(spans, cls, a[0]);
}

Answer chunk_text_body(const Args& a) { return chunk_text_common(a, nullptr); }
Answer chunk_text_iter_body(const Args& a) { return chunk_text_common(a, &kChunkTextIter); }
// The thin bodies from here on only choose the unit, the count's name and the result form. A
// streaming body must name the same chunker as its list twin, or the two would yield different
// spans.
Answer chunk_by_lines_body(const Args& a) { return unit_common(a, "lines_per_chunk", &chunk_by_lines_spans, nullptr); }
Answer chunk_by_lines_iter_body(const Args& a) {
  return unit_common(a, "lines_per_chunk", &chunk_by_lines_spans, &kChunkByLinesIter);
}
Answer chunk_by_words_body(const Args& a) { return unit_common(a, "words_per_chunk", &chunk_by_words_spans, nullptr); }
Answer chunk_by_words_iter_body(const Args& a) {
  return unit_common(a, "words_per_chunk", &chunk_by_words_spans, &kChunkByWordsIter);
}
Answer chunk_by_sentences_body(const Args& a) {
  return unit_common(a, "sentences_per_chunk", &chunk_by_sentences_spans, nullptr);
}
Answer chunk_by_sentences_iter_body(const Args& a) {
  return unit_common(a, "sentences_per_chunk", &chunk_by_sentences_spans, &kChunkBySentencesIter);
}
Answer chunk_by_paragraphs_body(const Args& a) {
  return unit_common(a, "paragraphs_per_chunk", &chunk_by_paragraphs_spans, nullptr);
}
Answer chunk_by_paragraphs_iter_body(const Args& a) {
  return unit_common(a, "paragraphs_per_chunk", &chunk_by_paragraphs_spans, &kChunkByParagraphsIter);
}

Answer chunk_hierarchical_body(const Args& a) {
  PY_TRY(text, a.text(0));
  PY_TRY(max_chars, a.i64(1));
  PY_TRY(overlap, a.i64_or(3, 0));
  PY_TRY(overlap_boundary, a.text_or(4, "grapheme"));
  if (auto f = check_count_and_overlap("max_chars", max_chars, overlap)) return std::unexpected(std::move(*f));
  // The match is exact, so "Word" is refused. This has to come before word_snap is derived, which
  // would treat an unknown name as "grapheme".
  if (overlap_boundary != "grapheme" && overlap_boundary != "word")
    return std::unexpected(py::value_error("overlap_boundary must be one of ('grapheme', 'word'), not " +
                                           platform::debug_quoted(overlap_boundary)));
  // Stays empty when the argument is not given, which the chunker can tell apart from a list with
  // no entries.
  std::optional<SeparatorList> separators;
  if (a.given(2)) {
    PY_TRY(list, extract_optional_name_list("chunk_hierarchical", "separators", a[2]));
    separators = std::move(list);
  }
  // Two accepted names fit in one bool; a third would need a wider type here and in the chunker's
  // parameter.
  const bool word_snap = overlap_boundary == "word";
  std::vector<CodepointSpan> spans;
  {
    py::GilRelease unlocked;
    spans = chunk_hierarchical_spans(text, static_cast<std::uint64_t>(max_chars), separators,
                                     static_cast<std::uint64_t>(overlap), word_snap);
  }
  return spans_to_list(spans);
}

Answer chunk_cdc_body(const Args& a) {
  PY_TRY(data, a.bytes(0));
  PY_TRY(min_size, a.i64_or(1, 4096));
  PY_TRY(avg_size, a.i64_or(2, 16384));
  PY_TRY(max_size, a.i64_or(3, 65534));
  // Only negative sizes are refused here, each under its own name; zero passes. Nothing here
  // compares the three with each other, so min_size=20000 with the default avg_size of 16384 goes
  // on to cdc_parameters.
  if (min_size < 0) return std::unexpected(py::value_error(fmt::format("min_size must be >= 0, got {}", min_size)));
  if (avg_size < 0) return std::unexpected(py::value_error(fmt::format("avg_size must be >= 0, got {}", avg_size)));
  if (max_size < 0) return std::unexpected(py::value_error(fmt::format("max_size must be >= 0, got {}", max_size)));
  // Holds a plain string on failure, since a Python exception cannot be created while the lock is
  // released.
  std::expected<SpanList, std::string> spans;
  {
    py::GilRelease unlocked;
    spans = cdc_parameters(data, min_size, avg_size, max_size);
  }
  if (!spans) return std::unexpected(py::value_error(spans.error()));
  return spans_to_list(*spans);
}

// The defaults in these strings are only text for help() and signature tools; the ones that take
// effect are the literals in the bodies, such as 4096, 16384 and 65534 in chunk_cdc_body, so
// change both together.
PyMethodDef kMethods[] = {
    KREL_FASTCALL_DEF(chunk_cdc, "chunk_cdc(data, *, min_size=4096, avg_size=16384, max_size=65534)",
                      "Content-defined (FastCDC) chunks of bytes as (start, end) byte spans."),
    KREL_FASTCALL_DEF(chunk_text, "chunk_text(text, max_chars, *, overlap=0, boundary=\"word\")",
                      "Chunks of at most max_chars code points cut at word or sentence ends."),
    KREL_FASTCALL_DEF(chunk_text_iter, "chunk_text_iter(text, max_chars, *, overlap=0, boundary=\"word\")",
                      "Streaming form of chunk_text()."),
    KREL_FASTCALL_DEF(chunk_by_words, "chunk_by_words(text, words_per_chunk, *, overlap=0)",
                      "Chunks of words_per_chunk word tokens."),
    KREL_FASTCALL_DEF(chunk_by_words_iter, "chunk_by_words_iter(text, words_per_chunk, *, overlap=0)",
                      "Streaming form of chunk_by_words()."),
    KREL_FASTCALL_DEF(chunk_by_sentences, "chunk_by_sentences(text, sentences_per_chunk, *, overlap=0)",
                      "Chunks of sentences_per_chunk UAX #29 sentences."),
    KREL_FASTCALL_DEF(chunk_by_sentences_iter, "chunk_by_sentences_iter(text, sentences_per_chunk, *, overlap=0)",
                      "Streaming form of chunk_by_sentences()."),
    KREL_FASTCALL_DEF(chunk_by_paragraphs, "chunk_by_paragraphs(text, paragraphs_per_chunk, *, overlap=0)",
                      "Chunks of paragraphs_per_chunk paragraphs (separated by blank lines)."),
    KREL_FASTCALL_DEF(chunk_by_paragraphs_iter,
                      "chunk_by_paragraphs_iter(text, paragraphs_per_chunk, *, overlap=0)",
                      "Streaming form of chunk_by_paragraphs()."),
    KREL_FASTCALL_DEF(chunk_by_lines, "chunk_by_lines(text, lines_per_chunk, *, overlap=0)",
                      "Chunks of lines_per_chunk non-blank lines."),
    KREL_FASTCALL_DEF(chunk_by_lines_iter, "chunk_by_lines_iter(text, lines_per_chunk, *, overlap=0)",
                      "Streaming form of chunk_by_lines()."),
    KREL_FASTCALL_DEF(chunk_hierarchical,
                      "chunk_hierarchical(text, max_chars, separators=None, *, overlap=0, "
                      "overlap_boundary=\"grapheme\")",
                      "Chunks of at most max_chars code points cut at the coarsest level that fits."),
};

}  // namespace

// The span carries the entry count, so the table has no null entry at its end.
std::span<PyMethodDef> chunking_methods() { return kMethods; }

}  // namespace krel::bindings
