#pragma once
// Named destinations: a name that a link, outline item or action points by
// is resolved through the catalog's /Dests dictionary, then through the
// /Dests name tree of the catalog's /Names. Nothing here reports an error:
// unresolvable references, wrong types and malformed /Limits all lead to
// "nothing" or to skipping the branch.
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "pdf_kolim/error.h"
#include "pdf_kolim/object.h"

namespace pdf_kolim {

class PdfDocument;

// Resolves an indirect object; a failure counts as "not found".
using ResolveFn = std::function<PdfResult<Object>(std::uint32_t number, std::uint16_t generation)>;

// A resolver that loads objects of `document`.
ResolveFn document_resolver(PdfDocument& document);

// The destination `name` (raw bytes of a name or string) leads to: the
// catalog's /Dests entry of that name, else the entry of the /Dests name
// tree. `depth` is the depth the tree walk starts from (0 at every call
// site).
std::optional<Object> lookup_named_destination(const Dictionary& catalog, std::string_view name,
                                               const ResolveFn& resolve, std::uint8_t depth = 0);

// The value of `key` in the name tree rooted at `node`, searched at most
// limits::kMaxNameTreeDepth levels below the root; the first pair in
// document order wins.
std::optional<Object> find_in_name_tree(const Object& node, std::string_view key, const ResolveFn& resolve,
                                        std::uint8_t depth = 0);

// An explicit destination (an array) as it is; a dictionary's /D entry
// resolved; nothing otherwise.
std::optional<Object> resolve_destination_value(const Object& value, const ResolveFn& resolve);

// The same lookup on a document's own catalog.
std::optional<Object> lookup_named_destination(PdfDocument& document, std::string_view name);

}  // namespace pdf_kolim
