#pragma once
// What a tagged page's structure entries say about its marked content,
// keyed by MCID: heading and list roles, the structure block each piece
// belongs to, and which pieces lie inside a Code element. The converter
// reads these from the ordered elements.
#include <cstdint>
#include <set>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "pdf_kolim/reading_order.h"
#include "pdf_kolim/structure.h"

namespace pdf_kolim {

struct StructureRoles {
  // MCID -> (role code, level): 0 heading with its level; list part + 1.
  std::unordered_map<std::uint32_t, std::pair<std::uint8_t, std::uint8_t>> roles;
  // MCID -> structure block number; the first entry of an MCID wins.
  std::unordered_map<std::uint32_t, std::uint32_t> blocks;
  std::set<std::uint32_t> code;

  bool empty() const { return roles.empty() && blocks.empty() && code.empty(); }
};

// From the page's entries in structure order. A later entry does not
// replace an earlier role, except that a heading wins over a list role.
StructureRoles structure_roles(std::span<const StructureContentEntry> entries);

// Every element with an MCID takes its role, block and code flag.
void annotate_structure_roles(std::vector<OrderedSpan>& elements, const StructureRoles& roles);

}  // namespace pdf_kolim
