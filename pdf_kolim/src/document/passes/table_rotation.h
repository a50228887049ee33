#pragma once
// Tables of a page whose text was moved into an upright frame (a page
// printed sideways) follow the spans into that frame, so that table cells
// and running text meet in one coordinate system.
#include <optional>
#include <vector>

#include "pdf_kolim/rotated_frame.h"
#include "pdf_kolim/table.h"

namespace pdf_kolim {

// Without a frame the tables come back unchanged. Table and cell boxes
// become the box spanned by their mapped corners; cell spans have their
// origin mapped, keep their size and read upright. Never fails.
std::vector<ExtractedTable> apply_page_rotation(std::vector<ExtractedTable> tables,
                                                const std::optional<RotatedFrame>& frame);

}  // namespace pdf_kolim
