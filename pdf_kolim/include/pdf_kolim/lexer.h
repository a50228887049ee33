#pragma once
// Cuts PDF bytes into tokens. Every reader takes the remaining input and
// returns the token with the input left after it, or a failure; positions
// are lengths subtracted. Tokens borrow from the input except names.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdf_kolim/error.h"

namespace pdf_kolim {

enum class ParseSeverity : std::uint8_t { Incomplete, Error, Failure };

enum class ParseKind : std::uint8_t {
  Tag,         // unexpected token, missing keyword, unterminated literal string, non-name key
  Alt,         // dictionary value that is neither an object nor a bare word
  Digit,       // no number
  Eof,         // stream data without "endstream"
  Char,        // expected "/", "(" or "<" missing
  TakeWhile1,  // empty bare word
  Fail,        // undecodable hex string
  NestingLimit,  // arrays and dictionaries nested past the limit
};

// The failure record of the lexer and the object parser.
struct ParseFailure {
  ParseSeverity severity = ParseSeverity::Error;
  std::string_view remaining;  // a suffix of the caller's input
  ParseKind kind = ParseKind::Tag;
  std::optional<std::size_t> needed;  // Incomplete only

  std::size_t position(std::string_view input) const { return input.size() - remaining.size(); }
  // "Parsing Error: Error { input: [..], code: Tag }"; the quoted input is
  // cut to its first bytes so that messages stay small.
  std::string display() const;
  std::string debug() const;
  // A ParseError at this failure's offset within `input`, with the printed
  // failure as its reason.
  PdfError to_error(std::string_view input) const;
};

std::string_view parse_kind_name(ParseKind kind);

enum class TokenKind : std::uint8_t {
  Integer,
  Real,
  String,
  HexString,
  Name,
  True,
  False,
  Null,
  ArrayStart,
  ArrayEnd,
  DictStart,
  DictEnd,
  ObjStart,
  ObjEnd,
  StreamStart,
  StreamEnd,
  R,
};

// Tokens borrow from the input, so reading one allocates nothing; a name's
// text is decoded when asked for.
struct Token {
  TokenKind kind = TokenKind::Null;
  bool bare_word = false;  // a Name read as a bare word (no "/", no escapes)
  std::int64_t integer = 0;
  double real = 0;
  // String / HexString: the raw content. Name: the raw body after "/", or
  // the bare word.
  std::string_view raw;

  // The decoded text of a Name token.
  std::string name() const;
};

struct Lexed {
  Token token;
  std::string_view rest;
};
using LexResult = std::expected<Lexed, ParseFailure>;

// Keyword, name, number, literal string, hex string; the first that fits.
LexResult read_token(std::string_view input);
// The same with a bare word as the last alternative.
LexResult read_token_or_word(std::string_view input);
std::string_view skip_whitespace_and_comments(std::string_view input);

// The individual alternatives (no white space skipped).
LexResult lex_keyword(std::string_view input);
LexResult lex_name(std::string_view input);
LexResult lex_number(std::string_view input);
LexResult lex_literal_string(std::string_view input);
LexResult lex_hex_string(std::string_view input);
LexResult lex_bare_word(std::string_view input);

// Decodes the #xx escapes of a name body. A body whose bytes are valid
// UTF-8 gives UTF-8 text (bytes 0x80..0xFF become U+0080..U+00FF); any other
// body keeps its raw bytes with the escapes decoded to single bytes.
std::string decode_name_escapes(std::string_view body);

// Lines cut at LF, CR LF and lone CR; a final empty piece is not a line.
std::vector<std::string_view> split_lines(std::string_view text);
// The value after the first "/Length" in the bytes, if it is a plain number.
std::optional<std::uint64_t> find_raw_length(std::string_view bytes);

namespace lex {
// PDF white space: NUL HT LF FF CR SP.
bool is_pdf_whitespace(unsigned char c);
// ASCII white space: HT LF FF CR SP.
bool is_ascii_whitespace(unsigned char c);
bool is_name_delimiter(unsigned char c);
}  // namespace lex

}  // namespace pdf_kolim
