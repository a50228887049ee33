#pragma once
// The catalog and its /Names dictionary as an editor currently sees them
// (edited copies before the source document), the write-back of a changed
// /Names dictionary, and the removal of JavaScript actions from an
// additional-actions dictionary. Changes go only into the editor's modified
// objects; a failing helper leaves the editor unchanged.
#include <cstdint>
#include <optional>
#include <utility>

#include "pdf_kolim/document_editor.h"
#include "pdf_kolim/error.h"

namespace pdf_kolim {

// The object number of the catalog: the trailer's /Root reference. Anything
// else fails with "Trailer missing /Root reference".
PdfResult<std::uint32_t> resolve_catalog_root(const DocumentEditor& editor);

// A copy of the catalog dictionary, the edited one when there is one.
PdfResult<Dictionary> load_catalog_dict(DocumentEditor& editor);

// Where the /Names dictionary lives: 0 inline in the catalog, else its own
// object number.
struct NamesDict {
  Dictionary dict;
  std::uint32_t location = 0;
};
// A copy of the catalog's /Names dictionary, or nothing when there is none
// usable.
PdfResult<std::optional<NamesDict>> catalog_names_dict(DocumentEditor& editor);

// Writes a changed /Names dictionary back where it came from; an empty one
// is removed from the catalog instead.
PdfResult<void> store_names_dict(DocumentEditor& editor, Dictionary names, std::uint32_t location);

// The additional-actions dictionary `value` (inline or a reference) without
// its JavaScript actions, or nothing when there was none to remove.
std::optional<Dictionary> strip_javascript_actions(const Object& value, PdfDocument& source);

}  // namespace pdf_kolim
