#pragma once
// The span entries of the scrub reports: {"type": str, "start": int,
// "end": int}, keys inserted in that order.
#include <string_view>

#include "py/_borrow.h"

namespace krel::bindings {

Answer span_to_py_dict(std::string_view kind, unsigned long long start, unsigned long long end);

}  // namespace krel::bindings
