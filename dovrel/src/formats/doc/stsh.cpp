#include "formats/doc/stsh.h"

#include <algorithm>
#include <array>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/encoding/utf16.h"
#include "platform/log.h"
#include "shared/le_bytes.h"

namespace dovrel::doc {

namespace {

constexpr std::string_view kTarget = "dovrel::formats::doc::stsh";

struct DocStyleEntry {
  std::string_view papx;  // borrowed from the table stream
  std::string_view chpx;
  std::uint16_t sti = 0;
  std::uint16_t istd_base = 0x0FFF;
  bool is_paragraph = false;
  BlockStyleKind block_kind = BlockStyleKind::None;
};

// False only for an ASCII name that cannot name a quote or code style: a
// name does only when it holds one of these words (as the words are not cut
// by the "_20_" spaces), so most names are never decoded.
bool may_name_block_style(std::string_view units) {
  // Most names are short: lowered on the stack, not in a string.
  char small[64];
  std::string large;
  char* lower = small;
  const std::size_t count = units.size() / 2;
  if (count > sizeof small) {
    large.resize(count);
    lower = large.data();
  }
  for (std::size_t i = 0; i < count; ++i) {
    const auto lo = static_cast<unsigned char>(units[2 * i]);
    if (units[2 * i + 1] != 0 || lo >= 0x80) return true;
    lower[i] = static_cast<char>(lo >= 'A' && lo <= 'Z' ? lo + 32 : lo);
  }
  const std::string_view name(lower, count);
  for (const std::string_view word : {"quot", "block", "source", "preformatted"})
    if (name.find(word) != std::string_view::npos) return true;
  return false;
}

std::optional<DocStyleEntry> parse_std(std::string_view std_bytes, std::uint32_t base) {
  const std::uint64_t cb = std_bytes.size();
  if (cb < 4) return std::nullopt;
  const std::uint32_t cupx = cb >= 6 ? (*le_u16(std_bytes, 4) & 0x0Fu) : 0;
  if (cb < base || cb - base < 2) return std::nullopt;
  DocStyleEntry e;
  e.sti = *le_u16(std_bytes, 0) & 0x0FFF;
  const std::uint16_t w2 = *le_u16(std_bytes, 2);
  e.is_paragraph = (w2 & 0x0F) == 1;
  e.istd_base = static_cast<std::uint16_t>(w2 >> 4);
  const std::uint64_t cch = *le_u16(std_bytes, base);
  std::string name;
  bool may_name_block = true;
  if (cb - base - 2 >= 2 * cch) {
    const std::string_view units = std_bytes.substr(base + 2, 2 * cch);
    may_name_block = may_name_block_style(units);
    if (may_name_block) {
      name = platform::encoding::decode_utf16_replace(units, platform::encoding::Utf16ByteOrder::little);
    }
  }
  std::uint64_t at = base + 4 + 2 * cch;
  // cupx is four bits: at most 15 property groups.
  std::array<std::string_view, 16> upx;
  std::size_t upx_count = 0;
  for (std::uint32_t i = 0; i < cupx; ++i) {
    at += at & 1u;
    const auto size = le_u16(std_bytes, at);
    if (!size || !fits(cb, at + 2, *size)) return std::nullopt;
    upx[upx_count++] = std_bytes.substr(at + 2, *size);
    at += 2 + std::uint64_t{*size};
  }
  auto nth = [&](std::size_t i) { return i < upx_count ? upx[i] : std::string_view(); };
  if (e.is_paragraph) {
    e.papx = nth(0);
    e.chpx = nth(1);
  } else {
    e.chpx = nth(0);
  }
  e.block_kind = may_name_block ? block_style_kind_of_name(name) : BlockStyleKind::None;
  return e;
}

DocStyle apply_entry(DocStyle value, const DocStyleEntry& e) {
  if (e.is_paragraph && e.papx.size() >= 2) {
    ParaProps own;
    apply_para_sprms(e.papx.substr(2), {}, own);
    merge_para_props(value.paragraph, own);
  }
  value.char_flags = apply_char_sprms(e.chpx, value.char_flags, value.char_flags);
  if (e.sti >= 1 && e.sti <= 9) {
    value.is_heading = true;
    value.heading_level = static_cast<std::uint8_t>(e.sti);
  }
  if (e.block_kind != BlockStyleKind::None) value.block_kind = e.block_kind;
  return value;
}

}  // namespace

DocStyleSheet read_style_sheet(std::string_view fib, std::string_view table) {
  DocStyleSheet sheet;
  const auto fc = le_u32(fib, 162), lcb = le_u32(fib, 166);
  if (!fc || !lcb || !fits(table.size(), *fc, *lcb) || *lcb < 6) return sheet;
  const std::string_view stsh = table.substr(*fc, *lcb);
  const std::uint64_t cb_stshi = *le_u16(stsh, 0);
  const std::uint32_t cstd = *le_u16(stsh, 2);
  const std::uint16_t stored_base = *le_u16(stsh, 4);
  const std::uint32_t base = stored_base >= 11 ? stored_base : 10;

  std::vector<std::optional<DocStyleEntry>> entries;
  // Every style takes at least its two-byte size: room for no more than
  // the sheet can hold.
  entries.reserve(std::min<std::uint64_t>(cstd, stsh.size() / 2));
  std::uint64_t at = 2 + cb_stshi;
  for (std::uint32_t istd = 0; istd < cstd; ++istd) {
    const auto cb = le_u16(stsh, at);
    if (!cb) break;
    at += 2;
    if (*cb == 0) continue;
    if (!fits(stsh.size(), at, *cb)) break;
    const std::string_view bytes = stsh.substr(at, *cb);
    at += *cb;
    if (auto e = parse_std(bytes, base)) {
      entries.resize(istd + 1);
      entries[istd] = std::move(*e);
    }
  }
  const auto entry = [&](std::uint16_t istd) -> const DocStyleEntry* {
    return istd < entries.size() && entries[istd] ? &*entries[istd] : nullptr;
  };

  // Every style's value: its base chain applied from the root down. Without
  // a cycle the order styles are visited in does not matter; with one, the
  // styles are visited in the order a hash map of them gives (as they always
  // were), since where the cycle is cut depends on it.
  std::vector<std::optional<DocStyle>>& memo = sheet.by_istd;
  std::vector<std::uint16_t> chain;
  // The walk that last visited each style; a base past the entries ends
  // its chain unvisited, as no style is there.
  std::vector<std::uint32_t> visited(entries.size(), 0);
  std::uint32_t walk = 0;
  auto resolve = [&](std::uint16_t istd, bool warn) {
    if (memo[istd]) return true;
    chain.clear();
    ++walk;
    DocStyle value = sheet.default_style;
    std::uint16_t c = istd;
    while (true) {
      if (c >= entries.size()) break;
      if (memo[c]) {
        value = *memo[c];
        break;
      }
      if (visited[c] == walk) {
        if (!warn) return false;
        LOG_WARN(kTarget, "style istdBase cycle at istd {}", c);
        break;
      }
      visited[c] = walk;
      const DocStyleEntry* e = entry(c);
      if (!e) break;
      chain.push_back(c);
      const std::uint16_t b = e->istd_base;
      if (b == 0x0FFF || b == c) break;
      c = b;
    }
    for (auto member = chain.rbegin(); member != chain.rend(); ++member) {
      value = apply_entry(std::move(value), *entry(*member));
      memo[*member] = value;
    }
    return true;
  };
  memo.resize(entries.size());
  bool cycle = false;
  for (std::size_t istd = 0; istd < entries.size() && !cycle; ++istd)
    if (entries[istd]) cycle = !resolve(static_cast<std::uint16_t>(istd), false);
  if (cycle) {
    std::fill(memo.begin(), memo.end(), std::nullopt);
    std::unordered_map<std::uint16_t, bool> order;
    for (std::size_t istd = 0; istd < entries.size(); ++istd)
      if (entries[istd]) order.emplace(static_cast<std::uint16_t>(istd), true);
    for (const auto& [istd, unused] : order) resolve(istd, true);
  }
  return sheet;
}

}  // namespace dovrel::doc
