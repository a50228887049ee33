/*
 * Collects diagnostics in a per-thread list without locking and moves them to shared
 * StructuredWarnings lists under a lock. push_thread_warning appends up to a cap, and
 * take_thread_warnings empties the list and reports how many were dropped. A WarningScope sets
 * aside what the thread had gathered, lets the code within it raise its own, then passes those to
 * its target and puts the earlier ones back. A scope must end on the thread that opened it,
 * because the list is thread-local.
 */
#include "pdf_kolim/warnings.h"

#include <fmt/format.h>

#include "pdf_kolim/limits.h"
#include "platform/json_text.h"

namespace pdf_kolim {

std::string_view warning_category_name(WarningCategory c) {
  switch (c) {
    case WarningCategory::SpecViolation: return "spec_violation";
    case WarningCategory::ToUnicodeMissing: return "to_unicode_missing";
    case WarningCategory::XrefRecovery: return "xref_recovery";
    case WarningCategory::OperatorCapExceeded: return "operator_cap_exceeded";
    case WarningCategory::Type3Font: return "type3_font";
    case WarningCategory::EofPremature: return "eof_premature";
    case WarningCategory::Encryption: return "encryption";
    case WarningCategory::Font: return "font";
    case WarningCategory::Layout: return "layout";
    case WarningCategory::GlyphDropped: return "glyph_dropped";
    case WarningCategory::NoTextLayer: return "no_text_layer";
    case WarningCategory::ImageSuppressed: return "image_suppressed";
  }
  return "spec_violation";
}

namespace {

struct ThreadSink {
  std::vector<StructuredWarning> list;
  std::uint64_t dropped = 0;
};
ThreadSink& sink() {
  thread_local ThreadSink s;
  return s;
}
// Limits the search for duplicates to the newest 16 records; an older equal one does not stop a
// new entry.
constexpr std::size_t kDuplicateWindow = 16;
}  // namespace

std::string StructuredWarning::to_json() const {
  std::string out = "{\"category\":";
  platform::json::append_string(out, warning_category_name(category));
  out += ",\"page\":";
  out += page ? fmt::format("{}", *page) : std::string("null");
  out += ",\"message\":";
  platform::json::append_string(out, message);
  out += ",\"spec_section\":";
  if (spec_section)
    platform::json::append_string(out, *spec_section);
  else
    out += "null";
  out += '}';
  return out;
}

void push_thread_warning(StructuredWarning warning) {
  ThreadSink& s = sink();
  // Tested before the duplicate search, so at the cap a repeated warning counts as dropped too.
  if (s.list.size() >= limits::kThreadWarningCap) {
    ++s.dropped;
    return;
  }
  std::size_t checked = 0;
  for (auto it = s.list.rbegin(); it != s.list.rend() && checked < kDuplicateWindow; ++it, ++checked) {
    // spec_section is not compared: the record already stored keeps its own.
    if (it->category == warning.category && it->page == warning.page && it->message == warning.message) return;
  }
  s.list.push_back(std::move(warning));
}

std::vector<StructuredWarning> take_thread_warnings() {
  ThreadSink& s = sink();
  std::vector<StructuredWarning> out = std::move(s.list);
  // A moved-from vector has unspecified contents, so it is emptied explicitly.
  s.list.clear();
  std::uint64_t dropped = s.dropped;
  s.dropped = 0;
  if (dropped > 0) {
    // Added to the result after the list was moved out, so it takes no place under the cap.
    out.push_back(StructuredWarning{
        WarningCategory::SpecViolation, std::nullopt,
        fmt::format("{} further diagnostics were dropped after the {}-entry cap", dropped, limits::kThreadWarningCap),
        std::nullopt});
  }
  return out;
}

// Puts the given records ahead of those raised since, without applying the cap or the duplicate
// check.
void restore_thread_warnings(std::vector<StructuredWarning> records) {
  if (records.empty()) return;
  ThreadSink& s = sink();
  records.insert(records.end(), std::make_move_iterator(s.list.begin()), std::make_move_iterator(s.list.end()));
  s.list = std::move(records);
}

void StructuredWarnings::push(StructuredWarning warning) {
  auto g = list_.lock();
  // Once the lock reports poisoning, new records are discarded, and take() and snapshot() return
  // an empty list.
  if (g.was_poisoned()) return;
  g->push_back(std::move(warning));
}

void StructuredWarnings::extend(std::vector<StructuredWarning> records) {
  auto g = list_.lock();
  if (g.was_poisoned()) return;
  g->insert(g->end(), std::make_move_iterator(records.begin()), std::make_move_iterator(records.end()));
}

std::vector<StructuredWarning> StructuredWarnings::take() {
  auto g = list_.lock();
  if (g.was_poisoned()) return {};
  std::vector<StructuredWarning> out = std::move(*g);
  g->clear();
  return out;
}

std::vector<StructuredWarning> StructuredWarnings::snapshot() {
  auto g = list_.lock();
  if (g.was_poisoned()) return {};
  return *g;
}

// Keeps a pointer to `target`, which must outlive the scope.
WarningScope::WarningScope(StructuredWarnings& target) : target_(&target), saved_(take_thread_warnings()) {}

WarningScope::~WarningScope() {
  try {
    finish();
  } catch (...) {
    // Out of memory while moving records: losing diagnostics beats ending
    // the process from a destructor.
  }
}

void WarningScope::finish() {
  if (finished_) return;
  // Set before any work that may throw, so the destructor does not run the transfer a second time.
  finished_ = true;
  // Taken before the saved records return, or those would go to the target as well.
  auto raised = take_thread_warnings();
  if (!raised.empty()) target_->extend(std::move(raised));
  restore_thread_warnings(std::move(saved_));
}

}  // namespace pdf_kolim
