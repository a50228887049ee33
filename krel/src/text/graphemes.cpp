/*
 * Finds grapheme cluster boundaries in UTF-8 text with ICU and uses them to keep spans from
 * splitting a cluster. The walker yields byte offsets; the bitmap and the start lists turn them
 * into code-point offsets by counting the code points of each cluster. Snapping and merging then
 * read only the bitmap, whose bits 0 and n are set for a text of n code points.
 */
#include "text/graphemes.h"

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <stdexcept>

namespace krel {

std::uint64_t count_code_points(std::string_view text) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::uint64_t count = 0;
  std::size_t i = 0;
  // Count bytes that are not continuation bytes (10xxxxxx), 8 at a time.
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    // Shifting ~w left by one puts each byte's inverted bit 6 under bit 7, so a byte's top bit
    // survives only for 10xxxxxx. The bytes E2 82 AC leave two such bits and count as one code
    // point.
    const std::uint64_t cont = (w & 0x8080808080808080ULL) & ((~w << 1) & 0x8080808080808080ULL);
    count += 8 - static_cast<std::uint64_t>(std::popcount(cont));
  }
  for (; i < n; ++i) count += (p[i] & 0xC0) != 0x80;
  return count;
}

bool is_ascii(std::string_view text) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    std::uint64_t a, b, c, d;
    std::memcpy(&a, p + i, 8);
    std::memcpy(&b, p + i + 8, 8);
    std::memcpy(&c, p + i + 16, 8);
    std::memcpy(&d, p + i + 24, 8);
    if (((a | b | c | d) & 0x8080808080808080ULL) != 0) return false;
  }
  for (; i < n; ++i)
    if (p[i] & 0x80) return false;
  return true;
}

namespace {

// One character break iterator per thread, reused across calls; a nested
// walk on the same thread opens its own.
struct CachedIterator {
  UBreakIterator* it = nullptr;
  bool in_use = false;
  ~CachedIterator() {
    if (it) ubrk_close(it);
  }
};
// A walker that borrowed this iterator must be released on the thread that created it, since
// release clears the flag of the current thread.
thread_local CachedIterator tls_iterator;

UBreakIterator* open_character_iterator() {
  UErrorCode status = U_ZERO_ERROR;
  UBreakIterator* it = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
  if (U_FAILURE(status) || !it) throw std::runtime_error("grapheme break iterator unavailable");
  return it;
}

}  // namespace

struct GraphemeWalker::Impl {
  UText text = UTEXT_INITIALIZER;
  UBreakIterator* it = nullptr;
  bool cached = false;
  bool started = false;
};

GraphemeWalker::GraphemeWalker(std::string_view text) : impl_(new Impl) {
  try {
    if (!tls_iterator.in_use) {
      if (!tls_iterator.it) tls_iterator.it = open_character_iterator();
      tls_iterator.in_use = true;
      impl_->it = tls_iterator.it;
      impl_->cached = true;
    } else {
      impl_->it = open_character_iterator();
    }
    UErrorCode status = U_ZERO_ERROR;
    utext_openUTF8(&impl_->text, text.data(), static_cast<int64_t>(text.size()), &status);
    if (U_SUCCESS(status)) ubrk_setUText(impl_->it, &impl_->text, &status);
    if (U_FAILURE(status)) throw std::runtime_error("grapheme break iterator could not take the text");
  } catch (...) {
    // The destructor does not run for a constructor that throws, so the iterator and impl_ are
    // given back here.
    release();
    throw;
  }
}

GraphemeWalker::~GraphemeWalker() { release(); }

void GraphemeWalker::release() noexcept {
  if (!impl_) return;
  if (impl_->it) {
    UErrorCode status = U_ZERO_ERROR;
    // Detach the iterator from our text before the UText goes away.
    ubrk_setText(impl_->it, nullptr, 0, &status);
    if (impl_->cached)
      tls_iterator.in_use = false;
    else
      ubrk_close(impl_->it);
  }
  utext_close(&impl_->text);
  delete impl_;
  impl_ = nullptr;
}

// Returns the end of the next cluster, not its start: a, CR, LF, b yields 1, 3, 4 and then npos.
// Empty text yields npos at once.
std::size_t GraphemeWalker::next() {
  if (!impl_->started) {
    impl_->started = true;
    ubrk_first(impl_->it);
  }
  const int32_t pos = ubrk_next(impl_->it);
  if (pos == UBRK_DONE) return npos;
  return static_cast<std::size_t>(pos);
}

GraphemeBitmap grapheme_boundary_bitmap(std::string_view text, std::uint64_t n) {
  GraphemeBitmap bm;
  bm.n = n;
  // The end boundary needs a bit of its own: n = 64 takes two words, with bit 64 in the second.
  bm.words.assign(n / 64 + 1, 0);
  if (is_ascii(text)) {
    // Every offset is a boundary except a line feed right after a carriage return.
    std::fill(bm.words.begin(), bm.words.end(), ~std::uint64_t{0});
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
      const void* cr = std::memchr(text.data() + i, '\r', text.size() - i - 1);
      if (!cr) break;
      i = static_cast<std::size_t>(static_cast<const char*>(cr) - text.data());
      if (text[i + 1] == '\n') bm.words[(i + 1) >> 6] &= ~(std::uint64_t{1} << ((i + 1) & 63));
    }
    const std::uint64_t top = n & 63;
    // Clears the bits past n; for n = 5 the mask is 63, bits 0 to 5. When top is 63 the word is
    // full and the shift by 64 would be undefined.
    if (top != 63) bm.words.back() &= (std::uint64_t{1} << (top + 1)) - 1;
    return bm;
  }
  std::uint64_t cp = 0;
  for_each_grapheme(text, [&](std::size_t b, std::size_t e) {
    bm.words[cp >> 6] |= std::uint64_t{1} << (cp & 63);
    cp += count_code_points(text.substr(b, e - b));
    return true;
  });
  bm.words[n >> 6] |= std::uint64_t{1} << (n & 63);
  return bm;
}

std::uint64_t snap_to_grapheme_boundary(const GraphemeBitmap& bm, std::uint64_t floor, std::uint64_t limit) {
  // With floor below n, bit n lies above it, which is what ends the upward search.
  if (floor >= bm.n) throw std::logic_error("snap_to_grapheme_boundary: floor must be below the text length");
  const std::uint64_t top = std::min(limit, bm.n);
  // Highest set bit at or below `top`.
  std::size_t w = top >> 6;
  std::uint64_t bits = bm.words[w];
  const unsigned shift = static_cast<unsigned>(top & 63);
  if (shift != 63) bits &= (std::uint64_t{1} << (shift + 1)) - 1;
  while (bits == 0) bits = bm.words[--w];  // bit 0 is always set
  const std::uint64_t down = w * 64 + 63 - static_cast<std::uint64_t>(std::countl_zero(bits));
  // If nothing fits above floor, the result may exceed limit: with boundaries 0, 1 and 3, floor 1
  // and limit 2 give 3, while floor 0 gives 1.
  if (down > floor) return down;
  // Lowest set bit above `floor`.
  std::uint64_t start = floor + 1;
  w = start >> 6;
  bits = bm.words[w] & (~std::uint64_t{0} << (start & 63));
  while (bits == 0) bits = bm.words[++w];  // bit n is always set
  return w * 64 + static_cast<std::uint64_t>(std::countr_zero(bits));
}

// Only touching spans join; a gap is kept even off a boundary. For a, CR, LF the spans 0-2 and 2-3
// become 0-3, as 2 is inside CR LF.
std::vector<CodepointSpan> merge_spans_at_non_boundaries(std::vector<CodepointSpan> spans,
                                                         const GraphemeBitmap& bm) {
  if (spans.size() < 2) return spans;
  bool needed = false;
  for (std::size_t i = 1; i < spans.size() && !needed; ++i)
    needed = spans[i].first == spans[i - 1].second && !bm.is_boundary(spans[i].first);
  if (!needed) return spans;
  std::vector<CodepointSpan> out;
  out.reserve(spans.size());
  for (const auto& s : spans) {
    if (out.empty() || s.first != out.back().second || bm.is_boundary(s.first))
      out.push_back(s);
    else
      out.back().second = s.second;
  }
  return out;
}

GraphemeStarts grapheme_starts_upto(std::string_view text, std::uint64_t limit) {
  GraphemeStarts gs;
  // A cluster has at least one byte, so the text size bounds the count and keeps a huge limit from
  // overflowing the + 1.
  const std::uint64_t reserve = std::min<std::uint64_t>(limit, text.size()) + 1;
  gs.codepoints.reserve(reserve);
  gs.bytes.reserve(reserve);
  std::uint64_t cp = 0;
  for_each_grapheme(text, [&](std::size_t b, std::size_t e) {
    if (cp > limit) return false;
    gs.codepoints.push_back(cp);
    gs.bytes.push_back(b);
    cp += count_code_points(text.substr(b, e - b));
    return true;
  });
  return gs;
}

// Both lists must ascend, as j only moves forward. Ends 2, 3, 5 against g 0, 1, 3, 5 give 3 and 5;
// an end missing from g is dropped, even the text's own.
std::vector<std::uint64_t> grapheme_safe_ends(const std::vector<CodepointSpan>& segments,
                                              const std::vector<std::uint64_t>& g) {
  std::vector<std::uint64_t> out;
  std::size_t j = 0;
  for (const auto& s : segments) {
    while (j < g.size() && g[j] < s.second) ++j;
    if (j == g.size()) break;
    if (g[j] == s.second) out.push_back(s.second);
  }
  return out;
}

}  // namespace krel
