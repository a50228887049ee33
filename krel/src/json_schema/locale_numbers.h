#pragma once
// Numbers written as text: as written, with normalised digits and marks,
// as the single number inside a text, or by the en-US / de-DE conventions.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "json_repair/json_value.h"
#include "json_repair/repair_options.h"
#include "json_schema/path_text.h"

namespace krel {

class SchemaRepairContext;

struct ExtractedNumber {
  std::string text;  // neutral: ASCII digits, "." decimal point, no group marks
  bool percent = false;
};

std::string fold_number_chars(std::string_view text);
std::string apply_locale_marks(std::string_view text, LocaleSeparators marks);
std::optional<ExtractedNumber> extract_single_number(std::string_view text, std::optional<LocaleSeparators> locale);
// The decimal floating-point grammar over the whole text ("+" allowed).
std::optional<double> read_double(std::string_view text);
std::optional<JsonValue> parse_integer_text(std::string_view text);
std::optional<JsonValue> integral_float_value(double x);

// The first reading of coerce_number_text, the text as written: the value
// and the detail its log entry names, or nothing where the later readings
// decide.
struct WrittenNumber {
  JsonValue value;
  std::string_view detail;
};
std::optional<WrittenNumber> number_as_written(std::string_view text, bool integer);

std::expected<JsonValue, std::string> coerce_number_text(SchemaRepairContext& ctx, std::string_view text,
                                                         bool integer, const PathText& path, const JsonValue& node);

}  // namespace krel
