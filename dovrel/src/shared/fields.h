#pragma once
// Word and RTF fields: a HYPERLINK instruction with its displayed result
// becomes one Link; any other field stays its result.
#include <optional>
#include <string_view>
#include <vector>

#include "dovrel/model.h"

namespace dovrel {

// The inlines a field stands for. A HYPERLINK field with a target or a \l
// bookmark and a result that is not blank gives one Link around the whole
// result; everything else gives the result unchanged.
std::vector<Inline> parse_hyperlink_field(std::string_view instruction, std::vector<Inline> result);

// The target of a HYPERLINK instruction (its address, \l bookmark or both); none
// for any other field or a HYPERLINK without either.
std::optional<LinkTarget> hyperlink_field_target(std::string_view instruction);

}  // namespace dovrel
