/*
 * Finds self-closing tags with an RE2 pattern built on first use and kept, and turns the matched
 * pieces into offsets from the start of the text.
 */
#include "text/self_closing_regex.h"

#include <re2/re2.h>

#include "internal_error.h"

namespace vornet {

namespace {

const RE2& self_closing_pattern() {
  static const RE2 pattern = [] {
    RE2::Options o;
    // Latin-1 makes each byte one character, so text that is not valid UTF-8 can be searched too.
    o.set_encoding(RE2::Options::EncodingLatin1);
    o.set_log_errors(false);
    return RE2("<([a-zA-Z][a-zA-Z0-9_:.\\-]*)/>", o);
  }();
  if (!pattern.ok()) throw InternalError("XHTML self-closing regex is well-formed");
  return pattern;
}

}  // namespace

bool find_self_closing_tag(const char* text, std::size_t size, std::size_t from, SelfClosingMatch* match) {
  const RE2& pattern = self_closing_pattern();
  re2::StringPiece groups[2];
  if (from > size || !pattern.Match(re2::StringPiece(text, size), from, size, RE2::UNANCHORED, groups, 2))
    return false;
  // In "a<br/>", start is 1, name_end 4 and end 6.
  match->start = static_cast<std::size_t>(groups[0].data() - text);
  match->end = match->start + groups[0].size();
  match->name_end = static_cast<std::size_t>(groups[1].data() - text) + groups[1].size();
  return true;
}

}  // namespace vornet
