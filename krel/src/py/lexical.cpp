// Lexical scoring over whole lists of texts: BM25, TF-IDF, and the
// normalisation pipeline.
#include <cmath>

#include "py/_borrow.h"
#include "py/lemma_dict.h"
#include "rank/lexical.h"
#include "rank/pipeline.h"

namespace krel::bindings {
namespace {

// Reads Python arguments, scores or rewrites a list of texts in C++, and builds a Python list from
// the outcome. The three bodies share one shape: check the plain arguments, resolve the stemmer
// and lemma map through resolve_knobs, take views of the texts, run the core with the interpreter
// lock released, then take the lock back to create objects. Slot numbers in the bodies count the
// positional names first and then the keywords in signature order, so reordering a signature means
// renumbering its body.
const py::Signature k_bm25_rank{"bm25_rank",
                                nullptr,
                                {"query", "corpus"},
                                2,
                                {{"k1", false}, {"b", false}, {"strip_accents", false}, {"stemmer", false},
                                 {"lemma_dict", false}}};
const py::Signature k_tf_idf{
    "tf_idf", nullptr, {"corpus"}, 1, {{"strip_accents", false}, {"stemmer", false}, {"lemma_dict", false}}};
const py::Signature k_apply_pipeline{"apply_pipeline",
                                     nullptr,
                                     {"texts"},
                                     1,
                                     {{"nfd", false}, {"lowercase", false}, {"strip_accents", false},
                                      {"stemmer", false}, {"lemma_dict", false}, {"collapse_whitespace", false}}};

// The stemmer and lemma arguments, resolved once per call.
struct Knobs {
  // Empty when no stemmer was named. The options structs receive its address, so the Knobs must
  // outlive the core call.
  std::optional<Stemmer> stemmer;
  // Null when no lemma_dict was given. Holding a share here keeps the map alive while the lock is
  // released.
  SharedLemmaMap lemmas;
};

Result<Knobs> resolve_knobs(std::optional<std::string_view> stemmer_name, PyObject* lemma_slot) {
  Knobs k;
  // The stemmer is settled before the lemma argument is looked at, so with both wrong the caller
  // sees the ValueError about the stemmer, and no dict is copied for nothing.
  if (stemmer_name) {
    auto lang = parse_stemmer_language(*stemmer_name);
    if (!lang) return std::unexpected(py::value_error(lang.error()));
    k.stemmer.emplace(*lang);
  }
  PY_TRY(lemmas, convert_lemma_dict(lemma_slot));
  k.lemmas = std::move(lemmas);
  return k;
}

Answer bm25_rank_body(const Args& args) {
  PY_TRY(query, args.text(0));
  PY_TRY(corpus, args.list(1));
  PY_TRY(k1, args.f64_or(2, 1.5));
  PY_TRY(b, args.f64_or(3, 0.75));
  PY_TRY(strip, args.flag_or(4, false));
  PY_TRY(stemmer_name, optional_text(args, 5));
  // Written as a negated range test so that NaN is refused: each comparison with NaN is false,
  // which makes the negation true. The test for b below works the same way, and its upper bound
  // also keeps infinity out.
  if (!(k1 >= 0.0 && std::isfinite(k1)))
    return std::unexpected(py::value_error("k1 must be >= 0.0 and finite, got " + py::plain_float_text(k1)));
  if (!(b >= 0.0 && b <= 1.0))
    return std::unexpected(py::value_error("b must be in [0.0, 1.0], got " + py::plain_float_text(b)));
  PY_TRY(knobs, resolve_knobs(stemmer_name, args.present(6) ? args[6] : nullptr));
  PY_TRY(docs, borrow_patterns(corpus, true));
  std::vector<std::pair<std::uint64_t, double>> ranked;
  {
    // No Python object may be created or touched until this block ends. The core gets only views,
    // numbers and the options, and the closing brace takes the lock back before the result list is
    // built.
    py::GilRelease unlocked;
    const LexicalOptions o{strip, knobs.stemmer ? &*knobs.stemmer : nullptr, knobs.lemmas.get()};
    ranked = bm25_rank_core(query, docs.views, k1, b, o);
  }
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(ranked.size())));
  if (!list) return std::unexpected(Failure::pending());
  for (std::size_t i = 0; i < ranked.size(); ++i) {
    // The K format reads an unsigned long long from a variable argument list, where nothing
    // converts the type, hence the explicit cast.
    PyObject* t = Py_BuildValue("(Kd)", static_cast<unsigned long long>(ranked[i].first), ranked[i].second);
    if (!t) return std::unexpected(Failure::pending());
    // PyList_SetItem takes over the reference to t, so there is no release here. If a later tuple
    // fails, dropping the list frees those already placed.
    PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), t);
  }
  return list;
}

Answer tf_idf_body(const Args& args) {
  PY_TRY(corpus, args.list(0));
  PY_TRY(strip, args.flag_or(1, false));
  PY_TRY(stemmer_name, optional_text(args, 2));
  PY_TRY(knobs, resolve_knobs(stemmer_name, args.present(3) ? args[3] : nullptr));
  PY_TRY(docs, borrow_patterns(corpus, true));
  std::vector<std::vector<std::pair<std::string, double>>> weights;
  {
    py::GilRelease unlocked;
    const LexicalOptions o{strip, knobs.stemmer ? &*knobs.stemmer : nullptr, knobs.lemmas.get()};
    weights = tf_idf_core(docs.views, o);
  }
  Ref outer = Ref::steal(PyList_New(static_cast<Py_ssize_t>(weights.size())));
  if (!outer) return std::unexpected(Failure::pending());
  for (std::size_t d = 0; d < weights.size(); ++d) {
    // One inner list per document, in corpus order. A document without terms gives an empty list,
    // so positions still match the corpus.
    Ref inner = Ref::steal(PyList_New(static_cast<Py_ssize_t>(weights[d].size())));
    if (!inner) return std::unexpected(Failure::pending());
    for (std::size_t i = 0; i < weights[d].size(); ++i) {
      const auto& [term, score] = weights[d][i];
      // The length is passed along with the pointer, so a term holding a NUL character is not cut
      // short.
      PyObject* t = Py_BuildValue("(s#d)", term.data(), static_cast<Py_ssize_t>(term.size()), score);
      if (!t) return std::unexpected(Failure::pending());
      PyList_SetItem(inner.get(), static_cast<Py_ssize_t>(i), t);
    }
    PyList_SetItem(outer.get(), static_cast<Py_ssize_t>(d), inner.release());
  }
  return outer;
}

Answer apply_pipeline_body(const Args& args) {
  PY_TRY(texts, args.list(0));
  PY_TRY(nfd, args.flag_or(1, false));
  PY_TRY(lowercase, args.flag_or(2, false));
  PY_TRY(strip, args.flag_or(3, false));
  PY_TRY(stemmer_name, optional_text(args, 4));
  // Slot 6 is read before slot 5 is resolved, so a bad collapse_whitespace value is reported ahead
  // of a bad stemmer or lemma_dict.
  PY_TRY(collapse, args.flag_or(6, false));
  PY_TRY(knobs, resolve_knobs(stemmer_name, args.present(5) ? args[5] : nullptr));
  PY_TRY(items, borrow_patterns(texts, true));
  // With no step chosen the caller gets the very list it passed in, not a copy. The test stands
  // after borrow_patterns, so a list refused there still raises. An empty lemma mapping is a
  // non-null pointer and does not take this shortcut.
  if (!nfd && !lowercase && !strip && !knobs.stemmer && !knobs.lemmas && !collapse) return Ref::borrow(texts);
  std::vector<TextResult> results(items.views.size());
  {
    py::GilRelease unlocked;
    const PipelineOptions o{nfd, lowercase, strip, knobs.stemmer ? &*knobs.stemmer : nullptr, knobs.lemmas.get(),
                            collapse};
    for (std::size_t i = 0; i < items.views.size(); ++i) results[i] = apply_pipeline_text(items.views[i], o);
  }
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(results.size())));
  if (!list) return std::unexpected(Failure::pending());
  for (std::size_t i = 0; i < results.size(); ++i) {
    // result_text is given the input view as well as the result, so items has to stay alive until
    // this loop ends.
    PY_TRY(s, new_str(result_text(results[i], items.views[i])));
    PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), s.release());
  }
  return list;
}

// There is no null end marker because the table travels as a span; registration would treat a
// marker as a function with a null name. Each name here also needs a place in kRegistrationOrder
// in module.cpp, or the import fails.
PyMethodDef kMethods[] = {
    KREL_FASTCALL_DEF(bm25_rank, "bm25_rank(query, corpus, *, k1=1.5, b=0.75, strip_accents=False, stemmer=None, lemma_dict=None)",
            "(index, score) for every document under Okapi BM25, best first."),
    KREL_FASTCALL_DEF(tf_idf, "tf_idf(corpus, *, strip_accents=False, stemmer=None, lemma_dict=None)",
            "Per document, its (term, count x smoothed idf) pairs sorted by term."),
    KREL_FASTCALL_DEF(apply_pipeline, "apply_pipeline(texts, *, nfd=False, lowercase=False, strip_accents=False, stemmer=None, lemma_dict=None, "
            "collapse_whitespace=False)",
            "Runs the chosen normalisation steps over every text, in a fixed order."),
};

}  // namespace

std::span<PyMethodDef> lexical_methods() { return kMethods; }

}  // namespace krel::bindings
