/*
 * Converts Markdown to plain text one line at a time, remembering an open code fence and a pending
 * blank line between lines. Renderer::line decides whether a line is a fence, a rule, a table row
 * or another block, strips the block syntax and passes the remaining text to gfm_strip. There the
 * order of the passes matters: code spans are swapped for numbered placeholders first and put back
 * last, so the steps for links, emphasis, escapes and character references do not touch their
 * content. InlineStripper works on code points and recurses into link labels and emphasised text,
 * down to kMaxInlineDepth.
 */
#include "text/markdown_plain.h"

#include <algorithm>
#include <map>
#include <vector>

#include "platform/unicode_props.h"
#include "platform/utf8.h"
#include "text/html_unescape.h"

namespace krel {

namespace {

using U32 = std::u32string;
using U32View = std::u32string_view;

bool is_ws(char32_t c) {
  // Space and 0x09 to 0x0D are the ASCII members of White_Space, so the property lookup is needed
  // just from 0x80 up.
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  return platform::unicode::is_white_space(c);
}

bool is_ascii_punct(char32_t c) {
  return (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126);
}

// The underscore counts as part of a word, so the star in "a*_b" stands inside a word and cannot
// open emphasis.
bool is_word_char(char32_t c) { return c == '_' || platform::unicode::is_alphanumeric(c); }

U32 decode(std::string_view s) {
  U32 out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out.push_back(c);
      ++i;
    } else {
      // next_code_point moves i past the whole sequence; nothing else advances the loop in this
      // branch.
      out.push_back(platform::utf8::next_code_point(s, i));
    }
  }
  return out;
}

std::string encode(U32View s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t c : s) {
    if (c < 0x80)
      out.push_back(static_cast<char>(c));
    else
      platform::utf8::append_code_point(out, c);
  }
  return out;
}

// ---- UTF-8 whitespace trimming (White_Space) ---------------------------

std::size_t ws_prefix_bytes(std::string_view t) {
  // Counts bytes, not characters: a leading no-break space gives 2. Callers use the result as an
  // offset into UTF-8 text.
  return t.size() - platform::unicode::trim_white_space_start(t).size();
}
std::string_view rtrim(std::string_view t) { return platform::unicode::trim_white_space_end(t); }
std::string_view trim(std::string_view t) { return platform::unicode::trim_white_space(t); }

bool is_table_row(std::string_view t) {
  t = trim(t);
  // The length test keeps a lone "|" from serving as both borders; render_table_row cuts one byte
  // off each end.
  return t.size() >= 2 && t.front() == '|' && t.back() == '|';
}

// ---- inline pass -----------------------------------------------------------

class InlineStripper {
 public:
  // Keeps just a view, so the text must outlive the object. Call run once per object, because
  // build_emphasis_runs appends to runs_.
  explicit InlineStripper(U32View text) : t_(text), n_(text.size()) {}

  // Scans left to right after building lookup tables from this text alone. Nested content gets a
  // new object with its own tables, so a marker inside it cannot pair with one outside.
  // Underscores have no case here and stay in the output.
  U32 run(unsigned depth) {
    if (depth >= kMaxInlineDepth) return U32(t_);
    mark_escapes();
    build_partners();
    build_emphasis_runs();
    U32 out;
    out.reserve(n_);
    std::size_t i = 0;
    while (i < n_) {
      const char32_t c = t_[i];
      // The backslash and the character it escapes are both copied, and resolve_escapes drops the
      // backslash later. Dropping it here as well would turn two backslashes before a star into
      // one, which the later pass would then take for an escape.
      if (escaped_[i] || c == '\\') {
        out.push_back(c);
        ++i;
        continue;
      }
      if (c == '!' && i + 1 < n_ && t_[i + 1] == '[') {
        // An image leaves just its stripped label and its target is dropped: "![a](u)" gives "a".
        if (auto link = parse_inline_link(i + 1)) {
          out += InlineStripper(link->text).run(depth + 1);
          i = link->end;
          continue;
        }
        out.push_back(c);
        ++i;
        continue;
      }
      if (c == '[') {
        if (auto link = parse_inline_link(i)) {
          static constexpr char32_t kMailto[] = U"mailto:";
          const bool same = link->url == link->text ||
                            (link->url.size() == link->text.size() + 7 && link->url.starts_with(kMailto) &&
                             link->url.substr(7) == link->text);
          if (same) {
            // Copied without a nested pass, so stars or tildes that belong to the address are not
            // taken for emphasis.
            out += link->text;
          } else {
            out += InlineStripper(link->text).run(depth + 1);
            if (!link->url.empty()) {
              out += U" (";
              out += link->url;
              out += U")";
            }
          }
          i = link->end;
          continue;
        }
        out.push_back(c);
        ++i;
        continue;
      }
      if (c == '*' || c == '~') {
        i = emphasis(i, depth, out);
        continue;
      }
      if (c == '<') {
        // Zero can mean "no autolink" because a match ends at i + 3 or later.
        if (std::size_t end = autolink(i, out); end != 0) {
          i = end;
          continue;
        }
      }
      out.push_back(c);
      ++i;
    }
    return out;
  }

 private:
  // text and url are views into t_, so they are valid as long as the scanned text; end is the
  // position just after the closing parenthesis.
  struct Link {
    U32View text;
    U32View url;
    std::size_t end;
  };

  // An escaped backslash escapes nothing itself, so in a run of backslashes every second one is
  // marked. Starting afresh on nested content is correct because that content begins right after
  // an unescaped opener, not after a backslash.
  void mark_escapes() {
    escaped_.assign(n_, 0);
    for (std::size_t i = 0; i + 1 < n_; ++i) {
      if (t_[i] == '\\' && !escaped_[i]) escaped_[i + 1] = 1;
    }
  }

  // Pairs brackets and parentheses in one pass with a stack for each, so later lookups need no
  // scan. Brackets pair only when unescaped, while parentheses pair regardless of backslashes. An
  // opener without a partner keeps none, and a closer with an empty stack is ignored.
  void build_partners() {
    constexpr std::size_t none = static_cast<std::size_t>(-1);
    bool any = false;
    for (char32_t c : t_)
      if (c == '(' || c == '[') {
        any = true;
        break;
      }
    if (!any) return;
    paren_.assign(n_, none);
    bracket_.assign(n_, none);
    std::vector<std::size_t> ps, bs;
    for (std::size_t i = 0; i < n_; ++i) {
      const char32_t c = t_[i];
      if (c == '(') {
        ps.push_back(i);
      } else if (c == ')') {
        if (!ps.empty()) {
          paren_[ps.back()] = i;
          ps.pop_back();
        }
      } else if (c == '[' && !escaped_[i]) {
        bs.push_back(i);
      } else if (c == ']' && !escaped_[i]) {
        if (!bs.empty()) {
          bracket_[bs.back()] = i;
          bs.pop_back();
        }
      }
    }
  }

  // Needs "(" directly after the matching "]". For "[w](x_(b))" the bracket pair gives j = 2 and
  // the outer parenthesis pair gives k = 9, so the label is "w", the target is "x_(b)" and end is
  // 10.
  std::optional<Link> parse_inline_link(std::size_t i) const {
    constexpr std::size_t none = static_cast<std::size_t>(-1);
    if (bracket_.empty() || bracket_[i] == none) return std::nullopt;
    const std::size_t j = bracket_[i];
    if (j + 1 >= n_ || t_[j + 1] != '(' || paren_[j + 1] == none) return std::nullopt;
    const std::size_t k = paren_[j + 1];
    return Link{t_.substr(i + 1, j - i - 1), t_.substr(j + 2, k - j - 2), k + 1};
  }

  bool unescaped_is(std::size_t p, char32_t c) const { return t_[p] == c && !escaped_[p]; }

  // Start positions of the maximal runs of unescaped '*' and '~' of
  // lengths 1 to 3, ascending: the only places a closer can stand.
  void build_emphasis_runs() {
    for (std::size_t i = 0; i < n_;) {
      const char32_t c = t_[i];
      if ((c == '*' || c == '~') && !escaped_[i]) {
        std::size_t j = i;
        while (j < n_ && unescaped_is(j, c)) ++j;
        const std::size_t len = j - i;
        // Slots 0 to 2 hold stars and 3 to 5 tildes, by length: "~~" goes to 3 + 2 - 1 = 4. A
        // longer run is skipped whole, so no part of it can close anything.
        if (len <= 3) runs_[(c == '~' ? 3 : 0) + len - 1].push_back(i);
        i = j;
      } else {
        ++i;
      }
    }
  }

  // Returns the position where the scan resumes. For "**a*b**" v is 2 and the next run of two
  // stars is at 5, so "a*b" is stripped on its own and 7 is returned; the single star inside does
  // not match because lengths must be equal.
  std::size_t emphasis(std::size_t i, unsigned depth, U32& out) {
    const char32_t c = t_[i];
    std::size_t v = 0;
    while (i + v < n_ && t_[i + v] == c) ++v;
    const std::size_t run_end = i + v;
    auto emit_run = [&] {
      out.append(v, c);
      return run_end;
    };
    if (v > 3) return emit_run();
    // A marker between two word characters is literal, so "2*3*4" keeps its stars. Only the
    // opening side is tested this way.
    if (i > 0 && run_end < n_ && is_word_char(t_[i - 1]) && is_word_char(t_[run_end])) return emit_run();
    // The first maximal unescaped run of exactly v at or after run_end + 1.
    const auto& starts = runs_[(c == '~' ? 3 : 0) + v - 1];
    auto it = std::lower_bound(starts.begin(), starts.end(), run_end + 1);
    if (it == starts.end()) return emit_run();
    const std::size_t m = *it;
    out += InlineStripper(t_.substr(run_end, m - run_end)).run(depth + 1);
    return m + v;
  }

  // On success appends the content and returns the position after '>'.
  std::size_t autolink(std::size_t i, U32& out) const {
    std::size_t j = i + 1;
    while (j < n_ && t_[j] != '>') {
      // An autolink is pure ASCII without spaces or a second "<"; otherwise the caller copies the
      // "<" as ordinary text.
      if (t_[j] == '<' || is_ws(t_[j]) || t_[j] >= 0x80) return 0;
      ++j;
    }
    if (j >= n_ || j == i + 1) return 0;
    const U32View content = t_.substr(i + 1, j - i - 1);
    auto alpha = [](char32_t ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); };
    auto alnum = [&](char32_t ch) { return alpha(ch) || (ch >= '0' && ch <= '9'); };
    bool ok = false;
    // Text containing "://" is judged as a URL only, and the mail form is tried just when that is
    // absent. An HTML tag such as "<b>" has neither and keeps its angle brackets.
    if (const auto sep = content.find(U"://"); sep != U32View::npos) {
      const U32View scheme = content.substr(0, sep);
      ok = !scheme.empty() && alpha(scheme[0]) && sep + 3 < content.size() &&
           std::all_of(scheme.begin(), scheme.end(),
                       [&](char32_t ch) { return alnum(ch) || ch == '+' || ch == '-' || ch == '.'; });
    } else if (const auto at = content.find(U'@'); at != U32View::npos) {
      const U32View local = content.substr(0, at);
      const U32View domain = content.substr(at + 1);
      ok = !local.empty() && !domain.empty() && domain.find(U'.') != U32View::npos &&
           std::all_of(local.begin(), local.end(),
                       [&](char32_t ch) {
                         return alnum(ch) || ch == '%' || ch == '+' || ch == '-' || ch == '.' || ch == '_';
                       }) &&
           std::all_of(domain.begin(), domain.end(), [&](char32_t ch) { return alnum(ch) || ch == '-' || ch == '.'; });
    }
    if (!ok) return 0;
    out += content;
    return j + 1;
  }

  U32View t_;
  std::size_t n_;
  std::vector<unsigned char> escaped_;
  std::vector<std::size_t> paren_, bracket_;
  std::vector<std::size_t> runs_[6];
};

// Phase 1: code spans set aside behind NUL <number> NUL placeholders.
U32 set_code_spans_aside(const U32& t, std::vector<U32>& spans) {
  const std::size_t n = t.size();
  std::map<std::size_t, std::vector<std::size_t>> runs;  // length -> starts
  for (std::size_t i = 0; i < n;) {
    if (t[i] != '`') {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < n && t[j] == '`') ++j;
    // Backslashes are not considered here because they have no effect inside a code span: a run
    // that follows one can still close the span.
    runs[j - i].push_back(i);
    i = j;
  }
  if (runs.empty()) return t;
  U32 out;
  out.reserve(n);
  std::size_t i = 0;
  while (i < n) {
    const char32_t c = t[i];
    // Outside a span a backslash keeps the next backtick from opening one. Both characters are
    // copied, since resolve_escapes needs the pair.
    if (c == '\\') {
      out.push_back(c);
      if (i + 1 < n) out.push_back(t[i + 1]);
      i += 2;
      continue;
    }
    if (c != '`') {
      out.push_back(c);
      ++i;
      continue;
    }
    std::size_t k = 0;
    while (i + k < n && t[i + k] == '`') ++k;
    const std::size_t e = i + k;
    std::optional<std::size_t> close;
    if (auto r = runs.find(k); r != runs.end()) {
      // Only a run of the same length closes: in "``a`b``" the opener has k = 2 and e = 2, the
      // closer is at 5, and the content is "a`b". Without a closer the backticks are literal.
      auto it = std::lower_bound(r->second.begin(), r->second.end(), e);
      if (it != r->second.end()) close = *it;
    }
    if (!close) {
      out.append(k, U'`');
      i = e;
      continue;
    }
    U32 content = t.substr(e, *close - e);
    // One space is taken from each end, so padding around a backtick disappears; content made up
    // of whitespace alone is kept whole.
    if (content.size() >= 2 && content.front() == ' ' && content.back() == ' ' &&
        !std::all_of(content.begin(), content.end(), is_ws))
      content = content.substr(1, content.size() - 2);
    spans.push_back(std::move(content));
    // The number is the size after the push, so it starts at 1, and restore_code_spans subtracts 1
    // again.
    out.push_back(0);
    for (char c : std::to_string(spans.size())) out.push_back(static_cast<char32_t>(c));
    out.push_back(0);
    i = *close + k;
  }
  return out;
}

// Phase 2 (table cells): "<br>" becomes a space unless escaped by an odd
// run of backslashes.
U32 breaks_to_spaces(const U32& t) {
  // Must run after the code spans are set aside, or a break tag quoted as code would be replaced
  // too.
  if (t.find(U"<br>") == U32::npos) return t;
  U32 out;
  out.reserve(t.size());
  for (std::size_t i = 0; i < t.size();) {
    if (t.compare(i, 4, U"<br>") == 0) {
      std::size_t bs = 0;
      while (bs < i && t[i - 1 - bs] == '\\') ++bs;
      if (bs % 2 == 0) {
        out.push_back(' ');
        i += 4;
        continue;
      }
    }
    out.push_back(t[i++]);
  }
  return out;
}

// Phase 4: backslash escapes of ASCII punctuation.
U32 resolve_escapes(const U32& t) {
  if (t.find(U'\\') == U32::npos) return t;
  U32 out;
  out.reserve(t.size());
  for (std::size_t i = 0; i < t.size(); ++i) {
    // Consuming both characters keeps the second of two backslashes from escaping what follows. A
    // backslash before a letter stays, so "C:\dir" is unchanged.
    if (t[i] == '\\' && i + 1 < t.size() && is_ascii_punct(t[i + 1])) {
      out.push_back(t[i + 1]);
      ++i;
    } else {
      out.push_back(t[i]);
    }
  }
  return out;
}

// Phase 6: placeholders back to their code spans.
std::string restore_code_spans(std::string_view s, const std::vector<U32>& spans) {
  // Spans are found by number, not by order, so a placeholder that vanished with an image target
  // does not shift the later ones.
  std::string out;
  out.reserve(s.size());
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
      // Checking the bound before multiplying keeps value from overflowing on a long row of
      // digits.
      if (c < '0' || c > '9' || value > (UINT64_MAX - 9) / 10) {
        ok = false;
        break;
      }
      value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (ok && value >= 1 && value <= spans.size()) {
      out.append(encode(spans[value - 1]));
    } else {
      // What lies between the two NULs is not a valid span number, so it is written back unchanged
      // with both NULs.
      out.push_back('\0');
      out.append(inner);
      out.push_back('\0');
    }
    i = close + 1;
  }
  return out;
}

// Shortcut for plain lines: looks for a character that could open markup or start a replacement.
// Closers such as "]" and ">" need no test, as they do nothing without their opener. A new inline
// syntax must add its first character here, or lines holding only that syntax will skip the
// passes.
bool needs_inline_work(std::string_view s, bool unescape, bool in_table_cell) {
  for (char c : s) {
    switch (c) {
      case '`': case '\\': case '*': case '~': case '[': case '!': case '<': case '\0':
        return true;
      case '&':
        if (unescape) return true;
        break;
      default:
        break;
    }
  }
  (void)in_table_cell;  // "<br>" needs '<', covered above
  return false;
}

}  // namespace

std::string gfm_strip(std::string_view text, bool unescape, bool in_table_cell) {
  if (!needs_inline_work(text, unescape, in_table_cell)) return std::string(text);
  std::vector<U32> spans;
  U32 t = set_code_spans_aside(decode(text), spans);
  if (in_table_cell) t = breaks_to_spaces(t);
  // Character references are decoded after this pass, so a star or bracket written as a reference
  // ends up as text and not as markup.
  t = InlineStripper(t).run(0);
  t = resolve_escapes(t);
  std::string s = encode(t);
  if (unescape) {
    // When decoding yields no result, s keeps its undecoded text.
    if (TextResult r = html_unescape_unlimited(s)) s = std::move(*r);
  }
  if (s.find('\0') == std::string::npos) return s;
  return restore_code_spans(s, spans);
}

std::optional<std::string> render_table_row(std::string_view line, bool unescape) {
  const std::string_view t = trim(line);
  // Delimiter row?
  {
    bool any = false, all = true;
    std::size_t pos = 0;
    // The bound includes t.size(), so the piece after the last pipe is examined too; pos then
    // becomes t.size() + 1 and ends the loop.
    while (pos <= t.size()) {
      std::size_t bar = t.find('|', pos);
      if (bar == std::string_view::npos) bar = t.size();
      const std::string_view piece = trim(t.substr(pos, bar - pos));
      if (!piece.empty()) {
        any = true;
        const auto dashes = static_cast<std::size_t>(std::count(piece.begin(), piece.end(), '-'));
        const auto colons = static_cast<std::size_t>(std::count(piece.begin(), piece.end(), ':'));
        // A delimiter cell is built from dashes and colons and needs three dashes, or one dash
        // with a colon: "---" and ":-" pass. A row of single dashes fails and is printed as data.
        if (dashes + colons != piece.size() || dashes == 0 || (dashes < 3 && colons == 0)) all = false;
      }
      pos = bar + 1;
    }
    if (any && all) return std::nullopt;
  }
  // Cells, split at pipes not escaped by an odd run of backslashes.
  std::string_view body = t.size() >= 2 ? t.substr(1, t.size() - 2) : std::string_view{};
  std::vector<std::string_view> cells;
  std::size_t cell_start = 0;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] != '|') continue;
    std::size_t bs = 0;
    while (bs < i && body[i - 1 - bs] == '\\') ++bs;
    if (bs % 2 == 1) continue;
    // Splitting happens before the inline pass, so an unescaped pipe inside a code span also ends
    // a cell.
    cells.push_back(trim(body.substr(cell_start, i - cell_start)));
    cell_start = i + 1;
  }
  cells.push_back(trim(body.substr(cell_start)));
  std::size_t first = 0, last = cells.size();
  while (first < last && cells[first].empty()) ++first;
  while (last > first && cells[last - 1].empty()) --last;
  // Empty cells are dropped at both ends but kept in the middle so that columns stay apart: "| | a
  // | | b | |" gives "a |  | b".
  if (first == last) return std::nullopt;
  std::string out;
  for (std::size_t i = first; i < last; ++i) {
    if (i > first) out.append(" | ");
    out.append(gfm_strip(cells[i], unescape, true));
  }
  return out;
}

namespace {

// Describes the line that opened the fence. A closing line needs the same character, at least this
// length, and equal depth and width.
struct OpenFence {
  char ch;
  std::size_t length;
  std::size_t depth;
  std::size_t width;
};

// width is the number of bytes of whitespace plus 2 for a list marker; depth counts ">" markers,
// which together with one following space are not part of width. candidate is a view of what
// remains.
struct Measure {
  std::size_t width = 0;
  std::size_t depth = 0;
  std::string_view candidate;
};

Measure measure(std::string_view r) {
  Measure m;
  bool list_skipped = false;
  std::size_t pos = 0;
  while (true) {
    const std::size_t ws = ws_prefix_bytes(r.substr(pos));
    m.width += ws;
    pos += ws;
    if (pos < r.size() && r[pos] == '>') {
      ++m.depth;
      ++pos;
      if (pos < r.size() && r[pos] == ' ') ++pos;
      continue;
    }
    // Just one list marker is skipped, and it adds its two bytes to width. A fence opened by "-
    // ```" therefore has width 2 and can be closed by "```" indented two spaces.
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
  while (true) {
    std::size_t i = 0;
    while (i < line.size()) {
      std::size_t j = i;
      // Takes whitespace up to the opening fence's width, so deeper indentation of the code
      // survives: an allowance of 2 turns four leading spaces into two. A multi-byte space that
      // would pass the limit is left whole.
      if (!is_ws(platform::utf8::next_code_point(line, j)) || j > allowance) break;
      i = j;
    }
    // The allowance is shared by all quote levels, so whitespace removed before a ">" is no longer
    // available after it.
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

// An odd run of trailing backslashes ends in a hard break, which is removed; in an even run each
// backslash is escaped by its neighbour, so the run stays for resolve_escapes.
std::string_view apply_hard_break(std::string_view s, bool unescape) {
  if (!unescape) return s;
  std::size_t bs = 0;
  while (bs < s.size() && s[s.size() - 1 - bs] == '\\') ++bs;
  if (bs % 2 == 1) s.remove_suffix(1);
  return s;
}

class Renderer {
 public:
  Renderer(std::size_t reserve, bool unescape) : unescape_(unescape) { out_.reserve(reserve); }

  // An open fence is handled first, so headings, tables and rules within code are not interpreted.
  // Without a matching closing line, the rest of the document is treated as code.
  void line(std::string_view raw) {
    const std::string_view r = rtrim(raw);
    const Measure m = measure(r);
    const std::string_view c = m.candidate;
    if (fence_) {
      const OpenFence& f = *fence_;
      if (m.depth == f.depth && m.width == f.width && !c.empty()) {
        const std::size_t run = leading_run(c, f.ch);
        if (run >= f.length && trim(c.substr(run)).empty()) {
          fence_.reset();
          return;
        }
      }
      // Uses raw and not the trimmed r, so trailing whitespace in code is kept.
      emit_exact(strip_code_prefix(raw, f.width, f.depth));
      return;
    }
    // A later backtick on the line means inline code, as in "```a```", so no fence opens. Tildes
    // have no such limit. Text after either opening fence is dropped with the line.
    if (const std::size_t run = leading_run(c, '`'); run >= 3 && c.substr(run).find('`') == std::string_view::npos) {
      fence_ = OpenFence{'`', run, m.depth, m.width};
      return;
    }
    if (const std::size_t run = leading_run(c, '~'); run >= 3) {
      fence_ = OpenFence{'~', run, m.depth, m.width};
      return;
    }
    // Must come before block, which would read "- - -" as a list item.
    if (is_rule(r)) return;
    if (is_table_row(r)) {
      if (auto row = render_table_row(r, unescape_)) emit_exact(*row);
      return;
    }
    block(r);
  }

  // Moves the buffer out, so the renderer is finished afterwards. Trailing newlines shrink to one,
  // and output of whitespace alone becomes an empty string.
  std::string finish() && {
    while (out_.size() >= 2 && out_[out_.size() - 1] == '\n' && out_[out_.size() - 2] == '\n') out_.pop_back();
    if (trim(out_).empty()) return {};
    return std::move(out_);
  }

 private:
  static bool is_rule(std::string_view r) {
    if (r.empty()) return false;
    std::size_t dashes = 0;
    for (std::size_t i = 0; i < r.size();) {
      if (r[i] == '-') {
        ++dashes;
        ++i;
        continue;
      }
      std::size_t j = i;
      if (!is_ws(platform::utf8::next_code_point(r, j))) return false;
      i = j;
    }
    return dashes > 2;
  }

  // Peels whitespace and quote markers repeatedly, but accepts just one heading or list marker: "-
  // # x" becomes "# x". Numbered items have no case and keep their number.
  void block(std::string_view r) {
    bool in_quote = false, heading = false, list = false;
    std::string_view indentation;
    std::string_view s = r;
    while (true) {
      const std::size_t ws = ws_prefix_bytes(s);
      const std::string_view skipped = s.substr(0, ws);
      s.remove_prefix(ws);
      if (!s.empty() && s[0] == '>') {
        in_quote = true;
        s.remove_prefix(1);
        if (!s.empty() && s[0] == ' ') s.remove_prefix(1);
        continue;
      }
      if (s.size() == 1 && (s[0] == '*' || s[0] == '+' || s[0] == '-')) return;
      if (!heading && !list) {
        const std::size_t hashes = leading_run(s, '#');
        // Any number of "#" counts if a space and more text follow, so "#tag" remains ordinary
        // text.
        if (hashes > 0 && hashes < s.size() && s[hashes] == ' ') {
          heading = true;
          s.remove_prefix(hashes + 1);
          continue;
        }
        if (s.size() > 1 && (s[0] == '-' || s[0] == '*' || s[0] == '+') && s[1] == ' ') {
          list = true;
          // Only the whitespace directly before the marker is kept, so nested items stay indented:
          // "  - x" becomes "  x".
          indentation = skipped;
          s.remove_prefix(2);
          if (s.size() >= 4 && (s.starts_with("[ ] ") || s.starts_with("[x] ") || s.starts_with("[X] ")))
            s.remove_prefix(4);
          continue;
        }
      }
      break;
    }
    std::string x;
    if (heading) {
      x = gfm_strip(s, unescape_, false);
    } else if (list) {
      if (s.empty()) return;
      x.assign(indentation);
      if (is_table_row(s)) {
        auto row = render_table_row(s, unescape_);
        if (!row) return;
        x.append(*row);
      } else {
        x.append(gfm_strip(apply_hard_break(s, unescape_), unescape_, false));
      }
    } else if (in_quote) {
      if (is_table_row(s)) {
        auto row = render_table_row(s, unescape_);
        if (!row) return;
        x = std::move(*row);
      } else {
        x = gfm_strip(apply_hard_break(s, unescape_), unescape_, false);
      }
    } else {
      // Takes r and not s, because s has lost the leading whitespace that an ordinary line keeps.
      x = gfm_strip(apply_hard_break(r, unescape_), unescape_, false);
    }
    // The test is on the stripped text, so a line holding just an image without a label also
    // counts as blank. A series of blank lines sets the same flag and yields one empty line.
    if (trim(x).empty()) {
      pending_blank_ = true;
      return;
    }
    emit_exact(x);
  }

  // An empty line of code comes straight here and is written as it is, so blank lines inside a
  // fence do not collapse.
  void emit_exact(std::string_view x) {
    if (pending_blank_) out_.push_back('\n');
    out_.append(x);
    out_.push_back('\n');
    pending_blank_ = false;
  }

  bool unescape_;
  std::string out_;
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
    // The part after the last newline is a line too. For text ending in a newline it is empty, and
    // outside a fence it merely sets the pending blank, which is never written.
    if (lf == std::string_view::npos) {
      r.line(markdown.substr(pos));
      break;
    }
    r.line(markdown.substr(pos, lf - pos));
    pos = lf + 1;
  }
  return std::move(r).finish();
}

}  // namespace krel
