// Unicode segmentation: word and sentence bounds (lists, counts, streaming
// iterators) and the grapheme cluster count.
#include "py/spans.h"
#include "text/unicode/segment.h"

namespace krel::bindings {
namespace {

// Each function here takes a single required text and no options.
const py::Signature k_word_bounds{"word_bounds", nullptr, {"text"}, 1};
const py::Signature k_word_bounds_iter{"word_bounds_iter", nullptr, {"text"}, 1};
const py::Signature k_word_count{"word_count", nullptr, {"text"}, 1};
const py::Signature k_sentence_bounds{"sentence_bounds", nullptr, {"text"}, 1};
const py::Signature k_sentence_bounds_iter{"sentence_bounds_iter", nullptr, {"text"}, 1};
const py::Signature k_sentence_count{"sentence_count", nullptr, {"text"}, 1};
const py::Signature k_grapheme_count{"grapheme_count", nullptr, {"text"}, 1};

// Passed by reference into bounds_iter, so each call of word_bounds_iter uses this one class
// object.
IterClass kWordBoundsIter{"_krel.WordBoundsIter",
                          "Streaming twin of word_bounds(): yields the same (start, end) pairs one at a time."};
IterClass kSentenceBoundsIter{
    "_krel.SentenceBoundsIter",
    "Streaming twin of sentence_bounds(): yields the same (start, end) pairs one at a time."};

// The segmenter is a template argument, so word and sentence bounds share this body. It runs
// without the interpreter lock and must not touch Python objects.
template <auto Ends>
Answer bounds_list(const Args& a) {
  PY_TRY(text, a.text(0));
  SegmentEnds ends;
  {
    py::GilRelease unlocked;
    ends = Ends(text);
  }
  // Ends are enough because the segments cover the text without gaps: each one starts where the
  // previous one ended. For "hello world" the word ends 5, 6, 11 stand for (0, 5), (5, 6), (6,
  // 11).
  return ends_to_list(ends);
}

// The type is checked first (noted); a lone surrogate fails while the view
// is read, without the note.
template <auto Bounds>
Answer bounds_iter(const Args& a, IterClass& cls) {
  if (!PyUnicode_Check(a[0])) {
    // Called for its failure: on an object that is not a str it returns the noted type error from
    // here.
    PY_TRY(unused, a.text(0));
    (void)unused;
  }
  auto view = py::utf8_view(a[0]);
  if (!view) return std::unexpected(Failure::pending());
  std::vector<CodepointSpan> spans;
  {
    py::GilRelease unlocked;
    // All spans are found before the iterator exists, so the segmentation cost and the memory for
    // the spans are paid up front; only the pairs are handed out one at a time.
    spans = Bounds(*view);
  }
  return spans_to_iter(cls, spans, a[0]);
}

// Counts without building a list of segments here, and makes a Python object only for the final
// number, after the lock is held again.
template <auto Count>
Answer count_of(const Args& a) {
  PY_TRY(text, a.text(0));
  std::uint64_t n;
  {
    py::GilRelease unlocked;
    n = Count(text);
  }
  return new_uint(n);
}

// These wrappers give each Python name its plain function and choose the segmenter. The list forms
// use the *_ends functions, the iterators the *_offsets ones, so a change to the boundaries has to
// keep both in step.
Answer word_bounds_body(const Args& a) { return bounds_list<&word_bound_ends>(a); }
Answer sentence_bounds_body(const Args& a) { return bounds_list<&sentence_bound_ends>(a); }
Answer word_bounds_iter_body(const Args& a) { return bounds_iter<&word_bound_offsets>(a, kWordBoundsIter); }
Answer sentence_bounds_iter_body(const Args& a) {
  return bounds_iter<&sentence_bound_offsets>(a, kSentenceBoundsIter);
}
Answer word_count_body(const Args& a) { return count_of<&word_count>(a); }
Answer sentence_count_body(const Args& a) { return count_of<&sentence_count>(a); }
Answer grapheme_count_body(const Args& a) { return count_of<&grapheme_count>(a); }

PyMethodDef kMethods[] = {
    KREL_FASTCALL_DEF(grapheme_count, "grapheme_count(text)", "Number of extended grapheme clusters of a str."),
    KREL_FASTCALL_DEF(word_bounds, "word_bounds(text)",
                      "UAX #29 word-boundary segments as (start, end) code-point pairs covering the text."),
    KREL_FASTCALL_DEF(word_bounds_iter, "word_bounds_iter(text)", "Streaming form of word_bounds()."),
    KREL_FASTCALL_DEF(word_count, "word_count(text)", "Number of UAX #29 word-boundary segments."),
    KREL_FASTCALL_DEF(sentence_bounds, "sentence_bounds(text)",
                      "UAX #29 sentence segments as (start, end) code-point pairs covering the text."),
    KREL_FASTCALL_DEF(sentence_bounds_iter, "sentence_bounds_iter(text)", "Streaming form of sentence_bounds()."),
    KREL_FASTCALL_DEF(sentence_count, "sentence_count(text)", "Number of UAX #29 sentence segments."),
};

}  // namespace

std::span<PyMethodDef> segmentation_methods() { return kMethods; }

}  // namespace krel::bindings
