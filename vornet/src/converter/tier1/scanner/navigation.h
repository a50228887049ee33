#pragma once
// Whether a header, footer or aside start tag marks its element as
// navigation, from its own attributes alone.
#include <span>

#include "converter/tier1/parse.h"

namespace vornet::tier1 {

bool is_navigation_landmark(std::span<const TagAttribute> attributes);

}  // namespace vornet::tier1
