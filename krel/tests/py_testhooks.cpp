// A test-only extension module (never shipped) that exercises the toolkit
// frame's shared pieces from Python: the iterator design, deadlines, the
// panic guard and the conversion rules.
#include <chrono>
#include <stdexcept>
#include <thread>

#include "dovrel/markdown.h"
#include "dovrel/xml.h"
#include "package/archive.h"
#include "package/cfb.h"
#include "platform/cfb/compound_file.h"
#include "shared/math/mathml.h"
#include "shared/math/omml.h"
#include "py/_borrow.h"
#include "py/iter.h"
#include "scan/patterns.h"

namespace krel::bindings {
namespace {

IterClass kPairIter{"_krel_testhooks.PairIter", "Streaming twin of a list of (start, end) pairs."};
IterClass kTripleIter{"_krel_testhooks.TripleIter", "Streaming twin of a list of (start, end, index) triples."};

const py::Signature k_pairs_iter{"pairs_iter", nullptr, {"items", "source"}, 2};
const py::Signature k_triples_iter{"triples_iter", nullptr, {"items", "source"}, 2};
const py::Signature k_deadline_probe{"deadline_probe", nullptr, {}, 0, {{"deadline_ms", false}, {"sleep_ms", false}}};
const py::Signature k_unit_interval{"unit_interval", nullptr, {"name", "value", "show_value"}, 3};
const py::Signature k_strict_int{"strict_int", nullptr, {"bands"}, 1};
const py::Signature k_flag{"flag", nullptr, {"value"}, 1};
const py::Signature k_plain_float{"plain_float", nullptr, {"value"}, 1};
const py::Signature k_pattern_build_limit{"pattern_build_limit", nullptr, {"patterns", "limit"}, 2};
const py::Signature k_dovrel_parse_xml{"dovrel_parse_xml", nullptr, {"data"}, 1};
const py::Signature k_dovrel_parse_xml_only{"dovrel_parse_xml_only", nullptr, {"data"}, 1};
const py::Signature k_dovrel_cfb_streams{"dovrel_cfb_streams", nullptr, {"data"}, 1};
const py::Signature k_dovrel_package_entries{"dovrel_package_entries", nullptr, {"data"}, 1};
const py::Signature k_dovrel_package_xml{"dovrel_package_xml", nullptr, {"data"}, 1};
const py::Signature k_dovrel_package_read_all{"dovrel_package_read_all", nullptr, {"data"}, 1};
const py::Signature k_dovrel_omml_to_math{"dovrel_omml_to_math", nullptr, {"data"}, 1};
const py::Signature k_dovrel_mathml_to_tex{"dovrel_mathml_to_tex", nullptr, {"data"}, 1};
const py::Signature k_dovrel_render_runs{"dovrel_render_runs", nullptr, {"place", "runs"}, 2};

template <std::size_t W>
Answer make_iter(const Args& a, IterClass& cls) {
  PY_TRY(list, a.list(0));
  PY_TRY(source, a.text(1));
  (void)source;
  std::vector<IterItem<W>> items;
  for (Py_ssize_t i = 0; i < PyList_Size(list); ++i) {
    PyObject* t = PyList_GetItem(list, i);
    IterItem<W> item{};
    for (std::size_t k = 0; k < W; ++k) {
      item[k] = PyLong_AsUnsignedLongLong(PyTuple_GetItem(t, static_cast<Py_ssize_t>(k)));
      if (PyErr_Occurred()) return std::unexpected(Failure::pending());
    }
    items.push_back(item);
  }
  return EagerIter<W>::create(cls, std::move(items), a[1]);
}

Answer pairs_iter_body(const Args& a) { return make_iter<2>(a, kPairIter); }
Answer triples_iter_body(const Args& a) { return make_iter<3>(a, kTripleIter); }

Answer deadline_probe_body(const Args& a) {
  PY_TRY(deadline_ms, convert_deadline(a, 0));
  PY_TRY(sleep_ms, a.f64_or(1, 0.0));
  if (auto f = check_deadline(deadline_ms)) return std::unexpected(*f);
  std::optional<Expiry> expiry;
  {
    py::GilRelease unlocked;
    Deadline d(deadline_ms);
    std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(sleep_ms));
    expiry = d.check();
  }
  if (expiry) return std::unexpected(timeout_failure("probe", *expiry));
  return none();
}

Answer unit_interval_body(const Args& a) {
  PY_TRY(name, a.text(0));
  PY_TRY(value, a.f64(1));
  PY_TRY(show, a.flag(2));
  if (auto f = check_unit_interval(name, value, show)) return std::unexpected(*f);
  return none();
}

Answer strict_int_body(const Args& a) {
  PY_TRY(v, a.strict_int(0));
  return v;
}

Answer flag_body(const Args& a) {
  PY_TRY(v, a.flag(0));
  return new_bool(v);
}

Answer plain_float_body(const Args& a) {
  PY_TRY(v, a.f64(0));
  return new_str(py::plain_float_text(v));
}

// Compiles patterns as CompiledPatterns does, under a lowered build limit.
Answer pattern_build_limit_body(const Args& a) {
  PY_TRY(list, a.list(0));
  PY_TRY(limit, a.i64(1));
  PY_TRY(patterns, borrow_patterns(list, false));
  auto set = compile_pattern_set(patterns.views, static_cast<std::size_t>(limit));
  if (!set) return std::unexpected(py::value_error(set.error()));
  return new_uint((*set)->patterns.size());
}

Answer panic_body() { throw std::runtime_error("deliberate internal fault"); }

// Parses one XML part and drops the tree (for timing); a failure raises
// ValueError with its text.
Answer dovrel_parse_xml_only_body(const Args& a) {
  PY_TRY(data, a.bytes(0));
  std::optional<dovrel::DocError> failure;
  {
    py::GilRelease unlocked;
    auto parsed = dovrel::parse_xml(data);
    if (!parsed) failure.emplace(std::move(parsed.error()));
  }
  if (failure) return std::unexpected(py::value_error(failure->display()));
  return none();
}

// The converter's tree of one XML part as a flat list in document order:
// ("start", ns, local, [(ns, local, value), ...]), ("text", s), ("end",);
// ns is None for no namespace. A failure raises ValueError with its text.
Answer dovrel_parse_xml_body(const Args& a) {
  PY_TRY(data, a.bytes(0));
  std::optional<dovrel::DocResult<dovrel::XmlElement>> parsed;
  {
    py::GilRelease unlocked;
    parsed.emplace(dovrel::parse_xml(data));
  }
  if (!*parsed) return std::unexpected(py::value_error((*parsed).error().display()));
  auto str = [](std::string_view s) { return PyUnicode_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size())); };
  auto ns_obj = [&](const dovrel::XmlNamespace& ns) -> PyObject* {
    if (!ns.has_value()) {
      Py_INCREF(Py_None);
      return Py_None;
    }
    return str(ns.uri());
  };
  auto append = [](PyObject* list, PyObject* item) {
    if (!item) return false;
    const int rc = PyList_Append(list, item);
    Py_DECREF(item);
    return rc == 0;
  };
  py::Ref out = py::Ref::steal(PyList_New(0));
  if (!out) return std::unexpected(Failure::pending());
  // A node to emit, or (element == nullptr) the end of an element.
  struct Step {
    const dovrel::XmlNode* node;
    bool end;
  };
  std::vector<Step> stack;
  const dovrel::XmlElement& document = **parsed;
  for (auto it = document.children.rbegin(); it != document.children.rend(); ++it) stack.push_back({&*it, false});
  while (!stack.empty()) {
    const Step step = stack.back();
    stack.pop_back();
    PyObject* item = nullptr;
    if (step.end) {
      item = Py_BuildValue("(s)", "end");
    } else if (const dovrel::XmlString* t = step.node->text()) {
      PyObject* text = str(*t);
      item = text ? Py_BuildValue("(sN)", "text", text) : nullptr;
    } else {
      const dovrel::XmlElement& e = *step.node->element();
      PyObject* attrs = PyList_New(0);
      bool ok = attrs != nullptr;
      for (const dovrel::XmlAttribute& at : e.attributes) {
        if (!ok) break;
        PyObject* ns = ns_obj(at.ns);
        PyObject* local = str(at.local_name);
        PyObject* value = str(at.value);
        ok = ns && local && value && append(attrs, Py_BuildValue("(NNN)", ns, local, value));
      }
      if (ok) {
        PyObject* ns = ns_obj(e.ns);
        PyObject* local = str(e.local_name);
        item = ns && local ? Py_BuildValue("(sNNN)", "start", ns, local, attrs) : nullptr;
      } else {
        Py_XDECREF(attrs);
      }
      stack.push_back({step.node, true});
      for (auto it = e.children.rbegin(); it != e.children.rend(); ++it) stack.push_back({&*it, false});
    }
    if (!append(out.get(), item)) return std::unexpected(Failure::pending());
  }
  return out;
}

// A list of (name, value) pairs as Python tuples; `value` is bytes, or the
// text of an error (str), or None.
struct NamedResult {
  std::string name;
  std::optional<platform::SharedBytes> bytes;
  std::optional<std::string> error;
};

Answer named_results(const std::vector<NamedResult>& results) {
  py::Ref out = py::Ref::steal(PyList_New(0));
  if (!out) return std::unexpected(Failure::pending());
  for (const NamedResult& r : results) {
    PyObject* name = PyUnicode_DecodeUTF8(r.name.data(), static_cast<Py_ssize_t>(r.name.size()), "replace");
    PyObject* value = nullptr;
    if (r.bytes) value = PyBytes_FromStringAndSize(r.bytes->data(), static_cast<Py_ssize_t>(r.bytes->size()));
    else if (r.error) value = PyUnicode_FromStringAndSize(r.error->data(), static_cast<Py_ssize_t>(r.error->size()));
    else value = (Py_INCREF(Py_None), Py_None);
    PyObject* pair = name && value ? Py_BuildValue("(NN)", name, value) : nullptr;
    if (!pair) {
      Py_XDECREF(name);
      Py_XDECREF(value);
      return std::unexpected(Failure::pending());
    }
    const int rc = PyList_Append(out.get(), pair);
    Py_DECREF(pair);
    if (rc != 0) return std::unexpected(Failure::pending());
  }
  return out;
}

// Every stream of a compound file in walk order: [(path, bytes)]. A file
// that does not open or a stream that fails raises ValueError.
Answer dovrel_cfb_streams_body(const Args& a) {
  PY_TRY(data, a.bytes(0));
  std::vector<NamedResult> results;
  std::optional<std::string> failure;
  {
    py::GilRelease unlocked;
    auto file = platform::cfb::CompoundFile::open(data);
    if (!file) {
      failure = file.error().text;
    } else {
      for (const platform::cfb::Entry& e : file->entries()) {
        if (e.kind != platform::cfb::EntryKind::Stream) continue;
        std::string path = file->path_of(e);
        auto bytes = dovrel::read_cfb_stream(*file, path);
        if (!bytes) {
          failure = bytes.error().display();
          break;
        }
        results.push_back({std::move(path), platform::SharedBytes(std::move(*bytes)), std::nullopt});
      }
    }
  }
  if (failure) return std::unexpected(py::value_error(*failure));
  return named_results(results);
}

// Opens a package from the first argument and calls `each(package, name,
// results)` for every entry name, with the interpreter lock released; a
// package that does not open, or an error `each` returns, raises
// ValueError with its text.
template <typename Each>
Answer over_package_entries(const Args& a, Each&& each) {
  PY_TRY(data, a.bytes(0));
  std::vector<NamedResult> results;
  std::optional<std::string> failure;
  {
    py::GilRelease unlocked;
    auto package = dovrel::Package::open(data);
    if (!package) failure = package.error().display();
    for (std::string& name : package ? package->entry_names() : std::vector<std::string>{}) {
      failure = each(*package, std::move(name), results);
      if (failure) break;
    }
  }
  if (failure) return std::unexpected(py::value_error(*failure));
  return named_results(results);
}

// Every entry of a ZIP package in directory order: [(name, bytes)]. The
// first failure raises ValueError with its text.
Answer dovrel_package_entries_body(const Args& a) {
  return over_package_entries(a, [](dovrel::Package& package, std::string name,
                                    std::vector<NamedResult>& results) -> std::optional<std::string> {
    auto bytes = package.read_entry_capped(name);
    if (!bytes) return bytes.error().display();
    results.push_back({std::move(name), bytes->value_or(platform::SharedBytes()), std::nullopt});
    return std::nullopt;
  });
}

// Every .xml and .rels entry of a package read as a required XML part:
// [(name, None or the error's text)]. A package that does not open raises.
Answer dovrel_package_xml_body(const Args& a) {
  return over_package_entries(a, [](dovrel::Package& package, std::string name,
                                    std::vector<NamedResult>& results) -> std::optional<std::string> {
    if (!name.ends_with(".xml") && !name.ends_with(".rels")) return std::nullopt;
    auto part = package.read_xml_part_strict(name);
    std::optional<std::string> error;
    if (!part) error = part.error().display();
    results.push_back({std::move(name), std::nullopt, std::move(error)});
    return std::nullopt;
  });
}

// Reads every entry of a package and hands none back (for timing the
// package layer alone). The first failure raises ValueError with its text.
Answer dovrel_package_read_all_body(const Args& a) {
  auto done = over_package_entries(
      a, [](dovrel::Package& package, std::string name, std::vector<NamedResult>&) -> std::optional<std::string> {
        auto bytes = package.read_entry_capped(name);
        if (!bytes) return bytes.error().display();
        return std::nullopt;
      });
  if (!done) return done;
  return none();
}

// A Python list of the texts.
PyObject* str_list(const std::vector<std::string>& texts) {
  PyObject* list = PyList_New(static_cast<Py_ssize_t>(texts.size()));
  for (std::size_t i = 0; list && i < texts.size(); ++i) {
    PyObject* s = PyUnicode_FromStringAndSize(texts[i].data(), static_cast<Py_ssize_t>(texts[i].size()));
    if (!s) {
      Py_DECREF(list);
      return nullptr;
    }
    PyList_SetItem(list, static_cast<Py_ssize_t>(i), s);  // steals s
  }
  return list;
}

// Parses one part and runs `convert` over it without the interpreter lock;
// a parse failure raises ValueError with its text.
template <typename T, typename F>
Result<T> with_parsed_part(const Args& a, F&& convert) {
  PY_TRY(data, a.bytes(0));
  std::optional<dovrel::DocError> failure;
  T out{};
  {
    py::GilRelease unlocked;
    auto parsed = dovrel::parse_xml(data);
    if (parsed) out = convert(*parsed);
    else failure.emplace(std::move(parsed.error()));
  }
  if (failure) return std::unexpected(py::value_error(failure->display()));
  return out;
}

// The equations of every m:oMathPara of an OOXML part, in document order:
// one list of TeX texts per paragraph.
Answer dovrel_omml_to_math_body(const Args& a) {
  using Equations = std::vector<std::vector<std::string>>;
  PY_TRY(paragraphs, with_parsed_part<Equations>(a, [](const dovrel::XmlElement& document) {
    Equations out;
    for (const dovrel::XmlElement& para : document.descendants_named(dovrel::math::kOfficeMathNs, "oMathPara"))
      out.push_back(dovrel::math::omml_element_to_math(para));
    return out;
  }));
  py::Ref list = py::Ref::steal(PyList_New(0));
  if (!list) return std::unexpected(Failure::pending());
  for (const auto& equations : paragraphs) {
    PyObject* item = str_list(equations);
    const int rc = item ? PyList_Append(list.get(), item) : -1;
    Py_XDECREF(item);
    if (rc != 0) return std::unexpected(Failure::pending());
  }
  return list;
}

// The TeX of every outermost element named "math" of a part, in document
// order.
Answer dovrel_mathml_to_tex_body(const Args& a) {
  PY_TRY(formulas, with_parsed_part<std::vector<std::string>>(a, [](const dovrel::XmlElement& document) {
    std::vector<std::string> out;
    std::vector<const dovrel::XmlElement*> stack{&document};
    while (!stack.empty()) {
      const dovrel::XmlElement* e = stack.back();
      stack.pop_back();
      if (e->local_name == "math") {
        out.push_back(dovrel::math::mathml_element_to_tex(*e));
        continue;
      }
      for (auto it = e->children.rbegin(); it != e->children.rend(); ++it)
        if (const dovrel::XmlElement* c = it->element()) stack.push_back(c);
    }
    return out;
  }));
  PyObject* list = str_list(formulas);
  if (!list) return std::unexpected(Failure::pending());
  return py::Ref::steal(list);
}

// The TeX texts of the math tables, for checking them with a TeX parser:
// {"symbols": [(code point, tex)], "delimiters": [...], "mathml_accents":
// [(code point, over, under)], "omml_accents": [(code point, command)],
// "fonts": [command], "operator_names": [name]}.
Answer dovrel_math_tables_body() {
  namespace m = dovrel::math;
  py::Ref dict = py::Ref::steal(PyDict_New());
  if (!dict) return std::unexpected(Failure::pending());
  auto put = [&](const char* key, PyObject* value) {
    if (!value) return false;
    const int rc = PyDict_SetItemString(dict.get(), key, value);
    Py_DECREF(value);
    return rc == 0;
  };
  auto pairs = [](auto table, auto fields) {
    PyObject* list = PyList_New(0);
    for (const auto& e : table) {
      if (!list) break;
      PyObject* item = fields(e);
      if (!item || PyList_Append(list, item) != 0) {
        Py_XDECREF(item);
        Py_DECREF(list);
        return static_cast<PyObject*>(nullptr);
      }
      Py_DECREF(item);
    }
    return list;
  };
  auto sv = [](std::string_view s) { return PyUnicode_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size())); };
  std::vector<std::string> fonts, names;
  for (int f = 0; f <= static_cast<int>(m::MathFont::Monospace); ++f)
    fonts.emplace_back(m::math_font_command(static_cast<m::MathFont>(f)));
  for (std::string_view n : m::operator_names()) names.emplace_back(n);
  const bool ok =
      put("symbols", pairs(m::symbol_table(), [&](const m::SymbolEntry& e) {
            return Py_BuildValue("(kN)", static_cast<unsigned long>(e.ch), sv(e.tex));
          })) &&
      put("delimiters", pairs(m::delimiter_table(), [&](const m::DelimiterEntry& e) {
            return Py_BuildValue("(kN)", static_cast<unsigned long>(e.ch), sv(e.tex));
          })) &&
      put("mathml_accents", pairs(m::mathml_accent_table(), [&](const m::UnderOverAccentEntry& e) {
            return Py_BuildValue("(kNN)", static_cast<unsigned long>(e.ch), sv(e.over), sv(e.under));
          })) &&
      put("omml_accents", pairs(m::omml_accent_table(), [&](const m::AccentEntry& e) {
            return Py_BuildValue("(kN)", static_cast<unsigned long>(e.ch), sv(e.command));
          })) &&
      put("fonts", str_list(fonts)) && put("operator_names", str_list(names));
  if (!ok) return std::unexpected(Failure::pending());
  return dict;
}

// Markdown of a one-block model made of text runs: `runs` is a list of
// (text, flags) with flags drawn from "b" (bold), "i" (italic), "s"
// (strikethrough), "c" (code); flags "n" alone make a line break. `place` is "paragraph", "heading" (level 2)
// or "cell": a table whose header row is (runs, "end") and whose one body
// row is ("start", runs).
Answer dovrel_render_runs_body(const Args& a) {
  PY_TRY(place, a.text(0));
  PY_TRY(list, a.list(1));
  std::vector<dovrel::Inline> runs;
  const Py_ssize_t n = PyList_Size(list);
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* item = PyList_GetItem(list, i);
    PyObject* text = PyTuple_Check(item) && PyTuple_Size(item) == 2 ? PyTuple_GetItem(item, 0) : nullptr;
    PyObject* flags = text ? PyTuple_GetItem(item, 1) : nullptr;
    if (!text || !PyUnicode_Check(text) || !PyUnicode_Check(flags))
      return std::unexpected(py::type_error("runs must be (str, str) tuples"));
    Py_ssize_t tn = 0, fn = 0;
    const char* tp = PyUnicode_AsUTF8AndSize(text, &tn);
    const char* fp = PyUnicode_AsUTF8AndSize(flags, &fn);
    if (!tp || !fp) return std::unexpected(Failure::pending());
    const std::string_view f(fp, static_cast<std::size_t>(fn));
    if (f == "n") {
      runs.push_back(dovrel::LineBreak{});
      continue;
    }
    dovrel::Text run{std::string(tp, static_cast<std::size_t>(tn))};
    run.bold = f.find('b') != f.npos;
    run.italic = f.find('i') != f.npos;
    run.strikethrough = f.find('s') != f.npos;
    run.code = f.find('c') != f.npos;
    runs.push_back(std::move(run));
  }
  dovrel::DocumentModel model;
  if (place == "heading") {
    model.blocks.push_back(dovrel::Heading{std::move(runs), std::nullopt, 2});
  } else if (place == "cell") {
    auto cell = [](std::vector<dovrel::Inline> inlines) {
      std::vector<dovrel::Block> blocks;
      blocks.push_back(dovrel::Paragraph{std::move(inlines)});
      return dovrel::TableSlot{dovrel::TableSlot::Cell{std::move(blocks), 1, 1}};
    };
    dovrel::Table table;
    table.header_rows = 1;
    table.rows.push_back({cell(runs), cell({dovrel::Text{"end"}})});
    table.rows.push_back({cell({dovrel::Text{"start"}}), cell(std::move(runs))});
    model.blocks.push_back(std::move(table));
  } else {
    model.blocks.push_back(dovrel::Paragraph{std::move(runs)});
  }
  return new_str(dovrel::render_markdown(model));
}

PyMethodDef kMethods[] = {
    KREL_FASTCALL_DEF(pairs_iter, "pairs_iter(items, source)", ""),
    KREL_FASTCALL_DEF(triples_iter, "triples_iter(items, source)", ""),
    KREL_FASTCALL_DEF(deadline_probe, "deadline_probe(*, deadline_ms=None, sleep_ms=0.0)", ""),
    KREL_FASTCALL_DEF(unit_interval, "unit_interval(name, value, show_value)", ""),
    KREL_FASTCALL_DEF(strict_int, "strict_int(bands)", ""),
    KREL_FASTCALL_DEF(flag, "flag(value)", ""),
    KREL_FASTCALL_DEF(plain_float, "plain_float(value)", ""),
    KREL_FASTCALL_DEF(pattern_build_limit, "pattern_build_limit(patterns, limit)", ""),
    KREL_NOARGS_DEF(panic, ""),
    KREL_FASTCALL_DEF(dovrel_parse_xml, "dovrel_parse_xml(data)", ""),
    KREL_FASTCALL_DEF(dovrel_parse_xml_only, "dovrel_parse_xml_only(data)", ""),
    KREL_FASTCALL_DEF(dovrel_cfb_streams, "dovrel_cfb_streams(data)", ""),
    KREL_FASTCALL_DEF(dovrel_package_entries, "dovrel_package_entries(data)", ""),
    KREL_FASTCALL_DEF(dovrel_package_xml, "dovrel_package_xml(data)", ""),
    KREL_FASTCALL_DEF(dovrel_package_read_all, "dovrel_package_read_all(data)", ""),
    KREL_FASTCALL_DEF(dovrel_omml_to_math, "dovrel_omml_to_math(data)", ""),
    KREL_FASTCALL_DEF(dovrel_mathml_to_tex, "dovrel_mathml_to_tex(data)", ""),
    KREL_NOARGS_DEF(dovrel_math_tables, ""),
    KREL_FASTCALL_DEF(dovrel_render_runs, "dovrel_render_runs(place, runs)", ""),
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef kDef = {PyModuleDef_HEAD_INIT, "_krel_testhooks", "", 0, kMethods, nullptr, nullptr, nullptr, nullptr};

}  // namespace
}  // namespace krel::bindings

extern "C" __attribute__((visibility("default"))) PyObject* PyInit__krel_testhooks(void) {
  PyObject* m = PyModule_Create(&krel::bindings::kDef);
  if (m) {
    PyObject* panic_type = platform::py::panic_exception_type();
    Py_XINCREF(panic_type);
    if (!panic_type || PyModule_AddObject(m, "PanicException", panic_type) < 0) {
      Py_XDECREF(panic_type);
      Py_DECREF(m);
      return nullptr;
    }
  }
  return m;
}
