#pragma once
// SpreadsheetML workbooks (XLSX, XLSM): one table per visible sheet from the
// cached cell values, shown through their number formats.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "dovrel/error.h"
#include "dovrel/model.h"
#include "formats/sheet/workbook.h"
#include "dovrel/xml.h"
#include "package/archive.h"
#include "package/relationships.h"

namespace dovrel::sheet {

inline constexpr std::string_view kSharedStringsRelType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings";
inline constexpr std::string_view kStylesRelType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles";

DocResult<void> read_xlsx(Package& package, std::string_view workbook_path, SheetOutput& output);

// The part the relationship of `type` names, else `default_name` beside `source`.
std::string part_by_relationship_type(const Relationships& relationships, std::string_view source,
                                      std::string_view type, std::string_view default_name);

// "C5" -> (4, 2); none for "$C$5", "Sheet1!C5", "C", "5" or beyond XFD1048576.
std::optional<std::pair<std::uint32_t, std::uint32_t>> parse_cell_reference(std::string_view text);

// The text of `t` children and of the first `t` of `r` runs; phonetic runs
// and properties add nothing. Escaped code units ("_x000D_") are decoded.
std::string collect_rich_text(const XmlElement& element);

// ASCII digits with an optional leading "+"; none for anything else or
// when out of range.
std::optional<std::uint32_t> parse_u32_text(std::string_view text);
std::optional<std::uint64_t> parse_u64_text(std::string_view text);

}  // namespace dovrel::sheet
