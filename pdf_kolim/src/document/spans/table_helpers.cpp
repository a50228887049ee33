/*
 * Decides whether a table candidate is a real grid, picks thin rulings out of drawn paths, and
 * reduces marked spans, table boxes and structure elements to plain values. The functions keep no
 * state between calls, and extend_with_cell_mcids is the one that writes into a container of the
 * caller. The grid test rests on filled_cells, and both ruling pickers share is_ruling and differ
 * in the axis they ask for.
 */
#include "document/spans/table_helpers.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "document/spans/span_text.h"
#include "document/spans/span_text_output.h"

namespace pdf_kolim {
namespace {

using Kind = PathSegment::Kind;

// Counts entries of row.cells, not columns, so a row that stores fewer cells than the table has
// columns can score no more than its own cell count.
std::size_t filled_cells(const TableRow& row) {
  return static_cast<std::size_t>(std::count_if(row.cells.begin(), row.cells.end(), [](const TableCell& c) {
    return !spans::is_blank_text(c.text);
  }));
}

bool is_straight_line(const ExtractedPath& path) {
  const auto& ops = path.operations;
  if (ops.size() < 2 || ops.size() > 3 || ops[0].kind != Kind::MoveTo || ops[1].kind != Kind::LineTo) return false;
  // A closing step is allowed because closing a two-point line just runs back over it.
  return ops.size() == 2 || ops[2].kind == Kind::ClosePath;
}

// `thin` is the box extent across the ruling, `along_of` / `across_of` read
// the rendered box's extents.
bool is_ruling(const ExtractedPath& path, bool vertical) {
  if (!is_straight_line(path) && !path.is_rectangle()) return false;
  // Thickness comes from the path's own box, direction from the rendered one. A square dot, say 1
  // by 1 in both, counts as vertical and as horizontal, since along >= across holds either way.
  const float thin = std::fabs(vertical ? path.bbox.width : path.bbox.height);
  const Rect rendered = path.rendered_bbox();
  const float along = std::fabs(vertical ? rendered.height : rendered.width);
  const float across = std::fabs(vertical ? rendered.width : rendered.height);
  if (std::isnan(thin) || std::isnan(along) || std::isnan(across)) return false;
  return thin < 2.0f && along >= across;
}

}  // namespace

bool is_real_grid(const ExtractedTable& table) {
  const std::size_t rows = table.rows.size();
  if (table.col_count < 2 || rows < 2) return false;
  std::size_t multi = 0;
  for (const TableRow& row : table.rows)
    if (filled_cells(row) >= 2) ++multi;
  const float n = static_cast<float>(rows);
  const float share_multi = static_cast<float>(multi) / n;
  if (table.col_count <= 7) return share_multi >= 0.5f;
  // The cast cuts off the fraction: 12 columns give 7.2, so a wide row needs 7 filled cells.
  const auto need = std::max<std::uint64_t>(2, static_cast<std::uint64_t>(static_cast<float>(table.col_count) * 0.6f));
  std::size_t wide = 0;
  for (const TableRow& row : table.rows)
    if (filled_cells(row) >= need) ++wide;
  const float share_wide = static_cast<float>(wide) / n;
  if (rows != 2 && share_multi >= 0.7f && share_wide >= 0.7f) return true;
  // With 12 columns at least 6 rows must be wide, whatever their share. Two rows cannot reach
  // that, so a two-row candidate with more than 7 columns is rejected.
  return share_wide >= 0.4f && wide >= std::max<std::uint64_t>(3, table.col_count / 2);
}

// The pointers lead into `paths`, which must outlive the result; horizontal_ruling_paths returns
// copies instead.
std::vector<const ExtractedPath*> vertical_ruling_paths(std::span<const ExtractedPath> paths) {
  std::vector<const ExtractedPath*> out;
  for (const ExtractedPath& path : paths)
    if (is_ruling(path, true)) out.push_back(&path);
  return out;
}

std::vector<ExtractedPath> horizontal_ruling_paths(std::span<const ExtractedPath> paths) {
  std::vector<ExtractedPath> out;
  for (const ExtractedPath& path : paths)
    if (is_ruling(path, false)) out.push_back(path);
  return out;
}

std::string word_text_from_span(const TextSpan& span) {
  if (!has_single_inner_period(span)) return span.text;
  // The check above guarantees a period, so find cannot miss here.
  const std::size_t dot = span.text.find('.');
  return span.text.substr(0, dot) + " " + span.text.substr(dot + 1);
}

std::vector<Word> words_from_marked_spans(std::span<const TextSpan> spans) {
  std::vector<Word> out;
  for (const TextSpan& span : spans) {
    if (!span.mcid) continue;
    if (out.empty()) out.reserve(4);
    Word word;
    word.text = word_text_from_span(span);
    word.font_name = span.font_name;
    word.mcid = span.mcid;
    word.bbox = span.bbox;
    word.sequence = span.sequence;
    word.font_size = span.font_size;
    word.rotation = span.rotation_degrees;
    word.is_bold = is_bold_weight(span.font_weight);
    word.is_italic = span.is_italic;
    out.push_back(std::move(word));
  }
  return out;
}

std::vector<float> table_row_heights(std::span<const ExtractedTable> tables) {
  std::vector<float> out;
  for (const ExtractedTable& table : tables) {
    // Skipped tables leave no gap in the result, so its positions do not match those of `tables`.
    // A box 120 high with 6 rows gives 20.
    if (!table.bbox || table.rows.empty() || table.bbox->height <= 0) continue;
    out.push_back(table.bbox->height / static_cast<float>(table.rows.size()));
  }
  return out;
}

std::vector<float> rulings_in_region(std::span<const Ruling> rulings, const Rect& region) {
  std::vector<float> out;
  // Position is compared with the region's x range and start to end with its y range, which fits
  // vertical rulings. The overlap test needs start <= end.
  for (const Ruling& r : rulings)
    if (region.x <= r.position && r.position <= region.x + region.width && r.start <= region.y + region.height &&
        region.y <= r.end)
      out.push_back(r.position);
  return out;
}

std::optional<std::uint32_t> first_mcid(std::span<const StructChild> kids) {
  // Each frame: the kids still to visit at one level.
  std::vector<std::span<const StructChild>> stack{kids};
  // An element is entered once, so a tree that links back to an ancestor still ends.
  std::unordered_set<const StructElem*> visited;
  while (!stack.empty()) {
    std::span<const StructChild>& rest = stack.back();
    if (rest.empty()) {
      stack.pop_back();
      continue;
    }
    const StructChild& kid = rest.front();
    // Step past the kid before going deeper: emplace_back may move the frames and leave `rest`
    // dangling. `kid` stays valid because it refers to the tree, not to the stack.
    rest = rest.subspan(1);
    if (const MarkedContentRef* mcr = kid.marked_content()) return mcr->mcid;
    if (const StructElem* elem = kid.element(); elem && visited.insert(elem).second)
      stack.emplace_back(elem->kids);
  }
  return std::nullopt;
}

void extend_with_cell_mcids(std::unordered_set<std::uint32_t>& ids, std::span<const TableRow> rows) {
  for (const TableRow& row : rows)
    for (const TableCell& cell : row.cells) ids.insert(cell.mcids.begin(), cell.mcids.end());
}

}  // namespace pdf_kolim
