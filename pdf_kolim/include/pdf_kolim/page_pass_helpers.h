#pragma once
// Collection steps inside the larger page passes: grouping points by
// position, refining the table of repeated lines that finds running headers
// and footers, selecting spans by text, and the names of a PDF array.
#include <cstddef>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "pdf_kolim/object.h"
#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

struct ClusterPoint {
  float x = 0;
  float y = 0;
};

// Groups points in order: a point joins the first cluster (in creation
// order) whose box, grown to include it, stays at most 40 wide and 24 high;
// otherwise it starts a cluster. Each cluster lists its points' indices in
// ascending order.
std::vector<std::vector<std::size_t>> cluster_points(std::span<const ClusterPoint> points);

// The tables of the repeated-line analysis, keyed by text_shape_key.
struct RepeatedCandidate {
  std::size_t count = 0;       // pages the line repeats on
  std::size_t first_page = 0;  // lowest page it was seen on
  friend bool operator==(const RepeatedCandidate&, const RepeatedCandidate&) = default;
};
struct TextOccurrence {
  Rect box;
  std::size_t page = 0;
  std::string text;  // as printed
};
using RepeatedCandidates = std::unordered_map<std::string, RepeatedCandidate>;
using TextOccurrences = std::unordered_map<std::string, std::vector<TextOccurrence>>;
using RepeatedTextSets = std::unordered_map<std::string, std::set<std::string>>;

// For every candidate key, keeps only the occurrences of its largest
// position cluster (the later one on a tie), counts the distinct pages of
// that cluster among `pages`, and records the cluster's texts. A key whose
// cluster shares no page with `pages` is left as it was.
void refine_repeated_text_by_position(RepeatedCandidates& candidates, TextOccurrences& occurrences,
                                      const std::unordered_set<std::size_t>& pages, RepeatedTextSets& text_sets);

// Adds to `out` each candidate index whose span text, trimmed, is neither
// empty nor one of `excluded`.
void select_spans_by_text(std::unordered_set<std::size_t> candidates, std::span<const TextSpan> spans,
                          const std::unordered_set<std::string>& excluded, std::unordered_set<std::size_t>& out);

// The names among the elements, in order (references to names skipped).
std::vector<std::string> array_names(std::span<const Object> elements);

// The last at most 5 bytes of `text`, from the first character boundary at
// or after its length - 5 (a log preview).
std::string_view text_tail_preview(std::string_view text);

}  // namespace pdf_kolim
