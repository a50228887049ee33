#pragma once
// Display text of spreadsheet cells: numbers through their number format
// (General when there is none), dates and times always in ISO form, text
// cells through a format's text section. Shared by every workbook reader.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "formats/sheet/numfmt.h"

namespace dovrel::sheet {

// A cell's format: null means General. Shared by every style and cell of a
// workbook that names the same id.
using SharedNumberFormat = std::shared_ptr<const NumberFormat>;
// A workbook's custom format codes by id.
using CustomFormatCodes = std::unordered_map<std::uint32_t, std::string>;

// The custom code of `id`, else the built-in one, parsed; null (General)
// for id 0, for ids without a code and for codes outside the grammar, the
// last two with a debug record.
SharedNumberFormat resolve_number_format(std::uint32_t id, const CustomFormatCodes& custom);

// Resolves each distinct id once per workbook and hands out the shared
// result afterwards.
class NumberFormatCache {
 public:
  explicit NumberFormatCache(const CustomFormatCodes& custom) : custom_(custom) {}
  const SharedNumberFormat& resolve(std::uint32_t id);

 private:
  const CustomFormatCodes& custom_;
  std::unordered_map<std::uint32_t, SharedNumberFormat> resolved_;
};

std::string render_number_cell(const NumberFormat* format, double value, bool date1904);
std::string render_text_cell(const NumberFormat* format, std::string_view text);

// 15 significant digits, then the shortest positional text that reads back
// ("0.3" for 0.1 + 0.2, "100000000000000000000" for 1e20).
std::string format_general_number(double value);
// Room for any General text: the fixed notation of the largest double or of
// the smallest subnormal.
inline constexpr std::size_t kGeneralNumberRoom = 512;
// Writes format_general_number's text at `out`, which has room for
// kGeneralNumberRoom bytes; returns its end. Saves a string per number.
char* write_general_number(char* out, double value);
// The clock time of a serial's fraction of a day, "hh:mm:ss".
std::string format_time_of_day(double value);

}  // namespace dovrel::sheet
