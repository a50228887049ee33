#pragma once
// The self-closing tags of input preparation: "<" name "/>", the name an
// ASCII letter, then ASCII letters, digits and "_:.-".
#include <cstddef>

namespace vornet {

struct SelfClosingMatch {
  std::size_t start;     // the '<'
  std::size_t name_end;  // just after the tag name, where "/>" starts
  std::size_t end;       // just after the '>'
};

// The first match at or after `from`; false when there is none.
bool find_self_closing_tag(const char* text, std::size_t size, std::size_t from, SelfClosingMatch* match);

}  // namespace vornet
