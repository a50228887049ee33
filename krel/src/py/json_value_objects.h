#pragma once
// A JSON value as Python objects: lists, dicts with str keys in member
// order, ints, floats, str, bool, None. The interpreter lock is held.
#include "json_repair/json_value.h"
#include "py/_borrow.h"

namespace krel::bindings {

// A new reference for a value without children (empty containers included),
// or nullptr with the error set.
PyObject* leaf_to_py(const JsonValue& v);

// The whole value, written without recursion. With `consume`, each
// container of `root` is released as soon as it has been converted, while
// its memory is still at hand (one pass, not two).
Answer json_value_to_py(JsonValue& root, bool consume);

}  // namespace krel::bindings
