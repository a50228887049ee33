#pragma once
// Records of the page text assembly: span group boxes, the data a span
// merge moves, word counts of text groups, table cell boxes, and the
// characters of a character list.
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "pdf_kolim/table.h"
#include "platform/siphash.h"
#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

struct GroupBox {
  std::vector<std::size_t> positions;
  float min_x = 0;
  float max_right = 0;  // largest x + width
  float max_top = 0;    // largest y + height
  float min_y = 0;
};

// One box per group in key order; a NaN value leaves the running one as it
// was, a group without positions keeps +/- the largest finite float.
std::vector<GroupBox> group_bounding_boxes(std::span<const TextSpan> spans,
                                           std::map<std::size_t, std::vector<std::size_t>> groups);

struct MergePair {
  std::size_t target = 0;
  std::size_t source = 0;
};

struct MergeRecord {
  std::string text;
  std::vector<float> char_widths;
  MergePair pair;
  float right_edge = 0;  // source x + width
  float font_size = 0;
};

std::vector<MergeRecord> merge_records(std::span<const TextSpan> spans, std::span<const MergePair> pairs);

// An entry of the text assembly: its own text and, when it has them, the
// spans it was built from.
struct TextGroup {
  std::string text;
  std::vector<const TextSpan*> spans;
};

// Keyed per map: the process's random key with a per-map step, so that
// texts from a file cannot flood one map with colliding words.
struct PerMapStringHash {
  PerMapStringHash();
  std::size_t operator()(std::string_view s) const noexcept;
  platform::SipKey key;
};

using WordCountMap = std::unordered_map<std::string_view, std::uint64_t, PerMapStringHash>;

// Words split at Unicode white space and counted, one map per group: the
// words of the group's spans when it has spans, else of its own text.
void word_counts(std::span<const TextGroup> groups, std::vector<WordCountMap>& out);

// (box, cell) for every cell with a box, of every table with a box.
std::vector<std::pair<Rect, const TableCell*>> table_cell_boxes(std::span<const ExtractedTable> tables);

std::u32string chars_from_text_chars(std::vector<TextChar> chars);

}  // namespace pdf_kolim
