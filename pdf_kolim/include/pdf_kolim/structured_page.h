#pragma once
// A page described as typed regions: runs of spans that play one role
// (body text, heading, marginal label, header, footer, page number,
// artifact), each with its text, box, spans, column and section.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

enum class PageRegionRole : std::uint8_t {
  BodyBlock = 0,
  StructuralHeading = 1,
  MarginalLabel = 2,
  Header = 3,
  Footer = 4,
  PageNumber = 5,
  Artifact = 6,
};

struct PageRegionKind {
  PageRegionRole role = PageRegionRole::BodyBlock;
  std::uint8_t level = 0;  // StructuralHeading only
  friend bool operator==(const PageRegionKind&, const PageRegionKind&) = default;
};

struct StructuredBlock {
  std::optional<std::size_t> column_index;  // 0 left, 1 right on a two-column page
  std::optional<std::size_t> section_id;
  std::string text;  // trimmed span texts joined by one space
  std::vector<TextSpan> spans;
  Rect bbox;
  PageRegionKind kind;
};

struct StructuredPage {
  std::size_t page_index = 0;
  float page_width = 0;
  float page_height = 0;
  std::vector<StructuredBlock> regions;
};

// A page's ordered spans with its size, as the region builder takes them.
struct StructuredPageInput {
  std::vector<TextSpan> spans;
  float page_width = 0;
  float page_height = 0;
};

struct ColumnGutter {
  bool two_column = false;
  float gutter_x = 0;
};

// The role of one span: artifact kind first, then heading level, then a
// short all-digit or lower-case roman text as a marginal label.
PageRegionKind structured_region_kind(const TextSpan& span);

// Whether the narrow text runs of a page split at one vertical gap near its
// middle, and where.
ColumnGutter detect_two_column_gutter(const std::vector<const TextSpan*>& spans, float page_width);

// Every span with non-blank text lands in exactly one region; regions keep
// the order in which they were first met.
StructuredPage build_structured_page(std::size_t page_index, float page_width, float page_height,
                                     std::vector<TextSpan> spans, const std::set<std::uint32_t>& label_mcids,
                                     const std::map<std::uint32_t, std::size_t>& mcid_sections);

// A span's box turned by its text direction about the page-rotation pivot.
Rect element_page_rect(const TextSpan& span);

// {"page_index":..,"page_width":..,"page_height":..,"regions":[..]}; a block
// without a section leaves "section_id" out, "column_index" is always
// written (null without a column).
std::string structured_page_json(const StructuredPage& page);
std::string page_region_kind_json(const PageRegionKind& kind);

}  // namespace pdf_kolim
