#include "pdf_kolim/fonts/cff_encoding.h"

#include <cmath>
#include <vector>

#include "fonts/cff_reader.h"
#include "pdf_kolim/fonts/encodings.h"
#include "pdf_kolim/fonts/font_tables.h"
#include "pdf_kolim/fonts/glyph_names.h"
#include "platform/log.h"

namespace pdf_kolim {
namespace {

using namespace fonts::cff;

constexpr std::string_view kTarget = "pdf_kolim::fonts::cff_encoding";
using CodeToGid = std::unordered_map<std::uint8_t, std::uint16_t>;

// The Name, Top DICT and String INDEXes of located CFF data, with the
// Top DICT's offsets.
struct Program {
  std::string_view cff;
  TopLevel top;
  TopDictOffsets offsets;

  // A charset meant to cover 256 glyphs stops at the program's glyph
  // count: entries past it are whatever bytes follow and name nothing real.
  std::size_t glyph_bound(std::size_t n) const {
    if (auto count = charstrings_count(cff, offsets.charstrings)) return std::min<std::size_t>(n, *count);
    return n;
  }
  std::optional<std::string_view> name(std::uint16_t sid) const { return sid_name(sid, top.strings); }
};

std::optional<Program> open_program(std::string_view cff) {
  auto top = read_top_level(cff, true);
  if (!top) return std::nullopt;
  return Program{cff, *top, read_top_dict_offsets(top->top_dict)};
}

std::optional<Program> locate_program(std::string_view program) {
  if (program.size() < 4) return std::nullopt;
  auto cff = locate_cff(program);
  if (!cff) return std::nullopt;
  return open_program(*cff);
}

// The first Top DICT of a program located for the CID and FontMatrix reads
// (no String INDEX needed).
std::optional<std::string_view> locate_top_dict(std::string_view program) {
  auto cff = locate_cff(program);
  if (!cff) return std::nullopt;
  auto top = read_top_level(*cff, false);
  if (!top) return std::nullopt;
  return top->top_dict;
}

// The lowest GID of each SID (or CID), from `first_gid` upward.
std::unordered_map<std::uint16_t, std::uint16_t> lowest_gids(const std::vector<std::uint16_t>& charset,
                                                             std::size_t first_gid) {
  std::unordered_map<std::uint16_t, std::uint16_t> out;
  out.reserve(charset.size());
  for (std::size_t gid = first_gid; gid < charset.size(); ++gid) out.emplace(charset[gid], static_cast<std::uint16_t>(gid));
  return out;
}

std::optional<char32_t> sid_char(const Program& p, std::uint16_t sid) {
  auto name = p.name(sid);
  if (!name) return std::nullopt;
  return lookup_glyph_name(*name);
}

// Code -> GID through the program's own encoding, when the names say nothing.
std::optional<CodeToGid> standard_route(std::string_view program) {
  auto p = locate_program(program);
  if (!p) return std::nullopt;
  const std::int32_t encoding = p->offsets.encoding, charset_offset = p->offsets.charset;
  if (encoding > 1) {
    auto enc = read_encoding(p->cff, encoding);
    if (!enc) return std::nullopt;
    CodeToGid out;
    for (auto [code, gid] : enc->codes) out[code] = gid;
    if (enc->supplements.empty()) return out;
    // A supplement selects the lowest glyph named by its SID.
    std::optional<std::unordered_map<std::uint16_t, std::uint16_t>> by_sid;
    if (charset_offset != 0 && charset_offset != 1 && charset_offset != 2) {
      if (auto charset = read_charset(p->cff, charset_offset, p->glyph_bound(256))) by_sid = lowest_gids(*charset, 0);
    }
    for (auto [code, sid] : enc->supplements) {
      if (charset_offset == 0) {
        out[code] = sid;
      } else if (by_sid) {
        if (auto it = by_sid->find(sid); it != by_sid->end()) out[code] = it->second;
      }
    }
    return out;
  }
  if (encoding != 0 || charset_offset < 3) return std::nullopt;
  auto charset = read_charset(p->cff, charset_offset, p->glyph_bound(256));
  if (!charset) return std::nullopt;
  const auto by_sid = lowest_gids(*charset, 1);
  CodeToGid out;
  for (unsigned code = 0; code < 256; ++code) {
    auto name = code_glyph_name(static_cast<std::uint16_t>(code));
    if (!name) continue;
    auto sid = cff_standard_sid(*name);
    if (!sid) continue;
    if (auto it = by_sid.find(*sid); it != by_sid.end()) out[static_cast<std::uint8_t>(code)] = it->second;
  }
  if (out.empty()) return std::nullopt;
  LOG_DEBUG(kTarget, "CFF StandardEncoding\u2192charset GID mapping: {} entries", out.size());
  return out;
}

// The glyph name a code has under the font's PDF encoding.
std::optional<std::string_view> base_glyph_name(const FontEncoding& encoding, unsigned code) {
  const auto* standard = std::get_if<font_encoding::Standard>(&encoding);
  if (standard && standard->name == "MacRomanEncoding") {
    if (code >= 32 && code <= 126) return code_glyph_name(static_cast<std::uint16_t>(code));
    if (code >= 128) return mac_roman_glyph_name(static_cast<std::uint8_t>(code));
    return std::nullopt;
  }
  if (standard && standard->name == "StandardEncoding") {
    if (code >= 32 && code <= 126) return code_glyph_name(static_cast<std::uint16_t>(code));
    if (code >= 161 && code <= 251) return standard_encoding_glyph_name(static_cast<std::uint8_t>(code));
    return std::nullopt;
  }
  return code_glyph_name(static_cast<std::uint16_t>(code));
}

}  // namespace

std::optional<std::unordered_map<std::uint8_t, char32_t>> parse_cff_encoding(std::string_view program) {
  if (program.size() < 4) return std::nullopt;
  std::string_view cff = program;
  if (program[0] != 1) {
    auto table = find_cff_table(program);
    if (!table) {
      LOG_DEBUG(kTarget, "CFF version {} not supported (expected 1)", static_cast<unsigned char>(program[0]));
      return std::nullopt;
    }
    LOG_DEBUG(kTarget, "Extracted CFF table ({} bytes) from OpenType wrapper ({} bytes)", table->size(),
              program.size());
    if (!is_cff_header(*table)) return std::nullopt;
    cff = *table;
  }
  auto p = open_program(cff);
  if (!p) return std::nullopt;
  const std::int32_t encoding = p->offsets.encoding, charset_offset = p->offsets.charset;
  std::unordered_map<std::uint8_t, char32_t> out;

  if (encoding == 0) {
    if (charset_offset >= 3) {
      LOG_DEBUG(kTarget, "CFF StandardEncoding + custom charset; building charset-based map");
      auto charset = read_charset(cff, charset_offset, p->glyph_bound(256));
      if (!charset) return std::nullopt;
      for (std::size_t gid = 1; gid < std::min<std::size_t>(charset->size(), 256); ++gid) {
        if (auto cp = sid_char(*p, (*charset)[gid])) out[static_cast<std::uint8_t>(gid)] = *cp;
      }
      if (!out.empty()) {
        LOG_DEBUG(kTarget, "CFF charset-based fallback: {} character mappings", out.size());
        return out;
      }
    }
    LOG_DEBUG(kTarget, "CFF uses StandardEncoding (predefined)");
    return std::nullopt;
  }
  if (encoding == 1) {
    LOG_DEBUG(kTarget, "CFF uses ExpertEncoding (predefined)");
    return std::nullopt;
  }
  auto enc = read_encoding(cff, encoding);
  if (!enc) return std::nullopt;
  const std::size_t n = std::size_t{enc->max_gid} + 10;
  std::vector<std::uint16_t> charset;
  if (charset_offset == 0) {
    charset.resize(n);
    for (std::size_t gid = 0; gid < n; ++gid) charset[gid] = static_cast<std::uint16_t>(gid);
  } else if (charset_offset == 1 || charset_offset == 2) {
    LOG_DEBUG(kTarget, "CFF uses predefined charset {}", charset_offset);
    return std::nullopt;
  } else {
    auto custom = read_charset(cff, charset_offset, n);
    if (!custom) return std::nullopt;
    charset = std::move(*custom);
  }
  for (auto [code, gid] : enc->codes) {
    if (gid >= charset.size()) continue;
    if (auto cp = sid_char(*p, charset[gid])) out[code] = *cp;
  }
  for (auto [code, sid] : enc->supplements) {
    if (auto cp = sid_char(*p, sid)) out[code] = *cp;
  }
  if (out.empty()) return std::nullopt;
  LOG_DEBUG(kTarget, "CFF built-in encoding parsed: {} character mappings", out.size());
  return out;
}

std::optional<CodeToGid> read_cff_code_to_gid(std::string_view program, const FontEncoding& encoding,
                                              const std::unordered_map<std::uint8_t, std::string>& differences_names) {
  if (std::holds_alternative<font_encoding::Identity>(encoding)) return standard_route(program);
  auto p = locate_program(program);
  if (!p) return std::nullopt;
  if (p->offsets.charset < 3) return standard_route(program);
  const std::size_t n = charstrings_count(p->cff, p->offsets.charstrings).value_or(256);
  auto charset = read_charset(p->cff, p->offsets.charset, n);
  if (!charset) return std::nullopt;

  std::unordered_map<std::string_view, std::uint16_t> by_name;
  by_name.reserve(charset->size());
  for (std::size_t gid = 1; gid < charset->size(); ++gid) {
    if (auto name = p->name((*charset)[gid])) by_name.emplace(*name, static_cast<std::uint16_t>(gid));
  }
  CodeToGid out;
  for (unsigned code = 0; code < 256; ++code) {
    const auto c = static_cast<std::uint8_t>(code);
    if (auto diff = differences_names.find(c); diff != differences_names.end()) {
      if (auto it = by_name.find(diff->second); it != by_name.end()) {
        out[c] = it->second;
        continue;
      }
    }
    auto name = base_glyph_name(encoding, code);
    if (!name) continue;
    if (auto it = by_name.find(*name); it != by_name.end()) out[c] = it->second;
  }
  if (out.empty()) return standard_route(program);
  return out;
}

std::optional<std::unordered_map<std::uint16_t, std::uint16_t>> read_cff_cid_to_gid(std::string_view program) {
  auto cff = locate_cff(program);
  if (!cff) return std::nullopt;
  auto top = read_top_level(*cff, false);
  if (!top) return std::nullopt;
  const DictWalk walk = walk_dict(top->top_dict, [](int op, const Operands&) { return op == kRosOp; });
  if (walk != DictWalk::Stopped) return std::nullopt;
  const TopDictOffsets offsets = read_top_dict_offsets(top->top_dict);
  auto n = charstrings_count(*cff, offsets.charstrings);
  if (!n || offsets.charset < 3) return std::nullopt;
  auto charset = read_charset(*cff, offsets.charset, *n);
  if (!charset) return std::nullopt;
  return lowest_gids(*charset, 0);
}

CffFontMatrixScale cff_font_matrix_scale(std::string_view program) {
  auto dict = locate_top_dict(program);
  if (!dict) return {};
  CffFontMatrixScale out;
  walk_dict(*dict, [&](int op, const Operands& operands) {
    if (op != kFontMatrixOp || operands.count < 6) return false;
    const double a = operands.back(5), b = operands.back(4), c = operands.back(3), d = operands.back(2);
    out.uniform = std::abs(b) < 1e-12 && a > 0 && std::abs(c) < 1e-12 && std::abs(a - d) < 1e-12;
    out.scale = a;
    return true;
  });
  if (!out.uniform) out.scale = 0.0;
  return out;
}

}  // namespace pdf_kolim
