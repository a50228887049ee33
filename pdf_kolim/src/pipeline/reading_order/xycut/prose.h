#pragma once
// Prose detection: whether a region reads like running text, and the two
// stages that find prose set in two columns before the generic cuts run
// (two clusters of line starts; an in-line gap many lines share).
#include <cstddef>
#include <optional>
#include <span>

#include "pipeline/reading_order/xycut.h"
#include "pipeline/reading_order/xycut/line_map.h"
#include "pipeline/reading_order/xycut/page.h"
#include "pipeline/reading_order/xycut/projection.h"

namespace pdf_kolim::xycut {

// Most lines of one kind (long or short) with more than 20 visible
// characters on average, or short lines that look like the halves of
// two-column lines. Regions of at least 6 spans.
bool prose_profile(const XYCutPage& page, std::span<const std::size_t> region);
bool prose_profile(const XYCutPage& page, const LineMap& lines);

// Whether a region is wide enough for the two stages below to cut it: a
// narrower one is never cut by them, whatever its prose test says.
bool wide_enough_for_columns(const LineMap& lines);

// The prose test of one region (wide enough for columns and prose_profile),
// taken the first time a stage asks: the stages ask after their own
// checks, so a region they refuse on its lines never takes it.
class ProseTest {
 public:
  ProseTest(const XYCutPage& page, const LineMap& lines) : page_(page), lines_(lines) {}
  bool operator()();

 private:
  const XYCutPage& page_;
  const LineMap& lines_;
  signed char known_ = -1;
};

struct ProseSplit {
  enum class Kind { Peel, Columns };
  Kind kind;
  RegionCut parts;  // (upper, lower) for a peel, (left, right) for columns
};

// Two clusters of line starts far enough apart: a full-width band above or
// below is peeled off first, else the region is cut between the starts.
std::optional<ProseSplit> detect_two_column_prose(const XYCutParameters& params, XYCutPage& page,
                                                  std::span<const std::size_t> region, bool prose);
std::optional<ProseSplit> detect_two_column_prose(const XYCutParameters& params, XYCutPage& page,
                                                  std::span<const std::size_t> region, const LineMap& lines,
                                                  bool prose);
// The same with the prose test of `lines` taken only where it decides;
// `heights`, when given, the region's vertical extent.
std::optional<ProseSplit> detect_two_column_prose(const XYCutParameters& params, XYCutPage& page,
                                                  std::span<const std::size_t> region, const LineMap& lines,
                                                  ProseTest& prose, const VerticalExtent* heights = nullptr);

// Most lines split by an in-line gap at the same place: columns cut there.
std::optional<ProseSplit> detect_narrow_gutter_prose(const XYCutPage& page, std::span<const std::size_t> region,
                                                     bool prose);
std::optional<ProseSplit> detect_narrow_gutter_prose(const XYCutPage& page, std::span<const std::size_t> region,
                                                     const LineMap& lines, bool prose);
std::optional<ProseSplit> detect_narrow_gutter_prose(const XYCutPage& page, std::span<const std::size_t> region,
                                                     const LineMap& lines, ProseTest& prose);

}  // namespace pdf_kolim::xycut
