#pragma once
// A text read by the strict JSON reader straight into Python objects, with
// no value tree between: what the repair of a text that is already JSON
// gives, at the cost of one pass.
#include <string_view>

#include "py/_borrow.h"

namespace krel::bindings {

struct StrictPyRead {
  enum class Outcome {
    Built,          // `value` holds the objects
    NotStrictJson,  // the strict reader does not take the text
    Failed,         // the interpreter failed building them; no error is left set
  } outcome;
  Ref value;
};

// The objects of `text` when all of it is one strict JSON value (white
// space around it allowed): the same objects the repair and the tree
// conversion give. On any other outcome the caller's ordinary path decides
// what the text gives and what it raises. Holds the interpreter lock,
// letting it go now and then on long texts so other threads move on.
StrictPyRead strict_json_to_py(std::string_view text);

}  // namespace krel::bindings
