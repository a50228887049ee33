#include "text/chomp.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/byte_lanes.h"

#include "platform/unicode_props.h"
#include "platform/utf8.h"
#include "text/whitespace.h"
#include "text/trim.h"

namespace vornet {

namespace {

constexpr std::string_view kSpaceBreak = "  \n";
constexpr std::string_view kBackslashBreak = "\\\n";

bool is_space_or_tab(char c) { return c == ' ' || c == '\t'; }

bool is_ascii_white_space(unsigned char b) { return b == 0x20 || (b >= 0x09 && b <= 0x0D); }

bool starts_with_white_space(std::string_view text) {
  if (!text.empty() && static_cast<unsigned char>(text.front()) < 0x80)
    return is_ascii_white_space(static_cast<unsigned char>(text.front()));
  std::size_t pos = 0;
  return !text.empty() && platform::unicode::is_white_space(platform::utf8::next_code_point(text, pos));
}

// Length of the White_Space character that ends the text, 0 when none.
std::size_t trailing_white_space_length(std::string_view text) {
  if (text.empty()) return 0;
  if (static_cast<unsigned char>(text.back()) < 0x80) return is_ascii_white_space(static_cast<unsigned char>(text.back()));
  std::size_t start = platform::utf8::previous_boundary(text, text.size());
  std::size_t pos = start;
  return platform::unicode::is_white_space(platform::utf8::next_code_point(text, pos)) ? text.size() - start : 0;
}

}  // namespace

Chomped chomp_inline(std::string_view text) {
  Chomped r;
  if (text.empty()) return r;
  if (is_space_or_tab(text.front())) r.prefix = " ";
  std::string_view rest = text;
  if (text.size() >= 3 && text.ends_with(kSpaceBreak)) {
    r.suffix = kSpaceBreak;
    rest.remove_suffix(3);
  } else if (text.size() >= 2 && text.ends_with(kBackslashBreak)) {
    r.suffix = kBackslashBreak;
    rest.remove_suffix(2);
  } else if (is_space_or_tab(text.back())) {
    r.suffix = " ";
  }
  r.body = trim_white_space(rest);
  return r;
}

Chomped chomp_text_ends(std::string_view text) {
  Chomped r;
  if (text.empty()) return r;
  if (starts_with_white_space(text)) r.prefix = " ";
  if (text.size() > 1 && (text.ends_with("\n\n") || text.ends_with("\r\n\r\n"))) r.suffix = "\n\n";
  else if (is_space_or_tab(text.back())) r.suffix = " ";
  return r;
}

Chomped chomp_text(std::string_view text) {
  Chomped r = chomp_text_ends(text);
  std::string_view rest = text;
  if (r.suffix == "\n\n") {
    while (rest.ends_with("\n\n")) rest.remove_suffix(2);
    while (rest.ends_with("\r\n\r\n")) rest.remove_suffix(4);
  }
  r.body = trim_white_space(rest);
  return r;
}

void append_normalized_segment(std::string& out, std::string_view segment) {
  if (segment.empty()) return;
  out.append(normalize_whitespace_one_line(segment).view());
}

namespace {

// White space and hard breaks at both ends of a collapsed label removed.
std::string_view trim_label_ends(std::string_view t) {
  while (!t.empty()) {
    if (t.starts_with(kBackslashBreak)) {
      t.remove_prefix(2);
    } else if (starts_with_white_space(t)) {
      std::size_t p = 0;
      platform::utf8::next_code_point(t, p);
      t.remove_prefix(p);
    } else {
      break;
    }
  }
  while (!t.empty()) {
    if (t.ends_with(kSpaceBreak)) {
      t.remove_suffix(3);
    } else if (t.ends_with(kBackslashBreak)) {
      t.remove_suffix(2);
    } else if (std::size_t len = trailing_white_space_length(t)) {
      t.remove_suffix(len);
    } else {
      break;
    }
  }
  return t;
}

}  // namespace

std::string trim_hard_breaks(std::string_view label) {
  std::string built;
  built.reserve(label.size());
  // The next break of each form, searched again only once passed.
  std::size_t next_space = label.find(kSpaceBreak), next_backslash = label.find(kBackslashBreak);
  std::size_t pos = 0;
  while (true) {
    if (next_space != std::string_view::npos && next_space < pos) next_space = label.find(kSpaceBreak, pos);
    if (next_backslash != std::string_view::npos && next_backslash < pos)
      next_backslash = label.find(kBackslashBreak, pos);
    const std::size_t at = std::min(next_space, next_backslash);
    if (at == std::string_view::npos) break;
    const std::string_view brk = at == next_space ? kSpaceBreak : kBackslashBreak;
    append_normalized_segment(built, label.substr(pos, at - pos));
    built.append(brk);
    pos = at + brk.size();
  }
  append_normalized_segment(built, label.substr(pos));
  return std::string(trim_label_ends(built));
}

namespace {

// Whether the label is a single line whose only white space is single
// spaces: printable ASCII or UTF-8 without a White_Space character and
// without doubled spaces. Only spaces at its ends then change. Words of
// ASCII are tested eight bytes a step; a word with a high byte goes byte by
// byte, and every byte that may lead a wide space (0xC2, 0xE1 to 0xE3) is
// decoded and asked.
enum : std::uint8_t { kLabelSpace = 1, kLabelControl = 2, kLabelLead = 4 };
// Per byte of a label: a space, a control byte or DEL, or a byte that may
// lead a wide space.
constexpr std::array<std::uint8_t, 256> kLabelBytes = [] {
  std::array<std::uint8_t, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = kLabelControl;
  t[0x7F] = kLabelControl;
  t[' '] = kLabelSpace;
  t[0xC2] = t[0xE1] = t[0xE2] = t[0xE3] = kLabelLead;
  return t;
}();

bool single_spaced_line(std::string_view label) {
  namespace lanes = platform::lanes;
  const char* p = label.data();
  const std::size_t n = label.size();
  bool after_space = false;
  std::size_t i = 0;
  while (i < n) {
    if (i + 8 <= n) {
      const std::uint64_t w = lanes::load8(p + i);
      if (lanes::bytes_unprintable(w) & ~w) return false;  // a control byte or DEL
      if (!(w & lanes::kHigh)) {
        // A space pair inside the word, or across its start.
        const std::uint64_t space = lanes::bytes_equal(w, ' ');
        if ((space & (space << 8)) || (after_space && (space & 0x80))) return false;
        after_space = space >> 63;
        i += 8;
        continue;
      }
    }
    for (const std::size_t end = std::min(n, i + 8); i < end; ++i) {
      const unsigned k = kLabelBytes[static_cast<unsigned char>(p[i])];
      if (k & (kLabelControl | (after_space ? unsigned{kLabelSpace} : 0u))) return false;
      after_space = k & kLabelSpace;
      if (k & kLabelLead) {
        std::size_t at = i;
        if (platform::unicode::is_white_space(platform::utf8::next_code_point(label, at))) return false;
      }
    }
  }
  return true;
}

}  // namespace

CowText trim_hard_breaks_cow(std::string_view label) {
  if (!single_spaced_line(label)) {
    if (label.find(kSpaceBreak) != std::string_view::npos || label.find(kBackslashBreak) != std::string_view::npos)
      return CowText::owned(trim_hard_breaks(label));
    // One line once collapsed: its ends trimmed in place.
    const CowText line = normalize_whitespace_one_line(label);
    const std::string_view t = trim_label_ends(line.view());
    return line.is_borrowed() ? CowText::borrowed(t) : CowText::owned(std::string(t));
  }
  std::size_t begin = 0, end = label.size();
  while (begin < end && label[begin] == ' ') ++begin;
  while (end > begin && label[end - 1] == ' ') --end;
  return CowText::borrowed(label.substr(begin, end - begin));
}

}  // namespace vornet
