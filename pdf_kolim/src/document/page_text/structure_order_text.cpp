// A tagged page's text in the order its structure tree references the
// marked content; content the tree does not reference follows by MCID, and
// spans outside marked content come last by position.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "document/page_text/actual_text_decisions.h"
#include "document/passes/conversion_spans.h"
#include "document/spans/span_text_joining.h"
#include "document/spans/span_text_output.h"
#include "pdf_kolim/bidi.h"
#include "pdf_kolim/document.h"
#include "document/resolve.h"
#include "pdf_kolim/page_joins.h"
#include "pdf_kolim/structure.h"
#include "platform/log.h"
#include "platform/unicode_props.h"
#include "platform/utf8.h"

namespace pdf_kolim {

namespace {

using document_detail::kDocumentTarget;

bool ends_with(const std::string& out, char c) { return !out.empty() && out.back() == c; }

// Bands of 3 units top down (NaN first), then x (NaN last), stable.
void sort_by_band(std::vector<TextSpan>& spans) {
  // Spans at y 699 and 700 both round to band 233 and are ordered by x, while one at 701 falls
  // into band 234 and comes before them.
  auto band = [](const TextSpan& s) { return std::round(s.bbox.y / 3.0F); };
  std::stable_sort(spans.begin(), spans.end(), [&](const TextSpan& a, const TextSpan& b) {
    const float ba = band(a), bb = band(b);
    // Comparisons with NaN are false both ways, so NaN has to be ranked explicitly; otherwise the
    // comparator would not be the strict weak ordering that the sort requires.
    if (std::isnan(ba) != std::isnan(bb)) return std::isnan(ba);
    if (!std::isnan(ba) && ba != bb) return ba > bb;
    if (std::isnan(a.bbox.x) != std::isnan(b.bbox.x)) return std::isnan(b.bbox.x);
    return a.bbox.x < b.bbox.x;
  });
}

bool has_ascii_letter(std::string_view text) {
  // Setting bit 0x20 folds capitals onto small letters, so one range test serves both. Bytes of
  // multi-byte UTF-8 characters fall outside the range whether char is signed or not.
  return std::any_of(text.begin(), text.end(), [](char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; });
}

// Right-to-left text without Latin letters laid out in lines: top down,
// each line right to left.
std::vector<TextSpan> rtl_lines(std::vector<TextSpan> spans) {
  std::stable_sort(spans.begin(), spans.end(), [](const TextSpan& a, const TextSpan& b) {
    if (std::isnan(a.bbox.y) != std::isnan(b.bbox.y)) return std::isnan(a.bbox.y);
    return a.bbox.y > b.bbox.y;
  });
  std::vector<TextSpan> out;
  std::size_t i = 0;
  while (i < spans.size()) {
    // The first span left, which is also the topmost, fixes the line's y and tolerance. Later
    // spans are measured against it and not against their neighbour, so a slowly sloping run
    // cannot grow into one endless line.
    const float y0 = spans[i].bbox.y;
    const float size = spans[i].font_size;
    // Half the font size, or 5 when the size is unusable. At size 12 with the first span at y 700,
    // a span at 694 still joins the line and one at 693 starts the next.
    const float tol = std::isfinite(size) && size > 1 ? size / 2 : 5.0F;
    std::size_t j = i + 1;
    while (j < spans.size() && !std::isnan(y0) &&
           (std::isinf(y0) || (std::isfinite(spans[j].bbox.y) && !(y0 - spans[j].bbox.y > tol))))
      ++j;
    // Only the slice of this line is sorted, so the top-down order of the lines themselves stays
    // as it was.
    std::stable_sort(spans.begin() + i, spans.begin() + j, [](const TextSpan& a, const TextSpan& b) {
      if (std::isnan(a.bbox.x) != std::isnan(b.bbox.x)) return std::isnan(a.bbox.x);
      return a.bbox.x > b.bbox.x;
    });
    for (std::size_t k = i; k < j; ++k) out.push_back(std::move(spans[k]));
    i = j;
  }
  return out;
}

std::optional<char32_t> last_char(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // Steps back over UTF-8 continuation bytes to the lead byte, since decoding has to start there.
  // For a two-byte character at the end of the text it moves back once.
  std::size_t start = text.size() - 1;
  while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  return platform::utf8::next_code_point(text, start);
}

std::optional<char32_t> first_char(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::size_t i = 0;
  return platform::utf8::next_code_point(text, i);
}

bool alnum(std::optional<char32_t> c) { return c && platform::unicode::is_alphanumeric(*c); }

// Each of these two returns the other argument when one is NaN, and NaN only when both are.
float nan_max(float a, float b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::fmax(a, b); }
float nan_min(float a, float b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::fmin(a, b); }

// Collects the output and remembers the last span written, because each separator depends on the
// pair of neighbours. Spans must therefore be passed in their final output order.
struct Writer {
  std::string out;
  std::optional<TextSpan> prev;
  bool prev_in_table = false;

  // The separator before `cur`: structure rules when `referenced`, else the
  // simple ones.
  void separate(const TextSpan& cur, bool referenced, bool in_table) {
    if (!prev) return;
    const TextSpan& p = *prev;
    // The floor of 1 also replaces the NaN left when neither size is known, so the tolerances
    // below are always usable numbers.
    const float lo = std::fmax(nan_min(p.font_size, cur.font_size), 1.0F);
    const float hi = std::fmax(nan_max(p.font_size, cur.font_size), 1.0F);
    // Normally 1.2 times the smaller size decides. The larger size takes over only when it is more
    // than four times the smaller: sizes 10 and 12 give 12, sizes 10 and 50 give 15.
    const float tol = std::fmax(1.2F * lo, 0.3F * hi);
    const float dy = std::fabs(p.bbox.y - cur.bbox.y);
    // Content outside the structure order gets at most one newline, however large the vertical
    // distance.
    if (!referenced) {
      if (dy > tol)
        out += '\n';
      else if (needs_space_in_page_text(p, cur))
        out += ' ';
      return;
    }
    if (dy > tol) {
      // A Hangul word broken across lines is continued without any separator. This test comes
      // before the table rule, so it also holds between table spans.
      if (is_hangul_join(out, p.text, cur.text)) return;
      // Between two table spans a new line is a single newline, so tall rows do not open blank
      // lines inside the table.
      if (in_table && prev_in_table) {
        out += '\n';
        return;
      }
      // The distance is counted in lines of 1.2 times the larger size, taken as at least 10, and
      // limited to one to three newlines. At size 12 a line is 14.4 units, so a distance of 30
      // gives 2 newlines and 40 gives 3.
      float big = nan_max(p.font_size, cur.font_size);
      if (std::isnan(big)) big = 10;
      const long n = std::lround(dy / (1.2F * std::fmax(big, 10.0F)));
      out.append(static_cast<std::size_t>(std::clamp(n, 1L, 3L)), '\n');
    } else if (needs_space_in_page_text(p, cur)) {
      out += ' ';
    } else if (dy > 0.5F * hi && cur.bbox.x - (p.bbox.x + p.bbox.width) < -0.5F && alnum(last_char(p.text)) &&
               alnum(first_char(cur.text))) {
      // Reached when the span begins left of the previous one's end and is shifted by more than
      // half the larger size, but still within the line tolerance, as with a raised or wrapped
      // piece. Without the space, two letters or digits would run together.
      out += ' ';
    }
  }

  void write(const TextSpan& span, bool rtl, bool referenced, bool in_table) {
    separate(span, referenced, in_table);
    append_span_text_bidi(out, span, rtl);
    // Stored as a copy, because the caller's span can belong to a vector that is gone before the
    // next separator is worked out.
    prev = span;
    prev_in_table = in_table;
  }
};

// Serves as the tie-break between leftover keys with equal MCID and is compared as text: Form
// sorts before Page, Page before Pattern, and id 10 before id 9.
std::string scope_text(const McidKey& key) {
  static constexpr std::string_view kNames[] = {"Page", "Form", "Pattern"};
  const std::string_view name = key.kind >= 0 && key.kind <= 2 ? kNames[key.kind] : "Page";
  if (key.kind == 0) return std::string(name) + "(" + std::to_string(key.id) + ")";
  return std::string(name) + "(ObjectRef { id: " + std::to_string(key.id) + ", gen: " + std::to_string(key.generation) +
         " })";
}

}  // namespace

std::string PdfDocument::extract_text_structure_order(std::uint64_t index, std::vector<TextSpan> spans,
                                                      bool keep_artifacts) {
  LOG_DEBUG(kDocumentTarget, "Extracting text using cached structure order for page {}", index);
  if (spans.empty()) {
    std::string text;
    append_annotation_text(index, text);
    return text;
  }
  // Artifacts have to go before the grouping, or they would come back as unreferenced or unmarked
  // content further down.
  if (!keep_artifacts) std::erase_if(spans, [](const TextSpan& s) { return s.artifact_type.has_value(); });
  const auto page = static_cast<std::uint32_t>(index);

  std::unordered_map<McidKey, std::vector<TextSpan>, McidKeyHash> groups;
  std::vector<TextSpan> unmarked;
  for (TextSpan& s : spans) {
    if (auto key = span_content_key(s, page))
      groups[*key].push_back(std::move(s));
    else
      unmarked.push_back(std::move(s));
  }

  std::vector<StructureContentEntry> entries;
  if (auto tree = structure_tree_shared()) {
    auto map = structure_content_map(*tree);
    if (auto it = map->find(page); it != map->end()) entries = it->second;
  }
  // Kept in tree order with repeats; entries without a key contribute nothing.
  std::vector<McidKey> structure_keys;
  for (const auto& e : entries)
    if (auto key = e.key()) structure_keys.push_back(*key);

  // MCID to its one scope; an MCID seen with two scopes is left out.
  auto scope_free = [](auto begin, auto end) {
    std::unordered_map<std::uint32_t, std::optional<McidKey>> m;
    for (auto it = begin; it != end; ++it) {
      const McidKey& k = *it;
      auto [pos, fresh] = m.emplace(k.mcid, k);
      // The entry is emptied and not erased. If it were erased, a later key with the same MCID
      // would look new and the ambiguity would be forgotten.
      if (!fresh && pos->second && !(*pos->second == k)) pos->second.reset();
    }
    return m;
  };
  std::vector<McidKey> group_keys;
  for (const auto& [k, v] : groups) group_keys.push_back(k);
  const auto groups_by_mcid = scope_free(group_keys.begin(), group_keys.end());
  const auto structure_by_mcid = scope_free(structure_keys.begin(), structure_keys.end());
  // Finds the span group for a tree key. An exact match wins; otherwise the MCID alone is enough,
  // provided it has one scope in the tree and one among the groups. If the tree places MCID 5 on
  // the page and the spans carry it under a single form, they match; with two such forms there is
  // no match.
  auto match = [&](const McidKey& key) -> std::optional<McidKey> {
    if (groups.contains(key)) return key;
    auto s = structure_by_mcid.find(key.mcid);
    if (s == structure_by_mcid.end() || !s->second) return std::nullopt;
    auto g = groups_by_mcid.find(key.mcid);
    if (g == groups_by_mcid.end() || !g->second) return std::nullopt;
    return *g->second;
  };

  ShownTexts shown;
  // The text is filed under the tree's key even when the group was found under another scope,
  // because the decisions are looked up by tree keys.
  for (const McidKey& key : structure_keys) {
    if (shown.contains(key)) continue;
    if (auto g = match(key)) {
      std::string text;
      for (const TextSpan& s : groups[*g]) text += s.text;
      shown.emplace(key, std::move(text));
    }
  }
  ActualTextDecisions actions;
  if (auto at_index = structure_tree_index(); at_index && !at_index->covered_keys.empty()) {
    auto present = [&](const McidKey& key) { return match(key).has_value(); };
    actions = decide_actual_text(*at_index, structure_keys, shown, present, actual_text_ids(index));
  }
  LOG_DEBUG(kDocumentTarget,
            "Cached structure content: {} items for page {}, {} MCIDs with spans, {} ActualText actions on this page",
            entries.size(), index, groups.size(), actions.size());

  Writer w;
  w.out.reserve(groups.size() * 50);
  // Holds tree keys and the group keys they matched, which can differ in scope. The tree key stops
  // repeated references, and the group key keeps the leftover pass from writing the same spans
  // again.
  std::unordered_set<McidKey, McidKeyHash> emitted;
  for (const auto& e : entries) {
    // Such an entry contributes no text of its own, only a space to part its neighbours where no
    // white space stands yet.
    if (e.whole_element) {
      if (!w.out.empty() && !ends_with(w.out, '\n') && !ends_with(w.out, ' ')) w.out += ' ';
      continue;
    }
    auto key = e.key();
    if (!key || !emitted.insert(*key).second) continue;
    auto g = match(*key);
    if (auto a = actions.find(*key); a != actions.end()) {
      // Marked even when the decision has no text, so that suppressed content does not reappear
      // among the unreferenced groups.
      if (g) emitted.insert(*g);
      if (a->second.text) {
        if (!w.out.empty() && !ends_with(w.out, '\n') && !ends_with(w.out, ' ')) w.out += '\n';
        w.out += *a->second.text;
        // The text stands where its content was drawn: later spans are
        // separated from that place, not glued to the text.
        if (g && !groups[*g].empty()) {
          w.prev = groups[*g].front();
          // The next separator looks at the last character of the previous text, which has to be
          // the text written and not the one it replaced.
          w.prev->text = *a->second.text;
          w.prev_in_table = e.in_table;
        }
      }
      continue;
    }
    if (!g) continue;
    emitted.insert(*g);
    std::vector<TextSpan>& group = groups[*g];
    // Judged on the whole group before it is prepared, and then applied to each of its spans.
    const bool rtl = is_rtl_only_text(group);
    std::vector<TextSpan> ordered = prepare_conversion_spans(group).value_or(group);
    if (ordered.size() > 1) {
      // Groups without right-to-left characters are sorted by band, and those without Latin
      // letters are laid out in right-to-left lines. A group with both keeps its prepared order,
      // since neither direction fits all of it.
      bool any_rtl = false, any_latin = false;
      for (const TextSpan& s : ordered) {
        any_rtl = any_rtl || contains_rtl_chars(s.text);
        any_latin = any_latin || has_ascii_letter(s.text);
      }
      if (!any_rtl)
        sort_by_band(ordered);
      else if (!any_latin)
        ordered = rtl_lines(std::move(ordered));
    }
    for (const TextSpan& s : ordered) w.write(s, rtl, true, e.in_table);
  }

  std::vector<McidKey> rest;
  for (const McidKey& k : group_keys)
    if (!emitted.contains(k)) rest.push_back(k);
  // The keys come out of an unordered map, so without this sort the output could differ between
  // library implementations.
  std::sort(rest.begin(), rest.end(), [](const McidKey& a, const McidKey& b) {
    if (a.mcid != b.mcid) return a.mcid < b.mcid;
    return scope_text(a) < scope_text(b);
  });
  if (!rest.empty())
    LOG_DEBUG(kDocumentTarget, "Appending {} unreferenced MCIDs (e.g., from Form XObjects without StructParents)",
              rest.size());
  for (const McidKey& k : rest) {
    const auto& group = groups[k];
    const bool rtl = is_rtl_only_text(group);
    for (const TextSpan& s : group) w.write(s, rtl, false, false);
  }

  if (!unmarked.empty()) {
    LOG_DEBUG(kDocumentTarget,
              "Found {} text spans without MCID (including form field widgets) - appending sorted by position",
              unmarked.size());
    // With finite positions, spans in one band with equal x are further ordered from higher to
    // lower. The other sort handles NaN and leaves such ties in arrival order.
    const bool finite = std::all_of(unmarked.begin(), unmarked.end(), [](const TextSpan& s) {
      return std::isfinite(s.bbox.x) && std::isfinite(s.bbox.y);
    });
    if (finite) {
      std::stable_sort(unmarked.begin(), unmarked.end(), [](const TextSpan& a, const TextSpan& b) {
        const float ba = std::round(a.bbox.y / 3.0F), bb = std::round(b.bbox.y / 3.0F);
        if (ba != bb) return ba > bb;
        if (a.bbox.x != b.bbox.x) return a.bbox.x < b.bbox.x;
        return a.bbox.y > b.bbox.y;
      });
    } else {
      sort_by_band(unmarked);
    }
    for (const TextSpan& s : unmarked) w.write(s, false, false, false);
  }
  // A member of a local object is not moved implicitly on return, so without the explicit move the
  // whole text would be copied.
  return std::move(w.out);
}

}  // namespace pdf_kolim
