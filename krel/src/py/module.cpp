// The _krel toolkit module: registration of the toolkit functions in their
// fixed order.
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

#include "krel/modules.h"
#include "py/_borrow.h"
#include "scan/key_families.h"

// The binding families. Each entry names a function
// `std::span<PyMethodDef> <entry>()` defined in krel/src/py/<family>.cpp;
// adding a family is one line here.
#define KREL_METHOD_FAMILIES(X) \
  X(digest_methods)             \
  X(base64_methods)             \
  X(unicode_methods)            \
  X(validity_methods)           \
  X(charset_methods)            \
  X(identifier_methods)         \
  X(segmentation_methods)       \
  X(chunking_methods)           \
  X(chunk_budget_methods)       \
  X(text_methods)               \
  X(pattern_methods)            \
  X(scrub_methods)              \
  X(phonetic_methods)           \
  X(content_hash_methods)       \
  X(json_repair_methods)        \
  X(diff_methods)               \
  X(fuzzy_methods)              \
  X(near_dup_methods)           \
  X(minhash_methods)            \
  X(lexical_methods)            \
  X(rank_metric_methods)        \
  X(grounding_methods)          \
  X(encoding_methods)

// Families of module-level classes: `std::span<const ClassEntry> <entry>()`.
#define KREL_CLASS_FAMILIES(X) \
  X(lemma_dict_classes)        \
  X(compiled_pattern_classes)

namespace krel::bindings {

// Builds the module by collecting function and class tables from the families and adding their
// entries in one fixed order. The X-macro lists are expanded twice, first into declarations and
// then into arrays of function pointers. On import the interpreter calls toolkit_exec, which runs
// register_toolkit_module: it indexes the entries by name, walks kRegistrationOrder, and then
// compares counts so that no offered entry is left out silently. Failures are reported as -1 with
// a Python exception set.
#define KREL_DECLARE_METHODS(f) std::span<PyMethodDef> f();
// Expands to one declaration per family, such as std::span<PyMethodDef> digest_methods(). It must
// stay outside the unnamed namespace below: declared in there, the names would have internal
// linkage and would not refer to the definitions in the family files.
KREL_METHOD_FAMILIES(KREL_DECLARE_METHODS)
#undef KREL_DECLARE_METHODS
#define KREL_DECLARE_CLASSES(f) std::span<const ClassEntry> f();
KREL_CLASS_FAMILIES(KREL_DECLARE_CLASSES)
#undef KREL_DECLARE_CLASSES

namespace {

// The module's members in registration order: 47 functions, KEY_FAMILIES,
// 78 functions, then the two classes.
constexpr const char* kRegistrationOrder[] = {
    "normalize", "finalize", "nfc", "nfd", "nfkc", "nfkd", "html_unescape", "grapheme_count", "word_bounds",
    "word_bounds_iter", "decode_utf8", "finalize_utf8", "b64_encode_bytes", "b64_decode", "utf8_is_valid",
    "decode_utf16", "utf16_is_valid", "json_is_valid", "contains_unescaped", "find_unescaped", "utf8_byte_len",
    "utf16_byte_len", "detect_encoding", "diff_opcodes", "diff_opcodes_lines", "find_patterns",
    "find_patterns_iter", "count_matches", "replace_many", "sentence_bounds", "sentence_bounds_iter",
    "sentence_count", "word_count", "extract_code_blocks", "strip_code_fences", "dedent", "repair_json",
    "repair_json_loads", "repair_json_diagnostics", "truncate_to_bounds", "truncate_ellipsis", "strip_controls",
    "scrub_log_text", "scrub_pii", "scrub_pii_report", "scrub_secrets", "scrub_secrets_report",
    "KEY_FAMILIES",
    "is_grounded", "highlight", "ground_sentences", "grounding_coverage", "merkle_root", "merkle_diff",
    "content_hash", "md5_hex", "sha1_hex", "sha256_hex", "sha512_hex", "hmac_sha256_hex", "md5_digest",
    "sha1_digest", "sha256_digest", "sha512_digest", "hmac_sha256_digest", "chunk_cdc", "chunk_text",
    "chunk_text_iter", "chunk_by_words", "chunk_by_words_iter", "chunk_by_sentences", "chunk_by_sentences_iter",
    "chunk_by_paragraphs", "chunk_by_paragraphs_iter", "chunk_by_lines", "chunk_by_lines_iter",
    "chunk_hierarchical", "chunk_to_budget", "chunk_to_offsets", "simhash64", "simhash128", "simhash_distance",
    "shingle_jaccard", "shingle_dice", "dedup_near_dup", "minhash_signature", "lsh_candidates",
    "lsh_probability", "lsh_threshold", "quote", "quote_plus", "unquote", "unquote_plus", "similarity_ratio",
    "get_close_matches", "levenshtein", "jaro", "jaro_winkler", "replace_many_masked", "bm25_rank", "rank_fuse",
    "ndcg_at_k", "mrr", "recall_at_k", "precision_at_k", "tf_idf", "apply_pipeline", "soundex", "metaphone",
    "double_metaphone", "nysiis", "daitch_mokotoff", "refined_soundex", "first_invalid_charset",
    "first_invalid_offender", "random_string", "random_hex", "random_b62", "random_b64url", "uuid4",
    "uuid4_bytes", "uuid7", "uuid7_bytes", "uuid7_timestamp_ms", "uuid_version", "uuid_parse",
    "CompiledLemmaDict", "CompiledPatterns",
};
// 47 + 1 + 78 + 2 = 128. This catches a name added or dropped without updating the count, but not
// a misspelt one.
static_assert(std::size(kRegistrationOrder) == 128);

// One function pointer per family. The order here does not affect the module, because the entries
// are looked up by name.
constexpr MethodFamily kMethodFamilies[] = {
#define KREL_LIST_ENTRY(f) &f,
    KREL_METHOD_FAMILIES(KREL_LIST_ENTRY)
#undef KREL_LIST_ENTRY
};

#define KREL_LIST_ENTRY(f) &f,
// The closing nullptr keeps the array legal even if the class list were empty, since C++ has no
// arrays of length zero. The registration loop skips it.
constexpr ClassFamily kClassFamilies[] = {KREL_CLASS_FAMILIES(KREL_LIST_ENTRY) nullptr};
#undef KREL_LIST_ENTRY

// Publishes the names as a tuple of str. On failure the Ref frees the partly filled tuple. On
// success release() hands the tuple over to module_add.
int add_key_families(PyObject* module) {
  Ref tuple = Ref::steal(PyTuple_New(kKeyFamilyNames.size()));
  if (!tuple) return -1;
  for (std::size_t i = 0; i < kKeyFamilyNames.size(); ++i) {
    PyObject* s = PyUnicode_FromStringAndSize(kKeyFamilyNames[i].data(), static_cast<Py_ssize_t>(kKeyFamilyNames[i].size()));
    if (!s) return -1;
    PyTuple_SetItem(tuple.get(), static_cast<Py_ssize_t>(i), s);
  }
  return py::module_add(module, "KEY_FAMILIES", tuple.release());
}

int register_toolkit_module(PyObject* module) {
  if (!PyModule_Check(module)) {
    py::type_error("expected a module object").raise();
    return -1;
  }
  // The keys are views of the ml_name strings, and the values point into the families' own tables,
  // so those tables must stay in place.
  std::unordered_map<std::string_view, PyMethodDef*> methods;
  for (MethodFamily family : kMethodFamilies) {
    for (PyMethodDef& def : family()) {
      // emplace leaves an existing entry alone and reports it in second. Two families offering the
      // same name therefore stop the import, instead of one hiding the other.
      if (!methods.emplace(def.ml_name, &def).second) {
        py::runtime_error(std::string("toolkit function registered twice: ") + def.ml_name).raise();
        return -1;
      }
    }
  }
  std::unordered_map<std::string_view, const ClassEntry*> classes;
  for (ClassFamily family : kClassFamilies) {
    if (!family) continue;
    for (const ClassEntry& entry : family()) classes.emplace(entry.name, &entry);
  }
  std::size_t placed = 0;
  // A module's dict keeps insertion order, so this walk decides the order in which members are
  // listed. A name found in neither map is passed over, and placed does not grow.
  for (const char* name : kRegistrationOrder) {
    // Built here and not offered by a family, so it is not counted in placed.
    if (std::strcmp(name, "KEY_FAMILIES") == 0) {
      if (add_key_families(module) < 0) return -1;
    } else if (auto m = methods.find(name); m != methods.end()) {
      if (py::module_add_function(module, m->second) < 0) return -1;
      ++placed;
    } else if (auto c = classes.find(name); c != classes.end()) {
      // Calls the entry's function, which returns a new reference; module_add then takes it over.
      // A null type ends the import.
      PyObject* type = c->second->type_object();
      if (!type || py::module_add(module, name, type) < 0) return -1;
      ++placed;
    }
  }
  // Finds entries that a family offers but the order lacks. With 125 functions and 2 classes on
  // offer, 127 must be placed; one unlisted function makes 126 against 127. The comparison relies
  // on each name standing only once in the order.
  if (placed != methods.size() + classes.size()) {
    // A family offers a name outside the fixed order: a programming error.
    py::runtime_error("a toolkit family provides a name that has no place in the registration order").raise();
    return -1;
  }
  return 0;
}

// The interpreter calls this as a C function, so no C++ exception may leave it. Building the maps
// and strings can throw, for instance when memory runs out; such an exception is turned into a
// Python one.
int toolkit_exec(PyObject* module) {
  try {
    return register_toolkit_module(module);
  } catch (...) {
    py::raise_current_exception();
    return -1;
  }
}

// The exec slot makes this a multi-phase module: the interpreter creates the module object first
// and then passes it to toolkit_exec. The zero entry ends the table.
PyModuleDef_Slot kSlots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(toolkit_exec)},
    {0, nullptr},
};

// The size 0 means no per-module state; multi-phase initialisation does not accept a negative
// size. The method table is null because toolkit_exec adds the functions itself, in the fixed
// order.
PyModuleDef kModuleDef = {
    PyModuleDef_HEAD_INIT, "_krel", "", 0, nullptr, kSlots, nullptr, nullptr, nullptr,
};

}  // namespace
}  // namespace krel::bindings

namespace krel {
// Returns the prepared definition, not a finished module. Creating the module and running kSlots
// is left to the import machinery, so no function is registered yet at this point.
PyObject* toolkit_module_init() { return PyModuleDef_Init(&bindings::kModuleDef); }
}  // namespace krel
