#pragma once
// CID to Unicode of the Adobe character collections (Japan1, Korea1, GB1,
// CNS1, and the Arabic and Persian orderings), from constant tables.
#include <cstdint>
#include <optional>
#include <string_view>

#include "pdf_kolim/fonts/cid_system_info.h"

namespace pdf_kolim {

// By the ordering of `info`: CIDs above the ordering's bound give none
// (logged at debug level). The encoding name does not change the result.
std::optional<char32_t> predefined_cid_to_unicode(std::string_view encoding_name,
                                                  const std::optional<CIDSystemInfo>& info, std::uint16_t cid);

// The collection's table entry, else the CID itself inside the collection's
// script ranges, else none.
std::optional<char32_t> japan1_cid_to_unicode(std::uint16_t cid);
std::optional<char32_t> korea1_cid_to_unicode(std::uint16_t cid);
std::optional<char32_t> gb1_cid_to_unicode(std::uint16_t cid);
std::optional<char32_t> cns1_cid_to_unicode(std::uint16_t cid);

}  // namespace pdf_kolim
