#include "structure/aligned_text_tables.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "platform/saturate.h"
#include "platform/unicode_props.h"
#include "platform/utf8.h"
#include "pdf_kolim/converters/shared_checks.h"
#include "structure/aligned_text_shared.h"
#include "structure/band_lookup.h"
#include "structure/cell_text_trim.h"
#include "structure/span_bands.h"
#include "structure/table_extractor.h"

namespace pdf_kolim {
namespace {

using platform::unicode::is_white_space;

bool is_ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }
bool is_ascii_lower(char32_t c) { return c >= U'a' && c <= U'z'; }
bool is_ascii_upper(char32_t c) { return c >= U'A' && c <= U'Z'; }
bool is_ascii_letter(char32_t c) { return is_ascii_lower(c) || is_ascii_upper(c); }

// ASCII bytes, most of a table's text, decode in place; the library call
// is for the rest.
inline char32_t next_char(std::string_view text, std::size_t& pos) {
  const auto b = static_cast<unsigned char>(text[pos]);
  if (b < 0x80) {
    ++pos;
    return b;
  }
  return platform::utf8::next_code_point(text, pos);
}
inline bool is_space(char32_t c) { return c < 0x80 ? (c == U' ' || (c >= 0x09 && c <= 0x0D)) : is_white_space(c); }

inline std::string_view trimmed(std::string_view text) { return trim_cell_text(text); }

// Decodes into a buffer the caller reuses across rows.
void code_points(std::string_view text, std::u32string& out) {
  out.clear();
  for (std::size_t pos = 0; pos < text.size();) out.push_back(next_char(text, pos));
}

bool is_cjk(char32_t c) {
  return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF66 && c <= 0xFF9F) || (c >= 0xAC00 && c <= 0xD7AF);
}

// Stops at the start of the second word: only "one word or none" is asked.
bool has_two_words(std::string_view text) {
  std::size_t words = 0;
  bool in_word = false;
  for (std::size_t pos = 0; pos < text.size();) {
    const bool space = is_space(next_char(text, pos));
    if (!space && !in_word && ++words == 2) return true;
    in_word = !space;
  }
  return false;
}

// "word. Next": a lower-case letter or digit, a stop, a space, then an
// upper-case letter followed by a lower-case one.
template <class Text>
bool has_latin_sentence_break(const Text& c) {
  for (std::size_t i = 1; i + 3 < c.size(); ++i) {
    if (c[i] != U'.' && c[i] != U'!' && c[i] != U'?') continue;
    if ((is_ascii_digit(c[i - 1]) || is_ascii_lower(c[i - 1])) && c[i + 1] == U' ' && is_ascii_upper(c[i + 2]) &&
        is_ascii_lower(c[i + 3]))
      return true;
  }
  return false;
}

// A danda between letters or digits (spaces around it allowed).
bool has_danda_break(const std::u32string& c) {
  for (std::size_t i = 0; i < c.size(); ++i) {
    if (c[i] != 0x0964 && c[i] != 0x0965) continue;
    std::optional<char32_t> before, after;
    for (std::size_t j = i; j > 0; --j)
      if (c[j - 1] != U' ') {
        before = c[j - 1];
        break;
      }
    for (std::size_t j = i + 1; j < c.size(); ++j)
      if (c[j] != U' ') {
        after = c[j];
        break;
      }
    if (!before || !after) continue;
    const char32_t b = *before, a = *after;
    const bool word_before = is_ascii_letter(b) || is_ascii_digit(b) ||
                             (b >= 0xAA && platform::unicode::is_alphabetic(b)) ||
                             (b >= 0xB2 && platform::unicode::is_numeric(b));
    const bool word_after = is_ascii_letter(a) || (a >= 0xAA && platform::unicode::is_alphabetic(a));
    if (word_before && word_after) return true;
  }
  return false;
}

bool starts_lower_case(std::string_view text) {
  std::size_t pos = 0;
  const char32_t c = next_char(text, pos);
  return is_ascii_lower(c) || (c >= 0xAA && platform::unicode::is_lowercase(c));
}

// Counted over the trimmed non-empty lines in place: most cells are one
// line, and a list of them per cell would be a heap allocation each.
bool is_vertical_text(std::string_view text) {
  if (text.find('\n') == std::string_view::npos) return false;  // one line at most
  std::size_t lines = 0, single = 0;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = trimmed(text.substr(start, end - start));
    if (!line.empty()) {
      ++lines;
      std::size_t pos = 0;
      next_char(line, pos);
      if (pos == line.size()) ++single;
    }
    start = end + 1;
  }
  if (lines < 3) return false;
  return static_cast<float>(single) / static_cast<float>(lines) > 0.5F;
}

bool has_cjk_run(std::string_view text) {
  // Each of the characters counted takes three bytes: a shorter text holds
  // no run of twelve.
  if (text.size() < 36) return false;
  std::size_t run = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = next_char(text, pos);
    if (is_cjk(c)) {
      if (++run >= 12) return true;
    } else if (!is_space(c)) {
      run = 0;
    }
  }
  return false;
}

// Numeric spans from which the evenly spaced edge columns are tried.
constexpr std::size_t kEdgeColumnNumericSpans = 10;

// The detector's working state over one span list: row bands and edge
// columns depend on the configuration only, so they are made once.
class AlignedTextDetector {
 public:
  AlignedTextDetector(std::span<const TextSpan> spans, const TableDetectionConfig& config, AlignedTextShared* shared)
      : spans_(spans),
        config_(config),
        k_(std::max<std::uint64_t>(2, config.min_columns)),
        shared_(shared && shared->serves(spans, config.row_tolerance) ? shared : &own_) {}

  std::vector<ExtractedTable> run() {
    // B is A clustered with the adapted merge distance; the same distance
    // gives the same bands.
    // Both hypotheses merge the same greedy bands, made once.
    const float merge = config_.column_merge_distance;
    if (!shared_->left_edges) shared_->left_edges = order_left_edges(spans_);
    // The first-row test reads the bands' positions and sizes only: their
    // members are listed once it passes.
    const std::vector<BandRun> runs = left_edge_runs(*shared_->left_edges, config_.column_tolerance);
    if (first_row_fails_every_merge(runs)) return {};
    std::vector<SpanBand> greedy = bands_of_runs(*shared_->left_edges, runs);
    const float adapted = adapted_merge_distance(edge_centres(), merge);
    std::vector<SpanBand> a = merge_column_bands(adapted == merge ? std::move(greedy) : greedy, merge);
    // With one distance B is A, and equal sizes choose B: A itself.
    std::vector<SpanBand> columns =
        adapted == merge ? std::move(a) : choose_columns(a, merge_column_bands(std::move(greedy), adapted));
    if (columns.size() > config_.max_columns) {
      const std::vector<SpanBand>& e = edge_columns();
      if (k_ <= e.size() && e.size() < columns.size()) {
        columns = e;
        accepted_.reset();
      }
    }
    if (columns.size() <= config_.max_columns && numeric_span_count() >= kEdgeColumnNumericSpans) {
      const std::vector<SpanBand>& d = edge_columns();
      if (d.size() <= config_.max_columns && d.size() > columns.size() && d.size() >= 5 && columns_evenly_spaced(d) &&
          rows().size() >= 2) {
        if (auto candidate = plausible_candidate(d); candidate && passes_checks(*candidate)) {
          columns = d;
          accepted_ = std::move(candidate);
        }
      }
    }
    return final_build(columns);
  }

 private:
  // The centre order serves both the row bands and the nearest rows.
  const std::vector<KeyedSpan>& row_centres() {
    if (!shared_->row_centres) shared_->row_centres = order_row_centres(spans_);
    return *shared_->row_centres;
  }
  // Only the sparse-column pruning reads the rows' members: the other
  // readers take the bands by position.
  const std::vector<BandRun>& row_runs() {
    if (!shared_->row_runs) shared_->row_runs = cluster_row_runs(row_centres(), config_.row_tolerance);
    return *shared_->row_runs;
  }
  const std::vector<SpanBand>& rows() {
    if (!shared_->rows) shared_->rows = run_positions(row_runs());
    return *shared_->rows;
  }
  const std::vector<SpanBand>& member_rows() {
    if (!shared_->member_rows) shared_->member_rows = bands_of_runs(row_centres(), row_runs());
    return *shared_->member_rows;
  }
  // The nearest row band of every span, shared by the grids of all candidates.
  const std::vector<std::size_t>& row_of() {
    if (!shared_->row_of) shared_->row_of = nearest_rows(spans_, rows(), row_centres());
    return *shared_->row_of;
  }
  // The edge-supported columns in steps: their positions, and their
  // centres, which the merge distance reads, before their member lists,
  // which few pages read.
  const std::vector<float>& edge_positions() {
    if (!edge_positions_) {
      if (!shared_->edge_order) {
        // The left edges are already in order for the column bands.
        if (!shared_->left_edges) shared_->left_edges = order_left_edges(spans_);
        shared_->edge_order = order_span_edges(spans_, config_.row_tolerance, *shared_->left_edges);
      }
      edge_positions_ = supported_edge_positions(*shared_->edge_order, config_.column_tolerance);
    }
    return *edge_positions_;
  }
  std::vector<float> edge_centres() {
    if (edges_) return band_centres(*edges_);
    const std::vector<float>& positions = edge_positions();  // makes the left-edge order
    return edge_band_centres(spans_, *shared_->left_edges, positions);
  }
  const std::vector<SpanBand>& edge_columns() {
    if (!edges_) {
      const std::vector<float>& positions = edge_positions();  // makes the left-edge order
      edges_ = edge_bands_at(spans_, *shared_->left_edges, positions);
    }
    return *edges_;
  }

  std::vector<SpanBand> choose_columns(const std::vector<SpanBand>& a, std::vector<SpanBand> b) {
    if (a.size() == b.size()) return b;
    if (rows().size() < 2) return a;
    if (k_ <= b.size() && b.size() <= config_.max_columns) {
      if (auto candidate = plausible_candidate(b); candidate && passes_checks(*candidate)) {
        accepted_ = std::move(candidate);
        return b;
      }
    }
    return a;
  }

  // A candidate: the grid of some columns and the row bands, and its table
  // without span copies until it is kept.
  // The merges are kept for completing it, and the verdict of the checks
  // once made, as the table does not change until it is kept.
  struct Candidate {
    FlatCellGrid grid;
    CellSpanMap map;
    ExtractedTable table;
    std::optional<bool> checks;
  };

  // The candidate of `columns`, when its grid is plausible.
  std::optional<Candidate> plausible_candidate(std::span<const SpanBand> columns) {
    // Any row that reads as prose turns the candidate away, and the first
    // row's texts need only that row's spans: it is tested before the grid.
    if (first_row_reads_as_prose(columns)) return std::nullopt;
    FlatCellGrid grid = build_flat_cell_grid(spans_, columns, rows(), row_of());
    if (!grid.is_plausible(config_.min_filled_cells, config_.min_row_consistency)) return std::nullopt;
    // A row that reads as prose fails the checks whatever the other rows
    // hold, and the merges only skip cells without text: the texts are made
    // row by row and the candidate is dropped at the first such row.
    auto texts = flat_grid_texts_unless(grid, spans_, [this](std::span<const std::string> row) {
      return row_texts_look_like_prose(row, joined_, decoded_);
    });
    if (!texts) return std::nullopt;
    CellSpanMap map = derive_span_map(grid, spans_);
    if (empty_cells_fail_fill(grid, map)) return std::nullopt;
    ExtractedTable table = build_table_from_texts(grid, map, std::move(*texts));
    return Candidate{std::move(grid), std::move(map), std::move(table), std::nullopt};
  }

  // The spans of row band 0, ascending; the same for every candidate, as
  // the row bands do not change. Found without the rows of the other
  // spans, which a page turned away at the first-row test never needs.
  const std::vector<std::uint64_t>& first_row_members() {
    if (!shared_->first_row_members) {
      if (shared_->row_of) {
        const std::vector<std::size_t>& of = *shared_->row_of;
        shared_->first_row_members.emplace();
        for (std::size_t i = 0; i < of.size(); ++i)
          if (of[i] == 0) shared_->first_row_members->push_back(i);
      } else {
        shared_->first_row_members = nearest_row_zero_members(spans_, rows());
      }
    }
    return *shared_->first_row_members;
  }

  // Whether every candidate is turned away at the first-row test, shown
  // before any column is made. Without the edge-column hypotheses (too few
  // numeric spans, and no more left-edge bands than columns allowed, which
  // merging only joins) every candidate merges these bands at the
  // configured distance or the smaller adapted one. A first row whose
  // texts all start with a lower-case letter reads as prose once two of
  // its cells hold text, and its spans fall into two cells under every
  // such merge.
  bool first_row_fails_every_merge(std::span<const BandRun> greedy) {
    if (greedy.size() > config_.max_columns || numeric_span_count() >= kEdgeColumnNumericSpans) return false;
    if (rows().empty()) return false;
    const std::vector<std::uint64_t>& members = first_row_members();
    // A cell's text starts with that of one of its spans, and a visible
    // ASCII letter is never trimmed.
    for (const std::uint64_t i : members) {
      const std::string text = split_merged_decimal(spans_[i]);
      if (text.empty() || static_cast<unsigned char>(text.front()) >= 0x80 || !starts_lower_case(text)) return false;
    }
    return members_split_by_every_merge(spans_, greedy, config_.column_merge_distance, members);
  }

  // The texts flat_grid_texts_unless makes for row 0, under its test.
  bool first_row_reads_as_prose(std::span<const SpanBand> columns) {
    if (rows().empty() || columns.empty()) return false;
    flat_row_cells(spans_, columns, first_row_members(), first_row_cells_);
    first_row_texts_.clear();
    for (const std::vector<std::uint64_t>& cell : first_row_cells_)
      first_row_texts_.push_back(assemble_cell_text(cell, spans_));
    return row_texts_look_like_prose(first_row_texts_, joined_, decoded_);
  }

  // The emitted cells without spans are blank whatever the texts: when they
  // alone exceed the filled-grid test's blank share, the table would fail
  // the checks, so its texts are not made. Such a candidate and a failing
  // one are alike to every caller.
  static bool empty_cells_fail_fill(const FlatCellGrid& grid, const CellSpanMap& map) {
    const auto& cells = grid.cell_span_indices;
    std::uint64_t empty = 0;
    for (std::size_t i = 0; i < cells.size(); ++i)
      for (std::size_t j = 0; j < cells[i].size(); ++j)
        if (cells[i][j].empty() && !(i < map.size() && j < map[i].size() && map[i][j].covered)) ++empty;
    return blank_share_too_high(empty, cells.size(), grid.column_bands.size());
  }

  // Every candidate's rows were tested for prose as they were built.
  static bool passes_checks(Candidate& c) {
    if (!c.checks) {
      const ExtractedTable& t = c.table;
      c.checks = t.is_filled_grid() && t.has_tabular_content();
    }
    return *c.checks;
  }
  static bool passes_all_checks(Candidate& c) {
    return passes_checks(c) && !has_bullet_cells(c.table.rows) && !has_cjk_run_cells(c.table.rows);
  }

  std::size_t numeric_span_count() {
    if (!shared_->numeric_spans)
      shared_->numeric_spans = static_cast<std::size_t>(std::count_if(
          spans_.begin(), spans_.end(), [](const TextSpan& s) { return is_numeric_span_text(s.text); }));
    return *shared_->numeric_spans;
  }

  std::vector<ExtractedTable> final_build(const std::vector<SpanBand>& columns) {
    if (columns.size() < k_ || columns.size() > config_.max_columns) return {};
    if (rows().size() < 2) return {};
    // The grid of the columns last taken from a candidate is that
    // candidate's grid: its table is reused rather than built again.
    std::optional<Candidate> t = accepted_ ? std::move(accepted_) : plausible_candidate(columns);
    if (!t || !passes_all_checks(*t)) return {};
    if (rows().size() == 2) return kept(std::move(*t));
    const std::vector<SpanBand> pruned = prune_sparse_columns(columns, member_rows(), spans_);
    if (pruned.size() < k_) return {};
    // Pruning keeps the bands in order: with none dropped the grid, and so
    // the table, is the one just built.
    if (pruned.size() == columns.size()) return kept(std::move(*t));
    std::optional<Candidate> t2 = plausible_candidate(pruned);
    if (!t2 || !passes_all_checks(*t2)) return {};
    return kept(std::move(*t2));
  }

  // The table of a kept candidate, completed with its span copies.
  std::vector<ExtractedTable> kept(Candidate c) const {
    copy_table_spans(c.table, c.grid, spans_, c.map);
    std::vector<ExtractedTable> out;
    out.push_back(std::move(c.table));
    return out;
  }

  std::span<const TextSpan> spans_;
  const TableDetectionConfig& config_;
  std::uint64_t k_;
  std::optional<std::vector<float>> edge_positions_;
  std::optional<std::vector<SpanBand>> edges_;
  AlignedTextShared own_;        // used when no fitting shared record was given
  AlignedTextShared* shared_;    // rows, their lookup and the numeric count
  std::optional<Candidate> accepted_;  // the candidate of the working columns, when one set them
  std::vector<std::vector<std::uint64_t>> first_row_cells_;      // the first-row test's buffers
  std::vector<std::string> first_row_texts_;
  std::string joined_;                 // the prose test's buffers, reused across rows
  std::u32string decoded_;
};

}  // namespace

bool is_numeric_span_text(std::string_view text) {
  // A visible ASCII first byte is kept by the trim and read first below:
  // one that no number starts with (most words) decides at once.
  if (!text.empty()) {
    const auto b = static_cast<unsigned char>(text.front());
    if (is_visible_ascii(b) && !(b >= '0' && b <= '9') && b != '.' && b != '+' && b != '-') return false;
  }
  std::string_view t = trimmed(text);
  if (t.empty() || t.size() > 8) return false;
  if (t.back() == '%') t.remove_suffix(1);
  if (t.starts_with("+") || t.starts_with("-")) {
    t.remove_prefix(1);
  } else if (t.starts_with("\u2212")) {
    t.remove_prefix(3);
  }
  std::size_t digits = 0, points = 0;
  for (char c : t) {
    if (c >= '0' && c <= '9') ++digits;
    else if (c == '.') ++points;
    else return false;
  }
  return digits > 0 && points <= 1;
}

bool is_numeric_like_text(std::string_view text) {
  bool digit = false;
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = next_char(text, pos);
    if (is_ascii_digit(c)) {
      digit = true;
      continue;
    }
    switch (c) {
      case U'$': case U'%': case U'+': case U',': case U'-': case U'.': case U'\u00A3': case U'\u2212':
      case U'\u20AC':
        break;
      default:
        return false;
    }
  }
  return digit;
}

bool ExtractedTable::has_tabular_content() const {
  if (col_count <= 4) return true;
  std::size_t texts = 0, numeric = 0, short_texts = 0;
  for (const TableRow& row : rows)
    for (const TableCell& cell : row.cells) {
      const std::string_view t = trimmed(cell.text);
      if (t.empty()) continue;
      ++texts;
      if (is_numeric_like_text(t)) ++numeric;
      if (!has_two_words(t)) ++short_texts;
    }
  if (texts == 0 || 2 * numeric >= texts) return true;
  return static_cast<float>(short_texts) / static_cast<float>(texts) <= 0.7F;
}

namespace {

// The row test over the cells' texts, `text_of` reading one from a cell.
template <class Cells, class TextOf>
bool cells_look_like_prose(const Cells& cells, TextOf text_of, std::string& joined, std::u32string& c) {
  joined.clear();
  std::size_t texts = 0, lower = 0;
  for (const auto& cell : cells) {
    const std::string& text = text_of(cell);
    if (is_vertical_text(text)) return true;
    const std::string_view t = trimmed(text);
    if (t.empty()) continue;
    if (!joined.empty()) joined += ' ';
    joined += t;
    ++texts;
    if (starts_lower_case(t)) ++lower;
  }
  if (texts >= 2 && static_cast<float>(lower) / static_cast<float>(texts) > 0.5F) return true;
  // All-ASCII rows (one byte per character, no danda) are tested on their
  // bytes.
  if (std::all_of(joined.begin(), joined.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; }))
    return has_latin_sentence_break(joined);
  code_points(joined, c);
  return has_latin_sentence_break(c) || has_danda_break(c);
}

}  // namespace

bool row_looks_like_prose(const TableRow& row, std::string& joined, std::u32string& decoded) {
  return cells_look_like_prose(
      row.cells, [](const TableCell& cell) -> const std::string& { return cell.text; }, joined, decoded);
}

bool row_texts_look_like_prose(std::span<const std::string> texts, std::string& joined, std::u32string& decoded) {
  return cells_look_like_prose(
      texts, [](const std::string& text) -> const std::string& { return text; }, joined, decoded);
}

bool looks_like_prose(std::span<const TableRow> rows) {
  // The signs are tested row by row (the answer is whether any row shows
  // any of them). One joined row and one decoded row, reused: a buffer per
  // row would be two heap allocations a row.
  std::string joined;
  std::u32string c;
  for (const TableRow& row : rows)
    if (row_looks_like_prose(row, joined, c)) return true;
  return false;
}

bool has_bullet_cells(std::span<const TableRow> rows) {
  for (const TableRow& row : rows)
    for (const TableCell& cell : row.cells)
      // Every bullet glyph but "*" lies outside ASCII.
      if (const std::string_view t = trimmed(cell.text);
          !t.empty() && (static_cast<unsigned char>(t.front()) >= 0x80 || t == "*") && starts_with_bullet_glyph(t))
        return true;
  return false;
}

bool has_cjk_run_cells(std::span<const TableRow> rows) {
  for (const TableRow& row : rows)
    for (const TableCell& cell : row.cells)
      if (has_cjk_run(cell.text)) return true;
  return false;
}

std::vector<SpanBand> prune_sparse_columns(std::span<const SpanBand> columns, std::span<const SpanBand> rows,
                                           std::span<const TextSpan> spans) {
  const std::uint64_t threshold =
      std::max<std::uint64_t>(2, platform::saturating_cast<std::uint64_t>(std::ceil(0.6F * static_cast<float>(rows.size()))));
  // The covering test of each column, with the row of every span looked up
  // once rather than once per column: a span's containing row band does not
  // depend on the column it is counted for.
  std::vector<float> centres;
  centres.reserve(spans.size());
  for (const TextSpan& s : spans) centres.push_back(s.bbox.y + s.bbox.height * 0.5F);
  const std::vector<std::size_t> row_of = first_containing_member_bands(centres, rows);
  std::vector<std::size_t> stamp(rows.size(), SIZE_MAX);
  std::vector<SpanBand> kept;
  for (std::size_t k = 0; k < columns.size(); ++k) {
    std::uint64_t covered = 0;
    for (std::uint64_t s : columns[k].span_indices) {
      if (s >= spans.size()) continue;
      const std::size_t r = row_of[s];
      if (r == SIZE_MAX || stamp[r] == k) continue;
      stamp[r] = k;
      ++covered;
    }
    if (covered >= threshold) kept.push_back(columns[k]);
  }
  if (kept.size() < 2) return {columns.begin(), columns.end()};
  return kept;
}

std::vector<ExtractedTable> detect_aligned_text_table(std::span<const TextSpan> spans,
                                                      const TableDetectionConfig& config) {
  return detect_aligned_text_table(spans, config, nullptr);
}

std::vector<ExtractedTable> detect_aligned_text_table(std::span<const TextSpan> spans,
                                                      const TableDetectionConfig& config,
                                                      AlignedTextShared* shared) {
  if (spans.empty() || !config.enabled) return {};
  return AlignedTextDetector(spans, config, shared).run();
}

}  // namespace pdf_kolim
