/*
 * Measures how well a source text supports a claim or another text. The yes/no check first looks
 * for the claim verbatim, then slides a claim-sized window over the source in coarse steps, keeps
 * the promising places and searches around them in finer steps until the threshold or the deadline
 * is reached. CharWindow decodes the source as it goes and can be set back for the fine pass. The
 * coverage score works on tokens instead, through a weighted common subsequence.
 */
#include "rank/claim_grounding.h"

#include <algorithm>
#include <cstring>

#include "platform/utf8.h"
#include "rank/diff.h"
#include "rank/grounding.h"
#include "rank/limits.h"
#include "text/unicode/graphemes.h"

namespace krel {

bool source_contains_claim(std::string_view claim, std::string_view source) {
  // An empty claim is contained in any source, even an empty one.
  if (claim.empty()) return true;
  if (claim.size() > source.size()) return false;
  // glibc's memmem runs in linear time whatever the two texts hold.
  return memmem(source.data(), source.size(), claim.data(), claim.size()) != nullptr;
}

// The first call after construction or reposition ignores step and returns the window at the
// current start. Width 4 and step 2 over 10 characters give starts 0, 2, 4, 6 and a partial window
// at 8, then nothing. A returned view points into chars_ and is void after the next call.
std::optional<CharWindow::View> CharWindow::advance(std::size_t step) {
  if (exhausted_) return std::nullopt;
  const std::size_t held = chars_.size() - head_;
  // A move can't pass the characters held, so a step wider than the window advances by one window
  // only.
  if (!fresh_) head_ += std::min(step, held);
  fresh_ = false;
  // Compact the storage once the dead prefix dominates.
  if (head_ > width_ && head_ * 2 > chars_.size()) {
    // Both vectors are cut alike, as offsets_[i] is the byte position of chars_[i].
    chars_.erase(chars_.begin(), chars_.begin() + static_cast<std::ptrdiff_t>(head_));
    offsets_.erase(offsets_.begin(), offsets_.begin() + static_cast<std::ptrdiff_t>(head_));
    head_ = 0;
  }
  while (next_byte_ < text_.size() && chars_.size() - head_ < width_) {
    // The offset is stored first because next_code_point moves next_byte_ on.
    offsets_.push_back(next_byte_);
    chars_.push_back(platform::utf8::next_code_point(text_, next_byte_));
  }
  const std::size_t count = chars_.size() - head_;
  if (count < width_) exhausted_ = true;
  if (count == 0) return std::nullopt;
  return View{chars_.data() + head_, count, offsets_[head_], count < width_};
}

// byte_offset must be the first byte of a code point. Clearing exhausted_ lets the window go back
// after it has reached the end.
void CharWindow::reposition(std::size_t byte_offset) {
  chars_.clear();
  offsets_.clear();
  head_ = 0;
  next_byte_ = byte_offset;
  fresh_ = true;
  exhausted_ = false;
}

namespace {

// start and byte name the same place, one for arithmetic on window positions, the other for
// decoding from there.
struct Candidate {
  double score;
  std::uint64_t start;  // code points
  std::size_t byte;
  std::uint64_t fingerprint;
};

// Depends on the order of the characters and wraps in 64 bits. Equal windows hash alike, but
// different ones may too, so callers must confirm a match.
std::uint64_t window_fingerprint(const char32_t* c, std::size_t n) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (std::size_t i = 0; i < n; ++i) {
    h ^= static_cast<std::uint32_t>(c[i]);
    h *= 0x100000001b3ULL;
  }
  return h;
}

// Keeps the store bounded. Once it is full, the weakest entry is the lowest score and, among
// equals, the earliest start; a newcomer with that same score replaces it only if it starts later.
void keep_top_candidates(std::vector<Candidate>& store, const Candidate& c) {
  if (store.size() < rank_limits::kMaxGroundingCandidates) {
    store.push_back(c);
    return;
  }
  std::size_t weakest = 0;
  for (std::size_t i = 1; i < store.size(); ++i) {
    const Candidate& w = store[weakest];
    if (store[i].score < w.score || (store[i].score == w.score && store[i].start < w.start)) weakest = i;
  }
  const Candidate& w = store[weakest];
  if (c.score > w.score || (c.score == w.score && c.start > w.start)) store[weakest] = c;
}

// Whether the `n` code points of `source` from byte `at` equal `chars`.
bool same_chars(std::string_view source, std::size_t at, const char32_t* chars, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (at >= source.size()) return false;
    if (platform::utf8::next_code_point(source, at) != chars[i]) return false;
  }
  return true;
}

}  // namespace

std::expected<bool, Expiry> is_grounded_core(std::string_view claim, std::string_view source, double threshold,
                                             std::optional<double> deadline_ms) {
  // Answered before the deadline starts, so a verbatim or empty claim is grounded whatever the
  // threshold.
  if (claim.empty() || source_contains_claim(claim, source)) return true;
  const Deadline dl(deadline_ms, Deadline::Clock::now());
  const SearchDeadline search = dl.search_deadline();
  const std::vector<char32_t> cl = decode_code_points(claim);
  const std::size_t L = cl.size();
  const double dL = static_cast<double>(L);
  // Half the claim length, so neighbouring windows overlap; the minimum of 1 keeps a one-character
  // claim moving.
  const std::size_t stride = std::max<std::size_t>(1, L / 2);
  CharWindow cursor(source, L);
  // The count runs under the same deadline, and dl.check() follows before its score can decide the
  // result.
  auto matched = [&](const CharWindow::View& w) {
    return match_count_units(cl, std::span<const char32_t>(w.chars, w.count), search);
  };
  double c = 0.0;
  const auto first = cursor.advance(stride);
  if (first && first->partial) {
    // The source is shorter than the claim, so both lengths enter: 6 matches of a 10-character
    // claim in a 6-character source give 12 / 16 = 0.75.
    c = 2.0 * static_cast<double>(matched(*first)) / (dL + static_cast<double>(first->count));
  } else if (first) {
    std::vector<Candidate> store;
    const double c0 = 2.0 * static_cast<double>(matched(*first)) / (dL + dL);
    if (auto e = dl.check()) return std::unexpected(*e);
    if (c0 >= 0.5) store.push_back({c0, 0, first->byte_offset, window_fingerprint(first->chars, first->count)});
    c = std::max(c0, 0.0);
    // Coarse scan.
    std::uint64_t start = 0;
    while (c < threshold && !cursor.at_end()) {
      const auto w = cursor.advance(stride);
      if (!w) break;
      start += stride;
      // Divides by the claim length even for a partial last window, whose missing characters thus
      // count against it.
      const double score = static_cast<double>(matched(*w)) / dL;
      if (auto e = dl.check()) return std::unexpected(*e);
      if (score >= 0.5) {
        const std::uint64_t fp = window_fingerprint(w->chars, w->count);
        // Identical text elsewhere would take up a second slot. The fingerprint filters cheaply,
        // and the comparison settles collisions.
        const bool dup = std::any_of(store.begin(), store.end(), [&](const Candidate& k) {
          return k.fingerprint == fp && same_chars(source, k.byte, w->chars, w->count);
        });
        if (!dup) keep_top_candidates(store, {score, start, w->byte_offset, fp});
      }
      c = std::max(c, score);
      if (c >= threshold || w->partial) break;
    }
    // Refinement around the kept candidates.
    if (c < threshold && !store.empty()) {
      // Best first, so that the threshold can be met after few windows.
      std::stable_sort(store.begin(), store.end(), [](const Candidate& x, const Candidate& y) {
        if (x.score != y.score) return x.score > y.score;
        return x.start < y.start;
      });
      const std::uint64_t n_total = count_code_points(source);
      const std::uint64_t fine = std::max<std::uint64_t>(1, L / 16);
      const std::uint64_t half = L / 2;
      // Can't wrap: this branch had a full first window, so the source has at least L code points.
      const std::uint64_t last_start = n_total - L;
      for (const Candidate& k : store) {
        if (c >= threshold) break;
        // For L = 64 and a candidate at 100 in a long source, windows from 68 to 132 are tried in
        // steps of 4. The test avoids unsigned wraparound near the start.
        const std::uint64_t lo = k.start > half ? k.start - half : 0;
        const std::uint64_t hi = std::min(last_start, k.start + half);
        if (lo > hi) continue;
        std::size_t byte = k.byte;
        // Code points vary in width, so the byte position of lo is found by walking back from the
        // candidate.
        for (std::uint64_t back = k.start - lo; back > 0; --back) byte = platform::utf8::previous_boundary(source, byte);
        cursor.reposition(byte);
        std::uint64_t p = lo;
        std::size_t step = 0;
        for (;;) {
          const auto w = cursor.advance(step);
          if (!w) break;
          const double score = static_cast<double>(matched(*w)) / dL;
          if (auto e = dl.check()) return std::unexpected(*e);
          c = std::max(c, score);
          if (c >= threshold || p == hi) break;
          // Capping at hi makes the last step shorter if needed, so the window at hi itself is
          // tried.
          const std::uint64_t next = std::min(p + fine, hi);
          step = static_cast<std::size_t>(next - p);
          p = next;
        }
      }
    }
  }
  if (auto e = dl.check()) return std::unexpected(*e);
  return threshold <= std::clamp(c, 0.0, 1.0);
}

double grounding_coverage_core(std::string_view source, std::string_view text) {
  if (source.empty() || text.empty()) return 0.0;
  const std::vector<GroundingToken> st = tokenize_for_grounding(source);
  const std::vector<GroundingToken> tt = tokenize_for_grounding(text);
  if (st.empty() || tt.empty()) return 0.0;
  // One interner serves both texts, so equal tokens get equal ids.
  TokenInterner interner;
  std::vector<std::uint32_t> s, t;
  s.reserve(st.size());
  t.reserve(tt.size());
  for (const GroundingToken& x : st) s.push_back(interner.id(x.text));
  for (const GroundingToken& x : tt) t.push_back(interner.id(x.text));
  WeightedLcs lcs;
  // The shorter sequence goes first. The score below still divides by the source's length,
  // whichever order was used.
  const double w = s.size() <= t.size() ? lcs.run(s.data(), s.size(), t.data(), t.size())
                                        : lcs.run(t.data(), t.size(), s.data(), s.size());
  // Written as a negation so that NaN gives 0 as well.
  if (!(w > 0.0)) return 0.0;
  return std::clamp(rouge_leg(w, s.size(), lcs), 0.0, 1.0);
}

}  // namespace krel
