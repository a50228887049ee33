#include "formats/doc/lists.h"

#include <algorithm>

#include "platform/utf8.h"
#include "shared/le_bytes.h"

namespace dovrel::doc {

namespace {

std::uint8_t style_of_nfc(std::uint8_t nfc) {
  switch (nfc) {
    case 1: return 5;
    case 2: return 4;
    case 3: return 3;
    case 4: return 2;
    case 23: return 0;
    case 255: return 255;
    default: return 1;
  }
}

std::uint32_t field(std::string_view fib, std::uint64_t at) { return le_u32(fib, at).value_or(0); }

}  // namespace

std::optional<ParsedLevel> parse_list_level(std::string_view bytes, std::uint64_t bound, std::uint64_t at) {
  bound = std::min<std::uint64_t>(bound, bytes.size());
  if (at > bound || bound - at < 28) return std::nullopt;
  const std::string_view lvlf = bytes.substr(at, 28);
  const std::uint64_t g = std::uint64_t{static_cast<std::uint8_t>(lvlf[24])} + static_cast<std::uint8_t>(lvlf[25]);
  if (bound - at < g + 30) return std::nullopt;
  const std::uint64_t cch = *le_u16(bytes, at + 28 + g);
  ParsedLevel out;
  ListDefLevel& level = out.level;
  const auto nfc = static_cast<std::uint8_t>(lvlf[4]);
  level.style = style_of_nfc(nfc);
  if (nfc != 23 && nfc != 255) {
    const std::string_view nums = lvlf.substr(6, 9);
    const std::uint64_t text = at + 30 + g;
    for (std::uint64_t i = 1; i <= cch; ++i) {
      const std::uint64_t unit_at = text + 2 * (i - 1);
      if (!fits(bound, unit_at, 2)) return std::nullopt;
      const std::uint16_t u = *le_u16(bytes, unit_at);
      bool placeholder = false;
      if (u < 9) {
        for (char n : nums) {
          if (n == 0) break;
          if (static_cast<std::uint8_t>(n) == i) {
            placeholder = true;
            break;
          }
        }
      }
      if (placeholder) {
        level.segments.emplace_back(static_cast<std::uint8_t>(u));
        continue;
      }
      if ((u >= 0xD800 && u <= 0xDFFF) || u < 0x20 || (u >= 0x7F && u <= 0x9F)) continue;
      if (level.segments.empty() || !std::holds_alternative<std::string>(level.segments.back())) {
        level.segments.emplace_back(std::string());
      }
      platform::utf8::append_code_point(std::get<std::string>(level.segments.back()), u);
    }
  }
  const auto flags = static_cast<std::uint8_t>(lvlf[5]);
  level.legal = (flags >> 2) & 1;
  level.no_restart = (flags >> 3) & 1;
  level.restart_limit = static_cast<std::uint8_t>(lvlf[26]);
  level.start = *le_u32(lvlf, 0);
  out.next = at + 30 + g + 2 * cch;
  return out;
}

namespace {

// Where the LVL record at `at` ends, under the same checks as
// parse_list_level; none when it would not parse.
std::optional<std::uint64_t> list_level_end(std::string_view bytes, std::uint64_t bound, std::uint64_t at) {
  bound = std::min<std::uint64_t>(bound, bytes.size());
  if (at > bound || bound - at < 28) return std::nullopt;
  const std::uint64_t g = std::uint64_t{static_cast<std::uint8_t>(bytes[at + 24])} + static_cast<std::uint8_t>(bytes[at + 25]);
  if (bound - at < g + 30) return std::nullopt;
  const std::uint64_t cch = *le_u16(bytes, at + 28 + g);
  const auto nfc = static_cast<std::uint8_t>(bytes[at + 4]);
  const std::uint64_t text = at + 30 + g;
  if (nfc != 23 && nfc != 255 && cch > 0 && !fits(bound, text, 2 * cch)) return std::nullopt;
  return text + 2 * cch;
}

}  // namespace

ListTables::ListTables(std::string_view fib, std::string_view table) : table_(table) {
  const std::uint64_t fc_lst = field(fib, 738), lcb_lst = field(fib, 742);
  const std::uint64_t fc_lfo = field(fib, 746), lcb_lfo = field(fib, 750);
  if (lcb_lst == 0) return;

  const auto count = le_u16(table, fc_lst);
  if (count && fits(table.size(), fc_lst + 2, 28ull * *count)) {
    std::uint64_t cursor = fc_lst + lcb_lst;
    for (std::uint32_t k = 0; k < *count; ++k) {
      const std::uint64_t lstf = fc_lst + 2 + 28ull * k;
      const std::uint32_t lsid = *le_u32(table, lstf);
      const bool simple = (*le_u8(table, lstf + 26) & 1) != 0;
      const std::uint64_t first = cursor;
      bool ok = true;
      for (int i = 0; i < (simple ? 1 : 9); ++i) {
        const auto end = list_level_end(table, table.size(), cursor);
        if (!end) {
          ok = false;
          break;
        }
        cursor = *end;
      }
      if (!ok) break;
      definitions_[lsid] = Definition{first, simple};
    }
  }

  if (!fits(table.size(), fc_lfo, lcb_lfo) || lcb_lfo <= 3) return;
  const std::string_view plf = table.substr(fc_lfo, lcb_lfo);
  instance_table_ = plf;
  const std::uint64_t lfo_mac = *le_u32(plf, 0);
  if (lfo_mac > (plf.size() - 4) / 16) return;
  std::uint64_t cursor = 4 + 16 * lfo_mac;
  for (std::uint64_t k = 0; k < lfo_mac; ++k) {
    const std::uint64_t lfo = 4 + 16 * k;
    Instance instance{*le_u32(plf, lfo), *le_u8(plf, lfo + 12), cursor};
    for (std::uint32_t r = 0; r < instance.override_count; ++r) {
      if (!fits(plf.size(), cursor, 8)) break;
      const std::uint8_t flags = *le_u8(plf, cursor + 4);
      if (flags & 0x20) {
        const auto end = list_level_end(plf, plf.size(), cursor + 8);
        if (!end) {
          cursor += 8;
          break;
        }
        cursor = *end;
      } else {
        cursor += 8;
      }
    }
    // ilfo is 16-bit; instances past it would wrap onto earlier ones.
    if (k + 1 > 0xFFFF) break;
    instances_.push_back(instance);
  }
  built_.resize(instances_.size());
}

const ListDef* ListTables::find(std::uint16_t ilfo) {
  if (ilfo == 0 || ilfo > instances_.size()) return nullptr;
  auto& slot = built_[ilfo - 1u];
  if (!slot) slot = std::make_unique<ListDef>(build(ilfo));
  return slot.get();
}

ListDef ListTables::build(std::uint16_t ilfo) const {
  const Instance& instance = instances_[ilfo - 1u];
  ListDef def;
  if (const auto it = definitions_.find(instance.lsid); it != definitions_.end()) {
    std::uint64_t cursor = it->second.first_level;
    for (int i = 0; i < (it->second.simple ? 1 : 9); ++i) {
      auto parsed = parse_list_level(table_, table_.size(), cursor);
      if (!parsed) break;  // cannot happen: the scan read the same bytes
      def.levels[static_cast<std::size_t>(i)] = std::move(parsed->level);
      cursor = parsed->next;
    }
    if (it->second.simple) std::fill(def.levels.begin() + 1, def.levels.end(), def.levels[0]);
    def.key = instance.lsid;
  } else {
    def.key = 0xFFFFFFFFu - ilfo;
  }
  const std::string_view plf = instance_table_;
  std::uint64_t cursor = instance.overrides;
  for (std::uint32_t r = 0; r < instance.override_count; ++r) {
    if (!fits(plf.size(), cursor, 8)) break;
    const std::uint32_t start_at = *le_u32(plf, cursor);
    const std::uint8_t flags = *le_u8(plf, cursor + 4);
    const std::uint32_t ilvl = flags & 0x0F;
    const bool has_start = (flags & 0x10) != 0;
    if (flags & 0x20) {
      auto parsed = parse_list_level(plf, plf.size(), cursor + 8);
      if (!parsed) {
        cursor += 8;
        break;
      }
      cursor = parsed->next;
      if (ilvl < 9) {
        if (has_start) def.start_overrides[ilvl] = parsed->level.start;
        def.levels[ilvl] = std::move(parsed->level);
      }
    } else {
      cursor += 8;
      if (has_start && ilvl < 9) {
        def.levels[ilvl].start = start_at;
        def.start_overrides[ilvl] = start_at;
      }
    }
  }
  return def;
}

std::unordered_map<std::uint16_t, ListDef> read_list_tables(std::string_view fib, std::string_view table) {
  ListTables lists(fib, table);
  std::unordered_map<std::uint16_t, ListDef> result;
  for (std::uint32_t ilfo = 1; ilfo <= lists.size(); ++ilfo) {
    result[static_cast<std::uint16_t>(ilfo)] = *lists.find(static_cast<std::uint16_t>(ilfo));
  }
  return result;
}

}  // namespace dovrel::doc
