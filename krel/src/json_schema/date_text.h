#pragma once
// Dates, date-times and times in common written forms, read into their
// canonical ISO 8601 text. Pure.
#include <string>
#include <string_view>

namespace krel {

enum class DateKind { Date, DateTime, Time };

struct DateParseOutcome {
  enum class Kind { Normalized, Ambiguous, Unrecognized } kind = Kind::Unrecognized;
  std::string text;  // for Normalized
};

DateParseOutcome parse_date_text(std::string_view text, DateKind kind);

}  // namespace krel
