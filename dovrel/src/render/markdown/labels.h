#pragma once
// Item labels of lettered, roman and decimal lists.
#include <cstdint>
#include <string>

#include "dovrel/model.h"

namespace dovrel::markdown {

// 1 "a", 26 "z", 27 "aa"; 0 gives "0".
std::string letter_label(std::uint64_t number);
// 1..3999 in lower-case roman numerals; any other number in digits.
std::string roman_label(std::uint64_t number);
// The label without punctuation; "-" for bullets.
std::string format_list_label(ListKind kind, std::uint64_t number);
// As written before an item: "-" for bullets, otherwise the label and ".".
std::string list_label(ListKind kind, std::uint64_t number);

}  // namespace dovrel::markdown
