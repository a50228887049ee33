#pragma once
// The repair driver: one input text to one repaired value, through a cheap
// strict read first and the tolerant parser after it.
#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "json_repair/repair_options.h"

namespace krel {

class SchemaRepairContext;

// Opens every deadline failure text: a NUL byte, then "krel-repair-deadline".
inline constexpr std::string_view kRepairDeadlineMarker{"\0krel-repair-deadline", 21};

inline constexpr std::string_view kSchemaStrictConflict = "schema and strict cannot be used together.";
inline constexpr std::string_view kSalvageNeedsSchema = "salvage=True requires schema.";

// The marker, " elapsed E.EEEms > deadline_ms D.DDDms".
std::string repair_deadline_text(const Expiry& expiry);
// Whether a failure text is a deadline failure, and the text after the marker.
inline bool is_repair_deadline_text(std::string_view failure) { return failure.starts_with(kRepairDeadlineMarker); }

inline constexpr std::string_view kStepBudgetText =
    "Schema-guided repair exceeds its step budget (256 steps per input value).";
// Failures that end the whole call, whatever a caller would absorb.
inline bool is_final_repair_failure(std::string_view failure) {
  return is_repair_deadline_text(failure) || failure == kStepBudgetText;
}

// The text the repair reads: the content of a text that is one fenced code
// block (unless only white space), else the text itself.
std::string_view repair_input_text(std::string_view text);

// Repairs `text` (UTF-8). A failure is the message text. Touches no Python
// object; copies what it keeps of the options.
std::expected<RepairOutcome, std::string> repair_json_text(std::string_view text, const RepairOptions& options);

// repair_json_text in two halves, for callers that look at the strict read
// in between: the options checked, the schema prepared, the text read
// strictly (or, without `read`, left for read_strictly); then the rest.
// finish_repair(start_repair(t, o), o) is repair_json_text(t, o); the
// options must outlive both.
struct RepairStart {
  RepairStart();
  RepairStart(RepairStart&&) noexcept;
  RepairStart& operator=(RepairStart&&) noexcept;
  ~RepairStart();

  std::string_view text;  // what the repair reads (a fenced block's content)
  Deadline clock;
  std::unique_ptr<SchemaRepairContext> context;  // with a schema
  std::optional<JsonValue> value;  // the strict read, when it took the whole text
  std::size_t reader_start = 0;
  bool odd_numbers = false;  // the read met NaN, an infinity or a big integer
};
std::expected<RepairStart, std::string> start_repair(std::string_view text, const RepairOptions& options,
                                                    bool read = true);
void read_strictly(RepairStart& start, const RepairOptions& options);
std::expected<RepairOutcome, std::string> finish_repair(RepairStart start, const RepairOptions& options);

}  // namespace krel
