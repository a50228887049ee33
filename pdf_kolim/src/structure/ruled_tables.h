#pragma once
// Tables drawn with rules: crossings of the page's rulings give a lattice
// of candidate cells, touching cells group into grids, grids are filled
// with the page's spans, and the tables are merged and split at the end.
#include <optional>
#include <span>
#include <vector>

#include "pdf_kolim/extractors/path_extractor.h"
#include "pdf_kolim/table.h"
#include "pdf_kolim/text_span.h"
#include "structure/rulings.h"

namespace pdf_kolim {

struct RulingCrossing {
  float x = 0;
  float y = 0;
};

// Every (vertical, horizontal) crossing within 3 pt reach, sorted by x then
// y, a point dropped when both coordinates lie within 3 pt of the last one
// kept; none past `limits::kMaxRulingCrossings`.
std::optional<std::vector<RulingCrossing>> ruling_crossings(std::span<const Ruling> horizontal,
                                                            std::span<const Ruling> vertical);

// The full lattice of the two lists' close-merged positions, row-major from
// the bottom left.
std::vector<CellRect> grid_cells_from_rulings(std::span<const Ruling> horizontal, std::span<const Ruling> vertical);

// Groups of lattice cells that share a whole edge (side by side with equal
// bottoms and tops, or stacked with equal sides), by first member; members
// ascending.
std::vector<std::vector<std::size_t>> touching_cell_groups(const std::vector<CellRect>& cells);

// The grids of normalised rulings; none (with a warning) when the
// crossings or lattice cells exceed `limits::kMaxRulingCrossings`.
std::optional<std::vector<RuledGrid>> ruled_grids(std::span<const Ruling> horizontal, std::span<const Ruling> vertical,
                                                  const TableDetectionConfig& config);

std::vector<ExtractedTable> detect_ruled_tables(std::span<const TextSpan> spans, std::span<const ExtractedPath> paths,
                                                const TableDetectionConfig& config);

}  // namespace pdf_kolim
