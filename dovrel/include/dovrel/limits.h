#pragma once
// Bounds on untrusted input, each reported by its name in
// DocError::ResourceLimit. Every one is checked before the work it guards.
#include <cstdint>
#include <string_view>

namespace dovrel::limits {

struct Limit {
  std::string_view name;  // as it appears in "resource limit exceeded (<name>): ..."
  std::uint64_t value;
};

// Package reading.
inline constexpr Limit kMaxEntryCount{"max_entry_count", 100'000};         // entries per archive
inline constexpr Limit kMaxEntryBytes{"max_entry_bytes", 134'217'728};     // bytes per entry or stream
inline constexpr Limit kMaxTotalBytes{"max_total_bytes", 536'870'912};     // decompressed bytes per package
inline constexpr Limit kMaxAssetTotalBytes{"max_asset_total_bytes", 134'217'728};  // retained asset bytes
// Tables and sheet grids.
inline constexpr Limit kMaxExpansion{"max_expansion", 4'000'000};  // extra positions per table or sheet
inline constexpr Limit kMaxGridSlots{"max_grid_slots", 4'000'000};  // grid positions per workbook
inline constexpr Limit kMaxExpansionTextBytes{"max_expansion_text_bytes", 67'108'864};  // text a repeat duplicates
// Binary record streams.
inline constexpr Limit kMaxRecords{"max_records", 16'000'000};   // records per stream
inline constexpr Limit kMaxRecordDepth{"max_record_depth", 64};  // nested record containers
// XML parts: open elements, counted nodes and attributes per part.
inline constexpr Limit kMaxXmlDepth{"max_xml_depth", 256};
inline constexpr Limit kMaxXmlNodes{"max_xml_nodes", 2'000'000};
inline constexpr Limit kMaxXmlAttributes{"max_xml_attributes", 4'000'000};
// Nesting of blocks and of links in the document model, so that walkers
// over the model may recurse. Builders not bounded by XML nesting (list
// assembly, field stacks) keep to it.
inline constexpr Limit kMaxModelDepth{"max_model_depth", 256};
// Nested elements the math converters descend into; deeper ones write
// nothing. Readers may build equation trees in code, beyond XML nesting.
inline constexpr Limit kMaxMathDepth{"max_math_depth", 256};
// Open RTF groups: every "{" saves the group state.
inline constexpr Limit kMaxRtfGroupDepth{"max_rtf_group_depth", 4096};

}  // namespace dovrel::limits
