// Grounding on arbitrary text: every returned span slices the text at
// code-point offsets to exactly its own text, snippets never overlap, and
// every score stays in [0, 1]; the fuzzy claim scan ends under its deadline.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/utf8.h"
#include "rank/claim_grounding.h"
#include "rank/grounding.h"

namespace {

void check_spans(const std::string& text, const krel::GroundingAnswer& g, bool disjoint) {
  // Turns a code-point offset into a byte offset by decoding from the start of the text. The
  // text's own length is allowed, anything past it aborts: in "é!" offset 2 gives byte 3 and
  // offset 3 aborts.
  const auto cps = [&](std::uint64_t cp) {
    std::size_t pos = 0;
    for (std::uint64_t k = 0; k < cp; ++k) {
      if (pos >= text.size()) std::abort();
      platform::utf8::next_code_point(text, pos);
    }
    return pos;
  };
  std::uint64_t last_end = 0;
  for (const krel::GroundedSpan& s : g.spans) {
    // The score test is negated so that NaN, which fails both comparisons, aborts too.
    if (s.start >= s.end || !(s.score >= 0.0 && s.score <= 1.0)) std::abort();
    const std::size_t b0 = cps(s.start), b1 = cps(s.end);
    if (text.substr(b0, b1 - b0) != s.text) std::abort();
    // Comparing with just the previous end also demands text order; a span may start exactly where
    // the last one ended.
    if (disjoint && s.start < last_end) std::abort();
    last_end = s.end;
  }
  if (!(g.score >= 0.0 && g.score <= 1.0)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // With size 12 and a first byte of 51, 10 * 51 / 255 gives the query 2 bytes and the text 8.
  const std::size_t cut = (size - 2) * data[0] / 255;
  const std::uint64_t max_chars = 1 + data[1] % 64;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
  // The cut may split a character, so each half is decoded separately.
  const std::string query = platform::utf8::decode_lossy(rest.substr(0, cut));
  const std::string text = platform::utf8::decode_lossy(rest.substr(cut));
  check_spans(text, krel::ground_sentences_core(text, query, std::nullopt), true);
  check_spans(text, krel::ground_sentences_core(text, query, max_chars), true);
  check_spans(text, krel::highlight_core(query, text, 3, max_chars), true);
  const double cov = krel::grounding_coverage_core(text, query);
  if (!(cov >= 0.0 && cov <= 1.0)) std::abort();
  (void)krel::is_grounded_core(query, text, 0.85, 200.0);
  return 0;
}
