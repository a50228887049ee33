#pragma once
// Comparisons of repaired values: equality as Python's == sees the decoded
// values (numbers by value across bool, int and float; objects without
// regard to member order), and sameness of shape.
#include <optional>
#include <string>

#include "json_repair/json_value.h"

namespace krel {

// "1" / "0" for a Bool, the decimal digits of an Int, the text of a BigInt;
// nothing for any other kind.
std::optional<std::string> canonical_int_text(const JsonValue& value);

// Whether `x` is finite and integral and its integer text equals the
// canonical integer text of `value`.
bool integral_float_equals(const JsonValue& value, double x);

// Python's == on the decoded values; NaN equals nothing and Missing equals
// nothing, not even Missing. Pure, never fails, no recursion.
bool json_values_equal(const JsonValue& a, const JsonValue& b);

// The same kinds (Int and BigInt count as one), array lengths and keys,
// whatever the scalar values; Missing has no shape. No recursion.
bool json_same_shape(const JsonValue& a, const JsonValue& b);

}  // namespace krel
