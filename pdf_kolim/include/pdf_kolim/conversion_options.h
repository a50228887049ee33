#pragma once
// The caller's switches for turning a page into text.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pdf_kolim/region_match.h"
#include "pdf_kolim/table.h"
#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

// Which reading-order strategy a conversion asks for.
enum class ReadingOrderChoice : std::uint8_t {
  Default = 0,  // the structure tree where there is one, else geometry
  XYCut = 1,
  Simple = 2,
};

// A region rectangle with the test a span must pass against it.
struct RegionSelection {
  Rect rect;
  RegionMatch match = RegionMatch::Intersects;
  float tolerance = 0;  // read by MinOverlap only
};

struct ConversionOptions {
  // Detected tables are written as aligned text blocks and their spans are
  // not repeated as running text.
  bool extract_tables = true;
  // U+FB00..U+FB06 become their letters.
  bool expand_ligatures = false;
  // false: content marked as an artifact is left out.
  bool include_artifacts = true;
  // The table detector's settings for the conversions; absent, the page
  // tables use their own defaults. Its text-fallback flag is always set by
  // the conversion road.
  std::optional<TableDetectionConfig> table_detection;

  // Spans matching any of these rectangles are dropped.
  std::vector<Rect> exclude_regions;
  RegionMatch exclude_match = RegionMatch::Intersects;
  float exclude_tolerance = 0;
  // Present: only spans matching it are kept.
  std::optional<RegionSelection> include_region;

  ReadingOrderChoice reading_order = ReadingOrderChoice::Default;
  // Drops lines repeated in the top or bottom band of most pages.
  bool remove_headers_footers = false;
  // Widget values and appearance texts join the page's spans.
  bool include_form_fields = true;
  // Heading levels from font sizes and numbering.
  bool detect_headings = true;
  // Pages that come out blank are classified, and a scan among them leaves a
  // warning in the document's list. A caller that never reads that list can
  // skip the classification, which decodes the page's images.
  bool scan_warnings = true;
  // Keeps the text's own white space and offsets between lines.
  bool preserve_layout = false;

  // Page images after the text: data URIs, or PNG files in
  // `image_output_dir` when `embed_images` is off.
  bool include_images = false;
  bool embed_images = true;
  std::optional<std::string> image_output_dir;
  // The largest image (width x height) the image pass decodes; absent
  // means 16,000,000.
  std::optional<std::uint64_t> max_image_pixels;
};

}  // namespace pdf_kolim
