#include "pdf_kolim/fonts/cff_encoding.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "fonts/cff_reader.h"
#include "pdf_kolim/fonts/encodings.h"
#include "pdf_kolim/fonts/font_tables.h"
#include "pdf_kolim/fonts/glyph_names.h"
#include "platform/log.h"
#include "platform/utf8.h"

namespace pdf_kolim {
namespace {

using namespace fonts::cff;

constexpr std::string_view kTarget = "pdf_kolim::fonts::cff_encoding";
constexpr std::uint16_t kNoSid = 0xFFFF;
using CodeToGid = ByteCodeMap<std::uint16_t>;
using CodeToChar = ByteCodeMap<char32_t>;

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

// The character of a SID's glyph name, or kNoChar. Plain values rather
// than optionals: this runs once per glyph of a program.
constexpr std::uint32_t kNoChar = 0xFFFFFFFF;
std::uint32_t char_of(std::optional<char32_t> cp) { return cp ? *cp : kNoChar; }

// Standard strings are looked up once per process and SID.
std::uint32_t standard_sid_char(std::uint16_t sid) {
  static std::array<std::atomic<std::uint32_t>, kCffStandardStringCount> cache{};
  static std::array<std::atomic<bool>, kCffStandardStringCount> known{};
  if (known[sid].load(std::memory_order_acquire)) return cache[sid].load(std::memory_order_relaxed);
  const std::uint32_t cp = char_of(lookup_glyph_name(*cff_standard_string(sid)));
  cache[sid].store(cp, std::memory_order_relaxed);
  known[sid].store(true, std::memory_order_release);
  return cp;
}

std::uint32_t sid_char(const Program& p, std::uint16_t sid) {
  if (sid < kCffStandardStringCount) return standard_sid_char(sid);
  auto name = p.name(sid);
  if (!name) return kNoChar;
  return char_of(lookup_glyph_name(*name));
}

// The lowest GID a SID (or CID) has, from `first_gid` upward.
std::optional<std::uint16_t> lowest_gid(const Charset& charset, std::size_t first_gid,
                                        std::uint16_t sid) {
  for (std::size_t gid = first_gid; gid < charset.size(); ++gid)
    if (charset[gid] == sid) return static_cast<std::uint16_t>(gid);
  return std::nullopt;
}

// The lowest GID carrying each glyph name a caller asks about. Standard
// strings are matched by SID; custom strings (SID 391 and up) by their
// text, through a small table of the wanted names.
class GlyphNameIndex {
 public:
  GlyphNameIndex(const Program& p, const Charset& charset)
      : charset_(charset), strings_(p.top.strings) {
    by_sid_.fill(0);
    for (std::size_t gid = 1; gid < charset.size(); ++gid) {
      const std::uint16_t sid = charset[gid];
      if (sid < kCffStandardStringCount) {
        if (by_sid_[sid] == 0) by_sid_[sid] = static_cast<std::uint16_t>(gid);
      } else if (strings_ && std::size_t{sid} - kCffStandardStringCount < strings_->count) {
        has_custom_ = true;
      }
    }
  }

  // Mixes the first and last (up to) eight bytes with the length.
  static std::uint32_t name_hash(std::string_view name) {
    const auto* p = reinterpret_cast<const unsigned char*>(name.data());
    const std::size_t n = name.size();
    std::uint64_t a = 0, b = 0;
    if (n >= 8) {
      a = load(p, 8);
      b = load(p + n - 8, 8);
    } else if (n >= 4) {
      a = load(p, 4);
      b = load(p + n - 4, 4);
    } else if (n > 0) {
      a = p[0] | (std::uint64_t{p[n / 2]} << 8) | (std::uint64_t{p[n - 1]} << 16);
    }
    std::uint64_t h = a ^ (b * 0xC2B2AE3D27D4EB4Full) ^ (std::uint64_t{n} << 56);
    h = (h ^ (h >> 33)) * 0xFF51AFD7ED558CCDull;
    return static_cast<std::uint32_t>(h ^ (h >> 33));
  }

  bool has_custom() const { return has_custom_; }
  // Names that `gid` will be asked for; needed only when the charset has
  // custom strings. At most 512 (256 base names and 256 /Differences).
  void want(std::string_view name) { want(name, name_hash(name)); }
  // The same with the name's hash known.
  void want(std::string_view name, std::uint32_t h) {
    if (name.empty() || names_.size() >= kSlots / 2) return;
    if (slots_.empty()) {
      slots_.assign(kSlots, Slot{});
      names_.reserve(kSlots / 2);
    }
    Slot& slot = slots_[probe(name, h)];
    if (slot.name != 0) return;
    names_.push_back(name);
    slot = Slot{h, static_cast<std::uint16_t>(names_.size()), 0};
    lengths_by_first_[static_cast<unsigned char>(name[0])] |= length_bit(name.size());
  }
  // Resolves the wanted names against the custom strings (lowest GID wins).
  void match_custom() {
    if (slots_.empty()) return;
    for (std::size_t gid = 1; gid < charset_.size(); ++gid) {
      const std::size_t index = std::size_t{charset_[gid]} - kCffStandardStringCount;
      if (charset_[gid] < kCffStandardStringCount || index >= strings_->count) continue;
      const std::string_view text = strings_->object(index);
      // Most custom strings share no first byte and length with a wanted name.
      if (text.empty() || !(lengths_by_first_[static_cast<unsigned char>(text[0])] & length_bit(text.size()))) continue;
      Slot& slot = slots_[probe(text, name_hash(text))];
      if (slot.name != 0 && slot.gid == 0 && platform::utf8::is_valid(text)) slot.gid = static_cast<std::uint16_t>(gid);
    }
  }

  // The lowest GID of a standard SID (kNoSid and custom SIDs give 0).
  std::uint16_t standard_gid(std::uint16_t sid) const {
    return by_sid_[std::min<std::uint16_t>(sid, kCffStandardStringCount)];
  }
  // 0 when no glyph has the name; `sid` is its standard SID, if any.
  std::uint16_t gid(std::string_view name, std::uint16_t sid) const {
    return gid(name, sid, slots_.empty() || name.empty() ? 0 : name_hash(name));
  }
  // The same with the name's hash known.
  std::uint16_t gid(std::string_view name, std::uint16_t sid, std::uint32_t h) const {
    std::uint16_t g = standard_gid(sid);
    if (!slots_.empty() && !name.empty()) {
      const Slot& slot = slots_[probe(name, h)];
      if (slot.gid != 0 && (g == 0 || slot.gid < g)) g = slot.gid;
    }
    return g;
  }

 private:
  static constexpr std::size_t kSlots = 1024;
  struct Slot {
    std::uint32_t hash = 0;
    std::uint16_t name = 0;  // index + 1 into names_; 0 for an empty slot
    std::uint16_t gid = 0;
  };
  static std::uint32_t length_bit(std::size_t n) { return std::uint32_t{1} << std::min<std::size_t>(n, 31); }
  static std::uint64_t load(const unsigned char* p, std::size_t n) {
    std::uint64_t v = 0;
    if (n == 8) std::memcpy(&v, p, 8);
    else std::memcpy(&v, p, 4);
    return v;
  }
  // The slot holding `name`, or the empty slot where it would go (the
  // table is at most half full).
  std::size_t probe(std::string_view name, std::uint32_t h) const {
    for (std::size_t at = h & (kSlots - 1);; at = (at + 1) & (kSlots - 1)) {
      const Slot& s = slots_[at];
      if (s.name == 0 || (s.hash == h && names_[s.name - 1] == name)) return at;
    }
  }

  const Charset& charset_;
  const std::optional<Index>& strings_;
  // One slot past the standard strings answers "no SID" with 0.
  std::array<std::uint16_t, kCffStandardStringCount + 1> by_sid_;
  bool has_custom_ = false;
  std::vector<Slot> slots_;
  std::vector<std::string_view> names_;
  // For each first byte, the lengths (31 for longer) of the wanted names.
  std::array<std::uint32_t, 256> lengths_by_first_{};
};

// The glyph name, and its standard SID, that each code has under one way
// of naming codes; built once per process.
struct NamedCodes {
  std::array<std::string_view, 256> names{};
  std::array<std::uint16_t, 256> sids{};
  std::array<std::uint32_t, 256> hashes{};  // GlyphNameIndex::name_hash of each name
  // The codes named by each standard SID: sid_codes[sid_start[s] ..
  // sid_start[s + 1]), ascending.
  std::array<std::uint16_t, kCffStandardStringCount + 1> sid_start{};
  std::array<std::uint8_t, 256> sid_codes{};
};

enum class BaseNaming : std::uint8_t { MacRoman, Standard, CodeOrder };

NamedCodes make_named_codes(BaseNaming naming) {
  NamedCodes out;
  for (unsigned code = 0; code < 256; ++code) {
    std::optional<std::string_view> name;
    if (naming == BaseNaming::MacRoman) {
      if (code >= 32 && code <= 126) name = code_glyph_name(static_cast<std::uint16_t>(code));
      else if (code >= 128) name = mac_roman_glyph_name(static_cast<std::uint8_t>(code));
    } else if (naming == BaseNaming::Standard) {
      if (code >= 32 && code <= 126) name = code_glyph_name(static_cast<std::uint16_t>(code));
      else if (code >= 161 && code <= 251) name = standard_encoding_glyph_name(static_cast<std::uint8_t>(code));
    } else {
      name = code_glyph_name(static_cast<std::uint16_t>(code));
    }
    out.names[code] = name.value_or(std::string_view());
    out.sids[code] = name ? cff_standard_sid(*name).value_or(kNoSid) : kNoSid;
    out.hashes[code] = GlyphNameIndex::name_hash(out.names[code]);
  }
  // Codes grouped by SID in one counting pass, ascending within a SID.
  std::array<std::uint16_t, kCffStandardStringCount + 1> count{};
  for (unsigned code = 0; code < 256; ++code)
    if (out.sids[code] < kCffStandardStringCount) ++count[out.sids[code]];
  std::size_t next = 0;
  for (std::uint16_t sid = 0; sid <= kCffStandardStringCount; ++sid) {
    out.sid_start[sid] = static_cast<std::uint16_t>(next);
    next += count[sid];
  }
  std::array<std::uint16_t, kCffStandardStringCount + 1> fill = out.sid_start;
  for (unsigned code = 0; code < 256; ++code)
    if (out.sids[code] < kCffStandardStringCount) out.sid_codes[fill[out.sids[code]]++] = static_cast<std::uint8_t>(code);
  return out;
}

// Each naming is built at its first use only: most processes meet one or two.
const NamedCodes& named_codes(const FontEncoding& encoding) {
  if (const auto* s = std::get_if<font_encoding::Standard>(&encoding)) {
    if (s->name == "MacRomanEncoding") {
      static const NamedCodes mac = make_named_codes(BaseNaming::MacRoman);
      return mac;
    }
    if (s->name == "StandardEncoding") {
      static const NamedCodes standard = make_named_codes(BaseNaming::Standard);
      return standard;
    }
  }
  static const NamedCodes code_order = make_named_codes(BaseNaming::CodeOrder);
  return code_order;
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
    for (auto [code, gid] : enc->codes) out.set(code, gid);
    if (enc->supplements.empty()) return out;
    // A supplement selects the lowest glyph named by its SID.
    std::optional<Charset> charset;
    if (charset_offset != 0 && charset_offset != 1 && charset_offset != 2)
      charset = read_charset(p->cff, charset_offset, p->glyph_bound(256));
    for (auto [code, sid] : enc->supplements) {
      if (charset_offset == 0) {
        out.set(code, sid);
      } else if (charset) {
        if (auto gid = lowest_gid(*charset, 0, sid)) out.set(code, *gid);
      }
    }
    return out;
  }
  if (encoding != 0 || charset_offset < 3) return std::nullopt;
  auto charset = read_charset(p->cff, charset_offset, p->glyph_bound(256));
  if (!charset) return std::nullopt;
  // Only standard strings are searched: custom strings match nothing here.
  std::array<std::uint16_t, kCffStandardStringCount> by_sid{};
  for (std::size_t gid = charset->size(); gid-- > 1;) {
    const std::uint16_t sid = (*charset)[gid];
    if (sid < kCffStandardStringCount) by_sid[sid] = static_cast<std::uint16_t>(gid);
  }
  const NamedCodes& names = named_codes(font_encoding::Custom{});
  CodeToGid out;
  for (unsigned code = 0; code < 256; ++code) {
    const std::uint16_t sid = names.sids[code];
    if (sid < kCffStandardStringCount && by_sid[sid] != 0) out.set(static_cast<std::uint8_t>(code), by_sid[sid]);
  }
  if (out.empty()) return std::nullopt;
  LOG_DEBUG(kTarget, "CFF StandardEncoding\u2192charset GID mapping: {} entries", out.size());
  return out;
}

}  // namespace

std::optional<CodeToChar> parse_cff_encoding(std::string_view program) {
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
  CodeToChar out;

  if (encoding == 0) {
    if (charset_offset >= 3) {
      LOG_DEBUG(kTarget, "CFF StandardEncoding + custom charset; building charset-based map");
      auto charset = read_charset(cff, charset_offset, p->glyph_bound(256));
      if (!charset) return std::nullopt;
      for (std::size_t gid = 1; gid < std::min<std::size_t>(charset->size(), 256); ++gid) {
        if (const std::uint32_t cp = sid_char(*p, (*charset)[gid]); cp != kNoChar)
          out.set(static_cast<std::uint8_t>(gid), cp);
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
  std::optional<Charset> charset;
  if (charset_offset == 1 || charset_offset == 2) {
    LOG_DEBUG(kTarget, "CFF uses predefined charset {}", charset_offset);
    return std::nullopt;
  }
  if (charset_offset != 0) {
    charset = read_charset(cff, charset_offset, n);
    if (!charset) return std::nullopt;
  }
  for (auto [code, gid] : enc->codes) {
    // Charset 0 is the identity: GID = SID.
    if (gid >= (charset ? charset->size() : n)) continue;
    if (const std::uint32_t cp = sid_char(*p, charset ? (*charset)[gid] : gid); cp != kNoChar) out.set(code, cp);
  }
  for (auto [code, sid] : enc->supplements) {
    if (const std::uint32_t cp = sid_char(*p, sid); cp != kNoChar) out.set(code, cp);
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

  GlyphNameIndex index(*p, *charset);
  const NamedCodes& base = named_codes(encoding);
  if (index.has_custom()) {
    for (const auto& [code, name] : differences_names) index.want(name);
    for (unsigned code = 0; code < 256; ++code) index.want(base.names[code], base.hashes[code]);
    index.match_custom();
  }
  // Base names first; a /Differences name the charset knows then wins.
  CodeToGid out;
  if (index.has_custom()) {
    std::array<std::uint16_t, 256> gids;
    for (unsigned code = 0; code < 256; ++code) gids[code] = index.gid(base.names[code], base.sids[code], base.hashes[code]);
    out = CodeToGid::from_values(gids);
  } else {
    // Only standard names: visit the glyphs, each SID at its lowest GID,
    // and give that GID to the codes whose base name is the SID's.
    for (std::size_t gid = 1; gid < charset->size(); ++gid) {
      const std::uint16_t sid = (*charset)[gid];
      if (sid >= kCffStandardStringCount || index.standard_gid(sid) != gid) continue;
      for (std::size_t k = base.sid_start[sid]; k < base.sid_start[sid + 1]; ++k)
        out.set(base.sid_codes[k], static_cast<std::uint16_t>(gid));
    }
  }
  for (const auto& [code, name] : differences_names) {
    if (const std::uint16_t gid = index.gid(name, cff_standard_sid(name).value_or(kNoSid))) out.set(code, gid);
  }
  if (out.empty()) return standard_route(program);
  return out;
}

std::optional<SortedMap<std::uint16_t, std::uint16_t>> read_cff_cid_to_gid(std::string_view program) {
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
  // Pairs in GID order; reversed so that, a CID listed twice, the lowest GID comes last and wins.
  std::vector<std::pair<std::uint16_t, std::uint16_t>> pairs;
  pairs.reserve(charset->size());
  for (std::size_t gid = charset->size(); gid-- > 0;) pairs.emplace_back((*charset)[gid], static_cast<std::uint16_t>(gid));
  return SortedMap<std::uint16_t, std::uint16_t>(std::move(pairs));
}

CffFontMatrixScale cff_font_matrix_scale(std::string_view program) {
  auto cff = locate_cff(program);
  if (!cff) return {};
  auto top = read_top_level(*cff, false);
  if (!top) return {};
  CffFontMatrixScale out;
  walk_dict(top->top_dict, [&](int op, const Operands& operands) {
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
