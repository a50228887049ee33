/*
 * Marks glyphs that belong to e-mail addresses or URLs by setting in_link, working on character
 * codes alone. The e-mail pass grows outwards from each at sign, and the link pass grows forwards
 * from a known prefix. Both passes only set the flag, so their matches may overlap and earlier
 * marks survive.
 */
#include "pdf_kolim/extractors/link_patterns.h"

#include <string_view>
#include <vector>

namespace pdf_kolim {
namespace {

bool ascii_alnum(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool email_char(char32_t c) { return ascii_alnum(c) || c == '+' || c == '-' || c == '.' || c == '@' || c == '_'; }

bool link_char(char32_t c) {
  if (ascii_alnum(c)) return true;
  constexpr std::u32string_view extra = U"!#$%&'()*+,-./:;=?@[]_~";
  return extra.find(c) != std::u32string_view::npos;
}

// Lower case for the prefix test; only ASCII letters can match a prefix.
char32_t lower(char32_t c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

}  // namespace

void detect_url_patterns(std::span<TjGlyph> glyphs, const PatternSwitches& switches) {
  if (!switches.enabled) return;
  const std::size_t n = glyphs.size();
  if (switches.email && n > 0) {
    // Whether a full stop follows position i, from a suffix scan.
    std::vector<bool> stop_after(n + 1, false);
    for (std::size_t i = n; i-- > 0;) stop_after[i] = stop_after[i + 1] || (i + 1 < n && glyphs[i + 1].code == U'.');
    // The first and last glyphs are left out, as an at sign there lacks text on one side.
    for (std::size_t i = 1; i + 1 < n; ++i) {
      if (glyphs[i].code != U'@' || !stop_after[i]) continue;
      std::size_t start = i;
      while (start > 0 && email_char(glyphs[start - 1].code)) --start;
      std::size_t end = i;
      while (end + 1 < n && email_char(glyphs[end + 1].code)) ++end;
      for (std::size_t k = start; k <= end; ++k) glyphs[k].in_link = true;
    }
  }
  if (switches.links && n >= 7) {
    constexpr std::u32string_view prefixes[] = {U"http://", U"https://", U"ftp://", U"mailto:"};
    for (std::size_t a = 0; a < n; ++a) {
      for (std::u32string_view p : prefixes) {
        if (a + p.size() > n) continue;
        bool match = true;
        for (std::size_t k = 0; k < p.size() && match; ++k) match = lower(glyphs[a + k].code) == p[k];
        if (!match) continue;
        std::size_t e = a + p.size();
        while (e < n && link_char(glyphs[e].code)) ++e;
        for (std::size_t k = a; k < e; ++k) glyphs[k].in_link = true;
        break;
      }
    }
  }
}

}  // namespace pdf_kolim
