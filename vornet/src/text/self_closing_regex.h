#pragma once
// The self-closing tag expression of input preparation,
// "<([a-zA-Z][a-zA-Z0-9_:.\-]*)/>", compiled once per process in RE2's
// Latin-1 mode. The interface holds plain data only: RE2 is a C++ library
// built against the system's standard library, and the fuzzing build
// compiles the rest of the project against another one.
#include <cstddef>

namespace vornet {

struct SelfClosingMatch {
  std::size_t start;     // the '<'
  std::size_t name_end;  // just after the tag name, where "/>" starts
  std::size_t end;       // just after the '>'
};

// The first match at or after `from`; false when there is none. Throws the
// converter's internal error when the expression does not compile.
bool find_self_closing_tag(const char* text, std::size_t size, std::size_t from, SelfClosingMatch* match);

}  // namespace vornet
