/*
 * Places each piece by asking a fixed index of all column pieces for the earliest run it may join.
 * The constructor sorts the pieces by x and merge-sorts them by rotation level by level, with each
 * min tree empty. Then, in drawing order, match narrows the x-sorted leaves to one stretch and
 * takes the least position over its blocks, and open records a new run when nothing matched. Only
 * openers enter the trees, so a run is matched by its first piece's x and rotation, whatever joins
 * it later.
 */
#include "document/passes/rotated_column_runs.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <utility>

namespace pdf_kolim {

namespace {

// Least value over the leaves [lo, hi) of a bottom-up tree whose leaves sit at tree[len, 2 * len).
// len need not be a power of two: with len 3 and the range [0, 3), the walk takes tree[3], then
// tree[2], which covers the other two leaves. An empty range gives UINT32_MAX, the same value as
// kClosed.
std::uint32_t tree_min(const std::uint32_t* tree, std::size_t len, std::size_t lo, std::size_t hi) {
  std::uint32_t best = UINT32_MAX;
  for (lo += len, hi += len; lo < hi; lo >>= 1, hi >>= 1) {
    if (lo & 1) best = std::min(best, tree[lo++]);
    if (hi & 1) best = std::min(best, tree[--hi]);
  }
  return best;
}

}  // namespace

ColumnRunIndex::ColumnRunIndex(std::vector<Piece> pieces) : pieces_(std::move(pieces)), leaf_of_(pieces_.size(), kClosed) {
  std::vector<std::uint32_t> order;
  for (std::size_t p = 0; p < pieces_.size(); ++p)
    if (!std::isnan(pieces_[p].x)) order.push_back(static_cast<std::uint32_t>(p));
  // Runs with a NaN x never match and stay out; the rest by x, any order
  // among equal ones (they match alike).
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return pieces_[a].x < pieces_[b].x; });
  const std::size_t n = order.size();
  xs_.resize(n);
  keys_.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    leaf_of_[order[i]] = static_cast<std::uint32_t>(i);
    xs_[i] = pieces_[order[i]].x;
    // match binary-searches keys_ as well as xs_, so run_key must not decrease as x grows.
    keys_[i] = run_key(static_cast<double>(xs_[i]) * 100.0);
  }
  if (n == 0) return;
  // The leaf breaks ties between equal rotations, which gives each leaf a single place that open
  // can find again by binary search.
  const auto by_rotation = [](float ra, std::uint32_t la, float rb, std::uint32_t lb) {
    return ra < rb || (ra == rb && la < lb);
  };
  Level first;
  first.rotation.resize(n);
  first.leaf.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    first.rotation[i] = pieces_[order[i]].rotation;
    first.leaf[i] = static_cast<std::uint32_t>(i);
  }
  first.tree.assign(2 * n, kClosed);
  levels_.push_back(std::move(first));
  // Each round doubles the block size until one block holds every leaf: 5 leaves get blocks of 1,
  // 2, 4 and 8, the last clipped to 5.
  for (std::size_t width = 1; width < n; width *= 2) {
    const Level& below = levels_.back();
    Level up;
    up.rotation.resize(n);
    up.leaf.resize(n);
    for (std::size_t b = 0; b < n; b += 2 * width) {
      // Merge the two halves of the block.
      std::size_t i = b, j = std::min(b + width, n), out = b;
      const std::size_t mid = j, end = std::min(b + 2 * width, n);
      while (i < mid || j < end) {
        const bool left = j == end || (i < mid && !by_rotation(below.rotation[j], below.leaf[j], below.rotation[i],
                                                               below.leaf[i]));
        const std::size_t k = left ? i++ : j++;
        up.rotation[out] = below.rotation[k];
        up.leaf[out++] = below.leaf[k];
      }
    }
    up.tree.assign(2 * n, kClosed);
    levels_.push_back(std::move(up));
  }
}

// Earliest run in one block whose rotation lies strictly within 0.5: for 90, an opener at 89.5 is
// left out and one at 90.25 counts. kClosed when there is none, or none has been opened yet.
std::uint32_t ColumnRunIndex::block_min(std::size_t level, std::size_t block, float rotation) const {
  const Level& l = levels_[level];
  const std::size_t b = block << level;
  const std::size_t e = std::min(b + (std::size_t{1} << level), xs_.size());
  const auto first = l.rotation.begin() + static_cast<std::ptrdiff_t>(b);
  const auto last = l.rotation.begin() + static_cast<std::ptrdiff_t>(e);
  // |run - rotation| < 0.5 holds on one stretch of rotations in order.
  const auto lo = std::partition_point(first, last, [&](float r) { return r - rotation <= -0.5f; });
  const auto hi = std::partition_point(lo, last, [&](float r) { return r - rotation < 0.5f; });
  if (lo == hi) return kClosed;
  return tree_min(l.tree.data() + 2 * b, e - b, static_cast<std::size_t>(lo - first), static_cast<std::size_t>(hi - first));
}

std::optional<std::size_t> ColumnRunIndex::match(std::size_t p) const {
  const Piece& piece = pieces_[p];
  const float x = piece.x;
  const float t = column_tolerance(piece.height);
  if (std::isnan(x) || std::isnan(t) || xs_.empty()) return std::nullopt;
  // Leaves whose x is within t: |run - x| <= t is one stretch of x in order
  // (an infinite x only meets the other side's leaves, at t infinite).
  std::size_t lo = 0, hi = xs_.size();
  const auto at = [&](auto pred) {
    return static_cast<std::size_t>(std::partition_point(xs_.begin(), xs_.end(), pred) - xs_.begin());
  };
  // The difference of two equal infinities is NaN and passes no comparison, so leaves at the
  // piece's own infinity are cut off. The rest are infinitely far away, within reach only of an
  // infinite t.
  if (std::isinf(x)) {
    if (!std::isinf(t)) return std::nullopt;
    if (x > 0) hi = at([](float v) { return v < std::numeric_limits<float>::infinity(); });
    else lo = at([](float v) { return v == -std::numeric_limits<float>::infinity(); });
  } else {
    lo = at([&](float v) { return v - x < -t; });
    hi = at([&](float v) { return v - x <= t; });
  }
  // And whose key lies in the key range of the piece.
  const auto [low, high] = run_key_range(x, t);
  // Both conditions are stretches of the same leaf order, so their overlap is one too; if they do
  // not meet, lo ends at or past hi and the loop below never runs.
  lo = std::max(lo, static_cast<std::size_t>(std::partition_point(keys_.begin(), keys_.end(),
                                                                  [&](std::int64_t k) { return k < low; }) -
                                             keys_.begin()));
  hi = std::min(hi, static_cast<std::size_t>(std::partition_point(keys_.begin(), keys_.end(),
                                                                  [&](std::int64_t k) { return k <= high; }) -
                                             keys_.begin()));
  std::uint32_t best = kClosed;
  // The range as whole aligned blocks, largest first from the left.
  while (lo < hi) {
    // A block may grow only while lo is aligned to the next size and that size still fits: [3, 9)
    // splits into [3, 4), [4, 8) and [8, 9).
    std::size_t level = 0;
    while (level + 1 < levels_.size() && (lo & ((std::size_t{2} << level) - 1)) == 0 &&
           lo + (std::size_t{2} << level) <= hi) {
      ++level;
    }
    best = std::min(best, block_min(level, lo >> level, piece.rotation));
    lo += std::size_t{1} << level;
  }
  if (best == kClosed) return std::nullopt;
  return best;
}

// Writes the position into the one block per level that holds the piece's leaf, then into the tree
// nodes above it, so every later block_min covering the leaf sees it. Taking the min leaves
// earlier runs in place. A piece with a NaN x has no leaf and nothing to record.
void ColumnRunIndex::open(std::size_t p, std::size_t position) {
  const std::uint32_t leaf = leaf_of_[p];
  if (leaf == kClosed) return;
  const float rotation = pieces_[p].rotation;
  const auto value = static_cast<std::uint32_t>(position);
  for (std::size_t level = 0; level < levels_.size(); ++level) {
    Level& l = levels_[level];
    const std::size_t b = (leaf >> level) << level;
    const std::size_t e = std::min(b + (std::size_t{1} << level), xs_.size());
    std::size_t k = b;
    // The leaf's place in its block's (rotation, leaf) order.
    std::size_t count = e - b;
    while (count > 0) {
      const std::size_t half = count / 2;
      const std::size_t m = k + half;
      if (l.rotation[m] < rotation || (l.rotation[m] == rotation && l.leaf[m] < leaf)) {
        k = m + 1;
        count -= half + 1;
      } else {
        count = half;
      }
    }
    std::uint32_t* tree = l.tree.data() + 2 * b;
    const std::size_t len = e - b;
    for (std::size_t i = k - b + len; i >= 1; i >>= 1) tree[i] = std::min(tree[i], value);
  }
}

void place_rotated_pieces(std::vector<RotatedPiece> pieces, bool column_match, std::vector<RotatedRun>& runs) {
  // Positions in the index count from here, so runs already in the list are never joined and the
  // 32-bit positions stay below the number of pieces.
  const std::size_t base = runs.size();
  if (pieces.size() > ColumnRunIndex::kMaxPieces) {
    RunIndex index;
    for (RotatedPiece& piece : pieces) place_rotated_piece(runs, index, std::move(piece.words), piece.rotation, column_match);
    return;
  }
  std::vector<ColumnRunIndex::Piece> columns;
  // Maps a piece to its number among the column pieces, which is what match and open take;
  // SIZE_MAX marks a piece that stands alone.
  std::vector<std::size_t> column_of(pieces.size(), SIZE_MAX);
  if (column_match) {
    for (std::size_t p = 0; p < pieces.size(); ++p) {
      if (!near_quarter_turn(pieces[p].rotation)) continue;
      const Rect& box = pieces[p].words.front().bbox;
      column_of[p] = columns.size();
      columns.push_back({box.x, box.height, pieces[p].rotation});
    }
  }
  ColumnRunIndex index(std::move(columns));
  for (std::size_t p = 0; p < pieces.size(); ++p) {
    RotatedPiece& piece = pieces[p];
    const std::size_t c = column_of[p];
    if (c == SIZE_MAX) {
      runs.push_back(RotatedRun{piece.rotation, std::numeric_limits<float>::quiet_NaN(), std::move(piece.words)});
      continue;
    }
    // The lookup has to come before open, or a piece could find its own run.
    if (const auto best = index.match(c)) {
      auto& words = runs[base + *best].words;
      words.insert(words.end(), std::make_move_iterator(piece.words.begin()), std::make_move_iterator(piece.words.end()));
      continue;
    }
    // runs.size() is the new run's position only until the push below. x is likewise read before
    // the words are moved away.
    index.open(c, runs.size() - base);
    const float x = piece.words.front().bbox.x;
    runs.push_back(RotatedRun{piece.rotation, x, std::move(piece.words)});
  }
}

}  // namespace pdf_kolim
