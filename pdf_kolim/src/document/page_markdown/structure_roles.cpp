/*
 * Collects a page's structure entries into tables keyed by MCID, then copies the matches onto the
 * ordered spans. Entries must arrive in structure order, since the earlier one normally decides.
 * Spans or entries without an MCID are passed over.
 */
#include "document/page_markdown/structure_roles.h"

namespace pdf_kolim {

namespace {
constexpr std::uint8_t kHeadingRole = 0;
constexpr std::uint8_t kNoListPart = 255;
}  // namespace

StructureRoles structure_roles(std::span<const StructureContentEntry> entries) {
  StructureRoles out;
  for (const StructureContentEntry& e : entries) {
    if (!e.mcid) continue;
    const std::uint32_t mcid = *e.mcid;
    if (e.is_heading) {
      auto [it, added] = out.roles.try_emplace(mcid, kHeadingRole, e.heading_level);
      // With list part 1 stored as (2, 0), a later level 2 heading makes it (0, 2); further
      // headings change nothing.
      if (!added && it->second.first != kHeadingRole) it->second = {kHeadingRole, e.heading_level};
    } else if (e.list_role != kNoListPart) {
      // The shift by one keeps code 0 for headings, and with 255 excluded the sum cannot wrap.
      out.roles.try_emplace(mcid, static_cast<std::uint8_t>(e.list_role + 1), 0);
    }
    out.blocks.try_emplace(mcid, e.group_id);
    if (e.in_code) out.code.insert(mcid);
  }
  return out;
}

void annotate_structure_roles(std::vector<OrderedSpan>& elements, const StructureRoles& roles) {
  for (OrderedSpan& element : elements) {
    if (!element.span.mcid) continue;
    const std::uint32_t mcid = *element.span.mcid;
    if (auto it = roles.roles.find(mcid); it != roles.roles.end())
      element.struct_role = {it->second.first, it->second.second};
    if (auto it = roles.blocks.find(mcid); it != roles.blocks.end()) element.struct_element = it->second;
    if (roles.code.contains(mcid)) element.struct_flag = true;
  }
}

}  // namespace pdf_kolim
