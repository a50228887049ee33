#include "pdf_kolim/fonts/cmap.h"

#include <algorithm>
#include <array>

#include "fonts/text_codes.h"
#include "pdf_kolim/fonts/limits.h"
#include "platform/debug_text.h"
#include "platform/log.h"
#include "platform/parse_number.h"
#include "platform/unicode_props.h"
#include "platform/utf8.h"

namespace pdf_kolim {
namespace {

using fonts::is_scalar_value;
constexpr std::string_view kTarget = "pdf_kolim::fonts::cmap";
constexpr std::size_t npos = std::string_view::npos;

// ---- Text helpers ---------------------------------------------------------

// The next `c` at or after `from`. CMap lines are a dozen bytes long, where
// a plain loop beats a library search call.
inline std::size_t find_char(std::string_view text, char c, std::size_t from) {
  for (std::size_t i = from; i < text.size(); ++i) {
    if (text[i] == c) return i;
  }
  return npos;
}

// Whitespace as Unicode's White_Space property has it.
inline bool white_space_at(std::string_view text, std::size_t pos, std::size_t& next) {
  const auto c = static_cast<unsigned char>(text[pos]);
  if (c < 0x80) {
    next = pos + 1;
    return c == ' ' || (c >= 0x09 && c <= 0x0D);
  }
  next = pos;
  const char32_t cp = platform::utf8::next_code_point(text, next);
  return platform::unicode::is_white_space(cp);
}

std::size_t skip_white_space(std::string_view text, std::size_t pos) {
  std::size_t next;
  while (pos < text.size() && white_space_at(text, pos, next)) pos = next;
  return pos;
}

// A captured group without any whitespace. Groups are nearly always plain
// ASCII digits, which are used in place.
class HexText {
 public:
  explicit HexText(std::string_view group) : group_(group) {
    for (char ch : group) {
      const auto c = static_cast<unsigned char>(ch);
      if (c >= 0x80 || c == ' ' || (c >= 0x09 && c <= 0x0D)) {
        simple_ = false;
        break;
      }
    }
    if (simple_) return;
    stripped_.reserve(group.size());
    for (std::size_t pos = 0, next; pos < group.size(); pos = next) {
      if (!white_space_at(group, pos, next)) stripped_.append(group.substr(pos, next - pos));
    }
  }
  std::string_view view() const { return simple_ ? group_ : std::string_view(stripped_); }

 private:
  std::string_view group_;
  std::string stripped_;
  bool simple_ = true;
};

std::optional<std::uint32_t> hex_number(const HexText& hex) { return fonts::parse_hex_u32(hex.view()); }
std::optional<std::uint32_t> hex_number(std::string_view hex) { return fonts::parse_hex_u32(hex); }

std::size_t char_count(std::string_view text) {
  return static_cast<std::size_t>(std::ranges::count_if(text, [](char c) { return (c & 0xC0) != 0x80; }));
}

std::string one_char(std::uint32_t cp) {
  if (cp < 0x80) return std::string(1, static_cast<char>(cp));
  std::string out;
  platform::utf8::append_code_point(out, static_cast<char32_t>(cp));
  return out;
}

// Calls fn(line) for each line of a section: split at "\n", one "\r" before
// it removed. Stops early when fn returns false.
template <typename Fn>
void for_each_line(std::string_view section, Fn&& fn) {
  std::size_t start = 0;
  while (start <= section.size()) {
    const std::size_t nl = find_char(section, '\n', start);
    std::string_view line = section.substr(start, nl == npos ? npos : nl - start);
    if (nl != npos && line.ends_with('\r')) line.remove_suffix(1);
    if (!fn(line)) return;
    if (nl == npos) return;
    start = nl + 1;
  }
}

// Calls fn(section) for every text between `begin` and the next `end`.
template <typename Fn>
void extract_sections(std::string_view text, std::string_view begin, std::string_view end, Fn&& fn) {
  std::size_t pos = 0;
  while (true) {
    const std::size_t b = text.find(begin, pos);
    if (b == npos) return;
    const std::size_t body = b + begin.size();
    const std::size_t e = text.find(end, body);
    if (e == npos) return;
    if (!fn(text.substr(body, e - body))) return;
    pos = e + end.size();
  }
}

// ---- Patterns ---------------------------------------------------------------
// Hand-written forms of
//   pair         <([^>]*)>\s*<([^>]*)>
//   triple       <([^>]*)>\s*<([^>]*)>\s*<([^>]*)>
//   array range  <([^>]*)>\s*<([^>]*)>\s*\[((?:\s*<[^>]+>\s*)+)\]
// with leftmost-first matching. A match attempt at a "<" depends only on the
// first ">" after it, so every "<" before that ">" fails alike and the search
// resumes after it: each line is scanned in linear time.

struct Match {
  std::array<std::string_view, 2> groups;  // the two leading groups
  std::vector<std::string_view> elements;  // array range only
  std::size_t end = 0;
};

// `<([^>]*)>` starting at pos: the group and the position after ">".
std::optional<std::pair<std::string_view, std::size_t>> angle_group(std::string_view line, std::size_t pos) {
  if (pos >= line.size() || line[pos] != '<') return std::nullopt;
  const std::size_t close = find_char(line, '>', pos + 1);
  if (close == npos) return std::nullopt;
  return std::pair{line.substr(pos + 1, close - pos - 1), close + 1};
}

enum class Shape { Pair, Triple, ArrayRange };

// The first match of a shape at or after `from`; `third` receives a triple's
// last group.
std::optional<Match> find_match(std::string_view line, std::size_t from, Shape shape,
                                std::string_view* third = nullptr) {
  std::size_t p = find_char(line, '<', from);
  while (p != npos) {
    const std::size_t q = find_char(line, '>', p + 1);
    if (q == npos) return std::nullopt;  // no later "<" has a ">" either
    Match m;
    m.groups[0] = line.substr(p + 1, q - p - 1);
    auto second = angle_group(line, skip_white_space(line, q + 1));
    if (second) {
      m.groups[1] = second->first;
      std::size_t pos = second->second;
      if (shape == Shape::Pair) {
        m.end = pos;
        return m;
      }
      pos = skip_white_space(line, pos);
      if (shape == Shape::Triple) {
        if (auto g3 = angle_group(line, pos)) {
          if (third) *third = g3->first;
          m.end = g3->second;
          return m;
        }
      } else if (pos < line.size() && line[pos] == '[') {
        ++pos;
        while (true) {
          pos = skip_white_space(line, pos);
          if (pos >= line.size()) break;
          if (line[pos] == ']') {
            if (m.elements.empty()) break;
            m.end = pos + 1;
            return m;
          }
          if (line[pos] != '<' || pos + 1 >= line.size() || line[pos + 1] == '>') break;
          const std::size_t close = find_char(line, '>', pos + 1);
          if (close == npos) break;
          m.elements.push_back(line.substr(pos + 1, close - pos - 1));
          pos = close + 1;
        }
      }
    }
    p = find_char(line, '<', q + 1);
  }
  return std::nullopt;
}

// ---- Destinations -----------------------------------------------------------

enum class Outcome { Text, Skip, DiscardLine };

// "space", "tab", "newline" and "carriage return", in any letter case,
// optionally in angle brackets.
std::optional<std::string> named_destination(std::string_view dest) {
  // Hex digits alone (the usual destination) never spell a name.
  if (std::ranges::all_of(dest, [](char c) { return fonts::hex_digit_value(c) >= 0; })) return std::nullopt;
  dest = platform::unicode::trim_white_space(dest);
  if (dest.size() >= 2 && dest.front() == '<' && dest.back() == '>') dest = dest.substr(1, dest.size() - 2);
  auto is = [&](std::string_view word) {
    if (dest.size() != word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
      char c = dest[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != word[i]) return false;
    }
    return true;
  };
  if (is("space")) return " ";
  if (is("tab")) return "\t";
  if (is("newline")) return "\n";
  if (is("carriage return")) return "\r";
  return std::nullopt;
}

// A surrogate pair packed in 32 bits, else the value itself when it is a
// scalar value.
std::optional<std::string> utf16_value_to_text(std::uint32_t v) {
  const std::uint32_t high = v >> 16, low = v & 0xFFFF;
  if (high >= 0xD800 && high <= 0xDBFF && low >= 0xDC00 && low <= 0xDFFF) {
    return one_char(0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00));
  }
  if (is_scalar_value(v)) return one_char(v);
  return std::nullopt;
}

// A bfchar destination or an array element, decoded by its hex length.
Outcome decode_destination(std::string_view hex, bool array_element, std::string& out) {
  const Outcome invalid_number = array_element ? Outcome::DiscardLine : Outcome::Skip;
  out.clear();
  const std::size_t len = hex.size();
  if (len == 0) return Outcome::Skip;
  if (len <= 6) {
    const auto n = hex_number(hex);
    if (!n) return invalid_number;
    if (!is_scalar_value(*n)) return len <= 4 ? invalid_number : Outcome::Skip;
    out = one_char(*n);
    return Outcome::Text;
  }
  if (len == 8) {
    const auto n = hex_number(hex);
    if (!n) return invalid_number;
    if (auto text = utf16_value_to_text(*n)) {
      out = std::move(*text);
      return Outcome::Text;
    }
    for (std::uint32_t half : {*n >> 16, *n & 0xFFFF}) {
      if (is_scalar_value(half)) platform::utf8::append_code_point(out, static_cast<char32_t>(half));
    }
    return out.empty() ? Outcome::Skip : Outcome::Text;
  }
  for (std::size_t i = 0; i < len; i += 4) {
    const auto unit = hex_number(hex.substr(i, 4));
    if (unit && is_scalar_value(*unit)) platform::utf8::append_code_point(out, static_cast<char32_t>(*unit));
  }
  return out.empty() ? Outcome::Skip : Outcome::Text;
}

// ---- Parser state -------------------------------------------------------------

class Builder {
 public:
  explicit Builder(CMap& cmap) : cmap_(cmap) {}

  // Room for `n` more mappings, warning once when the total would pass the cap.
  std::size_t room(std::size_t n) {
    const std::size_t left = limits::kMaxCMapMappings - produced_;
    if (n > left && !warned_) {
      warned_ = true;
      LOG_WARN(kTarget, "ToUnicode CMap exceeds the limit of {} mappings (kMaxCMapMappings); later entries ignored",
               limits::kMaxCMapMappings);
    }
    return std::min(n, left);
  }
  bool full() const { return warned_; }

  void put(std::uint32_t code, std::string text) {
    ++produced_;
    const char32_t single = single_char(text);
    if (cmap_.mappings.insert_or_assign(code, std::move(text)).second) note(code, single);
    else replaced_ = true;
  }
  void put_if_absent(std::uint32_t code, const std::string& text) {
    ++produced_;
    if (cmap_.mappings.try_emplace(code, text).second) note(code, single_char(text));
  }

  // Every mapped code once, in increasing order, with its single character
  // (kMultiple for longer texts).
  std::vector<std::pair<std::uint32_t, char32_t>> take_sorted_entries() {
    if (sorted_ && !replaced_) return std::move(entries_);
    std::ranges::sort(entries_, {}, &std::pair<std::uint32_t, char32_t>::first);
    entries_.erase(std::unique(entries_.begin(), entries_.end(),
                               [](const auto& a, const auto& b) { return a.first == b.first; }),
                   entries_.end());
    for (auto& [code, single] : entries_) single = single_char(cmap_.mappings.find(code)->second);
    return std::move(entries_);
  }

  static constexpr char32_t kMultiple = 0xFFFFFFFF;

 private:
  static char32_t single_char(std::string_view text) {
    if (text.size() == 1) return static_cast<unsigned char>(text[0]);
    std::size_t pos = 0;
    const char32_t cp = text.empty() ? kMultiple : platform::utf8::next_code_point(text, pos);
    return pos == text.size() ? cp : kMultiple;
  }
  // Codes arrive mostly in increasing order and are rarely mapped twice;
  // when both hold, compaction needs neither a sort nor a lookup.
  void note(std::uint32_t code, char32_t single) {
    if (!entries_.empty() && code <= entries_.back().first) sorted_ = false;
    entries_.emplace_back(code, single);
  }

  CMap& cmap_;
  std::vector<std::pair<std::uint32_t, char32_t>> entries_;
  std::size_t produced_ = 0;
  bool warned_ = false;
  bool sorted_ = true;
  bool replaced_ = false;
};

void parse_code_width(std::string_view text, CMap& cmap) {
  extract_sections(text, "begincodespacerange", "endcodespacerange", [&](std::string_view section) {
    for_each_line(section, [&](std::string_view line) {
      std::uint8_t width = 1;
      for (auto m = find_match(line, 0, Shape::Pair); m; m = find_match(line, m->end, Shape::Pair)) {
        if (char_count(HexText(m->groups[0]).view()) > 3 || char_count(HexText(m->groups[1]).view()) > 3) width = 2;
      }
      if (width > cmap.code_width) {
        cmap.code_width = width;
        LOG_TRACE(kTarget, "ToUnicode codespacerange: code_width set to {}", width);
      }
      return true;
    });
    return true;
  });
}

// The hex digits of `line` from `pos` up to a closing ">": the position of
// that ">", or npos when another byte or the end comes first.
std::size_t hex_run_end(std::string_view line, std::size_t pos) {
  while (pos < line.size() && fonts::hex_digit_value(line[pos]) >= 0) ++pos;
  return pos < line.size() && line[pos] == '>' ? pos : npos;
}

// The usual pair "<hex> <hex>" (ASCII whitespace between) at the first "<"
// at or after `from`, as find_match would give it; none when the line
// takes the general road there.
std::optional<Match> plain_hex_pair(std::string_view line, std::size_t from) {
  const std::size_t p = find_char(line, '<', from);
  if (p == npos) return std::nullopt;
  const std::size_t q = hex_run_end(line, p + 1);
  if (q == npos) return std::nullopt;
  std::size_t open = q + 1;
  while (open < line.size() && (line[open] == ' ' || (line[open] >= 0x09 && line[open] <= 0x0D))) ++open;
  if (open >= line.size() || line[open] != '<') return std::nullopt;
  const std::size_t close = hex_run_end(line, open + 1);
  if (close == npos) return std::nullopt;
  Match m;
  m.groups = {line.substr(p + 1, q - p - 1), line.substr(open + 1, close - open - 1)};
  m.end = close + 1;
  return m;
}

void parse_bfchar_line(std::string_view line, Builder& out) {
  std::string text;
  std::optional<Match> m;
  // Groups of hex digits alone hold no whitespace and name no destination,
  // so they are read in place.
  bool plain = false;
  auto next = [&](std::size_t from) {
    m = plain_hex_pair(line, from);
    plain = m.has_value();
    if (!plain) m = find_match(line, from, Shape::Pair);
  };
  for (next(0); m; next(m->end)) {
    const auto code = plain ? hex_number(m->groups[0]) : hex_number(HexText(m->groups[0]));
    if (!code) continue;
    if (plain) {
      if (decode_destination(m->groups[1], false, text) != Outcome::Text) continue;
    } else if (auto named = named_destination(m->groups[1])) {
      text = std::move(*named);
    } else if (decode_destination(HexText(m->groups[1]).view(), false, text) != Outcome::Text) {
      continue;
    }
    if (out.room(1) == 0) return;
    LOG_TRACE(kTarget, "ToUnicode bfchar: 0x{:02X} -> {}", *code, platform::debug_quoted(text));
    out.put(*code, std::move(text));
  }
}

void parse_bfrange_line(std::string_view line, Builder& out) {
  std::vector<std::pair<std::uint32_t, std::string>> produced;
  if (auto m = find_match(line, 0, Shape::ArrayRange)) {
    const auto low = hex_number(HexText(m->groups[0]));
    const auto high = hex_number(HexText(m->groups[1]));
    if (!low || !high) return;
    std::vector<HexText> elements;
    elements.reserve(m->elements.size());
    for (std::string_view element : m->elements) {
      elements.emplace_back(element);
      if (elements.back().view().empty()) elements.pop_back();
    }
    const std::uint32_t expected = *high - *low + 1;  // wraps by design
    if (expected != elements.size()) {
      LOG_WARN(kTarget, "ToUnicode bfrange array size mismatch: expected {} entries for range 0x{:X}-0x{:X}, got {}",
               expected, *low, *high, elements.size());
    }
    const std::size_t used = std::min<std::size_t>(expected, elements.size());
    std::string text;
    for (std::size_t i = 0; i < used; ++i) {
      const Outcome outcome = decode_destination(elements[i].view(), true, text);
      if (outcome == Outcome::DiscardLine) return;
      if (outcome == Outcome::Text) produced.emplace_back(*low + static_cast<std::uint32_t>(i), text);
    }
  } else {
    std::string_view third;
    auto t = find_match(line, 0, Shape::Triple, &third);
    if (!t) return;
    const auto low = hex_number(HexText(t->groups[0]));
    const auto high = hex_number(HexText(t->groups[1]));
    const auto dest = hex_number(HexText(third));
    if (!low || !high || !dest) return;
    std::uint64_t base = *dest;
    if (*dest > 0xFFFF) {
      if (auto text = utf16_value_to_text(*dest)) {
        std::size_t pos = 0;
        base = platform::utf8::next_code_point(*text, pos);
      }
    }
    const std::uint32_t count = *high < *low ? 0 : std::min(*high - *low, limits::kMaxCMapRangeSpan);
    for (std::uint32_t i = 0; i <= count; ++i) {
      if (is_scalar_value(base + i)) produced.emplace_back(*low + i, one_char(static_cast<std::uint32_t>(base + i)));
    }
  }
  LOG_TRACE(kTarget, "ToUnicode bfrange: {} mappings parsed", produced.size());
  const std::size_t keep = out.room(produced.size());
  for (std::size_t i = 0; i < keep; ++i) out.put(produced[i].first, std::move(produced[i].second));
}

// bfchar and bfrange blocks in document order. A block whose end marker is
// missing is skipped; once one search for an end marker failed, later ones
// for the same marker cannot succeed and are not repeated.
void parse_bf_blocks(std::string_view text, Builder& out) {
  bool no_char_end = false, no_range_end = false;
  std::size_t pos = 0;
  while (!out.full()) {
    const std::size_t b = text.find("beginbf", pos);
    if (b == npos) return;
    const std::size_t after = b + 7;
    pos = after;
    const std::string_view rest = text.substr(after);
    if (rest.size() < 4) continue;
    const bool is_char = rest.starts_with("char");
    const bool is_range = !is_char && rest.starts_with("range");
    if (!is_char && !is_range) continue;
    bool& missing = is_char ? no_char_end : no_range_end;
    if (missing) continue;
    const std::string_view end_marker = is_char ? "endbfchar" : "endbfrange";
    const std::size_t body = after + (is_char ? 4 : 5);
    const std::size_t e = text.find(end_marker, body);
    if (e == npos) {
      missing = true;
      continue;
    }
    for_each_line(text.substr(body, e - body), [&](std::string_view line) {
      if (is_char) parse_bfchar_line(line, out);
      else parse_bfrange_line(line, out);
      return !out.full();
    });
    pos = e + end_marker.size();
  }
}

void parse_notdef_line(std::string_view line, Builder& out) {
  std::string_view third;
  auto m = find_match(line, 0, Shape::Triple, &third);
  if (!m) return;
  const auto low = hex_number(HexText(m->groups[0]));
  const auto high = hex_number(HexText(m->groups[1]));
  if (!low || !high) return;
  std::string text;
  if (auto named = named_destination(third)) {
    text = std::move(*named);
  } else {
    const auto dest = hex_number(HexText(third));
    if (!dest) return;
    if (*dest < 0x10000) {
      if (!is_scalar_value(*dest)) return;
      text = one_char(*dest);
    } else {
      auto t = utf16_value_to_text(*dest);
      if (!t) return;
      text = std::move(*t);
    }
  }
  const std::uint32_t extra = *high < *low ? 0 : std::min(*high - *low, limits::kMaxCMapRangeSpan);
  LOG_TRACE(kTarget, "ToUnicode notdefrange: {} mappings parsed", std::uint64_t(extra) + 1);
  const std::size_t keep = out.room(std::size_t(extra) + 1);
  for (std::size_t i = 0; i < keep; ++i) out.put_if_absent(*low + static_cast<std::uint32_t>(i), text);
}

// Runs of 256 or more consecutive codes to consecutive single characters
// become ranges. `entries` holds every mapped code, sorted, with its single
// character or Builder::kMultiple.
void compact(CMap& cmap, std::vector<std::pair<std::uint32_t, char32_t>> entries) {
  std::erase_if(entries, [](const auto& e) { return e.second == Builder::kMultiple; });
  const auto& singles = entries;
  if (singles.size() < 256) return;
  std::size_t run_start = 0;
  for (std::size_t i = 1; i <= singles.size(); ++i) {
    const bool continues = i < singles.size() && singles[i].first == singles[i - 1].first + 1 &&
                           singles[i].second == singles[i - 1].second + 1;
    if (continues) continue;
    if (i - run_start >= 256) {
      cmap.ranges.push_back({singles[run_start].first, singles[i - 1].first, singles[run_start].second});
      for (std::size_t k = run_start; k < i; ++k) cmap.mappings.erase(singles[k].first);
    }
    run_start = i;
  }
}

}  // namespace

std::optional<std::string> CMap::unicode_for(std::uint32_t code) const {
  std::string out;
  if (!unicode_into(code, out)) return std::nullopt;
  return out;
}

bool CMap::unicode_into(std::uint32_t code, std::string& out) const {
  if (auto it = mappings.find(code); it != mappings.end()) {
    out = it->second;
    return true;
  }
  auto it = std::ranges::upper_bound(ranges, code, {}, &CMapRange::start);
  if (it == ranges.begin()) return false;
  --it;
  if (code > it->end) return false;
  const std::uint64_t cp = std::uint64_t(it->base) + (code - it->start);
  if (!is_scalar_value(cp)) return false;
  out.clear();
  platform::utf8::append_code_point(out, static_cast<char32_t>(cp));
  return true;
}

std::uint64_t CMap::estimated_size() const {
  // A hash node holds the key, the string and a link; long texts live apart.
  std::uint64_t bytes = sizeof(CMap) + ranges.capacity() * sizeof(CMapRange) + mappings.bucket_count() * 8;
  for (const auto& entry : mappings) {
    bytes += 64;
    if (entry.second.size() > 15) bytes += entry.second.capacity() + 1;
  }
  return bytes;
}

std::optional<std::uint8_t> parse_cmap_wmode(std::string_view text) {
  if (text.find("/WMode") == npos) return std::nullopt;
  // PostScript comments run from "%" to the end of their line.
  std::string joined;
  joined.reserve(text.size());
  bool first = true;
  for_each_line(text, [&](std::string_view line) {
    if (!first) joined.push_back('\n');
    first = false;
    joined.append(line.substr(0, line.find('%')));
    return true;
  });
  const std::string_view s = joined;
  for (std::size_t at = s.find("/WMode"); at != npos; at = s.find("/WMode", at + 1)) {
    const std::size_t digits = skip_white_space(s, at + 6);
    if (digits == at + 6) continue;
    std::size_t end = digits;
    while (end < s.size() && s[end] >= '0' && s[end] <= '9') ++end;
    if (end == digits) continue;
    const std::size_t def = skip_white_space(s, end);
    if (def == end || !s.substr(def).starts_with("def")) continue;
    const auto value = platform::parse_unsigned<std::uint32_t>(s.substr(digits, end - digits));
    if (!value) return std::nullopt;
    if (*value <= 1) return static_cast<std::uint8_t>(*value);
    LOG_WARN(kTarget, "Non-standard /WMode {} in CMap stream; falling back to horizontal (WMode 0)", *value);
    return std::nullopt;
  }
  return std::nullopt;
}

CMap parse_cmap(std::string_view bytes) {
  CMap cmap;
  // Valid UTF-8 (the usual case) is read in place.
  std::string decoded;
  std::string_view text = bytes;
  if (!platform::utf8::is_valid(bytes)) {
    decoded = platform::utf8::decode_lossy(bytes);
    text = decoded;
  }
  if (auto wmode = parse_cmap_wmode(text)) {
    cmap.wmode = *wmode;
    if (*wmode == 1) LOG_TRACE(kTarget, "CMap declares /WMode 1 (vertical writing)");
  }
  parse_code_width(text, cmap);
  Builder out(cmap);
  parse_bf_blocks(text, out);
  if (!out.full()) {
    extract_sections(text, "beginnotdefrange", "endnotdefrange", [&](std::string_view section) {
      for_each_line(section, [&](std::string_view line) {
        parse_notdef_line(line, out);
        return !out.full();
      });
      return !out.full();
    });
  }
  compact(cmap, out.take_sorted_entries());
  return cmap;
}

}  // namespace pdf_kolim
