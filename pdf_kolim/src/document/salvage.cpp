// The readable part of a damaged dictionary object, for the page scan of a
// broken page tree: a page whose body does not parse (an unclosed array, a
// stray bracket) still names its /Type before the damage.
#include "document/recovery.h"
#include "pdf_kolim/lexer.h"
#include "pdf_kolim/limits.h"
#include "pdf_kolim/parser.h"

namespace pdf_kolim::document_detail {

std::optional<Object> salvage_dictionary_object(std::string_view all, std::uint64_t offset) {
  if (offset >= all.size()) return std::nullopt;
  std::string_view text = all.substr(static_cast<std::size_t>(offset), limits::kSalvageObjectBytes);
  // "N G obj", then the dictionary up to the object's end.
  for (TokenKind expected : {TokenKind::Integer, TokenKind::Integer, TokenKind::ObjStart}) {
    auto token = read_token(skip_whitespace_and_comments(text));
    if (!token || token->token.kind != expected) return std::nullopt;
    text = token->rest;
  }
  if (std::size_t end = text.find("endobj"); end != std::string_view::npos) text = text.substr(0, end);
  auto open = read_token(skip_whitespace_and_comments(text));
  if (!open || open->token.kind != TokenKind::DictStart) return std::nullopt;
  text = open->rest;

  // Entries in order until the end of the dictionary or the first entry
  // that does not parse; what follows the damage is lost.
  Dictionary entries;
  while (true) {
    text = skip_whitespace_and_comments(text);
    auto key = read_token(text);
    if (!key || key->token.kind != TokenKind::Name) break;
    auto value = parse_pdf_object(key->rest);
    if (!value) break;
    entries.set(key->token.name(), std::move(value->object));
    text = value->rest;
  }
  if (entries.empty()) return std::nullopt;
  return Object(std::move(entries));
}

}  // namespace pdf_kolim::document_detail
