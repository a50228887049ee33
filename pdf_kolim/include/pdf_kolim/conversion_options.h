#pragma once
// The caller's switches for turning a page into text.
#include <optional>

#include "pdf_kolim/table.h"

namespace pdf_kolim {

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
};

}  // namespace pdf_kolim
