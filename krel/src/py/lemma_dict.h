#pragma once
// CompiledLemmaDict and the `lemma_dict=` argument of the scoring
// functions: None, a CompiledLemmaDict (its map shared), or a dict (copied
// for the call).
#include <span>

#include "py/_borrow.h"
#include "text/lemma_map.h"

namespace krel::bindings {

// nullptr for None or an absent slot; else the map, or TypeError
// "lemma_dict must be a dict[str, str], a CompiledLemmaDict, or None".
Result<SharedLemmaMap> convert_lemma_dict(PyObject* slot);

std::span<const ClassEntry> lemma_dict_classes();

}  // namespace krel::bindings
