#pragma once
// Whether the parsed tree holds nesting that the HTML standard would
// restructure and the walk converts badly: a block element under an inline
// one, a table cell or row under a paragraph, a list item directly under
// another, or text and foreign elements directly inside a table.
#include "converter/dom_context.h"
#include "parser/document.h"

namespace vornet {

// True at the first misnesting found. An explicit stack, so any depth is fine.
bool has_misnested_structure(const DomContext& dom, const ParsedDocument& doc);

}  // namespace vornet
