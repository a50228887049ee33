/*
 * Text repairs that run over a page's whole span list in place, each as a pass of its own.
 * merge_drop_capitals is the only one that changes boxes and removes spans; the others rewrite
 * text alone. compose_detached_accents pairs spans that are neighbours in the list, so it depends
 * on the order in which they arrive, and it leaves emptied spans for the caller to drop. The
 * passes that search for neighbours by position first test cheaply whether the page has a
 * candidate, then use sorted indexes.
 */
#include "document/assembly/text_repairs.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "document/spans/script_position.h"
#include "document/spans/span_text_output.h"
#include "pipeline/unicode_spaces.h"
#include "platform/float_order.h"
#include "platform/unicode_props.h"
#include "platform/utf8.h"

namespace pdf_kolim {
namespace {

std::u32string decode(std::string_view text) {
  std::u32string out;
  for (std::size_t pos = 0; pos < text.size();) out.push_back(platform::utf8::next_code_point(text, pos));
  return out;
}

// Whether the text decodes to more than one character (decode(text).size()
// > 1, without building the string).
bool more_than_one_char(std::string_view text) {
  std::size_t pos = 0, count = 0;
  while (pos < text.size() && count < 2) {
    platform::utf8::next_code_point(text, pos);
    ++count;
  }
  return count > 1;
}

std::string encode(std::u32string_view chars) {
  std::string out;
  for (char32_t c : chars) platform::utf8::append_code_point(out, c);
  return out;
}

bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }

// When ICU reports a failure the text comes back as it was, so an accent then stays a separate
// combining mark after its letter.
std::string to_nfc(const std::string& text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status) || !nfc) return text;
  const icu::UnicodeString normal = nfc->normalize(icu::UnicodeString::fromUTF8(text), status);
  if (U_FAILURE(status)) return text;
  std::string out;
  normal.toUTF8String(out);
  return out;
}

// The letter, the accent's mark, and the rest, in NFC.
std::string with_mark(std::string_view text_from_letter, char32_t mark) {
  // A combining mark belongs to the character before it, so it goes between the letter and the
  // rest: \"et\" with U+0301 becomes \"ét\". The text must not be empty.
  std::size_t pos = 0;
  const char32_t letter = platform::utf8::next_code_point(text_from_letter, pos);
  std::string out;
  platform::utf8::append_code_point(out, letter);
  platform::utf8::append_code_point(out, mark);
  out.append(text_from_letter.substr(pos));
  return to_nfc(out);
}

// Sorted positions: [first, last) of the entries for which `before` holds
// on a prefix and `within` on a longer prefix.
template <typename Before, typename Within>
std::pair<std::size_t, std::size_t> prefix_range(const std::vector<std::pair<float, std::size_t>>& sorted,
                                                 Before before, Within within) {
  // Both tests must be true up to some point and false from there on, or the binary searches land
  // anywhere. Over 1, 3, 5, 9 with v < 3 and v <= 5 the result is [1, 3), the entries 3 and 5.
  const auto first = std::partition_point(sorted.begin(), sorted.end(), [&](const auto& e) { return before(e.first); });
  const auto last = std::partition_point(first, sorted.end(), [&](const auto& e) { return within(e.first); });
  return {static_cast<std::size_t>(first - sorted.begin()), static_cast<std::size_t>(last - sorted.begin())};
}

// (value, span index) sorted by value; NaN values are left out, they
// satisfy no range test.
std::vector<std::pair<float, std::size_t>> sorted_by(const std::vector<TextSpan>& spans,
                                                     float (*value)(const TextSpan&)) {
  std::vector<std::pair<float, std::size_t>> out;
  out.reserve(spans.size());
  for (std::size_t i = 0; i < spans.size(); ++i)
    if (const float v = value(spans[i]); !std::isnan(v)) out.push_back({v, i});
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return out;
}

float left_of(const TextSpan& s) { return s.bbox.x; }
float right_of(const TextSpan& s) { return s.bbox.x + s.bbox.width; }
float baseline_of(const TextSpan& s) { return s.bbox.y; }

// Largest font size over ranges of the y-sorted spans, the earliest on a
// tie; NaN sizes never win.
class WindowMaximum {
 public:
  // A binary tree in an array: the leaves from size_ on hold span indices in the sequence of
  // `order`, and node n holds the winner of nodes 2n and 2n + 1. A leaf with a NaN size stays
  // kNone. The spans are held by reference, so they must outlive this object and keep their font
  // sizes.
  WindowMaximum(const std::vector<TextSpan>& spans, const std::vector<std::pair<float, std::size_t>>& order)
      : spans_(spans), size_(order.size()), tree_(2 * order.size(), kNone) {
    for (std::size_t p = 0; p < size_; ++p)
      if (!std::isnan(spans[order[p].second].font_size)) tree_[size_ + p] = order[p].second;
    for (std::size_t n = size_; n-- > 1;) tree_[n] = combine(tree_[2 * n], tree_[2 * n + 1]);
  }
  // The winning span index over positions [first, last); kNone when empty.
  std::size_t query(std::size_t first, std::size_t last) const {
    // Two partial winners, one from each end, keep earlier positions on the left of every combine,
    // which the tie rule needs. With size 4, the range [1, 3) starts at nodes 5 and 7, takes node
    // 5 from the left and node 6 from the right, and stops.
    std::size_t left = kNone, right = kNone;
    for (first += size_, last += size_; first < last; first /= 2, last /= 2) {
      if (first & 1) left = combine(left, tree_[first++]);
      if (last & 1) right = combine(tree_[--last], right);
    }
    return combine(left, right);
  }
  static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

 private:
  std::size_t combine(std::size_t a, std::size_t b) const {
    if (a == kNone) return b;
    if (b == kNone) return a;
    // The strict comparison leaves a tie with the first operand, the earlier position.
    return spans_[b].font_size > spans_[a].font_size ? b : a;
  }
  const std::vector<TextSpan>& spans_;
  std::size_t size_;
  std::vector<std::size_t> tree_;
};

// A span set smaller than this share of its line's size may be a script.
bool script_sized(float size, float line_size) { return size < 0.85f * line_size; }

}  // namespace

// Maps a free-standing accent to the combining mark that attaches to a letter, such as U+00B4 to
// U+0301. The result 0 means that the character is no accent, and callers test for it.
char32_t combining_mark_for(char32_t accent) {
  switch (accent) {
    case 0x005E: return 0x0302;
    case 0x0060: return 0x0300;
    case 0x007E: return 0x0303;
    case 0x00A8: return 0x0308;
    case 0x00AF: return 0x0304;
    case 0x00B4: return 0x0301;
    case 0x00B8: return 0x0327;
    case 0x02C6: return 0x0302;
    case 0x02C9: return 0x0304;
    case 0x02DA: return 0x030A;
    case 0x02DC: return 0x0303;
    default: return 0;
  }
}

// U+00AA is the first alphabetic character after ASCII, so anything else below it is refused
// without a property lookup.
bool is_repair_letter(char32_t c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  return c >= 0xAA && platform::unicode::is_alphabetic(c);
}

// Turns U+00AC between two digits into a decimal point, but only in fonts named like cm or symbol
// fonts: \"12¬5\" and \"12¬ 5\" both become \"12.5\", while \"a¬5\" stays.
void repair_symbol_font_digits(std::vector<TextSpan>& spans) {
  for (TextSpan& span : spans) {
    // The UTF-8 bytes of U+00AC; most of the work is skipped for spans without it.
    if (span.text.find("\xC2\xAC") == std::string::npos) continue;
    std::string_view name = span.font_name;
    // Embedded subset fonts carry a tag before a plus sign, so ABCDEF+CMSY10 is tested as cmsy10.
    if (const auto plus = name.find('+'); plus != std::string_view::npos) name.remove_prefix(plus + 1);
    std::string lower(name);
    for (char& c : lower)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    const std::u32string chars = decode(span.text);
    if (decode(lower).size() < 2 || (!lower.starts_with("cm") && lower.find("symbol") == std::string::npos)) continue;
    std::u32string out;
    for (std::size_t i = 0; i < chars.size(); ++i) {
      const char32_t c = chars[i];
      // Neighbours are read from the decoded input and not from `out`, so each sign in \"1¬2¬3\"
      // is judged by the original characters.
      if (c == 0xAC && i > 0 && is_ascii_digit(chars[i - 1]) && i + 1 < chars.size()) {
        if (is_ascii_digit(chars[i + 1])) {
          out.push_back('.');
          continue;
        }
        if (chars[i + 1] == ' ' && i + 2 < chars.size() && is_ascii_digit(chars[i + 2])) {
          out.push_back('.');
          ++i;  // the blank after the point goes
          continue;
        }
      }
      out.push_back(c);
    }
    span.text = encode(out);
  }
}

// Joins a large initial to the span that continues its word: \"T\" and \"he\" become \"The\" in
// one span whose box reaches from the capital to the old right edge. A capital without a fitting
// neighbour stays as it is.
void merge_drop_capitals(std::vector<TextSpan>& spans) {
  if (spans.size() < 2) return;
  // A capital is one upper-case letter of a size: most pages have no such
  // span, and need neither the median size nor the index.
  auto capital_shaped = [](const TextSpan& cap) {
    return cap.text.size() == 1 && cap.text[0] >= 'A' && cap.text[0] <= 'Z' && cap.font_size > 0.0f;
  };
  if (std::none_of(spans.begin(), spans.end(), capital_shaped)) return;
  std::vector<float> sizes;
  float largest = -std::numeric_limits<float>::infinity();
  for (const TextSpan& s : spans) {
    // Spans of one character are left out, so that the capitals themselves do not raise the median
    // they are measured against.
    if (s.font_size > 0.0f && more_than_one_char(s.text)) sizes.push_back(s.font_size);
    if (s.font_size > largest) largest = s.font_size;
  }
  if (sizes.empty()) return;
  std::sort(sizes.begin(), sizes.end());
  const float median = sizes[sizes.size() / 2];
  // With a median of 10 a capital needs a size of at least 15.
  auto is_capital = [&](const TextSpan& cap) { return capital_shaped(cap) && cap.font_size >= 1.5f * median; };
  // Most pages have no capital to merge: no index for them.
  if (std::none_of(spans.begin(), spans.end(), is_capital)) return;

  // Spans by x; a span that received a capital moves left and is looked up
  // in the index under its new x.
  std::multimap<float, std::size_t> by_x;
  // A NaN key would break the ordering of the map.
  for (std::size_t j = 0; j < spans.size(); ++j)
    if (!std::isnan(spans[j].bbox.x)) by_x.emplace(spans[j].bbox.x, j);
  std::vector<bool> removed(spans.size(), false), received(spans.size(), false);
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const TextSpan& cap = spans[i];
    if (!is_capital(cap)) continue;
    const float right = cap.bbox.x + cap.bbox.width;
    // The window uses the page's largest size and therefore covers what the exact test on dx can
    // accept with the candidate's own size. For right = 100 and largest = 40 it runs from 80 to
    // 104.8.
    const float lo = right - 0.5f * largest, hi = right + 0.12f * largest;
    if (std::isnan(lo) || std::isnan(hi) || !(lo <= hi)) continue;
    std::size_t winner = spans.size();
    float best = 0;
    for (auto it = by_x.lower_bound(lo); it != by_x.end() && it->first <= hi; ++it) {
      const std::size_t j = it->second;
      const TextSpan& next = spans[j];
      const float s = next.font_size;
      if (j == i || !(s > 0.0f) || next.text.empty() || !is_repair_letter(platform::utf8::first_code_point(next.text))) continue;
      // The baselines may differ by at most half of the candidate's size.
      if (!(std::fabs(cap.bbox.y - next.bbox.y) <= 0.5f * s)) continue;
      const float dx = next.bbox.x - right;
      if (!(dx >= -0.5f * s && dx <= 0.12f * s)) continue;
      // The smallest horizontal distance wins, and on a tie the lower index, so the result does
      // not depend on the order of entries in the map.
      if (winner == spans.size() || std::fabs(dx) < best || (std::fabs(dx) == best && j < winner)) {
        winner = j;
        best = std::fabs(dx);
      }
    }
    // A span takes one capital at most, and a capital already merged away is no target. There is
    // no second choice: if the nearest span is taken, this capital stays separate.
    if (winner == spans.size() || received[winner] || removed[winner] || removed[i]) continue;
    TextSpan& target = spans[winner];
    // The right edge is kept from before the move. A capital at x 50 and a target at x 72, 100
    // wide, give x 50 and width 122.
    const float target_right = target.bbox.x + target.bbox.width;
    const float new_x = std::min(target.bbox.x, cap.bbox.x);
    target.text = cap.text + target.text;
    // Later capitals search by x, so the entry must follow the span. Several spans can share an x,
    // hence the search for the one entry with this index.
    if (new_x != target.bbox.x) {
      for (auto [it, end] = by_x.equal_range(target.bbox.x); it != end; ++it) {
        if (it->second == winner) {
          by_x.erase(it);
          break;
        }
      }
      by_x.emplace(new_x, winner);
    }
    target.bbox.x = new_x;
    target.bbox.width = target_right - new_x;
    received[winner] = true;
    removed[i] = true;
  }
  // The flags and the indexes refer to positions in the full list, so nothing is erased until the
  // loop above has finished.
  std::size_t position = 0;
  std::erase_if(spans, [&](const TextSpan&) { return removed[position++]; });
}

void normalize_special_spaces(std::vector<TextSpan>& spans) {
  for (TextSpan& span : spans)
    if (auto normal = normalize_unicode_spaces(span.text)) span.text = std::move(*normal);
}

void insert_glyph_boundary_spaces(std::vector<TextSpan>& spans) {
  for (TextSpan& span : spans)
    if (auto offset = chars_around_boundary(span)) span.text.insert(*offset, 1, ' ');
}

// Replaces small raised or lowered text with Unicode script characters when it stands between two
// letters. Beside a size of 10 at y = 500, a \"2\" of size 6 at y = 503 is 3 above the baseline,
// more than 1.5, and becomes a superscript. With a letter on one side only it is left alone.
void apply_script_positions(std::vector<TextSpan>& spans) {
  if (spans.size() < 2) return;
  // A span changes only when smaller than 0.85 of the largest size near
  // it, which is no larger than the page's largest: most pages have none,
  // and skip the sorts and the search entirely.
  float largest = -std::numeric_limits<float>::infinity();
  for (const TextSpan& s : spans)
    if (s.font_size > largest) largest = s.font_size;
  if (std::none_of(spans.begin(), spans.end(), [&](const TextSpan& s) { return script_sized(s.font_size, largest); }))
    return;
  const auto by_y = sorted_by(spans, baseline_of);
  const WindowMaximum window_max(spans, by_y);
  // The edge orders serve only spans whose characters all have script
  // forms: sorted at the first such span.
  std::vector<std::pair<float, std::size_t>> by_left, by_right;
  bool edges_sorted = false;

  // Held back until every span has been examined, because the letter tests read the neighbours'
  // original text.
  std::vector<std::optional<std::string>> replacements(spans.size());
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const TextSpan& span = spans[i];
    const float y = span.bbox.y;
    // Spans within 4.0 of y, found by two monotone binary searches on y - y'.
    const auto [first, last] = prefix_range(
        by_y, [&](float v) { return v - y < -4.0f; }, [&](float v) { return v - y <= 4.0f; });
    // The largest span nearby stands for the line. A span with a NaN y gets an empty range here
    // and is skipped.
    const std::size_t reference = window_max.query(first, last);
    if (reference == WindowMaximum::kNone) continue;
    const float r = spans[reference].font_size;
    // A span that is itself the largest nearby also stops here.
    if (!(r > 0.0f) || !script_sized(span.font_size, r)) continue;
    const float d = y - spans[reference].bbox.y;
    ScriptCharTable table = nullptr;
    if (d > 0.15f * r) table = superscript_char;
    else if (d < -0.15f * r) table = subscript_char;
    else continue;
    const std::u32string chars = decode(span.text);
    // It is all or nothing: one character without a script form leaves the whole text unchanged.
    if (!std::all_of(chars.begin(), chars.end(), [&](char32_t c) { return table(c).has_value(); })) continue;
    // A text such as \"-1\", a leading hyphen or minus with a digit in it, is not converted.
    if (!chars.empty() && (chars[0] == '-' || chars[0] == 0x2010 || chars[0] == 0x2011 || chars[0] == 0x2212) &&
        std::any_of(chars.begin(), chars.end(), is_ascii_digit))
      continue;
    // Sorting is put off until a span has passed every cheaper test, and is then done once for the
    // page.
    if (!edges_sorted) {
      by_left = sorted_by(spans, left_of);
      by_right = sorted_by(spans, right_of);
      edges_sorted = true;
    }
    const float line_size = std::max(1.0f, std::max(0.0f, r));
    const float right = span.bbox.x + span.bbox.width;
    auto neighbour = [&](std::size_t c) {
      const TextSpan& n = spans[c];
      return c != i && std::fabs(n.bbox.y - y) <= 4.0f && n.font_size >= 0.85f * line_size;
    };
    bool letter_left = false, letter_right = false;
    {
      // Right edges that end at most one line size before the span, or reach at most half a line
      // size into it. For a span at x = 100 and a line size of 10 these are 90 to 105.
      const auto [lo, hi] = prefix_range(
          by_right, [&](float v) { return span.bbox.x - v > line_size; },
          [&](float v) { return span.bbox.x - v >= -0.5f * line_size; });
      for (std::size_t k = lo; k < hi && !letter_left; ++k) {
        const std::size_t c = by_right[k].second;
        letter_left = neighbour(c) && by_right[k].first < right && is_repair_letter(platform::utf8::last_code_point(spans[c].text));
      }
    }
    if (letter_left) {
      // The mirror image on the other side: left edges from half a line size before the span's
      // right edge to one line size after it.
      const auto [lo, hi] = prefix_range(
          by_left, [&](float v) { return v - right < -0.5f * line_size; },
          [&](float v) { return v - right <= line_size; });
      for (std::size_t k = lo; k < hi && !letter_right; ++k) {
        const std::size_t c = by_left[k].second;
        letter_right = neighbour(c) && by_left[k].first > span.bbox.x && is_repair_letter(platform::utf8::first_code_point(spans[c].text));
      }
    }
    if (letter_left && letter_right) replacements[i] = to_script_chars(span.text, table);
  }
  for (std::size_t i = 0; i < spans.size(); ++i)
    if (replacements[i]) spans[i].text = std::move(*replacements[i]);
}

// Composes an accent with the letter that follows it inside the same span: \"´e\" becomes \"é\".
// Only the start of the text is looked at.
void compose_leading_accents(std::vector<TextSpan>& spans) {
  for (TextSpan& span : spans) {
    std::size_t pos = 0;
    if (span.text.empty()) continue;
    const char32_t mark = combining_mark_for(platform::utf8::next_code_point(span.text, pos));
    // An accent with nothing after it is left for compose_detached_accents, which looks for the
    // letter in the next span.
    if (mark == 0 || pos >= span.text.size()) continue;
    const std::string_view rest = std::string_view(span.text).substr(pos);
    if (!is_repair_letter(platform::utf8::first_code_point(rest))) continue;
    span.text = with_mark(rest, mark);
  }
}

void compose_detached_accents(std::vector<TextSpan>& spans) {
  // The condition i + 1 < size also ends the loop at once for an empty list or a single span.
  for (std::size_t i = 0; i + 1 < spans.size();) {
    TextSpan& accent = spans[i];
    TextSpan& next = spans[i + 1];
    // One character takes at most 4 bytes in UTF-8, so longer text cannot be a lone accent and is
    // not decoded.
    const std::u32string chars = accent.text.size() <= 4 ? decode(accent.text) : std::u32string();
    const char32_t mark = chars.size() == 1 ? combining_mark_for(chars[0]) : 0;
    // The letter must come directly after the accent in the list. At sizes 10 and 12 the baselines
    // may differ by less than 7.2, and the left edges by no more than 1.5.
    if (mark != 0 && !next.text.empty() && is_repair_letter(platform::utf8::first_code_point(next.text)) &&
        std::fabs(accent.bbox.y - next.bbox.y) < 0.6f * std::max(accent.font_size, next.font_size) &&
        std::fabs(accent.bbox.x - next.bbox.x) <= 1.5f) {
      next.text = with_mark(next.text, mark);
      // Emptied and not erased, so the indexes of this loop stay valid.
      accent.text.clear();
      // Steps over the letter's span as well, so it is not itself tried as an accent.
      i += 2;
    } else {
      i += 1;
    }
  }
}

}  // namespace pdf_kolim
