#pragma once
// Structured warnings: machine-readable records of repairs and violations
// of the PDF standard. Deep parsing code has no document at hand and pushes
// to a per-thread list; document operations move that list into the
// document's own list through a WarningScope.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/poison_mutex.h"

namespace pdf_kolim {

enum class WarningCategory : std::uint8_t {
  SpecViolation,
  ToUnicodeMissing,
  XrefRecovery,
  OperatorCapExceeded,
  Type3Font,
  EofPremature,
  Encryption,
  Font,
  Layout,
  GlyphDropped,
  NoTextLayer,
  ImageSuppressed,
};
// "spec_violation", "to_unicode_missing", ...
std::string_view warning_category_name(WarningCategory c);

struct StructuredWarning {
  WarningCategory category = WarningCategory::SpecViolation;
  std::optional<std::uint64_t> page;  // 0-based page index
  std::string message;
  // A section of the PDF standard, always a string literal of the producer.
  std::optional<std::string_view> spec_section{};

  // {"category":"spec_violation","page":null,"message":"..","spec_section":"7.3.8.2"}
  std::string to_json() const;
  friend bool operator==(const StructuredWarning&, const StructuredWarning&) = default;
};

// Appends to the calling thread's list: dropped when one of the 16 newest
// records has the same category, page and message; counted as dropped once
// the list holds the cap.
void push_thread_warning(StructuredWarning warning);
// Moves the calling thread's records out, adding a summary record when any
// were dropped past the cap.
std::vector<StructuredWarning> take_thread_warnings();
// Puts set-aside records back ahead of those pushed since (no cap, no
// duplicate test).
void restore_thread_warnings(std::vector<StructuredWarning> records);

// A document's list, behind a lock that drops data once poisoned.
class StructuredWarnings {
 public:
  void push(StructuredWarning warning);
  void extend(std::vector<StructuredWarning> records);
  std::vector<StructuredWarning> take();
  std::vector<StructuredWarning> snapshot();
  platform::PoisonMutex<std::vector<StructuredWarning>>& mutex() { return list_; }

 private:
  platform::PoisonMutex<std::vector<StructuredWarning>> list_;
};

// Collection scope of one document operation: takes the thread's pending
// records on entry; on finish (or destruction, also when unwinding) moves
// what the operation raised into `target` and gives the pending records
// back to the thread.
class WarningScope {
 public:
  explicit WarningScope(StructuredWarnings& target);
  ~WarningScope();
  WarningScope(const WarningScope&) = delete;
  WarningScope& operator=(const WarningScope&) = delete;
  void finish();

 private:
  StructuredWarnings* target_;
  std::vector<StructuredWarning> saved_;
  bool finished_ = false;
};

}  // namespace pdf_kolim
