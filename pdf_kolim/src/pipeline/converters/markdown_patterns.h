#pragma once
// The regular expressions of the Markdown converter: web addresses, e-mail
// addresses, number-only headings and split bold drop capitals. Each is
// compiled once, on first use, and shared read-only afterwards. `\d` and
// `\s` of the usual notation are written as Unicode decimal digits and the
// White_Space set, since the engine's own classes are ASCII-only.
namespace re2 {
class RE2;
}

namespace pdf_kolim {

// An http(s) address, not ending in white space, '<', '>', '[', ']', or a
// sentence mark; a closing parenthesis stays part of it.
const re2::RE2& URL_RE();
const re2::RE2& EMAIL_RE();
// A level-1 or level-2 heading holding only a number or metric: group 1 the
// marker, group 2 the value.
const re2::RE2& NUMERIC_HEADING_RE();
// "**A ppleTree s**" and "**A ppleTree** s": groups 1 to 3 are the parts of
// one bold word.
const re2::RE2& DROP_CAP_INNER_RE();
const re2::RE2& DROP_CAP_SPLIT_RE();

}  // namespace pdf_kolim
