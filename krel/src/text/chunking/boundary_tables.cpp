#include "text/chunking/boundary_tables.h"

#include <algorithm>
#include <bit>
#include <optional>

#include "text/unicode/graphemes.h"
#include "text/unicode/segment.h"

namespace krel {

namespace {

// How far back from a block's first byte a restart position is looked for
// before the forward-only pass from the text's start takes over. Usual text
// has one every few bytes (any ASCII letter, digit or space).
constexpr std::size_t kRestartSearchBytes = 1024;

inline void set_bit(std::vector<std::uint64_t>& v, std::uint64_t k) { v[k >> 6] |= std::uint64_t{1} << (k & 63); }

// The cluster walk and the word segmenter, started at one byte.
struct ClusterWordWalk {
  GraphemeWalker clusters;
  WordSegmenter words;
  std::uint64_t cluster_cp, word_cp;  // code points decided by each

  ClusterWordWalk(std::string_view text, std::size_t byte, std::uint64_t cp)
      : clusters(text, byte), words(text, byte, cp), cluster_cp(cp), word_cp(cp) {}

  // Walks until both have decided every offset up to `stop` (or the text's
  // end); returns the offset decided by both.
  std::uint64_t advance(std::uint64_t stop, std::vector<std::uint64_t>& grapheme, std::vector<std::uint64_t>& nonwhite,
                        std::vector<std::uint64_t>& word) {
    if (cluster_cp < stop) cluster_cp = clusters.mark_until(cluster_cp, stop, grapheme.data(), nonwhite.data());
    SegmentEnd buf[64];
    while (word_cp < stop) {
      const std::size_t k = words.next_batch(buf, 64);
      if (k == 0) break;
      for (std::size_t i = 0; i < k; ++i) set_bit(word, buf[i].cp);
      word_cp = buf[k - 1].cp;
    }
    return std::min(cluster_cp, word_cp);
  }
};

struct SentenceWalk {
  SentenceSegmenter sentences;
  std::uint64_t cp;

  SentenceWalk(std::string_view text, std::size_t byte, std::uint64_t start_cp)
      : sentences(text, byte, start_cp), cp(start_cp) {}

  std::uint64_t advance(std::uint64_t stop, std::vector<std::uint64_t>& sentence) {
    SegmentEnd e;
    while (cp < stop && sentences.next(e)) {
      set_bit(sentence, e.cp);
      cp = e.cp;
    }
    return cp;
  }
};

// One segmenter run: it has decided the offsets first .. to.
template <typename Walk>
struct Pass {
  std::optional<Walk> walk;
  std::uint64_t first = 0, to = 0;
  std::size_t next_mark = 0;  // the first block not yet marked final

  void start(std::string_view text, std::size_t byte, std::uint64_t cp, bool at_text_start) {
    walk.emplace(text, byte, cp);
    first = at_text_start ? 0 : cp + 1;
    to = cp;
    next_mark = static_cast<std::size_t>((first + 63) / 64);
  }
  // Marks the blocks whose offsets all lie in first .. to.
  void mark(std::vector<std::uint8_t>& known, std::uint64_t n) {
    while (next_mark < known.size() && (next_mark * 64 + 63 <= to || to >= n)) known[next_mark++] = 1;
  }
};

}  // namespace

struct BoundaryTables::Passes {
  // `jump` restarts near each block it is asked for; `base` only ever walks
  // forward from the text's start, for stretches without restart positions.
  Pass<ClusterWordWalk> gw_jump, gw_base;
  Pass<SentenceWalk> s_jump, s_base;
};

BoundaryTables::BoundaryTables(std::string_view text) : text_(text), passes_(std::make_unique<Passes>()) {
  CodepointBlocks blocks = scan_code_point_blocks(text);
  n_ = blocks.n;
  ascii_ = blocks.ascii;
  block_byte_ = std::move(blocks.offsets);
  const std::size_t words = static_cast<std::size_t>(n_ / 64 + 1);
  sentence_.assign(words, 0);
  known_s_.assign(words, 0);
  grapheme_.assign(words, 0);
  nonwhite_.assign(words, 0);
  word_.assign(words, 0);
  known_gw_.assign(words, 0);
  if (!ascii_) grapheme_[0] = 1;  // the text's start
}

BoundaryTables::~BoundaryTables() = default;

void BoundaryTables::fill_ascii_block(std::size_t w) {
  // Every offset is a cluster boundary but a line feed's after a carriage
  // return; a cluster is one byte otherwise.
  const auto* p = reinterpret_cast<const unsigned char*>(text_.data());
  const std::uint64_t size = text_.size();
  std::uint64_t g = 0, nonwhite = 0;
  for (unsigned j = 0; j < 64; ++j) {
    const std::uint64_t k = static_cast<std::uint64_t>(w) * 64 + j;
    if (k > size) break;
    const bool inside_crlf = k > 0 && k < size && p[k] == '\n' && p[k - 1] == '\r';
    g |= std::uint64_t{!inside_crlf} << j;
    if (k > 0) {
      const unsigned char c = p[k - 1];
      nonwhite |= std::uint64_t{!(c == ' ' || (c >= 0x09 && c <= 0x0D))} << j;
    }
  }
  grapheme_[w] = g;
  nonwhite_[w] = nonwhite;
  word_[w] = ascii_word_end_block(text_, w);
  known_gw_[w] = 1;
}

namespace {

// The nearest position before `block_byte` (searching at most `limit` bytes
// back) where `restart_at` holds; the text's start counts as one.
template <typename Restart>
std::optional<std::size_t> restart_before(std::string_view text, std::size_t block_byte, std::size_t limit,
                                          Restart&& restart_at) {
  const std::size_t lo = block_byte > limit ? block_byte - limit : 0;
  for (std::size_t i = block_byte; i > lo;) {
    --i;
    if (restart_at(text, i)) return i;
  }
  if (lo == 0) return 0;
  return std::nullopt;
}

// Makes block `w` final with the passes of one segmenter kind.
template <typename Walk, typename Restart, typename Advance>
void ensure_block(std::string_view text, const std::vector<std::uint64_t>& block_byte, std::uint64_t n, std::size_t w,
                  std::vector<std::uint8_t>& known, Pass<Walk>& jump, Pass<Walk>& base, Restart&& restart_at,
                  Advance&& advance) {
  const std::uint64_t lo = static_cast<std::uint64_t>(w) * 64;
  const std::uint64_t hi = std::min(lo + 63, n);
  const std::size_t b = static_cast<std::size_t>(block_byte[w]);
  // A pass started at `byte` decides the offsets after it (all of them from
  // the text's start).
  auto cp_at = [&](std::size_t byte) { return lo - count_code_points(text.substr(byte, b - byte)); };
  Pass<Walk>* pass = &jump;
  if (jump.walk && jump.first <= lo && jump.to < hi) {
    // The jump pass runs below this block: go on with it unless a restart
    // lies past what it has decided (so no byte is walked twice).
    const std::size_t floor_byte = static_cast<std::size_t>(block_byte[static_cast<std::size_t>(jump.to >> 6)]);
    const auto r = restart_before(text, b, std::min(kRestartSearchBytes, b - std::min(b, floor_byte)), restart_at);
    if (r && *r > 0 && cp_at(*r) > jump.to) jump.start(text, *r, cp_at(*r), false);
  } else if (const auto r = restart_before(text, b, kRestartSearchBytes, restart_at)) {
    jump.start(text, *r, cp_at(*r), *r == 0);
  } else {
    if (!base.walk) base.start(text, 0, 0, true);
    pass = &base;
  }
  pass->to = advance(*pass->walk, hi);
  pass->mark(known, n);
}

}  // namespace

void BoundaryTables::ensure_clusters_and_words(std::size_t w) {
  if (known_gw_[w]) return;
  if (ascii_) {
    fill_ascii_block(w);
    return;
  }
  ensure_block(text_, block_byte_, n_, w, known_gw_, passes_->gw_jump, passes_->gw_base,
               [](std::string_view t, std::size_t i) { return grapheme_restart_at(t, i) && word_restart_at(t, i); },
               [&](ClusterWordWalk& walk, std::uint64_t stop) { return walk.advance(stop, grapheme_, nonwhite_, word_); });
}

void BoundaryTables::ensure_sentences(std::size_t w) {
  if (known_s_[w]) return;
  ensure_block(text_, block_byte_, n_, w, known_s_, passes_->s_jump, passes_->s_base,
               [](std::string_view t, std::size_t i) { return sentence_restart_at(t, i); },
               [&](SentenceWalk& walk, std::uint64_t stop) { return walk.advance(stop, sentence_); });
}

std::uint64_t BoundaryTables::bits(Table t, std::size_t w) {
  switch (t) {
    case kGrapheme:
      ensure_clusters_and_words(w);
      return grapheme_[w];
    case kNonWhiteEnd:
      ensure_clusters_and_words(w);
      return nonwhite_[w];
    case kWordCut:
      ensure_clusters_and_words(w);
      return word_[w] & grapheme_[w];
    default:
      ensure_sentences(w);
      ensure_clusters_and_words(w);
      return sentence_[w] & grapheme_[w];
  }
}

std::uint64_t BoundaryTables::highest_in(Table t, std::uint64_t lo, std::uint64_t hi) {
  hi = std::min(hi, n_);
  if (hi <= lo) return kNone;
  std::size_t w = static_cast<std::size_t>(hi >> 6);
  std::uint64_t b = bits(t, w);
  const unsigned shift = static_cast<unsigned>(hi & 63);
  if (shift != 63) b &= (std::uint64_t{1} << (shift + 1)) - 1;
  const std::size_t lo_word = static_cast<std::size_t>(lo >> 6);
  for (;;) {
    if (w == lo_word) {
      const unsigned ls = static_cast<unsigned>(lo & 63);
      b &= ls == 63 ? 0 : ~((std::uint64_t{2} << ls) - 1);
    }
    if (b) return w * 64 + 63 - static_cast<std::uint64_t>(std::countl_zero(b));
    if (w == lo_word) return kNone;
    b = bits(t, --w);
  }
}

std::uint64_t BoundaryTables::highest_at_or_below(Table t, std::uint64_t x) {
  x = std::min(x, n_);
  std::size_t w = static_cast<std::size_t>(x >> 6);
  std::uint64_t b = bits(t, w);
  const unsigned shift = static_cast<unsigned>(x & 63);
  if (shift != 63) b &= (std::uint64_t{1} << (shift + 1)) - 1;
  for (;;) {
    if (b) return w * 64 + 63 - static_cast<std::uint64_t>(std::countl_zero(b));
    if (w == 0) return kNone;
    b = bits(t, --w);
  }
}

std::uint64_t BoundaryTables::snap_to_grapheme(std::uint64_t floor, std::uint64_t limit) {
  const std::uint64_t down = highest_at_or_below(kGrapheme, limit);  // offset 0 is a boundary
  if (down != kNone && down > floor) return down;
  // The lowest boundary above `floor`; the text's end is one.
  std::uint64_t start = floor + 1;
  std::size_t w = static_cast<std::size_t>(start >> 6);
  std::uint64_t b = bits(kGrapheme, w) & (~std::uint64_t{0} << (start & 63));
  while (b == 0) b = bits(kGrapheme, ++w);
  return w * 64 + static_cast<std::uint64_t>(std::countr_zero(b));
}

}  // namespace krel
