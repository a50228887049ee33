/*
 * Finds the CJK character collection of a font from its base font name alone. The name is first
 * reduced to its bare form by cutting a subset tag from the front and a CMap name from the end,
 * and the rest is looked up in a fixed list of known fonts. The CMap list serves both this cutting
 * and callers that ask for the names themselves. The tables are constant, so no state is shared or
 * changed between calls.
 */
#include "pdf_kolim/fonts/predefined_cidfont.h"

#include <algorithm>

namespace pdf_kolim {
namespace {

// Entries are stored without the hyphen that joins them to a font name; the suffix search adds it.
// Short entries such as "H", "V" and "Roman" take part too, so a name ending in "-Roman" loses
// that ending before the font lookup. The order of entries does not affect that search, which
// keeps the longest match.
constexpr std::string_view kPredefinedCMapNames[] = {
    "Identity-H", "Identity-V", "UniJIS-UCS2-H", "UniJIS-UCS2-V", "UniJIS-UCS2-HW-H",
    "UniJIS-UCS2-HW-V", "UniJIS-UTF16-H", "UniJIS-UTF16-V", "UniJIS-UTF8-H", "UniJIS-UTF8-V",
    "UniJIS-X0213-UTF32-H", "UniJIS-X0213-UTF32-V", "UniJIS-X02132004-UTF32-H", "UniJIS-X02132004-UTF32-V", "UniJISPro-UCS2-HW-V",
    "UniJISPro-UCS2-V", "UniJISX0213-UTF32-H", "UniJISX0213-UTF32-V", "UniJISX02132004-UTF32-H", "UniJISX02132004-UTF32-V",
    "90ms-RKSJ-H", "90ms-RKSJ-V", "90msp-RKSJ-H", "90msp-RKSJ-V", "90pv-RKSJ-H",
    "90pv-RKSJ-V", "78ms-RKSJ-H", "78ms-RKSJ-V", "83pv-RKSJ-H", "Add-RKSJ-H",
    "Add-RKSJ-V", "EUC-H", "EUC-V", "Ext-RKSJ-H", "Ext-RKSJ-V",
    "H", "V", "WP-Symbol", "Hojo-EUC-H", "Hojo-EUC-V",
    "Hojo-H", "Hojo-V", "Hankaku", "Hiragana", "Katakana",
    "Roman", "UniGB-UCS2-H", "UniGB-UCS2-V", "UniGB-UTF16-H", "UniGB-UTF16-V",
    "UniGB-UTF8-H", "UniGB-UTF8-V", "GB-EUC-H", "GB-EUC-V", "GBK-EUC-H",
    "GBK-EUC-V", "GBK2K-H", "GBK2K-V", "GBKp-EUC-H", "GBKp-EUC-V",
    "GBpc-EUC-H", "GBpc-EUC-V", "GBT-EUC-H", "GBT-EUC-V", "GBT-H",
    "GBT-V", "GBTpc-EUC-H", "UniCNS-UCS2-H", "UniCNS-UCS2-V", "UniCNS-UTF16-H",
    "UniCNS-UTF16-V", "UniCNS-UTF8-H", "UniCNS-UTF8-V", "B5pc-H", "B5pc-V",
    "ETen-B5-H", "ETen-B5-V", "ETenms-B5-H", "ETenms-B5-V", "CNS-EUC-H",
    "CNS-EUC-V", "HKscs-B5-H", "HKscs-B5-V", "UniKS-UCS2-H", "UniKS-UCS2-V",
    "UniKS-UTF16-H", "UniKS-UTF16-V", "UniKS-UTF8-H", "UniKS-UTF8-V", "KSC-EUC-H",
    "KSC-EUC-V", "KSCms-UHC-H", "KSCms-UHC-V", "KSCms-UHC-HW-H", "KSCms-UHC-HW-V",
    "KSCpc-EUC-H",};
// The array takes its size from its initializer, so this stops the build when an entry is added or
// lost without the count being changed as well.
static_assert(std::size(kPredefinedCMapNames) == 96);

// One row of the font list. The name has to be the bare form, without subset tag or CMap suffix,
// because both are cut before the comparison; a row whose own name ended in "-" plus a CMap name
// could never match.
struct KnownFont {
  std::string_view name;
  CjkCollection collection;
};

// Exact, case-sensitive names.
constexpr KnownFont kKnownFonts[] = {
// Japan1
    {"Ryumin-Bold", CjkCollection::Japan1},
    {"Ryumin-Light", CjkCollection::Japan1},
    {"Ryumin-Heavy", CjkCollection::Japan1},
    {"Ryumin-Ultra", CjkCollection::Japan1},
    {"Ryumin-Medium", CjkCollection::Japan1},
    {"Ryumin-Regular", CjkCollection::Japan1},
    {"Jun101-Light", CjkCollection::Japan1},
    {"HeiseiMin-W3", CjkCollection::Japan1},
    {"HeiseiMin-W5", CjkCollection::Japan1},
    {"HeiseiMin-W7", CjkCollection::Japan1},
    {"HeiseiMin-W9", CjkCollection::Japan1},
    {"HeiseiKakuGo-W3", CjkCollection::Japan1},
    {"HeiseiKakuGo-W5", CjkCollection::Japan1},
    {"HeiseiKakuGo-W7", CjkCollection::Japan1},
    {"HeiseiKakuGo-W9", CjkCollection::Japan1},
    {"HeiseiMaruGo-W4", CjkCollection::Japan1},
    {"MidashiGo-MB31", CjkCollection::Japan1},
    {"MidashiMin-MA31", CjkCollection::Japan1},
    {"FutoGoB101-Bold", CjkCollection::Japan1},
    {"FutoMinA101-Bold", CjkCollection::Japan1},
    {"GothicBBB-Medium", CjkCollection::Japan1},
    {"GothicMB101-Bold", CjkCollection::Japan1},
    {"KozMinPro-Light", CjkCollection::Japan1},
    {"KozMinPro-Regular", CjkCollection::Japan1},
    {"KozMinPro-Medium", CjkCollection::Japan1},
    {"KozMinPro-Bold", CjkCollection::Japan1},
    {"KozMinPro-Heavy", CjkCollection::Japan1},
    {"KozMinProVI-Light", CjkCollection::Japan1},
    {"KozMinProVI-Regular", CjkCollection::Japan1},
    {"KozMinProVI-Medium", CjkCollection::Japan1},
    {"KozMinProVI-Bold", CjkCollection::Japan1},
    {"KozMinProVI-Heavy", CjkCollection::Japan1},
    {"KozGoPro-Light", CjkCollection::Japan1},
    {"KozGoPro-Regular", CjkCollection::Japan1},
    {"KozGoPro-Medium", CjkCollection::Japan1},
    {"KozGoPro-Bold", CjkCollection::Japan1},
    {"KozGoPro-Heavy", CjkCollection::Japan1},
    {"KozGoProVI-Light", CjkCollection::Japan1},
    {"KozGoProVI-Regular", CjkCollection::Japan1},
    {"KozGoProVI-Medium", CjkCollection::Japan1},
    {"KozGoProVI-Bold", CjkCollection::Japan1},
    {"KozGoProVI-Heavy", CjkCollection::Japan1},
    {"Kozuka-Mincho-Pro-VI-R", CjkCollection::Japan1},
    {"Kozuka-Gothic-Pro-VI-M", CjkCollection::Japan1},
// GB1
    {"SimSun", CjkCollection::GB1},
    {"SimHei", CjkCollection::GB1},
    {"SimSun-ExtB", CjkCollection::GB1},
    {"STSong-Light", CjkCollection::GB1},
    {"STSong-Regular", CjkCollection::GB1},
    {"STSongStd-Light", CjkCollection::GB1},
    {"STSongStd-Regular", CjkCollection::GB1},
    {"STHeiti-Light", CjkCollection::GB1},
    {"STHeiti-Regular", CjkCollection::GB1},
    {"STHeitiSC-Light", CjkCollection::GB1},
    {"STHeitiSC-Regular", CjkCollection::GB1},
    {"STKaiti-Regular", CjkCollection::GB1},
    {"STKaitiStd-Regular", CjkCollection::GB1},
    {"STFangsong-Light", CjkCollection::GB1},
    {"STFangsong-Regular", CjkCollection::GB1},
    {"AdobeSongStd-Light", CjkCollection::GB1},
    {"AdobeHeitiStd-Regular", CjkCollection::GB1},
    {"AdobeKaitiStd-Regular", CjkCollection::GB1},
    {"AdobeFangsongStd-Regular", CjkCollection::GB1},
// CNS1
    {"MingLiU", CjkCollection::CNS1},
    {"PMingLiU", CjkCollection::CNS1},
    {"MingLiU-ExtB", CjkCollection::CNS1},
    {"PMingLiU-ExtB", CjkCollection::CNS1},
    {"MHei-Medium", CjkCollection::CNS1},
    {"MSung-Light", CjkCollection::CNS1},
    {"MSung-Medium", CjkCollection::CNS1},
    {"MSungStd-Light", CjkCollection::CNS1},
    {"MSungStd-Medium", CjkCollection::CNS1},
    {"MSungStd-Light-Acro", CjkCollection::CNS1},
    {"DFKaiSho-W5", CjkCollection::CNS1},
    {"DFKaiShu-SB-Estd-BF", CjkCollection::CNS1},
    {"AdobeMingStd-Light", CjkCollection::CNS1},
    {"AdobeFanHeitiStd-Bold", CjkCollection::CNS1},
    {"AdobeSongStd-Bold", CjkCollection::CNS1},
    {"HeiseiKakuGoStd-W5", CjkCollection::CNS1},
// Korea1
    {"Dotum", CjkCollection::Korea1},
    {"DotumChe", CjkCollection::Korea1},
    {"Gulim", CjkCollection::Korea1},
    {"GulimChe", CjkCollection::Korea1},
    {"Batang", CjkCollection::Korea1},
    {"BatangChe", CjkCollection::Korea1},
    {"Gungsuh", CjkCollection::Korea1},
    {"GungsuhChe", CjkCollection::Korea1},
    {"HYGothic-Bold", CjkCollection::Korea1},
    {"HYGothic-Medium", CjkCollection::Korea1},
    {"HYGoThic-Medium", CjkCollection::Korea1},
    {"HYRGoThic-Medium", CjkCollection::Korea1},
    {"HYGothicStd-Medium", CjkCollection::Korea1},
    {"HYHeadLine-Medium", CjkCollection::Korea1},
    {"HYSMyeongJo-Medium", CjkCollection::Korea1},
    {"HYSMyeongJoStd-Medium", CjkCollection::Korea1},
    {"AdobeGothicStd-Bold", CjkCollection::Korea1},
    {"AdobeMyungjoStd-Medium", CjkCollection::Korea1},
    {"Adobe-MyungjoStd-Medium", CjkCollection::Korea1},
};

// True for six capital letters from A to Z followed by '+', as in "ABCDEF+SimSun". The first '+'
// has to be at index 6, so "ABCDE+SimSun" and "AB+CDE+SimSun" are refused, and so is a tag with a
// digit or a lower-case letter. The length test keeps begin() + 6 inside the name.
bool is_subset_tag(std::string_view name) {
  if (name.size() < 7 || name.find('+') != 6) return false;
  return std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; });
}

}  // namespace

// The span and its views point into constant static data, so callers may keep them for the life of
// the program.
std::span<const std::string_view> predefined_cmap_names() { return kPredefinedCMapNames; }

// For "ABCDEF+STSong-Light-GBK-EUC-H" the tag goes first, then "-GBK-EUC-H", and "STSong-Light"
// gives GB1. A name without tag or suffix is looked up as it stands. Other additions are kept, so
// "SimSun,Bold" matches no row and gives nullopt.
std::optional<CjkCollection> cjk_collection_from_name(std::string_view base_font) {
  std::string_view name = base_font;
  // Seven characters are the six letters and the '+'. Only one tag is cut, and a name that is
  // nothing but a tag becomes empty and matches no font.
  if (is_subset_tag(name)) name.remove_prefix(7);
  // Only the longest "-<CMap name>" suffix goes.
  std::size_t longest = 0;
  // The whole list is scanned because one CMap name can end another. For "STSong-Light-GBK-EUC-H",
  // "EUC-H" first sets longest to 6 and "GBK-EUC-H" later raises it to 10; "H", with length 2,
  // changes nothing. Stopping at "EUC-H" would leave "STSong-Light-GBK", which is no known font.
  for (std::string_view cmap : kPredefinedCMapNames) {
    const std::size_t len = cmap.size() + 1;
    // The length counts the hyphen, so the size test also keeps the index name.size() - len from
    // wrapping below zero. A name that is just "H" is shorter than 2 and stays whole, while "-H"
    // is cut to an empty name.
    if (len > longest && name.size() >= len && name.ends_with(cmap) && name[name.size() - len] == '-') longest = len;
  }
  // With no suffix found, longest is still 0 and the name is unchanged.
  name.remove_suffix(longest);
  // The first equal row decides, so a name entered under two collections would take the earlier
  // one.
  for (const KnownFont& font : kKnownFonts) {
    if (font.name == name) return font.collection;
  }
  return std::nullopt;
}

}  // namespace pdf_kolim
