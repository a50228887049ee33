// repair_json, repair_json_loads and repair_json_diagnostics: the repair
// runs with the interpreter lock released; repair_json also writes its text
// there, the other two build Python objects with the lock held. A text the
// strict reader takes whole, with no schema, gives the value read, so those
// two build its objects as they read it, lock held (letting it go now and
// then), and the repair runs for other texts only.
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json_repair/repair_driver.h"
#include "platform/json/strict_rewrite.h"
#include "py/_borrow.h"
#include "py/json_shaped_objects.h"
#include "py/json_strict_objects.h"
#include "py/json_value_objects.h"
#include "py/schema_arguments.h"

namespace krel::bindings {
namespace {

Answer optional_value_to_py(const std::optional<JsonValue>& v) {
  if (!v) return none();
  return json_value_to_py(const_cast<JsonValue&>(*v), false);  // not consumed: left as it is
}

// One action-log entry as a dict with its six keys in order.
Answer action_to_py(const RepairAction& a) {
  Ref dict = Ref::steal(PyDict_New());
  if (!dict) return std::unexpected(Failure::pending());
  const auto set = [&](const char* key, Answer value) -> std::optional<Failure> {
    if (!value) return std::move(value.error());
    if (PyDict_SetItemString(dict.get(), key, value->get()) < 0) return Failure::pending();
    return std::nullopt;
  };
  if (auto f = set("action", new_str(a.action))) return std::unexpected(std::move(*f));
  if (auto f = set("path", new_str(a.path))) return std::unexpected(std::move(*f));
  if (auto f = set("detail", new_str(a.detail))) return std::unexpected(std::move(*f));
  if (auto f = set("from", optional_value_to_py(a.from))) return std::unexpected(std::move(*f));
  if (auto f = set("to", optional_value_to_py(a.to))) return std::unexpected(std::move(*f));
  if (auto f = set("suggestion", a.suggestion ? new_str(*a.suggestion) : none())) return std::unexpected(std::move(*f));
  return dict;
}

// ---- the three entry points --------------------------------------------------

struct CallArguments {
  std::string_view s;
  bool skip_json_loads = false;
  bool ensure_ascii = true;
  bool strict = false;
  bool salvage = false;
  PyObject* schema = nullptr;  // borrowed; nullptr when None or absent
  PyObject* locale = nullptr;
  std::optional<double> deadline_ms;
};

// Slots: s, skip_json_loads, [ensure_ascii,] strict, schema, salvage, locale,
// deadline_ms; converted in that order.
Result<CallArguments> convert_arguments(const Args& a, bool has_ensure_ascii) {
  CallArguments c;
  std::size_t i = 0;
  PY_TRY(s, a.text(i++));
  c.s = s;
  PY_TRY(skip, a.flag_or(i++, false));
  c.skip_json_loads = skip;
  if (has_ensure_ascii) {
    PY_TRY(ascii, a.flag_or(i++, true));
    c.ensure_ascii = ascii;
  }
  PY_TRY(strict, a.flag_or(i++, false));
  c.strict = strict;
  c.schema = a.given(i) ? a[i] : nullptr;
  ++i;
  PY_TRY(salvage, a.flag_or(i++, false));
  c.salvage = salvage;
  c.locale = a.given(i) ? a[i] : nullptr;
  ++i;
  PY_TRY(deadline, convert_deadline(a, i));
  c.deadline_ms = deadline;
  return c;
}

// The deadline check, then the options: the schema completely, then the
// locale.
Result<RepairOptions> build_repair_options(const CallArguments& c, bool log_actions) {
  if (auto f = check_deadline(c.deadline_ms)) return std::unexpected(std::move(*f));
  RepairOptions options;
  if (c.schema) {
    PY_TRY(schema, schema_argument(c.schema));
    options.schema = std::move(schema);
  }
  if (c.locale) {
    PY_TRY(locale, locale_argument(c.locale));
    options.locale = locale;
  }
  options.deadline_ms = c.deadline_ms;
  options.skip_json_loads = c.skip_json_loads;
  options.strict = c.strict;
  options.salvage = c.salvage;
  options.log_actions = log_actions;
  return options;
}

// TimeoutError for a deadline text, ValueError for any other.
Failure repair_error_to_py(std::string_view text, std::string_view function) {
  if (text.size() >= kRepairDeadlineMarker.size() && is_repair_deadline_text(text)) {
    std::string message(function);
    message += " deadline exceeded:";
    message += text.substr(kRepairDeadlineMarker.size());
    return py::timeout_error(std::move(message));
  }
  return py::value_error(std::string(text));
}

// The text buffer of a finished repair_json call, kept (one for the
// process, up to kKeptTextBytes) for the next: a large answer is then
// written without growing its buffer step by step and without a page fault
// per 4 KiB.
class KeptTextBuffer {
 public:
  static std::string take() {
    std::lock_guard lock(mutex());
    return std::exchange(kept(), std::string());
  }
  static void give_back(std::string&& text) {
    if (text.capacity() > kKeptTextBytes) return;
    text.clear();
    std::lock_guard lock(mutex());
    if (text.capacity() > kept().capacity()) kept().swap(text);
  }

 private:
  static constexpr std::size_t kKeptTextBytes = std::size_t{32} << 20;
  // Never destroyed: a call may still finish while the process exits.
  static std::mutex& mutex() {
    static auto* m = new std::mutex;
    return *m;
  }
  static std::string& kept() {
    static auto* s = new std::string;
    return *s;
  }
};

// Repairs and writes the text into `out` with the lock released; an empty
// String result is the empty text.
std::optional<std::string> run_repair_detached(std::string_view text, RepairOptions options, bool ensure_ascii,
                                               std::string& out) {
  py::GilRelease unlocked;
  // Room for the usual answer, the text as read (longer ones grow).
  out.reserve(text.size() + 128);
  // Most texts are already JSON: with nothing to bend them to, they are
  // rewritten in one pass, without a tree.
  if (!options.schema && !options.salvage && !options.skip_json_loads) {
    // The call's clock starts here, so a repair that follows counts this read.
    if (options.deadline_ms) options.running_clock = Deadline(options.deadline_ms);
    switch (platform::json::rewrite_strict_json(repair_input_text(text), ensure_ascii, out)) {
      case platform::json::StrictRewrite::Written:
        if (out == "\"\"") out.clear();  // the empty string
        return std::nullopt;
      case platform::json::StrictRewrite::NotStrict: options.skip_json_loads = true; break;
      case platform::json::StrictRewrite::Declined: break;
    }
  }
  platform::json::JsonArena arena;  // outlives the outcome
  options.tree_arena = &arena;
  auto outcome = repair_json_text(text, options);
  if (!outcome) return std::move(outcome.error());
  const JsonValue& v = outcome->value;
  if (v.is_string() && v.text().empty()) return std::nullopt;
  dumps_value(out, v, ensure_ascii);
  return std::nullopt;
}

std::expected<RepairOutcome, std::string> run_repair_unlocked(std::string_view text, const RepairOptions& options) {
  py::GilRelease unlocked;
  return repair_json_text(text, options);
}

std::expected<RepairStart, std::string> start_repair_unlocked(std::string_view text, const RepairOptions& options,
                                                             bool read) {
  py::GilRelease unlocked;
  return start_repair(text, options, read);
}

// With `read`, the strict read start_repair left first.
std::expected<RepairOutcome, std::string> finish_repair_unlocked(RepairStart start, const RepairOptions& options,
                                                                 bool read) {
  py::GilRelease unlocked;
  if (read) read_strictly(start, options);
  return finish_repair(std::move(start), options);
}

const py::Signature k_repair_json{"repair_json",
                                  nullptr,
                                  {"s"},
                                  1,
                                  {{"skip_json_loads", false},
                                   {"ensure_ascii", false},
                                   {"strict", false},
                                   {"schema", false},
                                   {"salvage", false},
                                   {"locale", false},
                                   {"deadline_ms", false}}};
const py::Signature k_repair_json_loads{
    "repair_json_loads", nullptr, {"s"}, 1,
    {{"skip_json_loads", false}, {"strict", false}, {"schema", false}, {"salvage", false}, {"locale", false},
     {"deadline_ms", false}}};
const py::Signature k_repair_json_diagnostics{
    "repair_json_diagnostics", nullptr, {"s"}, 1,
    {{"skip_json_loads", false}, {"strict", false}, {"schema", false}, {"salvage", false}, {"locale", false},
     {"deadline_ms", false}}};

Answer repair_json_body(const Args& a) {
  PY_TRY(c, convert_arguments(a, true));
  PY_TRY(options, build_repair_options(c, false));
  std::string text = KeptTextBuffer::take();
  auto error = run_repair_detached(c.s, std::move(options), c.ensure_ascii, text);
  if (error) return std::unexpected(repair_error_to_py(*error, "repair_json"));
  Answer str = new_str(text);
  KeptTextBuffer::give_back(std::move(text));
  return str;
}

// A text that is already one JSON value (what a model most often answers),
// with no schema to bend it to, is read straight into Python objects: the
// repair would give that value unchanged. Other texts go on to the repair,
// told when the strict read is known to fail. The read holds the
// interpreter lock, so only texts it reads in about one thread switch
// interval take it: longer ones keep the repair's road, which lets the lock
// go for the whole read and leaves the caller's other threads running.
constexpr std::size_t kLockedReadMaxBytes = std::size_t{2} << 20;

std::optional<Ref> strict_objects_first(std::string_view text, RepairOptions& options) {
  if (options.schema || options.salvage || options.skip_json_loads) return std::nullopt;
  if (text.size() > kLockedReadMaxBytes) return std::nullopt;
  // The call's clock starts here, so a repair that follows counts this read.
  if (options.deadline_ms) options.running_clock = Deadline(options.deadline_ms);
  StrictPyRead read = strict_json_to_py(repair_input_text(text));
  switch (read.outcome) {
    case StrictPyRead::Outcome::Built: return std::move(read.value);
    case StrictPyRead::Outcome::NotStrictJson: options.skip_json_loads = true; break;
    case StrictPyRead::Outcome::Failed: break;
  }
  return std::nullopt;
}

Answer repair_json_loads_body(const Args& a) {
  PY_TRY(c, convert_arguments(a, false));
  PY_TRY(options, build_repair_options(c, false));
  if (auto value = strict_objects_first(c.s, options)) return std::move(*value);
  // The tree read from the text is released with the arena, after the
  // outcome (declared below) and its conversion.
  platform::json::JsonArena arena;
  options.tree_arena = &arena;
  // The schema is prepared first; the text is then read into Python
  // objects where the schema allows, else read (lock released) for the
  // repair.
  auto start = start_repair_unlocked(c.s, options, false);
  if (!start) return std::unexpected(repair_error_to_py(start.error(), "repair_json_loads"));
  if (auto value = shaped_repair_to_py(*start, options)) return std::move(*value);
  auto outcome = finish_repair_unlocked(std::move(*start), options, true);
  if (!outcome) return std::unexpected(repair_error_to_py(outcome.error(), "repair_json_loads"));
  return json_value_to_py(outcome->value, true);
}

Answer repair_json_diagnostics_body(const Args& a) {
  PY_TRY(c, convert_arguments(a, false));
  PY_TRY(options, build_repair_options(c, true));
  Ref value;
  Ref actions = Ref::steal(PyList_New(0));
  if (!actions) return std::unexpected(Failure::pending());
  if (auto read = strict_objects_first(c.s, options)) {
    value = std::move(*read);  // no schema: no repairs to list
  } else {
    platform::json::JsonArena arena;  // outlives the outcome
    options.tree_arena = &arena;
    auto outcome = run_repair_unlocked(c.s, options);
    if (!outcome) return std::unexpected(repair_error_to_py(outcome.error(), "repair_json_diagnostics"));
    PY_TRY(converted, json_value_to_py(outcome->value, true));
    value = std::move(converted);
    for (const RepairAction& action : outcome->actions) {
      PY_TRY(entry, action_to_py(action));
      if (PyList_Append(actions.get(), entry.get()) < 0) return std::unexpected(Failure::pending());
    }
  }
  PyObject* pair = PyTuple_New(2);
  if (!pair) return std::unexpected(Failure::pending());
  PyTuple_SetItem(pair, 0, value.release());
  PyTuple_SetItem(pair, 1, actions.release());
  return Ref::steal(pair);
}

PyMethodDef kMethods[] = {
    KREL_FASTCALL_DEF(repair_json,
                      "repair_json(s, *, skip_json_loads=False, ensure_ascii=True, strict=False, schema=None, "
                      "salvage=False, locale=None, deadline_ms=None)",
                      "Repaired JSON text in the canonical json.dumps form."),
    KREL_FASTCALL_DEF(repair_json_loads,
                      "repair_json_loads(s, *, skip_json_loads=False, strict=False, schema=None, salvage=False, "
                      "locale=None, deadline_ms=None)",
                      "The repaired JSON value as Python objects."),
    KREL_FASTCALL_DEF(repair_json_diagnostics,
                      "repair_json_diagnostics(s, *, skip_json_loads=False, strict=False, schema=None, "
                      "salvage=False, locale=None, deadline_ms=None)",
                      "The repaired JSON value and the list of repairs made."),
};

}  // namespace

std::span<PyMethodDef> json_repair_methods() { return kMethods; }

}  // namespace krel::bindings
