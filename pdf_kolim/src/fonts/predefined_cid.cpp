/*
 * Turns a CID of a CJK character collection into a Unicode code point. predefined_cid_to_unicode
 * picks the collection by its ordering string, refuses CIDs above that collection's bound and
 * hands the others to a per-collection function. Those functions share lookup, which tries the
 * generated table first and then takes a CID inside the collection's script ranges as its own code
 * point. The Arabic and Persian orderings have no table and use the ranges alone.
 */
#include "pdf_kolim/fonts/predefined_cid.h"

#include <cstdint>
#include <iterator>

#include "platform/log.h"

namespace pdf_kolim {
namespace {

constexpr std::string_view kTarget = "pdf_kolim::fonts::font_dict";

namespace japan1 {
#include "fonts/generated/cid_japan1.inc"
}
namespace korea1 {
#include "fonts/generated/cid_korea1.inc"
}
namespace gb1 {
#include "fonts/generated/cid_gb1.inc"
}
namespace cns1 {
#include "fonts/generated/cid_cns1.inc"
}

struct Range {
  char32_t first, last;
};

// A zero table entry counts as no mapping and falls through to the ranges, just like a CID past
// the table's end. A Japan1 CID 0x3042 without an entry comes back as U+3042, because it lies in
// 0x3040 to 0x309F; 0x2000 without one gives nullopt.
template <std::size_t N, std::size_t M>
std::optional<char32_t> lookup(const std::uint32_t (&table)[N], const Range (&script)[M], std::uint16_t cid) {
  if (cid < N && table[cid] != 0) return static_cast<char32_t>(table[cid]);
  for (const Range& r : script) {
    if (cid >= r.first && cid <= r.last) return char32_t(cid);
  }
  return std::nullopt;
}

constexpr Range kJapan1Script[] = {{0x3040, 0x309F}, {0x30A0, 0x30FF}, {0x4E00, 0x9FFF}, {0xFF00, 0xFF5F},
                                   {0xFF65, 0xFF9F}};
constexpr Range kKorea1Script[] = {{0x1100, 0x11FF}, {0x3130, 0x318F}, {0xAC00, 0xD7AF},
                                   {0xA960, 0xA97F}, {0xD7B0, 0xD7FF}, {0x4E00, 0x9FFF}};
constexpr Range kGb1Script[] = {{0x4E00, 0x9FFF}, {0x3400, 0x4DBF}, {0x2E80, 0x2EFF}, {0x3000, 0x303F},
                                {0xF900, 0xFAFF}};
constexpr Range kCns1Script[] = {{0x3100, 0x312F}, {0x4E00, 0x9FFF}, {0x3400, 0x4DBF}, {0xF900, 0xFAFF}};
constexpr Range kArabicScript[] = {{0x0600, 0x06FF}, {0xFB50, 0xFDFF}, {0xFE70, 0xFEFF}};

}  // namespace

std::optional<char32_t> japan1_cid_to_unicode(std::uint16_t cid) { return lookup(japan1::kCidTable, kJapan1Script, cid); }
std::optional<char32_t> korea1_cid_to_unicode(std::uint16_t cid) { return lookup(korea1::kCidTable, kKorea1Script, cid); }
std::optional<char32_t> gb1_cid_to_unicode(std::uint16_t cid) { return lookup(gb1::kCidTable, kGb1Script, cid); }
std::optional<char32_t> cns1_cid_to_unicode(std::uint16_t cid) { return lookup(cns1::kCidTable, kCns1Script, cid); }

std::optional<char32_t> predefined_cid_to_unicode(std::string_view /*encoding_name*/,
                                                  const std::optional<CIDSystemInfo>& info, std::uint16_t cid) {
  if (!info) return std::nullopt;
  const std::string& ordering = info->ordering;
  if (ordering == "Arabic" || ordering == "Persian") {
    for (const Range& r : kArabicScript) {
      if (cid >= r.first && cid <= r.last) return char32_t(cid);
    }
    return std::nullopt;
  }
  std::uint16_t bound;
  std::optional<char32_t> (*collection)(std::uint16_t);
  if (ordering == "GB1") bound = 30283, collection = gb1_cid_to_unicode;
  else if (ordering == "CNS1") bound = 20316, collection = cns1_cid_to_unicode;
  else if (ordering == "Japan1") bound = 23059, collection = japan1_cid_to_unicode;
  else if (ordering == "Korea1") bound = 18351, collection = korea1_cid_to_unicode;
  else return std::nullopt;
  // The bound is inclusive and has to be tested before the lookup: a Korea1 CID of 0xAC00 (44032)
  // is above 18351 and stops here, while the script ranges could have returned it as a Hangul
  // syllable.
  if (cid > bound) {
    LOG_DEBUG(kTarget, "CID {} exceeds max {} for ordering '{}' → returning None (OOB)", cid, bound, ordering);
    return std::nullopt;
  }
  return collection(cid);
}

}  // namespace pdf_kolim
