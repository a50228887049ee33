// The _krel_documents module: argument checks, the detached read and
// conversion, and the conversion of failures into Python exceptions.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "documents/dispatch.h"
#include "documents/format.h"
#include "documents/lanes.h"
#include "documents/source.h"
#include "documents/wide_text.h"
#include "dovrel/markdown.h"
#include "krel/modules.h"
#include "platform/debug_text.h"
#include "platform/py/glue.h"
#include "platform/utf8.h"

namespace krel::documents {
namespace {

namespace py = platform::py;
using py::Failure;
using py::Ref;
using py::Result;

// ---------------------------------------------------------------------------
// Exceptions

PyObject* needs_ocr_error_type() {
  // Created on the first call and then shared, so the class that raise_needs_ocr throws is the one
  // exported as NeedsOcrError and an except clause matches it. It derives from ValueError, so code
  // that catches ValueError catches it too. The static keeps its own reference for the life of the
  // process.
  static PyObject* type = PyErr_NewExceptionWithDoc(
      "_krel_documents.NeedsOcrError",
      "Scanned or image-only pages that no local engine can read: route the document to an OCR stage.\n\n"
      "Instances raised by this module carry `pages` (0-based page indices, the convention of pages= and "
      "pages_needing_ocr) and `page_count`; an instance constructed by a caller carries neither.",
      PyExc_ValueError, nullptr);
  return type;
}

// Chooses the Python class for an I/O failure. All the classes here derive from OSError except
// MemoryError, so a caller catching OSError will not see the OutOfMemory case. Kinds without a
// class of their own become a plain OSError.
PyObject* io_exception_class(platform::IoKind kind) {
  using platform::IoKind;
  switch (kind) {
    case IoKind::NotFound: return PyExc_FileNotFoundError;
    case IoKind::PermissionDenied: return PyExc_PermissionError;
    case IoKind::ConnectionRefused: return PyExc_ConnectionRefusedError;
    case IoKind::ConnectionReset: return PyExc_ConnectionResetError;
    case IoKind::ConnectionAborted: return PyExc_ConnectionAbortedError;
    case IoKind::BrokenPipe: return PyExc_BrokenPipeError;
    case IoKind::AlreadyExists: return PyExc_FileExistsError;
    case IoKind::WouldBlock: return PyExc_BlockingIOError;
    case IoKind::NotADirectory: return PyExc_NotADirectoryError;
    case IoKind::IsADirectory: return PyExc_IsADirectoryError;
    case IoKind::TimedOut: return PyExc_TimeoutError;
    case IoKind::Interrupted: return PyExc_InterruptedError;
    case IoKind::OutOfMemory: return PyExc_MemoryError;
    case IoKind::Other: break;
  }
  return PyExc_OSError;
}

// One argument, the error's text: errno, strerror and filename stay None.
PyObject* raise_io(const platform::IoError& e) {
  // The text is decoded as UTF-8; if that or a later step fails, the Python error of that step is
  // left set. The function returns nullptr on each path, which lets callers write return
  // raise_io(...).
  Ref text = Ref::steal(PyUnicode_FromStringAndSize(e.text.data(), static_cast<Py_ssize_t>(e.text.size())));
  if (!text) return nullptr;
  Ref args = Ref::steal(PyTuple_Pack(1, text.get()));
  if (!args) return nullptr;
  Ref exc = Ref::steal(PyObject_CallObject(io_exception_class(e.kind), args.get()));
  if (!exc) return nullptr;
  // The type is taken from the finished instance, so the type and the value handed to the
  // interpreter always agree.
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exc.get())), exc.get());
  return nullptr;
}

PyObject* raise_needs_ocr(const std::vector<std::uint32_t>& pages, std::uint32_t page_count) {
  std::string indices;
  // The separator goes before every index but the first: pages 0 and 2 of a five-page document
  // give "pages 0, 2 of 5 need OCR".
  for (std::size_t i = 0; i < pages.size(); ++i) indices += (i ? ", " : "") + std::to_string(pages[i]);
  std::string message = fmt::format(
      "pages {} of {} need OCR (indices are 0-based, like pages=): route this document to an OCR stage", indices,
      page_count);
  PyObject* type = needs_ocr_error_type();
  if (!type) return nullptr;
  Ref exc = Ref::steal(PyObject_CallFunction(type, "s#", message.data(), static_cast<Py_ssize_t>(message.size())));
  if (!exc) return nullptr;
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(pages.size())));
  if (!list) return nullptr;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    PyObject* n = PyLong_FromUnsignedLong(pages[i]);
    if (!n) return nullptr;
    // PyList_SetItem takes over the reference to n, so n must not be released here. If a later
    // number cannot be made, dropping the list frees those already stored.
    PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), n);
  }
  // Both attributes are attached before the exception is set, so a handler never meets an instance
  // raised here without pages and page_count.
  if (PyObject_SetAttrString(exc.get(), "pages", list.get()) < 0) return nullptr;
  Ref count = Ref::steal(PyLong_FromUnsignedLong(page_count));
  if (!count || PyObject_SetAttrString(exc.get(), "page_count", count.get()) < 0) return nullptr;
  PyErr_SetObject(type, exc.get());
  return nullptr;
}

PyObject* raise_documents_error(const DocumentsError& e) {
  using K = DocumentsError::Kind;
  // Runs with the interpreter lock held. Unrecognized, PagesRefused and Message share the default
  // branch, since each carries its finished text; a new kind that keeps its data in other fields
  // needs its own case, or it would raise an empty message.
  switch (e.kind) {
    case K::Io: return raise_io(e.io);
    case K::UnsupportedBackend:
      return Failure(PyExc_ValueError, fmt::format("backend \"{}\" cannot read format \"{}\": use backend='auto'",
                                                   e.backend_name, e.format_name))
          .raise();
    case K::NeedsOcr: return raise_needs_ocr(e.pages, e.page_count);
    default: return Failure(PyExc_ValueError, e.message).raise();
  }
}

PyObject* raise_pdf_lane_failure(const PdfLaneFailure& f) {
  // Only the two I/O kinds fill the io field; all the others carry text and become ValueError.
  if (f.kind == PdfLaneFailure::Kind::SourceIo || f.kind == PdfLaneFailure::Kind::EngineIo) return raise_io(f.io);
  return Failure(PyExc_ValueError, f.text).raise();
}

// ---------------------------------------------------------------------------
// PdfClassification

struct PdfClassificationObject {
  // The head must stay first, because as_classification casts between PyObject and this struct.
  // The vectors are held by pointer since the memory comes from the type's allocator and no C++
  // constructor runs on it.
  PyObject_HEAD
  std::vector<std::uint8_t>* page_kinds;
  std::vector<std::uint64_t>* pages_needing_ocr;
  std::uint64_t page_count;
};

// Positions match the page kind bytes: 0 is "text" and 4 is "empty". classification_has_text and
// classification_image_only test the same numbers directly, so a change of order has to be made in
// all three places.
constexpr const char* kPageKindNames[] = {"text", "scanned", "image_text", "mixed", "empty"};

PdfClassificationObject* as_classification(PyObject* self) { return reinterpret_cast<PdfClassificationObject*>(self); }

void classification_dealloc(PyObject* self) {
  auto* obj = as_classification(self);
  // Either pointer may still be null when build_classification fails halfway; delete accepts that.
  delete obj->page_kinds;
  delete obj->pages_needing_ocr;
  // The type is read before the object is freed and released after it. An instance of a heap type
  // owns a reference to its type, so leaving out the last step would leak one reference per
  // object.
  PyTypeObject* tp = Py_TYPE(self);
  auto free_fn = reinterpret_cast<freefunc>(PyType_GetSlot(tp, Py_tp_free));
  free_fn(self);
  Py_DECREF(tp);
}

PyObject* classification_page_count(PyObject* self, void*) {
  return PyLong_FromUnsignedLongLong(as_classification(self)->page_count);
}

PyObject* classification_page_kinds(PyObject* self, void*) {
  return py::guard([&]() -> PyObject* {
    const auto& kinds = *as_classification(self)->page_kinds;
    Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(kinds.size())));
    if (!list) return nullptr;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
      // A kind byte outside the table is shown as "empty" instead of reading past the array: 7
      // picks index 4.
      PyObject* s = PyUnicode_FromString(kPageKindNames[kinds[i] < 5 ? kinds[i] : 4]);
      if (!s) return nullptr;
      PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), s);
    }
    return list.release();
  });
}

PyObject* classification_pages_needing_ocr(PyObject* self, void*) {
  return py::guard([&]() -> PyObject* {
    // The list is built anew on each access, so a caller who changes it does not change the
    // object. py::guard keeps C++ exceptions from crossing into the interpreter.
    const auto& pages = *as_classification(self)->pages_needing_ocr;
    Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(pages.size())));
    if (!list) return nullptr;
    for (std::size_t i = 0; i < pages.size(); ++i) {
      PyObject* n = PyLong_FromUnsignedLongLong(pages[i]);
      if (!n) return nullptr;
      PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), n);
    }
    return list.release();
  });
}

PyObject* classification_has_text(PyObject* self, void*) {
  // Kinds 0, 2 and 3 are "text", "image_text" and "mixed". Kinds 1 and 3 together give True; 1 and
  // 4 give False.
  for (std::uint8_t k : *as_classification(self)->page_kinds)
    if (k == 0 || k == 2 || k == 3) Py_RETURN_TRUE;
  Py_RETURN_FALSE;
}

PyObject* classification_image_only(PyObject* self, void*) {
  auto* obj = as_classification(self);
  // Without this test a document of no pages would pass the loop untouched and be called
  // image-only. An "empty" page also makes the answer False, as it is not a scan.
  if (obj->page_count == 0) Py_RETURN_FALSE;
  for (std::uint8_t k : *obj->page_kinds)
    if (k != 1) Py_RETURN_FALSE;
  Py_RETURN_TRUE;
}

PyGetSetDef kClassificationGetSet[] = {
    {"page_count", classification_page_count, nullptr, "The number of pages in the document.", nullptr},
    {"page_kinds", classification_page_kinds, nullptr,
     "A new list with each page's kind in page order: \"text\", \"scanned\", \"image_text\", \"mixed\" or \"empty\".",
     nullptr},
    {"pages_needing_ocr", classification_pages_needing_ocr, nullptr,
     "A new list of the 0-based indices of the pages that need OCR.", nullptr},
    {"has_text", classification_has_text, nullptr,
     "True when at least one page is \"text\", \"image_text\" or \"mixed\".", nullptr},
    {"image_only", classification_image_only, nullptr,
     "True when the document has pages and every page is \"scanned\".", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyType_Slot kClassificationSlots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(classification_dealloc)},
    {Py_tp_getset, kClassificationGetSet},
    {Py_tp_doc, const_cast<char*>(
                    "The result of pdf_classify: per-page kinds with the routing rules derived for the caller "
                    "(has_text: some page has a text layer; image_only: every page is a scan; pages_needing_ocr: "
                    "the pages to send to OCR).")},
    {0, nullptr},
};

// Instantiation from Python is disallowed because an object made that way would have null vectors,
// which the getters dereference. build_classification is the one place that creates instances.
PyType_Spec kClassificationSpec = {
    "_krel_documents.PdfClassification",
    static_cast<int>(sizeof(PdfClassificationObject)),
    0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION,
    kClassificationSlots,
};

PyObject* classification_type() {
  // Built once from the spec; the static holds a reference, so the type outlives its instances and
  // any module that exports it.
  static PyObject* type = PyType_FromSpec(&kClassificationSpec);
  return type;
}

PyObject* build_classification(PdfClassifyResult r) {
  PyObject* type = classification_type();
  if (!type) return nullptr;
  // The allocator is fetched from the type and called directly, as calling the type itself is
  // disallowed.
  auto alloc = reinterpret_cast<allocfunc>(PyType_GetSlot(reinterpret_cast<PyTypeObject*>(type), Py_tp_alloc));
  PyObject* self = alloc(reinterpret_cast<PyTypeObject*>(type), 0);
  if (!self) return nullptr;
  auto* obj = as_classification(self);
  // Both pointers are cleared before anything can throw, because the handler below releases the
  // object and its dealloc deletes them.
  obj->page_kinds = nullptr;
  obj->pages_needing_ocr = nullptr;
  obj->page_count = r.page_count;
  try {
    obj->page_kinds = new std::vector<std::uint8_t>(std::move(r.page_kinds));
    obj->pages_needing_ocr = new std::vector<std::uint64_t>(std::move(r.pages_needing_ocr));
  } catch (...) {
    // The half-built object is freed first, then the exception goes on to the guard around
    // pdf_classify, which is the caller.
    Py_DECREF(self);
    throw;
  }
  return self;
}

// ---------------------------------------------------------------------------
// Argument rules

bool is_none_or_absent(PyObject* o) { return o == nullptr || o == Py_None; }

PyObject* new_str(std::string_view s) { return PyUnicode_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size())); }

// A converted document's text. Texts with non-ASCII characters go through
// wchar_t units (up to a size, as the units take four times the bytes):
// CPython's UTF-8 decoder is twice as slow on them and widens its result
// once per wider character met, where a str from wchar_t units is
// allocated once at its final width. ASCII, short and ill-formed texts
// (which then fail as before) take the UTF-8 road.
PyObject* new_text_str(std::string_view s) {
  constexpr std::size_t kFrom = 256, kUpTo = std::size_t{1} << 28;
  // The units of texts up to this many bytes (2 MiB of units at most) stay
  // allocated for the thread's next text: a fresh buffer of that size per
  // conversion costs the allocator's consolidation and a round of page
  // faults each time.
  constexpr std::size_t kKeptBytes = (std::size_t{2} << 20) / sizeof(wchar_t);
  // Short texts, texts above 256 MiB and pure ASCII leave here; first_non_ascii gives the text's
  // size when it finds nothing.
  if (s.size() < kFrom || s.size() > kUpTo || platform::utf8::first_non_ascii(s) == s.size()) return new_str(s);
  thread_local std::wstring kept;
  std::wstring fresh;
  // UTF-8 text never has more code points than bytes, so the byte size bounds the units. With a
  // four-byte wchar_t the limit is 524,288 bytes; larger texts use the local buffer, which is
  // freed on return.
  std::wstring& units = s.size() <= kKeptBytes ? kept : fresh;
  if (!utf8_to_wide(s, units)) return new_str(s);
  return PyUnicode_FromWideChar(units.data(), static_cast<Py_ssize_t>(units.size()));
}

// The source: exactly one of path and data.
Result<Source> source_rule(const char* function, PyObject* path, PyObject* data) {
  // None counts as not given, so path=None with data=b"..." is accepted. Exactly one of the two
  // must remain, and these checks come before any look at types.
  bool has_path = !is_none_or_absent(path), has_data = !is_none_or_absent(data);
  if (!has_path && !has_data)
    return std::unexpected(py::type_error(
        fmt::format("{}: missing required argument — pass path (a file path) or data (the document bytes)", function)));
  if (has_path && has_data)
    return std::unexpected(py::value_error(fmt::format("{}: pass either path or data, not both", function)));
  if (has_data) {
    // Only bytes and its subclasses pass; a bytearray is refused. The content is later read with
    // the lock released, which relies on an object that cannot change meanwhile.
    if (!PyBytes_Check(data))
      return std::unexpected(py::type_error("data must be bytes (the document's content), not " + py::type_name(data)));
    char* p = nullptr;
    Py_ssize_t n = 0;
    if (PyBytes_AsStringAndSize(data, &p, &n) < 0) return std::unexpected(Failure::pending());
    // This is a view into the Python object, not a copy. It holds only as long as the caller's
    // argument does, that is, for the duration of the call.
    return DataSource{std::string_view(p, static_cast<std::size_t>(n))};
  }
  Ref text;
  if (PyUnicode_Check(path)) {
    text = Ref::borrow(path);
  } else {
    // The protocol method is called directly rather than through os.fspath,
    // whose own TypeError would replace ours when the method returns neither
    // str nor bytes; an exception raised by the method itself travels on.
    Ref method = Ref::steal(PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(path)), "__fspath__"));
    // The method was looked up on the type, so the object itself has to be passed as its argument.
    // A missing method clears the error and leaves text empty, which the type check below reports;
    // any other lookup error is passed on.
    if (method) {
      text = Ref::steal(PyObject_CallFunctionObjArgs(method.get(), path, nullptr));
      if (!text) return std::unexpected(Failure::pending());
    } else if (PyErr_ExceptionMatches(PyExc_AttributeError)) {
      PyErr_Clear();
    } else {
      return std::unexpected(Failure::pending());
    }
  }
  // This also catches an __fspath__ that returns bytes, since only str paths are accepted.
  if (!text || !PyUnicode_Check(text.get()))
    return std::unexpected(py::type_error("path must be a str or os.PathLike, not " + py::repr_text(path)));
  auto view = py::utf8_view_or_clear(text.get());
  if (!view)
    return std::unexpected(
        py::value_error("path must be valid Unicode (no lone surrogates), not " + py::repr_text(text.get())));
  // C file functions end a path at its first null character, so a path such as "a\0b" would open a
  // file named "a" instead.
  if (view->find('\0') != std::string_view::npos)
    return std::unexpected(py::value_error("path must be a valid filesystem path (no embedded null byte), not " +
                                           py::repr_text(text.get())));
  // The path is copied because text may be a temporary from __fspath__ that is released when this
  // function returns.
  return PathSource{std::string(*view)};
}

Result<std::optional<std::string_view>> format_rule(PyObject* format) {
  // Only the type and the encoding are checked here; whether the name is known is decided in
  // resolve_document_format. The returned view points into the str argument and must not outlive
  // the call.
  if (is_none_or_absent(format)) return std::nullopt;
  if (!PyUnicode_Check(format))
    return std::unexpected(py::type_error(
        "format must be a format-name string like \"pdf\" (or None to sniff it from the content), not " +
        py::repr_text(format)));
  auto view = py::utf8_view_or_clear(format);
  if (!view)
    return std::unexpected(
        py::value_error("format must be valid Unicode (no lone surrogates), not " + py::repr_text(format)));
  return *view;
}

Result<Backend> backend_rule(PyObject* backend) {
  if (is_none_or_absent(backend)) return Backend::Auto;
  if (!PyUnicode_Check(backend))
    return std::unexpected(
        py::type_error("backend must be one of ('auto', 'kolim', 'dovrel'), not " + py::repr_text(backend)));
  auto view = py::utf8_view_or_clear(backend);
  if (!view)
    return std::unexpected(
        py::value_error("backend must be valid Unicode (no lone surrogates), not " + py::repr_text(backend)));
  // Names match exactly, case included: "Kolim" is refused. None was already turned into Auto
  // above.
  if (*view == "auto") return Backend::Auto;
  if (*view == "kolim") return Backend::Kolim;
  if (*view == "dovrel") return Backend::Dovrel;
  return std::unexpected(
      py::value_error("backend must be one of ('auto', 'kolim', 'dovrel'), not " + platform::debug_quoted(*view)));
}

// The interpreter's conversion to a signed 64-bit integer; nullopt (error
// cleared) when it fails.
std::optional<long long> as_i64(PyObject* o) {
  long long v = PyLong_AsLongLong(o);
  // -1 is both a valid value and the error signal, so the pending exception has to be asked as
  // well. Clearing it lets each caller word its own message.
  if (v == -1 && PyErr_Occurred()) {
    PyErr_Clear();
    return std::nullopt;
  }
  return v;
}

constexpr const char* kBoolPages = "booleans are not page indices: pages= takes 0-based ints";

Result<std::uint64_t> page_index_rule(PyObject* item) {
  // bool is a subclass of int, so True would otherwise be taken as page 1. This has to come before
  // the conversion.
  if (PyBool_Check(item)) return std::unexpected(py::type_error(kBoolPages));
  if (auto v = as_i64(item)) {
    if (*v < 0)
      return std::unexpected(
          py::value_error(fmt::format("page indices are 0-based and cannot be negative, not {}", *v)));
    return static_cast<std::uint64_t>(*v);
  }
  // Reaching this line means that the conversion failed: an int did not fit into 64 bits, and
  // anything else was no integer at all.
  if (PyLong_Check(item))
    return std::unexpected(py::value_error(fmt::format("page index {} is too large", py::repr_text(item))));
  return std::unexpected(py::type_error("pages= indices must be ints, not " + py::repr_text(item)));
}

constexpr std::uint64_t kMaxPageIndex = 8'388'607;

// Turns the argument into a sorted list of distinct pages, or nullopt for the whole document. The
// page count is not known yet, so an index past the end of the document is not noticed here.
Result<PageSelection> pages_rule(PyObject* pages) {
  if (is_none_or_absent(pages)) return std::nullopt;
  if (PyBool_Check(pages)) return std::unexpected(py::type_error(kBoolPages));
  std::vector<std::uint64_t> selection;
  // A tuple or a list cannot convert to an integer, so it falls through to its own branch with the
  // error already cleared. Objects that offer __index__ are accepted as a single page.
  if (auto v = as_i64(pages)) {
    if (*v < 0)
      return std::unexpected(
          py::value_error(fmt::format("page indices are 0-based and cannot be negative, not {}", *v)));
    selection.push_back(static_cast<std::uint64_t>(*v));
  } else if (PyTuple_Check(pages)) {
    if (PyTuple_Size(pages) != 2)
      return std::unexpected(
          py::value_error("a pages= tuple is a (start, stop) range: pass a list for an explicit page set"));
    auto start = page_index_rule(PyTuple_GetItem(pages, 0));
    if (!start) return std::unexpected(start.error());
    auto stop = page_index_rule(PyTuple_GetItem(pages, 1));
    if (!stop) return std::unexpected(stop.error());
    // Ranges are half-open, so (3, 3) is empty and refused just like (5, 2). Later code may
    // therefore rely on start being below stop.
    if (*start >= *stop)
      return std::unexpected(py::value_error(fmt::format(
          "the pages= range ({}, {}) selects no pages (ranges are half-open, indices 0-based: (1, 3) is the second and "
          "third pages)",
          *start, *stop)));
    // The range is about to be written out page by page, so it is bounded first. At eight bytes
    // per entry, the longest range allowed takes just under 64 MiB. The message names start if
    // that is already too high, otherwise stop.
    if (*start > kMaxPageIndex || *stop > kMaxPageIndex)
      return std::unexpected(py::value_error(fmt::format(
          "the pages= range ({}, {}) cannot name a page: page index {} is beyond what any PDF can carry (every page is "
          "an object with a cross-reference entry, and the implementation limit is {} entries), so the range is "
          "refused before it can be built",
          *start, *stop, *start > kMaxPageIndex ? *start : *stop, kMaxPageIndex)));
    selection.reserve(*stop - *start);
    // The range (1, 3) yields 1 and 2.
    for (std::uint64_t i = *start; i < *stop; ++i) selection.push_back(i);
  } else if (PyList_Check(pages)) {
    Py_ssize_t initial = PyList_Size(pages);
    // Converting an item can run Python code that shortens the list, so its size is read again on
    // each round. The initial size caps the loop if that code appends instead.
    for (Py_ssize_t i = 0; i < initial && i < PyList_Size(pages); ++i) {
      Ref item = Ref::borrow(PyList_GetItem(pages, i));
      auto idx = page_index_rule(item.get());
      if (!idx) return std::unexpected(idx.error());
      selection.push_back(*idx);
    }
  } else if (PyLong_Check(pages)) {
    return std::unexpected(py::value_error(fmt::format("page index {} is too large", py::repr_text(pages))));
  } else {
    return std::unexpected(py::type_error(
        "pages must be an int (one 0-based page), a list of ints, or a (start, stop) tuple, not " +
        py::repr_text(pages)));
  }
  // unique removes only neighbouring repeats, so the sort must come first: [3, 1, 3] becomes 1, 3,
  // 3 and then 1, 3.
  std::sort(selection.begin(), selection.end());
  selection.erase(std::unique(selection.begin(), selection.end()), selection.end());
  // An empty list ends here. It is refused rather than read as the whole document, so a caller's
  // filter that matched nothing does not convert everything.
  if (selection.empty())
    return std::unexpected(py::value_error("pages= selected no pages: pass None for the whole document"));
  return selection;
}

Result<Password> password_rule(PyObject* password) {
  if (is_none_or_absent(password)) return std::nullopt;
  // The error messages name the type or the problem but never quote the value, unlike those of the
  // other rules, so a password does not end up in a traceback or a log.
  if (!PyUnicode_Check(password))
    return std::unexpected(py::type_error("password must be a str (the PDF's password), not " + py::type_name(password)));
  auto view = py::utf8_view_or_clear(password);
  if (!view)
    return std::unexpected(
        py::value_error("password must be valid Unicode (no lone surrogates), not a str carrying them"));
  return platform::SecretString(*view);
}

constexpr const char* kBudgetWhat = "the input ceiling in bytes, binding on every lane when explicit";

// Returns nullopt when no ceiling was given, which lets the reading code pick its default. Zero,
// negative numbers and bools are refused, so a present budget is at least 1.
Result<std::optional<std::uint64_t>> budget_rule(PyObject* max_bytes) {
  if (is_none_or_absent(max_bytes)) return std::nullopt;
  if (PyBool_Check(max_bytes))
    return std::unexpected(py::type_error(fmt::format("max_bytes must be an int ({}), not a bool", kBudgetWhat)));
  if (auto v = as_i64(max_bytes)) {
    if (*v <= 0)
      return std::unexpected(py::value_error(fmt::format("max_bytes must be positive ({}), not {}", kBudgetWhat, *v)));
    return static_cast<std::uint64_t>(*v);
  }
  if (PyLong_Check(max_bytes))
    return std::unexpected(py::value_error(fmt::format("max_bytes {} is too large", py::repr_text(max_bytes))));
  return std::unexpected(
      py::type_error(fmt::format("max_bytes must be an int ({}), not {}", kBudgetWhat, py::repr_text(max_bytes))));
}

// ---------------------------------------------------------------------------
// Functions

const py::Signature kConvertSignature(const char* name) {
  // The order of the names fixes the slot numbers that convert_body reads: path is 0 and max_bytes
  // is 6. None is marked as required, because the choice between path and data is left to
  // source_rule.
  return py::Signature{name, nullptr, {"path", "data", "format", "backend", "pages", "password", "max_bytes"}, 0, {}};
}

PyObject* convert_body(const char* name, Operation op, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  // Each operation has its own signature as each carries its function's name. They are static, so
  // they are built once and not on every call.
  static const py::Signature sig_md = kConvertSignature("to_markdown");
  static const py::Signature sig_txt = kConvertSignature("to_text");
  PyObject* slot[7];
  if (!py::bind_arguments(op == Operation::Markdown ? sig_md : sig_txt, args, nargs, kwnames, slot)) return nullptr;
  // Arguments are checked in signature order and the first failure is raised, so a call with
  // several bad arguments reports the leftmost. Everything is checked before the file is opened.
  auto source = source_rule(name, slot[0], slot[1]);
  if (!source) return source.error().raise();
  auto format = format_rule(slot[2]);
  if (!format) return format.error().raise();
  auto backend = backend_rule(slot[3]);
  if (!backend) return backend.error().raise();
  auto pages = pages_rule(slot[4]);
  if (!pages) return pages.error().raise();
  auto password = password_rule(slot[5]);
  if (!password) return password.error().raise();
  auto budget = budget_rule(slot[6]);
  if (!budget) return budget.error().raise();

  // Declared outside the block below because the failure must survive until the lock is held
  // again; Python exceptions cannot be raised without it.
  std::optional<std::expected<Converted, DocumentsError>> outcome;
  {
    // No Python call may be made while this object lives. The source and format views still point
    // into the caller's bytes and str objects, which the running call keeps alive and which cannot
    // change.
    py::GilRelease released;
    auto read = open_document_source(*source, *budget, *format, *backend);
    if (!read) {
      // A refusal message and an I/O error take different kinds here, so that the first is raised
      // as ValueError and the second as the matching OSError class.
      auto& f = read.error().value;
      if (auto* m = std::get_if<std::string>(&f)) outcome.emplace(std::unexpected(DocumentsError::msg(std::move(*m))));
      else outcome.emplace(std::unexpected(DocumentsError::from_io(std::get<platform::IoError>(std::move(f)))));
    } else {
      // The password pointer is non-null even when none was given; what it points to is then an
      // empty optional. The pointed-to local outlives the call.
      DispatchOptions options{*budget, &*password};
      outcome.emplace(run_lane_call(op, std::move(read->bytes), read->path_text, *format, *backend, *pages, options));
    }
  }
  if (!*outcome) return raise_documents_error(outcome->error());
  Ref fmt_name = Ref::steal(new_str((*outcome)->format_name));
  if (!fmt_name) return nullptr;
  Ref text = Ref::steal(new_text_str((*outcome)->text));
  // The text goes back to the converter for reuse only after the Python str has been made from it.
  // It is done before the null check, so the buffer is returned even when creating the str failed.
  dovrel::recycle_markdown_buffer(std::move((*outcome)->text));
  if (!text) return nullptr;
  // PyTuple_Pack takes references of its own, so the two Refs may drop theirs on return.
  return PyTuple_Pack(2, fmt_name.get(), text.get());
}

PyObject* to_markdown(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guard([&] { return convert_body("to_markdown", Operation::Markdown, args, nargs, kwnames); });
}
PyObject* to_text(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guard([&] { return convert_body("to_text", Operation::Text, args, nargs, kwnames); });
}

struct PdfRequest {
  // May be a view into the caller's data argument, so a request must not be kept beyond the call
  // that made it.
  Source source;
  Password password;
  std::optional<std::uint64_t> budget;
};

// The checks shared by the four PDF-only functions, in their order.
std::optional<PdfRequest> pdf_request(const char* name, const char* capability, PyObject* const* args,
                                      Py_ssize_t nargs, PyObject* kwnames) {
  // Here password comes before backend and there is no format or pages, so the slot numbers differ
  // from those of convert_body.
  py::Signature sig{name, nullptr, {"path", "data", "password", "backend", "max_bytes"}, 0, {}};
  PyObject* slot[5];
  if (!py::bind_arguments(sig, args, nargs, kwnames, slot)) return std::nullopt;
  auto source = source_rule(name, slot[0], slot[1]);
  // raise() sets the Python exception and the comma then discards its result. An empty optional
  // from this function therefore means that an exception is already pending, and callers just
  // return nullptr.
  if (!source) return source.error().raise(), std::nullopt;
  auto password = password_rule(slot[2]);
  if (!password) return password.error().raise(), std::nullopt;
  auto backend = backend_rule(slot[3]);
  if (!backend) return backend.error().raise(), std::nullopt;
  // These functions need the PDF engine, so dovrel is refused before any reading. The capability
  // text completes the message with what the calling function would have needed.
  if (*backend == Backend::Dovrel) {
    py::value_error(fmt::format(
        "backend \"dovrel\" cannot serve {}: dovrel's PDF surface is whole-document conversion only — "
        "to_markdown/to_text with backend=\"dovrel\" (NeedsOcrError is that lane's scanned-page signal); use "
        "backend='auto' or 'kolim' here",
        capability))
        .raise();
    return std::nullopt;
  }
  auto budget = budget_rule(slot[4]);
  if (!budget) return budget.error().raise(), std::nullopt;
  return PdfRequest{std::move(*source), std::move(*password), *budget};
}

// Reads the source and runs `worker` on the bytes, with the lock released.
template <typename Worker>
auto run_pdf_request(const PdfRequest& req, Worker&& worker) -> decltype(worker(std::string(), req.password)) {
  // The lock stays released for both the read and the worker, and is taken back when this object
  // is destroyed on return. Failures are therefore returned as data for the caller to raise.
  py::GilRelease released;
  // Bytes in memory have a known size, so without an explicit budget anything above 512 MiB is
  // refused before the read step. A given budget replaces this test and is passed to
  // open_document_source.
  if (const auto* data = std::get_if<DataSource>(&req.source); data && !req.budget && data->data.size() > kMaxInputRead)
    return std::unexpected(PdfLaneFailure::from_source(SourceFailure{pdf_backstop_message()}));
  auto read = open_document_source(req.source, req.budget, std::nullopt, Backend::Auto);
  if (!read) return std::unexpected(PdfLaneFailure::from_source(std::move(read.error())));
  // take() hands the bytes over as an owned string, which the worker's by-value parameter needs.
  // The password is passed by reference and lives in the caller's request.
  return worker(std::move(read->bytes).take(), req.password);
}

PyObject* pdf_page_count(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guard([&]() -> PyObject* {
    auto req = pdf_request("pdf_page_count", "the page tree (a count its reader never returns on success)", args,
                           nargs, kwnames);
    if (!req) return nullptr;
    // The worker runs inside run_pdf_request without the lock; once that returns the lock is held
    // again, so raising and creating objects are allowed from here on.
    auto r = run_pdf_request(*req, pdf_page_count_worker);
    if (!r) return raise_pdf_lane_failure(r.error());
    return PyLong_FromUnsignedLongLong(*r);
  });
}

PyObject* pdf_extract(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guard([&]() -> PyObject* {
    auto req = pdf_request("pdf_extract", "the per-page text probe (the OCR-routing signal)", args, nargs, kwnames);
    if (!req) return nullptr;
    auto r = run_pdf_request(*req, pdf_extract_worker);
    if (!r) return raise_pdf_lane_failure(r.error());
    // The list is created at full length with empty slots, one for each page, and each slot is
    // then filled by PyList_SetItem, which takes over the new str.
    Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(r->page_texts.size())));
    if (!list) return nullptr;
    for (std::size_t i = 0; i < r->page_texts.size(); ++i) {
      PyObject* s = new_str(r->page_texts[i]);
      if (!s) return nullptr;
      PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), s);
    }
    Ref md = Ref::steal(new_str(r->markdown));
    if (!md) return nullptr;
    return PyTuple_Pack(2, list.get(), md.get());
  });
}

PyObject* pdf_classify(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guard([&]() -> PyObject* {
    auto req = pdf_request("pdf_classify",
                           "per-page classification (its only per-page knowledge is the binary needs-OCR refusal)",
                           args, nargs, kwnames);
    if (!req) return nullptr;
    auto r = run_pdf_request(*req, pdf_classify_worker);
    if (!r) return raise_pdf_lane_failure(r.error());
    // The result is moved, so the vectors end up inside the Python object without being copied.
    return build_classification(std::move(*r));
  });
}

PyObject* pdf_link_uris(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guard([&]() -> PyObject* {
    auto req =
        pdf_request("pdf_link_uris", "the /Annots link walk (it has no annotation surface)", args, nargs, kwnames);
    if (!req) return nullptr;
    auto r = run_pdf_request(*req, pdf_link_uris_worker);
    if (!r) return raise_pdf_lane_failure(r.error());
    Ref outer = Ref::steal(PyList_New(static_cast<Py_ssize_t>(r->size())));
    if (!outer) return nullptr;
    for (std::size_t i = 0; i < r->size(); ++i) {
      const auto& uris = (*r)[i];
      PyObject* inner = PyList_New(static_cast<Py_ssize_t>(uris.size()));
      if (!inner) return nullptr;
      // The inner list is handed to the outer one before it is filled. From then on outer owns it,
      // and an early return frees both; inner stays usable as a borrowed pointer. A page without
      // URIs gets an empty list, so positions still match page indices.
      PyList_SetItem(outer.get(), static_cast<Py_ssize_t>(i), inner);
      for (std::size_t j = 0; j < uris.size(); ++j) {
        PyObject* s = new_str(uris[j]);
        if (!s) return nullptr;
        PyList_SetItem(inner, static_cast<Py_ssize_t>(j), s);
      }
    }
    return outer.release();
  });
}

PyObject* sniff(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guard([&]() -> PyObject* {
    static const py::Signature sig{"sniff", nullptr, {"data"}, 1, {}};
    PyObject* slot[1];
    if (!py::bind_arguments(sig, args, nargs, kwnames, slot)) return nullptr;
    PyObject* data = slot[0];
    // The slot can be used without a null check because data is marked as required in the
    // signature.
    if (!PyBytes_Check(data))
      return py::type_error("data must be bytes (the content to sniff), not " + py::type_name(data)).raise();
    char* p = nullptr;
    Py_ssize_t n = 0;
    if (PyBytes_AsStringAndSize(data, &p, &n) < 0) return nullptr;
    std::optional<std::string_view> name;
    {
      py::GilRelease released;
      // The name is a view of static text, so it stays valid after this block. Only the content is
      // consulted: "xls" or "xlsx" for a spreadsheet depends on the compound-file signature.
      name = format_name(std::string_view(p, static_cast<std::size_t>(n)));
    }
    if (!name) Py_RETURN_NONE;
    return new_str(*name);
  });
}

// The functions take four parameters, unlike PyCFunction. Casting through void (*)(void) avoids
// the compiler's warning about mismatched function types, and the METH_FASTCALL | METH_KEYWORDS
// flags tell the interpreter the real form, so the macro and the flags belong together.
#define KREL_FASTCALL(fn) reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(fn))

// The first line of each text, up to the "--" line, is what CPython shows as the function's
// signature, so it must be kept in step with the names given to py::Signature. The table has to
// stay alive, as function objects point into it, and its null entry ends the loop that adds them.
PyMethodDef kMethods[] = {
    {"pdf_classify", KREL_FASTCALL(pdf_classify), METH_FASTCALL | METH_KEYWORDS,
     "pdf_classify(path=None, data=None, password=None, backend=None, max_bytes=None)\n--\n\n"
     "Classify each page of a PDF as text, scanned, image_text, mixed or empty, for OCR routing."},
    {"pdf_extract", KREL_FASTCALL(pdf_extract), METH_FASTCALL | METH_KEYWORDS,
     "pdf_extract(path=None, data=None, password=None, backend=None, max_bytes=None)\n--\n\n"
     "Return (the plain text of each page, the whole document's Markdown) of a PDF."},
    {"pdf_link_uris", KREL_FASTCALL(pdf_link_uris), METH_FASTCALL | METH_KEYWORDS,
     "pdf_link_uris(path=None, data=None, password=None, backend=None, max_bytes=None)\n--\n\n"
     "Return, per page, the URIs of the PDF's link annotations in annotation order."},
    {"pdf_page_count", KREL_FASTCALL(pdf_page_count), METH_FASTCALL | METH_KEYWORDS,
     "pdf_page_count(path=None, data=None, password=None, backend=None, max_bytes=None)\n--\n\n"
     "Return the number of pages of a PDF."},
    {"to_markdown", KREL_FASTCALL(to_markdown), METH_FASTCALL | METH_KEYWORDS,
     "to_markdown(path=None, data=None, format=None, backend=None, pages=None, password=None, "
     "max_bytes=None)\n--\n\n"
     "Convert a document (a path or bytes) to GitHub-Flavored Markdown; return (format name, Markdown)."},
    {"to_text", KREL_FASTCALL(to_text), METH_FASTCALL | METH_KEYWORDS,
     "to_text(path=None, data=None, format=None, backend=None, pages=None, password=None, "
     "max_bytes=None)\n--\n\n"
     "Convert a document (a path or bytes) to plain text; return (format name, text)."},
    {"sniff", KREL_FASTCALL(sniff), METH_FASTCALL | METH_KEYWORDS,
     "sniff(data)\n--\n\n"
     "Name the format of a document's bytes from its content alone, or return None."},
    {nullptr, nullptr, 0, nullptr},
};

int add_documents_attributes(PyObject* module) {
  if (!PyModule_Check(module)) {
    py::type_error("expected a module object").raise();
    return -1;
  }
  if (py::module_add(module, "__version__", PyUnicode_FromString("0.15.0")) < 0) return -1;
  PyObject* ocr = needs_ocr_error_type();
  if (!ocr) return -1;
  // One reference goes to the module and the static keeps the other. Without the increment,
  // unloading the module could free a type that the static still points to. The same holds for the
  // class added below.
  Py_INCREF(ocr);
  if (py::module_add(module, "NeedsOcrError", ocr) < 0) return -1;
  PyObject* cls = classification_type();
  if (!cls) return -1;
  Py_INCREF(cls);
  if (py::module_add(module, "PdfClassification", cls) < 0) return -1;
  for (PyMethodDef* def = kMethods; def->ml_name; ++def)
    if (py::module_add_function(module, def) < 0) return -1;
  return 0;
}

int documents_exec(PyObject* module) {
  try {
    // The interpreter calls this from C, so no C++ exception may leave it. Whatever is caught
    // becomes a Python exception, and -1 makes the import fail with it.
    return add_documents_attributes(module);
  } catch (...) {
    py::raise_current_exception();
    return -1;
  }
}

PyModuleDef_Slot kSlots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(documents_exec)},
    {0, nullptr},
};

// The size of 0 means that no per-module state is kept; the two types live in function statics
// instead. The method field is null because the exec step adds the functions.
PyModuleDef kModuleDef = {
    PyModuleDef_HEAD_INIT, "_krel_documents", "", 0, nullptr, kSlots, nullptr, nullptr, nullptr,
};

}  // namespace
}  // namespace krel::documents

namespace krel {
// Returns the definition, not a finished module: under multi-phase initialization the import
// system creates the module from it and then runs documents_exec.
PyObject* documents_module_init() { return PyModuleDef_Init(&documents::kModuleDef); }
}  // namespace krel
