// Plans for large content streams: the text objects and XObject
// invocations found by a byte search, their enclosing saved states, and one
// forward pass that tracks the transformation and font where each range
// starts.
#include "pdf_kolim/content/large_stream.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
#include <numeric>

#include "pdf_kolim/content/parser.h"
#include "platform/parse_number.h"
#include "platform/utf8.h"

namespace pdf_kolim {
namespace {

// How far back from a hit its enclosing q is looked for. A hit at a greater offset than this makes
// the whole plan carry contexts.
constexpr std::size_t kQWindow = 4096;
constexpr std::size_t kMarkedWindow = 256;
constexpr std::size_t kEmcWindow = 256;
// Nested saves the context pass remembers; deeper ones only count.
constexpr std::size_t kMaxTrackedSaves = 65'536;

bool is_w(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }
bool is_d(char c) {
  switch (c) {
    case '%': case '(': case ')': case '/': case '<': case '>': case '[': case ']': case '{': case '}': return true;
    default: return is_w(c);
  }
}
bool is_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool in(char c, std::string_view set) { return set.find(c) != std::string_view::npos; }

struct Hit {
  std::size_t pos = 0;
  bool text = false;  // BT, else Do
};

// Remembers the last answer, so that hits inside one text object and hits
// after a missing ET do not search the same bytes again.
class EtFinder {
 public:
  explicit EtFinder(std::string_view s) : s_(s) {}
  std::optional<std::size_t> find(std::size_t from) {
    if (have_ && from >= from_) {
      if (!result_) return std::nullopt;
      // The stored end is one past the T, so two less is the E. With an end of 12, a search from 8
      // reuses it, while one from 11 has passed that E and must search again.
      if (*result_ - 2 >= from) return result_;
    }
    have_ = true;
    from_ = from;
    result_ = large_stream_detail::find_text_object_end(s_, from);
    return result_;
  }

 private:
  std::string_view s_;
  bool have_ = false;
  std::size_t from_ = 0;
  std::optional<std::size_t> result_;
};

// Finds the nearest BMC or BDC before p and gives the start of its line, or p itself when the
// window holds none.
std::size_t marked_content_line_start(std::string_view s, std::size_t p) {
  const std::size_t w = p > kMarkedWindow ? p - kMarkedWindow : 0;
  if (p < 3) return p;
  // The B of a BMC / BDC whose C lies after w and before p.
  for (std::size_t j = p - 3;; --j) {
    if (j + 2 <= w) break;
    if (s[j] == 'B' && (s[j + 1] == 'M' || s[j + 1] == 'D') && s[j + 2] == 'C' && (j == 0 || !is_alnum(s[j - 1])) &&
        (j + 3 >= s.size() || !is_alnum(s[j + 3]))) {
      if (j > 0) {
        for (std::size_t k = j - 1;; --k) {
          if (k < w) break;
          if (s[k] == '\n' || s[k] == '\r') return k + 1;
          if (k == 0) break;
        }
      }
      // No line break inside the window: take the window's start, or the B when it lies one byte
      // before it, so the operator is never cut.
      return std::min(w, j);
    }
    if (j == 0) break;
  }
  return p;
}

// Tells whether the stretch closes a save it did not open. "q Q" is balanced; in "q Q Q" the count
// falls to -1 at the last Q. Neighbours are read from the whole stream, so a letter at either edge
// is still judged by its real surroundings.
bool has_unmatched_restore(std::string_view s, std::size_t from, std::size_t to) {
  long count = 0;
  for (std::size_t i = from; i < to; ++i) {
    const char c = s[i];
    if (c != 'q' && c != 'Q') continue;
    const bool before = i == 0 || is_d(s[i - 1]);
    const bool after = i + 1 >= s.size() || is_d(s[i + 1]);
    if (!before || !after) continue;
    count += c == 'q' ? 1 : -1;
    if (count < 0) return true;
  }
  return false;
}

// What q keeps. The font is shared, so a save copies a pointer and not the name.
struct SavedState {
  Matrix ctm;
  std::shared_ptr<const std::pair<std::string, float>> font;
};

// The state at each anchor (anchors ascending, as indices into `order`).
std::vector<RangeContext> context_pass(std::string_view s, const std::vector<std::size_t>& anchors) {
  const std::size_t n = s.size();
  std::vector<std::size_t> order(anchors.size());
  std::iota(order.begin(), order.end(), 0);
  // The pass goes forward only, so anchors are visited by offset, while each result is stored at
  // its anchor's own index.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return anchors[a] < anchors[b]; });
  std::vector<RangeContext> out(anchors.size());
  std::size_t next = 0;
  Matrix ctm;
  std::shared_ptr<const std::pair<std::string, float>> font;
  std::vector<SavedState> saves;
  std::size_t untracked_saves = 0;
  float window[6];
  std::size_t count = 0;
  std::optional<std::string> pending_name;
  // Called before the token at `pos` takes effect, so an anchor on a token sees the state before
  // it. An anchor inside a skipped string or image gets the state at the next token.
  auto record = [&](std::size_t pos) {
    while (next < order.size() && anchors[order[next]] <= pos) {
      RangeContext& c = out[order[next++]];
      c.ctm = ctm;
      if (font) c.font = *font;
    }
  };
  // Keeps the last six numbers: after 1 2 3 4 5 6 7 the window holds 2 to 7.
  auto push_number = [&](float v) {
    if (count == 6) {
      std::memmove(window, window + 1, 5 * sizeof(float));
      window[5] = v;
    } else {
      window[count++] = v;
    }
  };
  std::size_t p = 0;
  // Ends early once the last anchor has its state; the rest of the stream cannot change the
  // answer.
  while (p < n && next < order.size()) {
    record(p);
    const char c = s[p];
    if (is_w(c)) {
      ++p;
      continue;
    }
    if (is_digit(c) || c == '+' || c == '-' || (c == '.' && p + 1 < n && is_digit(s[p + 1]))) {
      std::size_t e = p + 1;
      while (e < n && (is_digit(s[e]) || s[e] == '.')) ++e;
      std::string_view text = s.substr(p, e - p);
      if (text.size() > 1 && text[0] == '+') text.remove_prefix(1);
      float v = 0;
      auto r = platform::from_chars_float(text.data(), text.data() + text.size(), v);
      // A run that does not convert to its very end, such as "1.2.3", is passed over without
      // entering the window.
      if (r.ec == std::errc() && r.ptr == text.data() + text.size()) push_number(v);
      p = e;
      continue;
    }
    if (c == '/') {
      std::size_t e = p + 1;
      while (e < n && !is_d(s[e])) ++e;
      const std::string_view text = s.substr(p + 1, e - p - 1);
      // A name that is not valid UTF-8 also clears the one before it, so the next Tf leaves the
      // font as it was.
      if (platform::utf8::is_valid(text))
        pending_name = std::string(text);
      else
        pending_name.reset();
      count = 0;
      p = e;
      continue;
    }
    if (c == '(') {
      const std::size_t e = content_detail::skip_literal_string(s, p);
      p = e == std::string_view::npos ? n : e;
      count = 0;
      continue;
    }
    if (c == '<') {
      if (p + 1 < n && s[p + 1] == '<') {
        // Nested dictionaries are counted, so the skip ends at the ">>" that matches the first
        // "<<", or at the end of the stream.
        int depth = 0;
        while (p < n) {
          if (s[p] == '<' && p + 1 < n && s[p + 1] == '<') {
            ++depth;
            p += 2;
          } else if (s[p] == '>' && p + 1 < n && s[p + 1] == '>') {
            p += 2;
            if (--depth == 0) break;
          } else {
            ++p;
          }
        }
      } else {
        const std::size_t e = s.find('>', p);
        p = e == std::string_view::npos ? n : e + 1;
      }
      count = 0;
      continue;
    }
    if (c == '%') {
      while (p < n && s[p] != '\n' && s[p] != '\r') ++p;
      continue;
    }
    if (!is_letter(c)) {
      ++p;
      continue;
    }
    std::size_t e = p + 1;
    while (e < n && (is_letter(s[e]) || s[e] == '"' || s[e] == '\'' || s[e] == '*')) ++e;
    const std::string_view token = s.substr(p, e - p);
    p = e;
    if (token == "q") {
      if (saves.size() < kMaxTrackedSaves)
        saves.push_back(SavedState{ctm, font});
      else
        ++untracked_saves;
    } else if (token == "Q") {
      // Saves past the limit were the latest made, so their restores come first. Counting them off
      // keeps each tracked state paired with its own q.
      if (untracked_saves > 0) {
        --untracked_saves;
      } else if (!saves.empty()) {
        ctm = saves.back().ctm;
        font = std::move(saves.back().font);
        saves.pop_back();
      }
    } else if (token == "cm") {
      // The count stops at six, so this takes the last six of any longer run; with fewer the
      // matrix stays.
      if (count == 6) ctm = Matrix::multiply(Matrix{window[0], window[1], window[2], window[3], window[4], window[5]}, ctm);
    } else if (token == "Tf") {
      // Without a size the name is dropped. Otherwise the last number is the size, and the name is
      // used up, so a second Tf needs a name of its own.
      if (count == 0) {
        pending_name.reset();
      } else if (pending_name) {
        font = std::make_shared<const std::pair<std::string, float>>(std::move(*pending_name), window[count - 1]);
        pending_name.reset();
      }
    } else if (token == "BI" && p + 2 <= n) {
      // Image bytes can look like operators, so the pass jumps behind EI. With no EI the rest of
      // the stream is skipped.
      std::size_t from = p + 1;
      std::size_t found = std::string_view::npos;
      while (from < n) {
        const std::size_t at = s.find("EI", from);
        if (at == std::string_view::npos) break;
        if (at > 0 && is_w(s[at - 1]) && (at + 2 == n || is_w(s[at + 2]) || in(s[at + 2], "%(/<["))) {
          found = at;
          break;
        }
        from = at + 1;
      }
      p = found == std::string_view::npos ? n : found + 2;
    }
    count = 0;
  }
  // Anchors not reached inside the loop get the final state.
  record(n);
  return out;
}

// Joins ranges that overlap or touch: 10-40, 30-60 and 60-70 become 10-70. A joined range keeps
// the context of its earliest member, the one that belongs to its start.
void sort_and_merge(std::vector<ByteRange>& ranges, std::vector<RangeContext>* contexts) {
  std::vector<std::size_t> order(ranges.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return ranges[a].start < ranges[b].start; });
  std::vector<ByteRange> merged;
  std::vector<RangeContext> merged_contexts;
  for (std::size_t i : order) {
    if (!merged.empty() && ranges[i].start <= merged.back().end) {
      merged.back().end = std::max(merged.back().end, ranges[i].end);
      continue;
    }
    merged.push_back(ranges[i]);
    if (contexts) merged_contexts.push_back(std::move((*contexts)[i]));
  }
  ranges = std::move(merged);
  if (contexts) *contexts = std::move(merged_contexts);
}

}  // namespace

namespace large_stream_detail {

// Gives the offset just past ET. The search stops one byte short of the end, so the byte after
// each E can be read.
std::optional<std::size_t> find_text_object_end(std::string_view s, std::size_t from) {
  const std::size_t n = s.size();
  for (std::size_t p = from; p + 1 < n;) {
    const void* hit = std::memchr(s.data() + p, 'E', n - 1 - p);
    if (!hit) return std::nullopt;
    p = static_cast<std::size_t>(static_cast<const char*>(hit) - s.data());
    if (s[p + 1] == 'T' && p > 0 && (is_w(s[p - 1]) || in(s[p - 1], "%)/>]}")) &&
        (p + 2 >= n || is_w(s[p + 2]) || in(s[p + 2], "%(/<[")))
      return p + 2;
    ++p;
  }
  return std::nullopt;
}

}  // namespace large_stream_detail

// Gives nullopt when there are too many hits or XObjects far outnumber text objects, a default
// plan when there are no hits, and otherwise sorted, merged ranges with or without contexts.
std::optional<LargeStreamPlan> parse_large_content_stream(std::string_view s) {
  const std::size_t n = s.size();
  std::vector<Hit> hits;
  std::size_t bt = 0, xobjects = 0;
  // Candidates of both kinds found with memchr, merged in stream order.
  auto next_of = [&](char c, std::size_t from) -> std::size_t {
    if (from + 1 >= n) return n;
    const void* at = std::memchr(s.data() + from, c, n - 1 - from);
    return at ? static_cast<std::size_t>(static_cast<const char*>(at) - s.data()) : n;
  };
  // The next candidate of each kind, n when there is none. Taking the smaller each time yields the
  // hits in ascending order.
  std::size_t nb = next_of('B', 0), nd = next_of('D', 0);
  while (nb < n || nd < n) {
    const bool text = nb < nd;
    const std::size_t p = text ? nb : nd;
    if (text)
      nb = next_of('B', p + 1);
    else
      nd = next_of('D', p + 1);
    if (s[p + 1] != (text ? 'T' : 'o')) continue;
    if ((p == 0 || is_d(s[p - 1])) && (p + 2 == n || is_d(s[p + 2]))) {
      if (hits.size() == kMaxLargeStreamHits) return std::nullopt;
      hits.push_back(Hit{p, text});
      ++(text ? bt : xobjects);
    }
  }
  LargeStreamPlan plan;
  if (hits.empty()) return plan;
  // With 60 XObjects, 5 text objects give no plan (60 > 50), while 6 do not trip the test.
  if (xobjects >= 51 && xobjects > 10 * bt) return std::nullopt;

  EtFinder et(s);
  std::vector<std::size_t> ends(hits.size());
  std::vector<ByteRange> ranges;
  bool needs_context = false;
  for (std::size_t h = 0; h < hits.size(); ++h) {
    const std::size_t p = hits[h].pos;
    const std::size_t lo = p > kQWindow ? p - kQWindow : 0;
    std::size_t start = p;
    // Restores met on the way back whose saves are still ahead. In "q q Q /X Do" the Q raises it
    // to 1, the inner q lowers it to 0, and the outer q becomes the start.
    long nest = 0;
    if (p > kQWindow) needs_context = true;
    for (std::size_t i = p; i > lo;) {
      --i;
      const char c = s[i];
      if (c == 'q' || c == 'Q') {
        const bool before = i == lo || is_w(s[i - 1]) || in(s[i - 1], ")>]");
        // There is a next byte, because i lies before the hit.
        const char a = s[i + 1];
        const bool after = is_w(a) || in(a, "%(/<[-.") || is_digit(a);
        if (before && after) {
          if (c == 'Q') {
            ++nest;
          } else if (nest > 0) {
            --nest;
          } else {
            start = i;
            break;
          }
        }
      } else if (c == 'm' && i > lo && s[i - 1] == 'c' && nest == 0) {
        const std::size_t ci = i - 1;
        const bool before = ci == lo || is_w(s[ci - 1]) || in(s[ci - 1], ")>]");
        const bool after = is_w(s[i + 1]) || s[i + 1] == '%';
        // This cm is not undone by a Q before the hit, so it is in force there. One such hit
        // switches all ranges to contexts.
        if (before && after) needs_context = true;
      }
    }
    std::size_t end;
    if (hits[h].text) {
      // A text object that is never closed runs to the end of the stream.
      end = et.find(p + 2).value_or(n);
    } else {
      end = p + 2;
    }
    ends[h] = std::min(end, n);
    ranges.push_back(ByteRange{start, ends[h]});
  }
  if (!needs_context) {
    sort_and_merge(ranges, nullptr);
    plan.kind = LargeStreamPlan::Kind::Ranges;
    plan.ranges = std::move(ranges);
    return plan;
  }

  // With contexts a range need not begin at its q: it starts at the marked content around the hit,
  // else at BT or at the name before Do.
  std::vector<std::size_t> anchors(hits.size());
  for (std::size_t h = 0; h < hits.size(); ++h) {
    const std::size_t p = hits[h].pos;
    std::size_t candidate = marked_content_line_start(s, p);
    // A restore of a save made before the candidate would have nothing to pop in a range starting
    // there, so the hit itself is used.
    if (candidate < p && has_unmatched_restore(s, candidate, p)) candidate = p;
    if (candidate < p) {
      anchors[h] = candidate;
    } else if (hits[h].text) {
      anchors[h] = p;
    } else {
      // Steps back over white space and then over the operand: for "/Im1 Do" at offset 0, i
      // becomes 4 and j 0. If no slash is found there, the range starts at Do.
      std::size_t i = p;
      while (i > 0 && is_w(s[i - 1])) --i;
      std::size_t j = i;
      while (j > 0 && !is_w(s[j - 1]) && !in(s[j - 1], "%()<>[]{}")) --j;
      anchors[h] = (j < i && s[j] == '/') ? j : p;
    }
  }
  std::vector<RangeContext> contexts = context_pass(s, anchors);
  ranges.clear();
  for (std::size_t h = 0; h < hits.size(); ++h) {
    std::size_t end = ends[h];
    if (hits[h].text) {
      // The first EMC shortly after ET is taken in as well, to close marked content that the
      // anchor may have opened.
      const std::size_t limit = std::min(n, end + kEmcWindow);
      for (std::size_t i = end; i + 2 < limit + 0 && i + 2 < n + 0; ++i) {
        if (s[i] == 'E' && s[i + 1] == 'M' && s[i + 2] == 'C' && (i == 0 || is_w(s[i - 1])) &&
            (i + 3 == n || is_w(s[i + 3]))) {
          end = i + 3;
          break;
        }
      }
    }
    ranges.push_back(ByteRange{anchors[h], std::min(end, n)});
  }
  sort_and_merge(ranges, &contexts);
  plan.kind = LargeStreamPlan::Kind::RangesWithContext;
  plan.ranges = std::move(ranges);
  plan.contexts = std::move(contexts);
  return plan;
}

}  // namespace pdf_kolim
