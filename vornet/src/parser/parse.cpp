/*
 * Both entry points run the builder without an observer; the first moves the source into the
 * document, the second only views it.
 */
#include "parser/parse.h"

#include "parser/document_builder.h"

namespace vornet {

std::expected<ParsedDocument, ParseError> parse_html(std::string source) {
  return DocumentBuilder<NoObserver>(std::move(source)).run();
}

std::expected<ParsedDocument, ParseError> parse_html_borrowed(std::string_view source) {
  return DocumentBuilder<NoObserver>(source).run();
}

}  // namespace vornet
