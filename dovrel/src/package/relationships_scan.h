#pragma once
// A flat pass over the plain shape nearly every relationship part has: an
// optional declaration, the root in the relationships namespace and empty
// Relationship elements with unprefixed, reference-free ASCII attributes.
// Anything else is left to the tree parser, so what a part yields and
// what it warns about stay the tree's.
#include <optional>
#include <string_view>

#include "package/relationships.h"

namespace dovrel {

// The relationships of a part in the plain shape; none when the part is
// anything else (the caller then parses it as a tree).
std::optional<Relationships> scan_plain_relationships(std::string_view part);

}  // namespace dovrel
