// repair_json, repair_json_loads and repair_json_diagnostics: the repair
// runs with the interpreter lock released; repair_json also writes its text
// there, the other two build Python objects with the lock held.
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json_repair/repair_driver.h"
#include "platform/short_equal.h"
#include "py/_borrow.h"
#include "py/schema_arguments.h"

namespace krel::bindings {
namespace {

// ---- JsonValue -> Python ---------------------------------------------------

bool is_ascii(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  std::size_t i = 0;
  std::uint64_t high = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    high |= w;
  }
  for (; i < s.size(); ++i) high |= p[i];
  return (high & 0x8080808080808080ull) == 0;
}

// A str from valid UTF-8 (a repaired String always is). ASCII goes through
// the interpreter's UTF-8 decoder, whose ASCII path is a copy; other text
// is decoded here into wide characters and handed over in one piece, which
// spares the interpreter's decoder its repeated widening of mixed text.
PyObject* new_py_str(std::string_view utf8) {
  if (utf8.size() < 16 || is_ascii(utf8))
    return PyUnicode_DecodeUTF8(utf8.data(), static_cast<Py_ssize_t>(utf8.size()), nullptr);
  thread_local std::vector<wchar_t> wide;
  if (wide.size() < utf8.size()) wide.resize(utf8.size());  // never more code units than bytes
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t n = utf8.size();
  std::size_t i = 0, out = 0;
  while (i < n) {
    // ASCII runs a word at a time.
    while (i + 8 <= n) {
      std::uint64_t w;
      std::memcpy(&w, p + i, 8);
      if (w & 0x8080808080808080ull) break;
      for (int k = 0; k < 8; ++k) wide[out + k] = static_cast<wchar_t>(p[i + k]);
      i += 8;
      out += 8;
    }
    // Runs of two- and three-byte characters (most scripts) without the
    // word test per character.
    while (n - i >= 3 && p[i] >= 0xC0 && p[i] < 0xF0) {
      const unsigned char l = p[i];
      if (l < 0xE0) {
        wide[out++] = static_cast<wchar_t>((l & 0x1Fu) << 6 | (p[i + 1] & 0x3Fu));
        i += 2;
      } else {
        wide[out++] = static_cast<wchar_t>((l & 0x0Fu) << 12 | (p[i + 1] & 0x3Fu) << 6 | (p[i + 2] & 0x3Fu));
        i += 3;
      }
    }
    if (i == n) break;
    const unsigned char c = p[i];
    char32_t cp;
    if (c < 0x80) {
      cp = c;
      i += 1;
    } else if (c < 0xE0 && i + 1 < n) {
      cp = (c & 0x1Fu) << 6 | (p[i + 1] & 0x3Fu);
      i += 2;
    } else if (c < 0xF0 && i + 2 < n) {
      cp = (c & 0x0Fu) << 12 | (p[i + 1] & 0x3Fu) << 6 | (p[i + 2] & 0x3Fu);
      i += 3;
    } else if (i + 3 < n) {
      cp = (c & 0x07u) << 18 | (p[i + 1] & 0x3Fu) << 12 | (p[i + 2] & 0x3Fu) << 6 | (p[i + 3] & 0x3Fu);
      i += 4;
    } else {
      // Cut short: not the text this is for; let the interpreter decide.
      return PyUnicode_DecodeUTF8(utf8.data(), static_cast<Py_ssize_t>(utf8.size()), nullptr);
    }
    if constexpr (sizeof(wchar_t) == 2) {
      if (cp >= 0x10000) {
        cp -= 0x10000;
        wide[out++] = static_cast<wchar_t>(0xD800 + (cp >> 10));
        cp = 0xDC00 + (cp & 0x3FF);
      }
    }
    wide[out++] = static_cast<wchar_t>(cp);
  }
  PyObject* str = PyUnicode_FromWideChar(wide.data(), static_cast<Py_ssize_t>(out));
  if (wide.size() > (1u << 20)) std::vector<wchar_t>().swap(wide);  // keep no large buffer between calls
  return str;
}

// Repeated member keys, and repeated short string values, share one str
// (str objects are immutable; only identity tells copies apart): a
// direct-mapped table of short texts, so a hostile set only costs misses.
// Texts are copied in (the tree may be released while it is converted). The
// table starts small (a small result pays little to set it up) and grows
// once when its misses show many texts.
class KeyCache {
 public:
  KeyCache() = default;
  explicit KeyCache(std::size_t longest) : longest_(longest < kMaxCachedKey ? longest : kMaxCachedKey) {}
  KeyCache(const KeyCache&) = delete;
  KeyCache& operator=(const KeyCache&) = delete;
  ~KeyCache() { clear(); }

  // A new reference, or nullptr with the interpreter's error set.
  PyObject* get(std::string_view key) {
    if (key.size() > longest_) return decode(key);
    Slot& s = slots_[hash(key) & (slots_.size() - 1)];
    if (s.str != nullptr && platform::same_bytes(std::string_view(s.key, s.size), key)) {
      Py_INCREF(s.str);
      return s.str;
    }
    PyObject* str = decode(key);
    if (str == nullptr) return nullptr;
    if (++misses_ > slots_.size() * 4 && slots_.size() < kMaxSlots) {
      clear();
      slots_.assign(kMaxSlots, Slot{});
      return str;
    }
    Py_XDECREF(s.str);
    Py_INCREF(str);
    s.str = str;
    std::memcpy(s.key, key.data(), key.size());
    s.size = static_cast<std::uint8_t>(key.size());
    return str;
  }

  static PyObject* decode(std::string_view utf8) { return new_py_str(utf8); }

 private:
  static constexpr std::size_t kFirstSlots = 64;
  static constexpr std::size_t kMaxSlots = 1024;
  static constexpr std::size_t kMaxCachedKey = 64;
  struct Slot {
    PyObject* str = nullptr;
    std::uint8_t size = 0;
    char key[kMaxCachedKey];
  };
  void clear() {
    for (Slot& s : slots_) {
      Py_XDECREF(s.str);
      s.str = nullptr;
    }
  }
  // The bytes from `i` on (fewer than eight) as one word, by fixed-size
  // loads that may overlap ones already hashed (a copy of a variable length
  // would stall the load that follows it).
  static std::uint64_t tail_word(std::string_view s, std::size_t i) {
    const std::size_t n = s.size();
    const char* p = s.data();
    std::uint64_t w = 0;
    if (n >= 8) {
      if (i < n) std::memcpy(&w, p + n - 8, 8);
    } else if (n >= 4) {
      std::uint32_t a, b;
      std::memcpy(&a, p, 4);
      std::memcpy(&b, p + n - 4, 4);
      w = a | static_cast<std::uint64_t>(b) << 32;
    } else if (n > 0) {
      w = static_cast<unsigned char>(p[0]) | static_cast<unsigned>(static_cast<unsigned char>(p[n / 2])) << 8 |
          static_cast<unsigned>(static_cast<unsigned char>(p[n - 1])) << 16;
    }
    return w;
  }
  static std::size_t hash(std::string_view s) {
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ s.size();
    std::size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
      std::uint64_t w;
      std::memcpy(&w, s.data() + i, 8);
      h = (h ^ w) * 0xFF51AFD7ED558CCDull;
      h ^= h >> 29;
    }
    h = (h ^ tail_word(s, i)) * 0xC4CEB9FE1A85EC53ull;
    return static_cast<std::size_t>(h ^ (h >> 32));
  }
  std::vector<Slot> slots_ = std::vector<Slot>(kFirstSlots);
  std::size_t longest_ = kMaxCachedKey;
  std::size_t misses_ = 0;
};

// builtins.int(text, 10): the interpreter's own limit on integer text
// applies, and its ValueError reaches the caller as json.loads' would.
PyObject* big_int_to_py(std::string_view digits) {
  Ref builtins = Ref::steal(PyImport_ImportModule("builtins"));
  if (!builtins) return nullptr;
  Ref int_type = Ref::steal(PyObject_GetAttrString(builtins.get(), "int"));
  if (!int_type) return nullptr;
  Ref text = Ref::steal(KeyCache::decode(digits));
  if (!text) return nullptr;
  return PyObject_CallFunction(int_type.get(), "Oi", text.get(), 10);
}

// A new reference for a value without children (empty containers included),
// or nullptr with the error set.
PyObject* leaf_to_py(const JsonValue& v) {
  switch (v.kind()) {
    case JsonKind::Null: Py_INCREF(Py_None); return Py_None;
    case JsonKind::Bool: {
      PyObject* b = v.as_bool() ? Py_True : Py_False;
      Py_INCREF(b);
      return b;
    }
    case JsonKind::Int: return PyLong_FromLongLong(v.as_int());
    case JsonKind::BigInt: return big_int_to_py(v.text());
    case JsonKind::Float: return PyFloat_FromDouble(v.as_float());
    case JsonKind::String: return new_py_str(v.text());
    case JsonKind::Missing: return PyUnicode_FromStringAndSize("", 0);
    case JsonKind::Array: return PyList_New(0);
    case JsonKind::Object: return PyDict_New();
  }
  return nullptr;
}

// Pauses the cyclic garbage collector while a result is built: the new
// containers form no cycles, and collections triggered by their allocation
// would only walk them again and again.
class GcPause {
 public:
  GcPause() : was_enabled_(PyGC_Disable() != 0) {}
  GcPause(const GcPause&) = delete;
  GcPause& operator=(const GcPause&) = delete;
  ~GcPause() {
    if (was_enabled_) PyGC_Enable();
  }

 private:
  bool was_enabled_;
};

// The Python objects of a value: lists, dicts with str keys in member
// order, ints, floats, str, bool, None. Written without recursion. With
// `consume`, each container of `root` is released as soon as it has been
// converted, while its memory is still at hand (one pass, not two).
Answer json_value_to_py(JsonValue& root, bool consume) {
  if (!root.has_children()) {
    PyObject* leaf = leaf_to_py(root);
    if (!leaf) return std::unexpected(Failure::pending());
    return Ref::steal(leaf);
  }
  GcPause pause;
  KeyCache keys;
  // String values, apart from the keys so neither evicts the other; only
  // short ones, which repeat most (words, codes, enum-like values).
  KeyCache strings(16);
  struct Open {
    JsonValue* node;
    PyObject* target;  // borrowed: its parent (or `result`) owns it
    std::size_t next;
  };
  std::vector<Open> stack;
  // A new container for `v` (a list already at its length), or a leaf.
  const auto make = [&](JsonValue& v) -> PyObject* {
    if (v.is_string()) return strings.get(v.text());
    if (!v.has_children()) return leaf_to_py(v);
    PyObject* c = v.is_array() ? PyList_New(static_cast<Py_ssize_t>(v.as_array().size())) : PyDict_New();
    if (c) {
      try {
        stack.push_back({&v, c, 0});
      } catch (...) {
        Py_DECREF(c);
        throw;
      }
    }
    return c;
  };
  Ref result = Ref::steal(make(root));
  if (!result) return std::unexpected(Failure::pending());
  while (!stack.empty()) {
    const std::size_t top = stack.size() - 1;
    JsonValue& node = *stack[top].node;
    PyObject* target = stack[top].target;
    const std::size_t i = stack[top].next;
    if (node.is_array()) {
      JsonArray& items = node.as_array();
      if (i == items.size()) {
        if (consume) node = JsonValue();  // its containers are released already
        stack.pop_back();
        continue;
      }
      stack[top].next = i + 1;
      PyObject* item = make(items[i]);
      if (!item) return std::unexpected(Failure::pending());
      PyList_SetItem(target, static_cast<Py_ssize_t>(i), item);  // steals
    } else {
      JsonObject& members = node.as_object();
      if (i == members.size()) {
        if (consume) node = JsonValue();
        stack.pop_back();
        continue;
      }
      stack[top].next = i + 1;
      Ref key = Ref::steal(keys.get(members[i].key));
      if (!key) return std::unexpected(Failure::pending());
      Ref item = Ref::steal(make(members[i].value));
      if (!item || PyDict_SetItem(target, key.get(), item.get()) < 0) return std::unexpected(Failure::pending());
    }
  }
  return result;
}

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
  platform::json::JsonArena arena;  // outlives the outcome
  options.tree_arena = &arena;
  auto outcome = repair_json_text(text, options);
  if (!outcome) return std::move(outcome.error());
  const JsonValue& v = outcome->value;
  if (v.is_string() && v.text().empty()) return std::nullopt;
  // Room for the usual answer, the text as read (longer ones grow).
  out.reserve(text.size() + 128);
  dumps_value(out, v, ensure_ascii);
  return std::nullopt;
}

std::expected<RepairOutcome, std::string> run_repair_unlocked(std::string_view text, const RepairOptions& options) {
  py::GilRelease unlocked;
  return repair_json_text(text, options);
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

Answer repair_json_loads_body(const Args& a) {
  PY_TRY(c, convert_arguments(a, false));
  PY_TRY(options, build_repair_options(c, false));
  // The tree read from the text is released with the arena, after the
  // outcome (declared below) and its conversion.
  platform::json::JsonArena arena;
  options.tree_arena = &arena;
  auto outcome = run_repair_unlocked(c.s, options);
  if (!outcome) return std::unexpected(repair_error_to_py(outcome.error(), "repair_json_loads"));
  return json_value_to_py(outcome->value, true);
}

Answer repair_json_diagnostics_body(const Args& a) {
  PY_TRY(c, convert_arguments(a, false));
  PY_TRY(options, build_repair_options(c, true));
  platform::json::JsonArena arena;  // outlives the outcome
  options.tree_arena = &arena;
  auto outcome = run_repair_unlocked(c.s, options);
  if (!outcome) return std::unexpected(repair_error_to_py(outcome.error(), "repair_json_diagnostics"));
  PY_TRY(value, json_value_to_py(outcome->value, true));
  Ref actions = Ref::steal(PyList_New(0));
  if (!actions) return std::unexpected(Failure::pending());
  for (const RepairAction& action : outcome->actions) {
    PY_TRY(entry, action_to_py(action));
    if (PyList_Append(actions.get(), entry.get()) < 0) return std::unexpected(Failure::pending());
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
