/*
 * Turns Markdown into plain text one line at a time, leaving the markup inside code alone.
 * markdown_to_plain_text feeds lines to a Renderer, which holds the output, the open fence and an
 * owed blank line between calls, and sorts each line into code, rule, table row or block.
 * Remaining text goes through strip_into, whose phases run in a fixed order: code spans set aside,
 * <br> replaced in cells, markup removed by InlineStripper, escapes resolved, character references
 * decoded, code spans restored. One InlineContext lends its buffers to these phases, so it serves
 * a single text at a time.
 */
#include "text/markdown/markdown_plain.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/unicode_props.h"
#include "platform/utf8.h"
#include "text/html_unescape.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace krel {

namespace {

// The inline pass works on UTF-8 bytes: every character with a meaning to it
// is ASCII, and no byte of a multi-byte sequence is ASCII, so a byte position
// holding one of them is always that character.

bool is_ascii_ws(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

// The first position at or after `i` holding one of the bytes Cs, or the
// size; sixteen bytes at a time where SSE2 is there.
template <char... Cs>
std::size_t find_any(std::string_view s, std::size_t i) {
  const char* p = s.data();
  const std::size_t n = s.size();
#if defined(__SSE2__)
  // Only full blocks of sixteen are loaded, so nothing past the end is read; the loop below
  // finishes the tail and is the whole search without SSE2.
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    __m128i hit = _mm_setzero_si128();
    ((hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(Cs)))), ...);
    // The mask has one bit per byte, lowest first, so its trailing zeros are the offset of the
    // first hit.
    if (const auto bits = static_cast<unsigned>(_mm_movemask_epi8(hit))) return i + std::countr_zero(bits);
  }
#endif
  for (; i < n; ++i) {
    const char c = p[i];
    if (((c == Cs) || ...)) return i;
  }
  return n;
}

bool has_non_ascii(std::string_view s) {
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    if (w & 0x8080808080808080ULL) return true;
  }
  for (; i < s.size(); ++i)
    if (static_cast<unsigned char>(s[i]) >= 0x80) return true;
  return false;
}

bool is_ws(char32_t c) {
  if (c < 0x80) return is_ascii_ws(static_cast<unsigned char>(c));
  return platform::unicode::is_white_space(c);
}

bool is_ascii_punct(unsigned char c) {
  return (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126);
}

bool is_word_char(char32_t c) { return c == '_' || platform::unicode::is_alphanumeric(c); }

bool all_ws(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size())
    if (!is_ws(platform::utf8::next_code_point(s, i))) return false;
  return true;
}

// Ill-formed sequences as U+FFFD, each maximal ill-formed subpart once.
std::string well_formed(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 16);
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
    } else {
      platform::utf8::append_code_point(out, platform::utf8::next_code_point(s, i));
    }
  }
  return out;
}

// ---- UTF-8 whitespace trimming (White_Space); ASCII is decided here -------

std::string_view ltrim(std::string_view t) {
  std::size_t i = 0;
  for (; i + 8 <= t.size(); i += 8) {  // long indentation
    std::uint64_t w;
    std::memcpy(&w, t.data() + i, 8);
    if (w != 0x2020202020202020ULL) break;
  }
  for (; i < t.size(); ++i) {
    const auto c = static_cast<unsigned char>(t[i]);
    // A multi-byte character may still be white space, such as U+00A0, so the Unicode trimmer
    // takes over from here.
    if (c >= 0x80) return platform::unicode::trim_white_space_start(t.substr(i));
    if (!is_ascii_ws(c)) return t.substr(i);
  }
  return t.substr(t.size());
}

std::string_view rtrim(std::string_view t) {
  std::size_t end = t.size();
  for (; end >= 8; end -= 8) {
    std::uint64_t w;
    std::memcpy(&w, t.data() + end - 8, 8);
    if (w != 0x2020202020202020ULL) break;
  }
  for (; end > 0; --end) {
    const auto c = static_cast<unsigned char>(t[end - 1]);
    if (c >= 0x80) return platform::unicode::trim_white_space_end(t.substr(0, end));
    if (!is_ascii_ws(c)) return t.substr(0, end);
  }
  return t.substr(0, 0);
}

std::string_view trim(std::string_view t) { return rtrim(ltrim(t)); }
std::size_t ws_prefix_bytes(std::string_view t) { return t.size() - ltrim(t).size(); }

bool is_table_row(std::string_view t) {
  t = trim(t);
  // Two bytes at least, or a lone '|' would count as both borders.
  return t.size() >= 2 && t.front() == '|' && t.back() == '|';
}

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// Work arrays of one inline pass, kept per nesting level for the whole
// rendering so that lines do not allocate them anew.
struct InlineScratch {
  // Partner positions; only the entries of '(' and '[' are ever written and read.
  std::unique_ptr<std::size_t[]> paren, bracket;
  std::size_t capacity = 0;
  std::vector<std::size_t> stack_p, stack_b;
  // Slots 0 to 2 hold runs of one to three '*', slots 3 to 5 the same for '~'.
  std::vector<std::size_t> runs[6];

  // Growing drops the old entries and leaves the new ones uninitialised; build_partners, which
  // calls this, then writes each entry that is read later.
  void reserve(std::size_t n) {
    if (capacity >= n) return;
    paren = std::make_unique_for_overwrite<std::size_t[]>(n);
    bracket = std::make_unique_for_overwrite<std::size_t[]>(n);
    capacity = n;
  }
};

// State shared by the inline passes of one rendering.
struct InlineContext {
  // Held by pointer so that a level stays in place when a deeper pass grows the vector: the outer
  // pass keeps using its own s_.
  std::vector<std::unique_ptr<InlineScratch>> levels;
  std::vector<std::string_view> spans;
  std::vector<std::pair<std::size_t, std::size_t>> tick_runs;  // (length, start)
  std::string set_aside, breaks, stripped;

  InlineScratch& level(unsigned depth) {
    while (levels.size() <= depth) levels.push_back(std::make_unique<InlineScratch>());
    return *levels[depth];
  }
};

// ---- inline pass -----------------------------------------------------------

class InlineStripper {
 public:
  InlineStripper(std::string_view text, InlineContext& ctx, unsigned depth)
      : t_(text), n_(text.size()), ctx_(ctx), depth_(depth) {}

  // Appends the rendering of the text to `out`.
  void run(std::string& out) {
    // Links and emphasis recurse with their inner text, so this limit bounds the call stack. Text
    // at the limit keeps its markup.
    if (depth_ >= kMaxInlineDepth) {
      out.append(t_);
      return;
    }
    s_ = &ctx_.level(depth_);
    mark_escapes();
    // The walk only ever stands on unescaped positions: it starts at 0,
    // steps over a backslash together with the character it escapes, and
    // every construct it skips ends with a character other than a backslash.
    std::size_t i = 0;
    while (i < n_) {
      const std::size_t p = find_any<'\\', '!', '[', '*', '~', '<'>(t_, i);
      out.append(t_.data() + i, p - i);
      if (p == n_) break;
      i = p;
      const char c = t_[i];
      switch (c) {
        case '\\':
          // The pair is copied whole so that the escaped character is not taken for markup;
          // resolve_escapes drops the backslash later. A backslash at the very end is copied
          // alone.
          out.append(t_.data() + i, std::min<std::size_t>(2, n_ - i));
          i += 2;
          continue;
        case '!':
          if (i + 1 < n_ && t_[i + 1] == '[') {
            // An image keeps only its alternative text, which is rendered in turn; the URL is
            // dropped.
            if (auto link = parse_inline_link(i + 1)) {
              InlineStripper(link->text, ctx_, depth_ + 1).run(out);
              i = link->end;
              continue;
            }
          }
          out.push_back(c);
          ++i;
          continue;
        case '[':
          if (auto link = parse_inline_link(i)) {
            constexpr std::string_view kMailto = "mailto:";
            const bool same = link->url == link->text ||
                              (link->url.size() == link->text.size() + kMailto.size() &&
                               link->url.starts_with(kMailto) && link->url.substr(kMailto.size()) == link->text);
            if (same) {
              // Written without a nested pass, so a '*' or '~' in an address is not taken for
              // emphasis.
              out.append(link->text);
            } else {
              InlineStripper(link->text, ctx_, depth_ + 1).run(out);
              if (!link->url.empty()) {
                out.append(" (");
                out.append(link->url);
                out.push_back(')');
              }
            }
            i = link->end;
            continue;
          }
          out.push_back(c);
          ++i;
          continue;
        case '*':
        case '~':
          i = emphasis(i, out);
          continue;
        default:  // '<'
          if (std::size_t end = autolink(i, out); end != 0) {
            i = end;
            continue;
          }
          out.push_back(c);
          ++i;
          continue;
      }
    }
  }

 private:
  struct Link {
    std::string_view text;
    std::string_view url;
    std::size_t end;
  };

  void mark_escapes() { has_escapes_ = std::memchr(t_.data(), '\\', n_) != nullptr; }

  // A backslash that is not itself escaped escapes the next character: p is
  // escaped when an odd run of backslashes ends right before it.
  bool escaped(std::size_t p) const {
    if (!has_escapes_ || p == 0 || t_[p - 1] != '\\') return false;
    // Two backslashes before p escape each other and leave p unescaped; three escape it.
    std::size_t run = 1;
    while (run < p && t_[p - 1 - run] == '\\') ++run;
    return run % 2 == 1;
  }

  // Partners of brackets and parentheses, built at the first '['.
  void build_partners() {
    partners_built_ = true;
    s_->reserve(n_);
    std::size_t* paren = s_->paren.get();
    std::size_t* bracket = s_->bracket.get();
    auto& ps = s_->stack_p;
    auto& bs = s_->stack_b;
    ps.clear();
    bs.clear();
    // Each closer takes the latest open partner. In [a](b(c)) this pairs 0 with 2, 3 with 8 and 5
    // with 7. Parentheses pair whether escaped or not, brackets only when unescaped.
    for (std::size_t i = find_any<'(', ')', '[', ']'>(t_, 0); i < n_; i = find_any<'(', ')', '[', ']'>(t_, i + 1)) {
      const char c = t_[i];
      if (c == '(') {
        paren[i] = kNone;
        ps.push_back(i);
      } else if (c == ')') {
        if (!ps.empty()) {
          paren[ps.back()] = i;
          ps.pop_back();
        }
      } else if (c == '[' && !escaped(i)) {
        bracket[i] = kNone;
        bs.push_back(i);
      } else if (c == ']' && !escaped(i)) {
        if (!bs.empty()) {
          bracket[bs.back()] = i;
          bs.pop_back();
        }
      }
    }
  }

  // For [a](b(c)) the text is a, the URL b(c) and end is 9. The URL is all that stands between the
  // parentheses, a title included.
  std::optional<Link> parse_inline_link(std::size_t i) {
    if (!partners_built_) build_partners();
    // The walk asks only at unescaped '[', whose entries the build wrote.
    const std::size_t* paren = s_->paren.get();
    const std::size_t* bracket = s_->bracket.get();
    if (bracket[i] == kNone) return std::nullopt;
    const std::size_t j = bracket[i];
    // The test for '(' must precede the read of paren, as entries of other characters are
    // uninitialised.
    if (j + 1 >= n_ || t_[j + 1] != '(' || paren[j + 1] == kNone) return std::nullopt;
    const std::size_t k = paren[j + 1];
    return Link{t_.substr(i + 1, j - i - 1), t_.substr(j + 2, k - j - 2), k + 1};
  }

  bool unescaped_is(std::size_t p, char c) const { return t_[p] == c && !escaped(p); }

  // Start positions of the maximal runs of unescaped '*' and '~' of
  // lengths 1 to 3, ascending: the only places a closer can stand.
  void build_emphasis_runs() {
    runs_built_ = true;
    // The slots still hold the runs of the last text rendered at this depth.
    for (auto& r : s_->runs) r.clear();
    for (std::size_t i = find_any<'*', '~'>(t_, 0); i < n_; i = find_any<'*', '~'>(t_, i)) {
      const char c = t_[i];
      if (!escaped(i)) {
        std::size_t j = i;
        while (j < n_ && unescaped_is(j, c)) ++j;
        const std::size_t len = j - i;
        // Longer runs are left out because emphasis() prints them as they are. A "~~" goes to slot
        // 3 + 2 - 1 = 4.
        if (len <= 3) s_->runs[(c == '~' ? 3 : 0) + len - 1].push_back(i);
        i = j;
      } else {
        // Only the escaped marker is skipped: in \** the second star starts a run of its own.
        ++i;
      }
    }
  }

  char32_t code_point_before(std::size_t i) const {
    std::size_t s = platform::utf8::previous_boundary(t_, i);
    return platform::utf8::next_code_point(t_, s);
  }

  char32_t code_point_at(std::size_t i) const { return platform::utf8::next_code_point(t_, i); }

  // Returns the position after the whole construct, or after the opening run when that is printed
  // as text. For **a*b** the opener ends at 2, the search from 3 finds the two stars at 5, and the
  // single star inside, between two letters, stays: a*b, position 7.
  std::size_t emphasis(std::size_t i, std::string& out) {
    const char c = t_[i];
    std::size_t v = 0;
    while (i + v < n_ && t_[i + v] == c) ++v;
    const std::size_t run_end = i + v;
    auto emit_run = [&] {
      out.append(v, c);
      return run_end;
    };
    if (v > 3) return emit_run();
    // A marker between two word characters, as in 2*3, is text. Only the opener is held to this.
    if (i > 0 && run_end < n_ && is_word_char(code_point_before(i)) && is_word_char(code_point_at(run_end)))
      return emit_run();
    // The first maximal unescaped run of exactly v at or after run_end + 1.
    if (!runs_built_) build_emphasis_runs();
    const auto& starts = s_->runs[(c == '~' ? 3 : 0) + v - 1];
    auto it = std::lower_bound(starts.begin(), starts.end(), run_end + 1);
    if (it == starts.end()) return emit_run();
    const std::size_t m = *it;
    // The nested pass has its own level, so the runs and partners of this text stay usable
    // afterwards.
    InlineStripper(t_.substr(run_end, m - run_end), ctx_, depth_ + 1).run(out);
    return m + v;
  }

  // On success appends the content and returns the position after '>'.
  std::size_t autolink(std::size_t i, std::string& out) const {
    std::size_t j = i + 1;
    while (j < n_ && t_[j] != '>') {
      const auto ch = static_cast<unsigned char>(t_[j]);
      // A space, a second '<' or a non-ASCII byte means this is no autolink, and '<' is printed as
      // text.
      if (ch == '<' || ch >= 0x80 || is_ascii_ws(ch)) return 0;
      ++j;
    }
    if (j >= n_ || j == i + 1) return 0;
    const std::string_view content = t_.substr(i + 1, j - i - 1);
    auto alpha = [](char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); };
    auto alnum = [&](char ch) { return alpha(ch) || (ch >= '0' && ch <= '9'); };
    bool ok = false;
    if (const auto sep = content.find("://"); sep != std::string_view::npos) {
      const std::string_view scheme = content.substr(0, sep);
      ok = !scheme.empty() && alpha(scheme[0]) && sep + 3 < content.size() &&
           std::all_of(scheme.begin(), scheme.end(),
                       [&](char ch) { return alnum(ch) || ch == '+' || ch == '-' || ch == '.'; });
    } else if (const auto at = content.find('@'); at != std::string_view::npos) {
      const std::string_view local = content.substr(0, at);
      const std::string_view domain = content.substr(at + 1);
      ok = !local.empty() && !domain.empty() && domain.find('.') != std::string_view::npos &&
           std::all_of(local.begin(), local.end(),
                       [&](char ch) {
                         return alnum(ch) || ch == '%' || ch == '+' || ch == '-' || ch == '.' || ch == '_';
                       }) &&
           std::all_of(domain.begin(), domain.end(), [&](char ch) { return alnum(ch) || ch == '-' || ch == '.'; });
    }
    if (!ok) return 0;
    out.append(content);
    return j + 1;
  }

  std::string_view t_;
  std::size_t n_;
  InlineContext& ctx_;
  unsigned depth_;
  InlineScratch* s_ = nullptr;
  bool has_escapes_ = false;
  bool partners_built_ = false;
  bool runs_built_ = false;
};

// Phase 1: code spans set aside behind NUL <number> NUL placeholders; the
// spans are views of `t`.
void set_code_spans_aside(std::string_view t, InlineContext& ctx, std::string& out) {
  const std::size_t n = t.size();
  auto& runs = ctx.tick_runs;
  runs.clear();
  // Collects escaped backticks as well: a backslash means nothing inside a code span, so such a
  // run can still close one.
  for (std::size_t i = 0; i < n;) {
    const void* hit = std::memchr(t.data() + i, '`', n - i);
    if (!hit) break;
    i = static_cast<std::size_t>(static_cast<const char*>(hit) - t.data());
    std::size_t j = i;
    while (j < n && t[j] == '`') ++j;
    runs.emplace_back(j - i, i);
    i = j;
  }
  // Stable, so runs of equal length stay in order of position and the pairs are sorted as the
  // lower_bound below expects.
  std::stable_sort(runs.begin(), runs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  out.clear();
  out.reserve(n);
  std::size_t i = 0;
  while (i < n) {
    // Copy up to the next backslash or backtick.
    std::size_t p = i;
    while (p < n && t[p] != '\\' && t[p] != '`') ++p;
    out.append(t.data() + i, p - i);
    i = p;
    if (i >= n) break;
    if (t[i] == '\\') {
      out.append(t.data() + i, std::min<std::size_t>(2, n - i));
      i += 2;
      continue;
    }
    std::size_t k = 0;
    while (i + k < n && t[i + k] == '`') ++k;
    const std::size_t e = i + k;
    // The nearest later run of the same length closes the span. For `` a`b `` the runs are (2,0),
    // (1,4), (2,7); the search for (2,2) finds (2,7), and the span is a`b.
    auto it = std::lower_bound(runs.begin(), runs.end(), std::pair<std::size_t, std::size_t>{k, e});
    if (it == runs.end() || it->first != k) {
      out.append(k, '`');
      i = e;
      continue;
    }
    const std::size_t close = it->second;
    std::string_view content = t.substr(e, close - e);
    // One space per side is padding that lets a span begin or end with a backtick; a span of white
    // space alone keeps it.
    if (content.size() >= 2 && content.front() == ' ' && content.back() == ' ' && !all_ws(content))
      content = content.substr(1, content.size() - 2);
    ctx.spans.push_back(content);
    out.push_back('\0');
    char digits[24];
    // The size after the push is the span's number, counted from 1; 24 characters hold any 64-bit
    // count.
    const auto written = std::to_chars(digits, digits + sizeof digits, ctx.spans.size());
    out.append(digits, written.ptr);
    out.push_back('\0');
    i = close + k;
  }
}

// Phase 2 (table cells): "<br>" becomes a space unless escaped by an odd
// run of backslashes.
void breaks_to_spaces(std::string_view t, std::string& out) {
  out.clear();
  out.reserve(t.size());
  std::size_t i = 0;
  while (true) {
    const std::size_t at = t.find("<br>", i);
    if (at == std::string_view::npos) break;
    std::size_t bs = 0;
    while (bs < at && t[at - 1 - bs] == '\\') ++bs;
    out.append(t.substr(i, at - i));
    if (bs % 2 == 0) {
      out.push_back(' ');
      i = at + 4;
    } else {
      // Only '<' is copied; its backslash, already written, keeps it from InlineStripper and is
      // dropped by resolve_escapes.
      out.push_back('<');
      i = at + 1;
    }
  }
  out.append(t.substr(i));
}

// Phase 4: backslash escapes of ASCII punctuation, in place from `from` on.
void resolve_escapes(std::string& s, std::size_t from) {
  // Bytes before `from` belong to output already resolved; a second round would eat its literal
  // backslashes.
  const char* first = static_cast<const char*>(std::memchr(s.data() + from, '\\', s.size() - from));
  if (!first) return;
  std::size_t w = static_cast<std::size_t>(first - s.data());
  const std::size_t n = s.size();
  for (std::size_t r = w; r < n; ++r) {
    // The pair is consumed together, so \\* becomes \* and its star is not unescaped again. A
    // backslash before a letter or at the end stays.
    if (s[r] == '\\' && r + 1 < n && is_ascii_punct(static_cast<unsigned char>(s[r + 1]))) {
      s[w++] = s[r + 1];
      ++r;
    } else {
      s[w++] = s[r];
    }
  }
  s.resize(w);
}

// Phase 6: placeholders back to their code spans.
void restore_code_spans(std::string& out, std::string_view s, const std::vector<std::string_view>& spans) {
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t open = s.find('\0', i);
    if (open == std::string_view::npos) {
      out.append(s.substr(i));
      break;
    }
    out.append(s.substr(i, open - i));
    const std::size_t close = s.find('\0', open + 1);
    if (close == std::string_view::npos) {
      out.append(s.substr(open));
      break;
    }
    std::string_view inner = s.substr(open + 1, close - open - 1);
    std::string_view digits = inner;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    std::uint64_t value = 0;
    bool ok = !digits.empty();
    for (char c : digits) {
      // The bound stops before value * 10 + 9 could exceed 64 bits.
      if (c < '0' || c > '9' || value > (UINT64_MAX - 9) / 10) {
        ok = false;
        break;
      }
      value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    // A number outside 1 to spans.size() names no span, so the text goes back with both its NULs.
    if (ok && value >= 1 && value <= spans.size()) {
      out.append(spans[value - 1]);
    } else {
      out.push_back('\0');
      out.append(inner);
      out.push_back('\0');
    }
    i = close + 1;
  }
}

// False means there is no markup, escape or reference to handle. Closing characters such as ']'
// need no entry, since they matter only after an opener.
bool needs_inline_work(std::string_view s, bool unescape) {
  // "<br>" needs '<', covered here
  if (unescape) return find_any<'`', '\\', '*', '~', '[', '!', '<', '\0', '&'>(s, 0) != s.size();
  return find_any<'`', '\\', '*', '~', '[', '!', '<', '\0'>(s, 0) != s.size();
}

// gfm_strip appending to `out`.
void strip_into(std::string& out, std::string_view text, bool unescape, bool in_table_cell, InlineContext& ctx) {
  if (!needs_inline_work(text, unescape)) {
    out.append(text);
    return;
  }
  // Declared out here because text, and the spans taken from it, point into it until the function
  // returns.
  std::string repaired;
  if (has_non_ascii(text) && !platform::utf8::is_valid(text)) {
    repaired = well_formed(text);
    text = repaired;
  }
  ctx.spans.clear();
  std::string_view t = text;
  if (std::memchr(t.data(), '`', t.size())) {
    // Comes first so that stars, backslashes and <br> within code stay out of reach of the later
    // phases.
    set_code_spans_aside(t, ctx, ctx.set_aside);
    t = ctx.set_aside;
  }
  if (in_table_cell && t.find("<br>") != std::string_view::npos) {
    breaks_to_spaces(t, ctx.breaks);
    t = ctx.breaks;
  }
  // Neither phase adds an '&', and with no span set aside the restoring
  // phase changes nothing: the common case renders straight into `out`.
  const bool decode_refs = unescape && std::memchr(t.data(), '&', t.size());
  if (!decode_refs && ctx.spans.empty()) {
    const std::size_t mark = out.size();
    InlineStripper(t, ctx, 0).run(out);
    resolve_escapes(out, mark);
    return;
  }
  // A buffer of its own, since decoding and restoring work on a whole string and must not touch
  // what out already holds.
  std::string s;
  s.reserve(t.size());
  InlineStripper(t, ctx, 0).run(s);
  resolve_escapes(s, 0);
  // After the inline pass, so that &#42; gives a literal star instead of emphasis; before the
  // restoring, so that references in code stay as written.
  if (decode_refs) {
    if (TextResult r = html_unescape_unlimited(s)) s = std::move(*r);
  }
  // Spans can all be gone by now, as in ![a](`u`), whose URL is dropped.
  if (ctx.spans.empty() || s.find('\0') == std::string::npos)
    out.append(s);
  else
    restore_code_spans(out, s, ctx.spans);
}

// render_table_row appending to `out`; false (nothing written) when absent.
bool table_row_into(std::string& out, std::string_view line, bool unescape, InlineContext& ctx) {
  const std::string_view t = trim(line);
  // Delimiter row?
  {
    bool any = false, all = true;
    std::size_t pos = 0;
    while (pos <= t.size()) {
      std::size_t bar = t.find('|', pos);
      if (bar == std::string_view::npos) bar = t.size();
      const std::string_view piece = trim(t.substr(pos, bar - pos));
      if (!piece.empty()) {
        any = true;
        const auto dashes = static_cast<std::size_t>(std::count(piece.begin(), piece.end(), '-'));
        const auto colons = static_cast<std::size_t>(std::count(piece.begin(), piece.end(), ':'));
        // Three dashes, or fewer with a colon: --- and :- qualify, -- and : do not.
        if (dashes + colons != piece.size() || dashes == 0 || (dashes < 3 && colons == 0)) {
          all = false;
          break;
        }
      }
      pos = bar + 1;
    }
    if (any && all) return false;
  }
  // Cells, split at pipes not escaped by an odd run of backslashes.
  std::string_view body = t.size() >= 2 ? t.substr(1, t.size() - 2) : std::string_view{};
  std::vector<std::string_view> cells;
  std::size_t cell_start = 0;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] != '|') continue;
    std::size_t bs = 0;
    while (bs < i && body[i - 1 - bs] == '\\') ++bs;
    // In a \| b the pipe stays in its cell, and resolve_escapes later drops the backslash.
    if (bs % 2 == 1) continue;
    cells.push_back(trim(body.substr(cell_start, i - cell_start)));
    cell_start = i + 1;
  }
  cells.push_back(trim(body.substr(cell_start)));
  // Empty cells go at both ends but stay in the middle: |  | a |  | b | gives a |  | b.
  std::size_t first = 0, last = cells.size();
  while (first < last && cells[first].empty()) ++first;
  while (last > first && cells[last - 1].empty()) --last;
  if (first == last) return false;
  for (std::size_t i = first; i < last; ++i) {
    if (i > first) out.append(" | ");
    strip_into(out, cells[i], unescape, true, ctx);
  }
  return true;
}

}  // namespace

std::string gfm_strip(std::string_view text, bool unescape, bool in_table_cell) {
  if (!needs_inline_work(text, unescape)) return std::string(text);
  InlineContext ctx;
  std::string out;
  out.reserve(text.size());
  strip_into(out, text, unescape, in_table_cell, ctx);
  return out;
}

std::optional<std::string> render_table_row(std::string_view line, bool unescape) {
  InlineContext ctx;
  std::string out;
  if (!table_row_into(out, line, unescape, ctx)) return std::nullopt;
  return out;
}

namespace {

// A closing fence must have the same depth and width as this opener, as Measure counts them.
struct OpenFence {
  char ch;
  std::size_t length;
  std::size_t depth;
  std::size_t width;
};

// width counts the bytes of white space plus 2 for a list marker; depth counts '>' marks, whose
// following space goes into neither. For "> - ```" that is width 2, depth 1, candidate "```".
struct Measure {
  std::size_t width = 0;
  std::size_t depth = 0;
  std::string_view candidate;
};

// `lead`: the whitespace bytes at the start of r.
Measure measure(std::string_view r, std::size_t lead) {
  Measure m;
  bool list_skipped = false;
  std::size_t pos = 0;
  while (true) {
    const std::size_t ws = pos == 0 ? lead : ws_prefix_bytes(r.substr(pos));
    m.width += ws;
    pos += ws;
    if (pos < r.size() && r[pos] == '>') {
      ++m.depth;
      ++pos;
      if (pos < r.size() && r[pos] == ' ') ++pos;
      continue;
    }
    if (!list_skipped && pos + 1 < r.size() && (r[pos] == '-' || r[pos] == '*' || r[pos] == '+') && r[pos + 1] == ' ') {
      pos += 2;
      m.width += 2;
      list_skipped = true;
      continue;
    }
    break;
  }
  m.candidate = r.substr(pos);
  return m;
}

std::size_t leading_run(std::string_view s, char c) {
  std::size_t n = 0;
  while (n < s.size() && s[n] == c) ++n;
  return n;
}

// The raw code line with the opening fence's prefix removed.
std::string_view strip_code_prefix(std::string_view line, std::size_t allowance, std::size_t levels) {
  // Each turn takes white space, then one quote mark, until allowance or levels run out. A mark
  // beyond levels is code: with one level, "> > x" gives "> x".
  while (true) {
    std::size_t i = 0;
    while (i < line.size()) {
      std::size_t j = i;
      if (!is_ws(platform::utf8::next_code_point(line, j)) || j > allowance) break;
      i = j;
    }
    allowance -= i;
    line.remove_prefix(i);
    if (levels > 0 && !line.empty() && line[0] == '>') {
      line.remove_prefix(1);
      if (!line.empty() && line[0] == ' ') line.remove_prefix(1);
      --levels;
      continue;
    }
    return line;
  }
}

std::string_view apply_hard_break(std::string_view s, bool unescape) {
  if (!unescape) return s;
  std::size_t bs = 0;
  while (bs < s.size() && s[s.size() - 1 - bs] == '\\') ++bs;
  // An odd run means the last backslash is a hard line break; in an even run the backslashes
  // escape each other and stay.
  if (bs % 2 == 1) s.remove_suffix(1);
  return s;
}

// Renders straight into its output: a line's text is appended in place and
// taken back when it turns out blank or absent.
class Renderer {
 public:
  Renderer(std::size_t reserve, bool unescape) : unescape_(unescape) { out_.reserve(reserve); }

  void line(std::string_view raw) {
    const std::string_view r = rtrim(raw);
    const std::size_t lead = ws_prefix_bytes(r);
    const Measure m = measure(r, lead);
    const std::string_view c = m.candidate;
    // Inside a fence the only question is whether it closes, so code is never taken for a rule,
    // table or list.
    if (fence_) {
      const OpenFence& f = *fence_;
      // A fence opened by "- ```" has width 2 and closes at two spaces followed by ```.
      if (m.depth == f.depth && m.width == f.width && !c.empty()) {
        const std::size_t run = leading_run(c, f.ch);
        if (run >= f.length && trim(c.substr(run)).empty()) {
          fence_.reset();
          return;
        }
      }
      // Uses raw rather than r to keep trailing white space in code.
      emit_exact(strip_code_prefix(raw, f.width, f.depth));
      return;
    }
    if (const std::size_t run = leading_run(c, '`'); run >= 3 && c.substr(run).find('`') == std::string_view::npos) {
      fence_ = OpenFence{'`', run, m.depth, m.width};
      return;
    }
    if (const std::size_t run = leading_run(c, '~'); run >= 3) {
      fence_ = OpenFence{'~', run, m.depth, m.width};
      return;
    }
    // Before the list handling in block(), which would take "- - -" for an item.
    if (is_rule(r.substr(lead))) return;
    // r ends with a non-blank, so trimmed it is r without its lead.
    if (r.size() - lead >= 2 && r[lead] == '|' && r.back() == '|') {
      // begin() may have written the owed blank line, so a row that prints nothing goes back to
      // mark; the blank line stays owed.
      const std::size_t mark = begin();
      if (table_row_into(out_, r, unescape_, ctx_))
        commit();
      else
        out_.resize(mark);
      return;
    }
    block(r, lead);
  }

  // Leaves at most one line feed at the end, and an empty string when only white space was
  // rendered. Moves the output out, so the Renderer is done afterwards.
  std::string finish() && {
    while (out_.size() >= 2 && out_[out_.size() - 1] == '\n' && out_[out_.size() - 2] == '\n') out_.pop_back();
    if (trim(out_).empty()) return {};
    return std::move(out_);
  }

 private:
  // r without its leading whitespace.
  static bool is_rule(std::string_view r) {
    if (r.empty()) return false;
    std::size_t dashes = 0;
    for (std::size_t i = 0; i < r.size();) {
      const auto c = static_cast<unsigned char>(r[i]);
      if (c == '-') {
        ++dashes;
        ++i;
        continue;
      }
      if (c < 0x80) {
        if (!is_ascii_ws(c)) return false;
        ++i;
        continue;
      }
      std::size_t j = i;
      if (!is_ws(platform::utf8::next_code_point(r, j))) return false;
      i = j;
    }
    return dashes > 2;
  }

  void block(std::string_view r, std::size_t lead) {
    bool in_quote = false, heading = false, list = false;
    std::string_view indentation;
    std::string_view s = r;
    // Peels off quote marks in any number and at most one heading or list marker; each continue
    // looks again at what follows, so "> - x" and "- > x" both leave x.
    for (bool first = true;; first = false) {
      const std::size_t ws = first ? lead : ws_prefix_bytes(s);
      const std::string_view skipped = s.substr(0, ws);
      s.remove_prefix(ws);
      if (!s.empty() && s[0] == '>') {
        in_quote = true;
        s.remove_prefix(1);
        if (!s.empty() && s[0] == ' ') s.remove_prefix(1);
        continue;
      }
      // A marker with no text: the line prints nothing and owes no blank line.
      if (s.size() == 1 && (s[0] == '*' || s[0] == '+' || s[0] == '-')) return;
      if (!heading && !list) {
        const std::size_t hashes = leading_run(s, '#');
        if (hashes > 0 && hashes < s.size() && s[hashes] == ' ') {
          heading = true;
          s.remove_prefix(hashes + 1);
          continue;
        }
        if (s.size() > 1 && (s[0] == '-' || s[0] == '*' || s[0] == '+') && s[1] == ' ') {
          list = true;
          // Kept so that nested items stay indented under their parents once the marker is gone.
          indentation = skipped;
          s.remove_prefix(2);
          // The patterns end in a space, so a box with no text after it stays: r has lost its
          // trailing space.
          if (s.size() >= 4 && (s.starts_with("[ ] ") || s.starts_with("[x] ") || s.starts_with("[X] ")))
            s.remove_prefix(4);
          continue;
        }
      }
      break;
    }
    if (list && s.empty()) return;
    const std::size_t mark = begin();
    // Taken after begin(), so the blank test sees this line's text and not the owed line feed.
    const std::size_t body = out_.size();
    if (heading) {
      strip_into(out_, s, unescape_, false, ctx_);
    } else if (list) {
      out_.append(indentation);
      if (is_table_row(s)) {
        if (!table_row_into(out_, s, unescape_, ctx_)) {
          out_.resize(mark);
          return;
        }
      } else {
        strip_into(out_, apply_hard_break(s, unescape_), unescape_, false, ctx_);
      }
    } else if (in_quote) {
      if (is_table_row(s)) {
        if (!table_row_into(out_, s, unescape_, ctx_)) {
          out_.resize(mark);
          return;
        }
      } else {
        strip_into(out_, apply_hard_break(s, unescape_), unescape_, false, ctx_);
      }
    } else {
      // Uses r, not s, so a plain line keeps its leading white space.
      strip_into(out_, apply_hard_break(r, unescape_), unescape_, false, ctx_);
    }
    // A blank line is only noted, and written by begin() when more text comes: any number between
    // a and b yields a single one, and those at the end vanish.
    if (blank(std::string_view(out_).substr(body))) {
      out_.resize(mark);
      pending_blank_ = true;
      return;
    }
    commit();
  }

  static bool blank(std::string_view x) {
    if (x.empty()) return true;
    const auto last = static_cast<unsigned char>(x.back());
    if (last < 0x80 && !is_ascii_ws(last)) return false;
    return trim(x).empty();
  }

  // Starts a line: the blank line owed goes first. Returns where the line
  // began, for taking it back.
  std::size_t begin() {
    const std::size_t mark = out_.size();
    if (pending_blank_) out_.push_back('\n');
    return mark;
  }

  void commit() {
    out_.push_back('\n');
    // Cleared only here, so a line taken back still owes its blank line.
    pending_blank_ = false;
  }

  // Code goes past the inline phases and the blank test, so empty code lines are kept one for one.
  void emit_exact(std::string_view x) {
    begin();
    out_.append(x);
    commit();
  }

  bool unescape_;
  std::string out_;
  InlineContext ctx_;
  std::optional<OpenFence> fence_;
  bool pending_blank_ = false;
};

}  // namespace

std::string markdown_to_plain_text(std::string_view markdown, bool unescape) {
  if (markdown.empty()) return {};
  Renderer r(markdown.size(), unescape);
  std::size_t pos = 0;
  while (true) {
    const std::size_t lf = markdown.find('\n', pos);
    if (lf == std::string_view::npos) {
      // The piece after the last line feed goes through even when empty; outside a fence it then
      // only notes a blank line that is never written.
      r.line(markdown.substr(pos));
      break;
    }
    r.line(markdown.substr(pos, lf - pos));
    pos = lf + 1;
  }
  return std::move(r).finish();
}

}  // namespace krel
