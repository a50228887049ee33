/*
 * Finds footnotes from the position and size of a page's spans, and returns replacement marks,
 * definition lines and flags for the spans used. One pass measures the vertical range and collects
 * spans that may be reference marks. Spans in the lowest 18 % of that range are regrouped into
 * lines and parsed as definitions; the candidates above it are tested against their neighbours in
 * reading order. The two sets are then joined by marker text, so a mark without a definition, or a
 * definition without a mark, adds nothing to the result. y grows up the page.
 */
#include "pipeline/converters/markdown_footnotes.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>

#include "platform/float_order.h"
#include "platform/unicode_props.h"
#include "platform/utf8.h"

namespace pdf_kolim {
namespace {

using platform::unicode::trim_white_space;

bool is_footnote_symbol(char32_t c) { return c == '*' || c == 0xA7 || c == 0xB6 || c == 0x2020 || c == 0x2021; }

bool is_letter(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= 0xAA && platform::unicode::is_alphabetic(c));
}

bool has_letter(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();)
    if (is_letter(platform::utf8::next_code_point(text, pos))) return true;
  return false;
}

// NaN sorts last, so hostile boxes keep the comparison a strict order.
struct Definition {
  std::vector<std::size_t> spans;
  std::string marker;
  std::string text;
};

// "1. See the appendix." -> marker "1", text "See the appendix."
std::optional<std::pair<std::string, std::string>> parse_definition(std::string_view line) {
  if (line.empty()) return std::nullopt;
  std::size_t pos = 0;
  const char32_t first = platform::utf8::next_code_point(line, pos);
  std::string marker;
  if (is_footnote_symbol(first)) {
    marker.assign(line.substr(0, pos));
  } else if (first >= '0' && first <= '9') {
    pos = 0;
    while (pos < line.size() && line[pos] >= '0' && line[pos] <= '9') ++pos;
    // Markers have at most three digits, as in reference_marker: "2024 Annual report" gives no
    // definition.
    if (pos >= 4) return std::nullopt;
    marker.assign(line.substr(0, pos));
  } else {
    return std::nullopt;
  }
  if (pos >= line.size()) return std::nullopt;
  std::size_t next = pos;
  // The marker must be set off from its text: "1st quarter" fails at the 's', and "** note" at the
  // second asterisk.
  const char32_t after = platform::utf8::next_code_point(line, next);
  if (after == ')' || after == '.' || after == ':') pos = next;
  else if (!platform::unicode::is_white_space(after)) return std::nullopt;
  const std::string_view rest = trim_white_space(line.substr(pos));
  // Three letters are required so that plain numbers do not pass: "1.5 m" splits into marker "1"
  // and rest "5 m", which has one letter.
  std::size_t letters = 0;
  for (std::size_t p = 0; p < rest.size() && letters < 3;)
    if (is_letter(platform::utf8::next_code_point(rest, p))) ++letters;
  if (letters < 3) return std::nullopt;
  return std::pair{std::move(marker), std::string(rest)};
}

// Past ASCII white space, an ASCII character other than a digit or '*'
// opens the trimmed text too: no marker can follow. Most texts are settled
// here, before the marker is made.
inline bool may_be_reference_marker(std::string_view text) {
  if (!text.empty()) {
    const auto b0 = static_cast<unsigned char>(text[0]);
    if (b0 > 0x20 && b0 < 0x80) return b0 == '*' || (b0 >= '0' && b0 <= '9');
  }
  std::size_t k = 0;
  while (k < text.size() && (text[k] == ' ' || (text[k] >= 9 && text[k] <= 13))) ++k;
  if (k == text.size()) return true;
  const auto b = static_cast<unsigned char>(text[k]);
  // A byte from 0x80 up may begin a footnote symbol, or Unicode white space before a marker, so
  // the full test has to decide.
  return b >= 0x80 || b == '*' || (b >= '0' && b <= '9');
}

// One footnote symbol, or one to three ASCII digits.
std::optional<std::string> reference_marker(std::string_view text) {
  if (!may_be_reference_marker(text)) return std::nullopt;
  const std::string_view t = trim_white_space(text);
  if (t.empty()) return std::nullopt;
  std::size_t pos = 0;
  const char32_t c = platform::utf8::next_code_point(t, pos);
  if (pos == t.size() && is_footnote_symbol(c)) return std::string(t);
  if (t.size() >= 4) return std::nullopt;
  for (const char d : t)
    if (d < '0' || d > '9') return std::nullopt;
  return std::string(t);
}

// Sort key of a label: its numeric value, so "2" comes before "10". A label that is not a whole
// number, or overflows 32 bits, gets the largest key and goes last.
std::uint32_t label_key(std::string_view label) {
  if (!label.empty() && label[0] == '+') label.remove_prefix(1);
  std::uint32_t v = 0;
  const auto [end, ec] = std::from_chars(label.data(), label.data() + label.size(), v);
  if (label.empty() || ec != std::errc{} || end != label.data() + label.size()) return UINT32_MAX;
  return v;
}

}  // namespace

PageFootnotes find_footnotes(std::span<const OrderedSpan* const> refs, float body_size) {
  PageFootnotes out;
  // One read of each span: its y, and whether its text may be a reference
  // mark at all (most are settled by their first byte).
  // std::min and std::max keep their first argument against a NaN, so a
  // NaN y needs no test; from the infinities the first number sets both.
  float lo = std::numeric_limits<float>::infinity(), hi = -std::numeric_limits<float>::infinity();
  std::vector<std::size_t> marks;
  for (std::size_t i = 0; i < refs.size(); ++i) {
    const TextSpan& s = refs[i]->span;
    const float y = s.bbox.y;
    if (may_be_reference_marker(s.text)) marks.push_back(i);
    lo = std::min(lo, y);
    hi = std::max(hi, y);
  }
  const bool any = lo <= hi;
  // Without a reference mark no definition is used: nothing to find.
  if (marks.empty() || !any || !(hi - lo > 0)) return out;
  // With y from 50 to 750 the threshold is 50 + 0.18 * 700 = 176: definitions lie at or below it,
  // reference marks above.
  const float threshold = lo + 0.18F * (hi - lo);

  std::vector<std::size_t> zone;
  for (std::size_t i = 0; i < refs.size(); ++i)
    if (refs[i]->span.bbox.y <= threshold) zone.push_back(i);
  const auto box = [&](std::size_t i) -> const Rect& { return refs[i]->span.bbox; };
  std::stable_sort(zone.begin(), zone.end(), [&](std::size_t a, std::size_t b) {
    // A NaN y did not get into the zone, so y can be compared directly; x may still be NaN and
    // needs the NaN-aware order.
    if (box(a).y != box(b).y) return box(a).y > box(b).y;
    return platform::f32_less_nan_greatest(box(a).x, box(b).x);
  });

  std::vector<Definition> definitions;
  for (std::size_t start = 0; start < zone.size();) {
    // The topmost span left sets the line's height and the others are measured from it, not from
    // one another, so a line cannot drift downwards. An 8-unit span joins within 4.8 units.
    const float line_y = box(zone[start]).y;
    std::size_t end = start + 1;
    while (end < zone.size() &&
           std::fabs(box(zone[end]).y - line_y) <= 0.6F * std::max(refs[zone[end]]->span.font_size, 1.0F))
      ++end;
    std::vector<std::size_t> line(zone.begin() + static_cast<std::ptrdiff_t>(start),
                                  zone.begin() + static_cast<std::ptrdiff_t>(end));
    start = end;
    std::stable_sort(line.begin(), line.end(), [&](std::size_t a, std::size_t b) { return platform::f32_less_nan_greatest(box(a).x, box(b).x); });
    // The leftmost span, where the marker is expected, decides the size: with a body size of 10 it
    // must be below 9.2.
    if (!(refs[line.front()]->span.font_size < 0.92F * body_size)) continue;
    std::string joined;
    for (const std::size_t i : line) {
      const std::string_view piece = trim_white_space(refs[i]->span.text);
      if (piece.empty()) continue;
      if (!joined.empty() && joined.back() != ' ') joined.push_back(' ');
      joined.append(piece);
    }
    auto parsed = parse_definition(platform::unicode::trim_white_space_start(joined));
    // A continuation line without a marker ends here: it is not joined to the definition above it,
    // and its spans are not flagged.
    if (!parsed) continue;
    definitions.push_back({std::move(line), std::move(parsed->first), std::move(parsed->second)});
  }
  if (definitions.empty()) return out;

  std::vector<std::pair<std::size_t, std::string>> references;
  for (const std::size_t i : marks) {
    const TextSpan& m = refs[i]->span;
    if (!(m.bbox.y > threshold)) continue;
    auto marker = reference_marker(m.text);
    if (!marker) continue;
    const TextSpan* before = i > 0 && has_letter(refs[i - 1]->span.text) ? &refs[i - 1]->span : nullptr;
    const TextSpan* after = i + 1 < refs.size() && has_letter(refs[i + 1]->span.text) ? &refs[i + 1]->span : nullptr;
    // The neighbour with letters stands for the text the mark is attached to. Of two, the larger
    // font wins, and a tie goes to the one before; `before` is not null where its size is read.
    const TextSpan* n = before;
    if (n == nullptr || (after != nullptr && after->font_size > before->font_size)) n = after;
    if (n == nullptr) continue;
    const float s = n->font_size, sm = m.font_size, yn = n->bbox.y, ym = m.bbox.y;
    // A mark is smaller and raised: beside a 12-unit neighbour at y 500 it must be under 9 units
    // in size, above 501.2 and no higher than 514.4. NaN fails the test.
    if (!(sm < 0.75F * s && ym > yn + 0.1F * s && std::fabs(ym - yn) <= 1.2F * s)) continue;
    // A raised number right after a digit at about the same height is left alone: "10" followed by
    // a small "6" is no reference.
    if (i > 0) {
      const TextSpan& p = refs[i - 1]->span;
      const std::string_view pt = platform::unicode::trim_white_space_end(p.text);
      if (std::fabs(p.bbox.y - ym) <= 1.5F * std::max(sm, 1.0F) && !pt.empty() && pt.back() >= '0' &&
          pt.back() <= '9')
        continue;
    }
    references.emplace_back(i, std::move(*marker));
  }
  if (references.empty()) return out;

  std::map<std::string, bool> defined;
  for (const Definition& d : definitions) defined.emplace(d.marker, true);
  std::map<std::string, std::string> labels;
  unsigned symbols = 0;
  for (const auto& [i, marker] : references) {
    // Marks without a definition are passed over before labelling, so they use up no symbol
    // number.
    if (!defined.contains(marker)) continue;
    auto it = labels.find(marker);
    if (it == labels.end()) {
      // Numbers keep their own text as label; symbols are numbered 1, 2, ... by first reference,
      // and repeated references share the label.
      const bool digits = marker[0] >= '0' && marker[0] <= '9';
      it = labels.emplace(marker, digits ? marker : std::to_string(++symbols)).first;
    }
    out.refs[i] = "[^" + it->second + "]";
  }

  std::map<std::string, bool> used;
  std::vector<std::pair<std::uint32_t, std::string>> lines;
  for (const Definition& d : definitions) {
    const auto it = labels.find(d.marker);
    // A definition without a reference, or a second one for a label already written, gives no line
    // and its spans are not flagged.
    if (it == labels.end() || used.contains(it->second)) continue;
    used.emplace(it->second, true);
    if (out.definition_spans.empty()) out.definition_spans.assign(refs.size(), 0);
    for (const std::size_t i : d.spans) out.definition_spans[i] = 1;
    lines.emplace_back(label_key(it->second), "[^" + it->second + "]: " + d.text);
  }
  std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& l : lines) out.lines.push_back(std::move(l.second));
  return out;
}

}  // namespace pdf_kolim
