// Phonetic codes for fuzzy name matching: every function keeps only the
// ASCII letters of its `text` (nothing is transliterated) and runs one
// encoder over them with the interpreter lock released.
#include <string>
#include <vector>

#include "platform/phonetic.h"
#include "py/_borrow.h"

namespace krel::bindings {
namespace {

namespace ph = platform::phonetic;

// Computes phonetic codes and wraps them as Python strings, a pair or a list. encode() is the path
// shared by the bodies: it reads slot 0, filters the text and calls the given encoder. Its lock
// guard lives until the function returns, so core must not touch Python objects and its result
// must be a plain C++ value. The bodies build their Python objects from that value after encode()
// has returned and the lock is held again.
template <typename Core>
auto encode(const Args& a, Core&& core) -> Result<decltype(core(std::string_view{}))> {
  auto text = a.text(0);
  if (!text) return std::unexpected(std::move(text.error()));
  py::GilRelease unlocked;
  return core(ph::keep_ascii_letters(*text));
}

// The encoder is fixed at compile time, so each instance is an ordinary function that the method
// table can name.
template <std::string (*Encoder)(std::string_view)>
Answer string_code_body(const Args& a) {
  auto code = encode(a, [](std::string_view letters) { return Encoder(letters); });
  if (!code) return std::unexpected(std::move(code.error()));
  return new_str(*code);
}

// Adapts the two-key encoder to the signature string_code_body expects; both keys are computed and
// the alternate is dropped.
std::string metaphone_primary(std::string_view letters) { return ph::double_metaphone(letters).primary; }

Answer double_metaphone_body(const Args& a) {
  auto keys = encode(a, [](std::string_view letters) { return ph::double_metaphone(letters); });
  if (!keys) return std::unexpected(std::move(keys.error()));
  // Both strings exist before the tuple is made, so nothing can fail while the tuple is a raw
  // pointer. release() hands each string over, since PyTuple_SetItem takes the reference.
  PY_TRY(primary, new_str(keys->primary));
  PY_TRY(alternate, new_str(keys->alternate));
  PyObject* pair = PyTuple_New(2);
  if (!pair) return std::unexpected(Failure::pending());
  PyTuple_SetItem(pair, 0, primary.release());
  PyTuple_SetItem(pair, 1, alternate.release());
  return Ref::steal(pair);
}

// One text can give several codes, so the answer is a list even when it holds a single code.
Answer daitch_mokotoff_body(const Args& a) {
  auto codes = encode(a, [](std::string_view letters) { return ph::daitch_mokotoff(letters); });
  if (!codes) return std::unexpected(std::move(codes.error()));
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(codes->size())));
  if (!list) return std::unexpected(Failure::pending());
  for (std::size_t i = 0; i < codes->size(); ++i) {
    PY_TRY(code, new_str((*codes)[i]));
    PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), code.release());
  }
  return list;
}

// The macro below pastes k_ and the function name together, so these names must match the table
// entries.
const py::Signature k_soundex{"soundex", nullptr, {"text"}, 1};
const py::Signature k_refined_soundex{"refined_soundex", nullptr, {"text"}, 1};
const py::Signature k_metaphone{"metaphone", nullptr, {"text"}, 1};
const py::Signature k_double_metaphone{"double_metaphone", nullptr, {"text"}, 1};
const py::Signature k_nysiis{"nysiis", nullptr, {"text"}, 1};
const py::Signature k_daitch_mokotoff{"daitch_mokotoff", nullptr, {"text"}, 1};

// For soundex the doc string starts "soundex(text)\n--\n\n", the form from which Python takes a
// builtin's text signature. The body is a separate argument because some bodies are template
// instances. It must not contain a bare comma, which the preprocessor would read as the start of
// another argument.
#define KREL_PHONETIC_DEF(fn, body, doc) \
  {#fn, py::as_method(&py::fastcall_entry<k_##fn, body>), METH_FASTCALL | METH_KEYWORDS, #fn "(text)\n--\n\n" doc}

PyMethodDef kMethods[] = {
    KREL_PHONETIC_DEF(soundex, &string_code_body<&ph::soundex>,
                      "American Soundex of the ASCII letters of text: a letter and three digits, or ''."),
    KREL_PHONETIC_DEF(metaphone, &string_code_body<&metaphone_primary>,
                      "Primary Double Metaphone key (at most 4 characters) of the ASCII letters of text."),
    KREL_PHONETIC_DEF(double_metaphone, &double_metaphone_body,
                      "(primary, alternate) Double Metaphone keys (at most 4 characters each) of the ASCII letters "
                      "of text."),
    KREL_PHONETIC_DEF(nysiis, &string_code_body<&ph::nysiis>,
                      "NYSIIS code (strict: at most 6 characters) of the ASCII letters of text."),
    KREL_PHONETIC_DEF(daitch_mokotoff, &daitch_mokotoff_body,
                      "Daitch-Mokotoff Soundex codes (six digits each, one per branch) of the ASCII letters of text."),
    KREL_PHONETIC_DEF(refined_soundex, &string_code_body<&ph::refined_soundex>,
                      "Refined Soundex of the ASCII letters of text: the first letter and one digit per letter run."),
};
#undef KREL_PHONETIC_DEF

}  // namespace

// The length comes from the array itself, as no null entry closes it.
std::span<PyMethodDef> phonetic_methods() { return kMethods; }

}  // namespace krel::bindings
