// UAX #29 word and sentence segmentation on arbitrary bytes (invalid bytes
// count as one character each) and on well-formed text: the segments are
// non-empty, contiguous and cover the text, the counts agree with the lists,
// and the streaming walkers end exactly at the text's end. On well-formed
// text the chunkers' lazily filled cut tables, read from the end backwards,
// equal the whole-text passes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/utf8.h"
#include "text/chunking/boundary_tables.h"
#include "text/unicode/graphemes.h"
#include "text/unicode/segment.h"

namespace {

void check_cover(const std::vector<krel::CodepointSpan>& spans, std::uint64_t n) {
  std::uint64_t at = 0;
  for (const auto& [s, e] : spans) {
    if (s != at || e <= s) std::abort();
    at = e;
  }
  if (at != n) std::abort();
}

template <typename Segmenter>
void check_walk(std::string_view text, std::uint64_t segments) {
  Segmenter seg(text);
  krel::SegmentEnd end, prev;
  std::uint64_t count = 0;
  while (seg.next(end)) {
    if (end.byte <= prev.byte || end.cp <= prev.cp || end.byte > text.size()) std::abort();
    prev = end;
    ++count;
  }
  if (count != segments || prev.byte != text.size()) std::abort();
}

// Characters as the segmenters see them: an invalid byte is one.
std::uint64_t characters(std::string_view text) {
  std::uint64_t n = 0;
  for (std::size_t i = 0; i < text.size(); ++n) krel::decode_at(text, i);
  return n;
}

void check(std::string_view text) {
  const std::uint64_t n = characters(text);
  const auto words = krel::word_bound_offsets(text);
  const auto sentences = krel::sentence_bound_offsets(text);
  check_cover(words, n);
  check_cover(sentences, n);
  if (krel::word_count(text) != words.size() || krel::sentence_count(text) != sentences.size()) std::abort();
  check_walk<krel::WordSegmenter>(text, words.size());
  check_walk<krel::SentenceSegmenter>(text, sentences.size());
}

void check_tables(const std::string& text) {
  const std::uint64_t n = krel::count_code_points(text);
  std::vector<std::uint64_t> nonwhite(n / 64 + 1, 0);
  const auto grapheme = krel::grapheme_boundary_bitmap(text, n, &nonwhite).words;
  std::vector<std::uint64_t> word(n / 64 + 1, 0), sentence(n / 64 + 1, 0);
  krel::WordSegmenter ws(text);
  krel::for_each_segment_end(ws, [&](const krel::SegmentEnd& e) { word[e.cp >> 6] |= std::uint64_t{1} << (e.cp & 63); });
  krel::SentenceSegmenter ss(text);
  krel::for_each_segment_end(ss,
                             [&](const krel::SegmentEnd& e) { sentence[e.cp >> 6] |= std::uint64_t{1} << (e.cp & 63); });
  krel::BoundaryTables t(text);
  if (t.size() != n) std::abort();
  for (std::size_t w = n / 64 + 1; w-- > 0;) {
    if (t.bits(krel::BoundaryTables::kSentenceCut, w) != (sentence[w] & grapheme[w]) ||
        t.bits(krel::BoundaryTables::kWordCut, w) != (word[w] & grapheme[w]) ||
        t.bits(krel::BoundaryTables::kGrapheme, w) != grapheme[w] ||
        t.bits(krel::BoundaryTables::kNonWhiteEnd, w) != nonwhite[w])
      std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 16)) return 0;
  const std::string_view raw(reinterpret_cast<const char*>(data), size);
  const std::string text = platform::utf8::decode_lossy(raw);
  if (characters(text) != krel::count_code_points(text)) std::abort();
  check(text);
  check(raw);
  check_tables(text);
  return 0;
}
