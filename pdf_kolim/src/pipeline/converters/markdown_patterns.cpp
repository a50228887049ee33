/*
 * Builds the patterns by pasting the white-space list into character classes through adjacent
 * string literals; a function-local static in each accessor compiles its pattern on the first call
 * and keeps it for later ones.
 */
#include "pipeline/converters/markdown_patterns.h"

#include <re2/re2.h>

#include <string>

// The White_Space property spelled out, for use inside a character class.
#define PDF_KOLIM_WS "\\t\\n\\x0B\\f\\r \\x{85}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}"

namespace pdf_kolim {

const re2::RE2& URL_RE() {
  static const re2::RE2 re("(https?://[^" PDF_KOLIM_WS "<>\\[\\]]*[^" PDF_KOLIM_WS "<>\\[\\].,!?;:])");
  return re;
}

const re2::RE2& EMAIL_RE() {
  static const re2::RE2 re("([a-zA-Z0-9._%+-]+@[a-zA-Z0-9.-]+\\.[a-zA-Z]{2,})");
  return re;
}

// One currency sign and a unit are optional: "## $4.5M" gives "##" and "$4.5M", while "# 3
// Results" does not match.
const re2::RE2& NUMERIC_HEADING_RE() {
  static const re2::RE2 re("^(#{1,2})[" PDF_KOLIM_WS "]+([\\$£€]?\\p{Nd}[\\p{Nd},.:\\-/]*[" PDF_KOLIM_WS
                           "]*(?:%|K|M|B|days|day|hrs|hr|min|sec)?)[" PDF_KOLIM_WS "]*$");
  return re;
}

const re2::RE2& DROP_CAP_INNER_RE() {
  static const re2::RE2 re("\\*\\*(\\p{Lu})[" PDF_KOLIM_WS "]+(\\p{Ll}+\\p{Lu}\\p{Ll}*)[" PDF_KOLIM_WS "]+(\\p{Ll}+)\\*\\*");
  return re;
}

const re2::RE2& DROP_CAP_SPLIT_RE() {
  static const re2::RE2 re("\\*\\*(\\p{Lu})[" PDF_KOLIM_WS "]+(\\p{Ll}+\\p{Lu}\\p{Ll}*)\\*\\*[" PDF_KOLIM_WS "]*(\\p{Ll}+)");
  return re;
}

}  // namespace pdf_kolim

#undef PDF_KOLIM_WS
