#pragma once
// Quarter-turned pieces stacked into column runs, as place_rotated_piece
// stacks them one at a time: a piece joins the earliest run within its key
// range whose rotation differs by less than 0.5 and whose x by at most half
// the piece's height (1 at least), else opens a run of its own. That search
// visits every run in the range, so tall pieces over many narrow columns
// cost runs x pieces; here a range tree over every piece's x, built up
// front, answers each piece in O(log^2 n).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "document/spans/word_runs.h"

namespace pdf_kolim {

struct RotatedPiece {
  std::vector<Word> words;  // consecutive words of one span, not empty
  float rotation = 0;
};

// The pieces in drawing order appended to `runs`: with `column_match` a
// piece at about +/-90 degrees is matched by column against the runs these
// pieces open, any other piece is a run of its own (x NaN).
void place_rotated_pieces(std::vector<RotatedPiece> pieces, bool column_match, std::vector<RotatedRun>& runs);

// The column search itself, over pieces known up front by the x and height
// of their first word and their rotation.
class ColumnRunIndex {
 public:
  struct Piece {
    float x = 0;
    float height = 0;
    float rotation = 0;
  };
  // Positions and leaves are 32-bit.
  static constexpr std::size_t kMaxPieces = UINT32_MAX - 1;
  explicit ColumnRunIndex(std::vector<Piece> pieces);
  // The earliest opened run piece `p` joins (its position among the runs).
  std::optional<std::size_t> match(std::size_t p) const;
  // Piece `p` opened the run at `position`; positions only grow.
  void open(std::size_t p, std::size_t position);

 private:
  static constexpr std::uint32_t kClosed = UINT32_MAX;
  // Leaves are the pieces with an x, sorted by x. Level l splits them into
  // blocks of 2^l; each block lists its leaves by (rotation, leaf) and keeps
  // a bottom-up min tree of opened positions over that list.
  struct Level {
    std::vector<float> rotation;
    std::vector<std::uint32_t> leaf;
    std::vector<std::uint32_t> tree;  // block [b, e) uses [2b, 2e)
  };
  std::vector<Piece> pieces_;
  std::vector<std::uint32_t> leaf_of_;  // kClosed: x is NaN, never matched
  std::vector<float> xs_;               // by leaf
  std::vector<std::int64_t> keys_;      // by leaf, run_key of x
  std::vector<Level> levels_;
  std::uint32_t block_min(std::size_t level, std::size_t block, float rotation) const;
};

}  // namespace pdf_kolim
