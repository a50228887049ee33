#pragma once
// The lightweight HTML parser: keeps the nesting the source shows.
//
// An end tag closes the nearest open element of its name (ASCII case
// ignored) and everything inside it; an unmatched end tag is ignored. There
// are no implied ends, no implied html / head / body and no foster
// parenting; elements still open at the end are closed there. Void elements
// never take children and "<x ... />" is empty for any name. script, style,
// textarea, title, xmp, iframe, noembed, noframes and noscript hold their
// content as one raw text child. "<!...>" declarations, "<?...>"
// instructions and "</" followed by no name are skipped; a "<" that starts
// no markup is text. A tag that the input ends inside is dropped.
//
// Iterative and linear in the input; fails only past max_html_nodes (or
// for a source past 4 TiB, more than the node table addresses).
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "parser/document.h"

namespace vornet {

struct ParseError {
  std::string limit;    // the name of the limit that was exceeded
  std::string message;  // names the limit and its value
};

std::expected<ParsedDocument, ParseError> parse_html(std::string source);
// The same without a copy: the document's views point into `source`, which
// the caller keeps alive and unchanged for the document's whole life.
std::expected<ParsedDocument, ParseError> parse_html_borrowed(std::string_view source);
// The same, telling `observer` of every element as the builder adds it, in
// document order: observer.element(id, name_id, name, from_parent) gets
// what the call for its parent returned (0 for a top-level element), and
// its own answer goes to its children. A check over every element's
// ancestry so rides along with the parse instead of reading the arena
// again. Defined in parser/document_builder.h, instantiated by the
// observer's own file.
template <class Observer>
std::expected<ParsedDocument, ParseError> parse_html_borrowed(std::string_view source, Observer& observer);

}  // namespace vornet
