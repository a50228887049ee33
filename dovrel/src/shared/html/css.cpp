/*
 * Parses stylesheet text into indexed sheets and works out which styles an element declares.
 * StyleSheet::parse strips comments, cuts the text at closing braces into rules and has index
 * record, for each selector key, the last rule that sets each value. RuleSet keeps shared sheets
 * in order, and resolve merges the summaries that match an element into priority buckets, then
 * applies these from weakest to strongest. Rule bodies and style attributes go through the same
 * declaration parser.
 */
#include "shared/html/css.h"

#include <algorithm>
#include <charconv>

#include "shared/white_space.h"

namespace dovrel::html {
namespace {

// These are the positions in each five-slot bucket. get and set treat everything past kCode as
// kHidden, so a new value needs changes there and in the array sizes.
enum Value : std::size_t { kBold, kItalic, kStrike, kCode, kHidden };

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_ascii_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_ascii_space(s.back())) s.remove_suffix(1);
  return s;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Numbers count as bold from 600. The whole value must be a number: "700" is heavy, while "700px",
// "normal" and a number too large for 32 bits are not. from_chars takes no plus sign, so it is
// removed first.
bool heavy_weight(std::string_view v) {
  if (v == "bold" || v == "bolder") return true;
  if (v.starts_with('+')) v.remove_prefix(1);
  if (v.empty()) return false;
  std::uint32_t n = 0;
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  return ec == std::errc() && end == v.data() + v.size() && n >= 600;
}

Tri on_off(bool on) { return on ? Tri::On : Tri::Off; }

void apply(DeclaredStyle& style, std::string_view property, std::string_view value) {
  if (property == "display") {
    // Any display value other than none gives Off rather than Unset, so a stronger "display:
    // block" makes an element visible again.
    style.hidden = on_off(value == "none");
  } else if (property == "font-style") {
    style.flags.italic = on_off(value == "italic" || value == "oblique");
  } else if (property == "font-weight") {
    style.flags.bold = on_off(heavy_weight(value));
  } else if (property == "text-decoration" || property == "text-decoration-line") {
    // The value may be a list, such as "underline line-through", hence the search. A value with
    // neither word, such as "underline", leaves strikethrough as it was.
    if (value == "none")
      style.flags.strikethrough = Tri::Off;
    else if (value.find("line-through") != std::string_view::npos)
      style.flags.strikethrough = Tri::On;
  }
}

Tri get(const DeclaredStyle& s, std::size_t v) {
  switch (v) {
    case kBold: return s.flags.bold;
    case kItalic: return s.flags.italic;
    // No CSS property handled by apply sets code, so the cascade leaves it Unset and the element's
    // name or parent decides.
    case kStrike: return s.flags.strikethrough;
    case kCode: return s.flags.code;
    default: return s.hidden;
  }
}

void set(DeclaredStyle& s, std::size_t v, Tri value) {
  switch (v) {
    case kBold: s.flags.bold = value; break;
    case kItalic: s.flags.italic = value; break;
    case kStrike: s.flags.strikethrough = value; break;
    case kCode: s.flags.code = value; break;
    default: s.hidden = value; break;
  }
}

std::string strip_comments(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t open = text.find("/*", pos);
    if (open == std::string_view::npos) {
      out.append(text.substr(pos));
      break;
    }
    out.append(text.substr(pos, open - pos));
    const std::size_t close = text.find("*/", open + 2);
    // An unclosed comment swallows the rest of the text.
    if (close == std::string_view::npos) break;
    pos = close + 2;
  }
  return out;
}

std::string pair_key(std::string_view element, std::string_view cls) {
  std::string key(element);
  // The null character keeps pairs apart: without it, "ab" with "c" and "a" with "bc" would share
  // a key.
  key.push_back('\0');
  key.append(cls);
  return key;
}

using Bucket = std::array<StyleSheet::Slot, 5>;

// The higher order wins for each value separately, so the sequence of merge calls does not matter.
// An order of -1 marks a value that no rule sets.
void merge(Bucket& into, const Bucket& from, std::int64_t offset) {
  for (std::size_t v = 0; v < into.size(); ++v)
    if (from[v].order >= 0 && offset + from[v].order > into[v].order) into[v] = {offset + from[v].order, from[v].value};
}

void merge_summary(std::array<Bucket, 8>& buckets, const StyleSheet::Summary* s, std::size_t specificity_slot,
                   std::int64_t offset) {
  if (!s) return;
  // Slots 0 to 2 hold normal declarations and 4 to 6 their important counterparts; 3 and 7 are
  // left for the style attribute.
  merge(buckets[specificity_slot], (*s)[0], offset);
  merge(buckets[specificity_slot + 4], (*s)[1], offset);
}

Bucket bucket_of(const DeclaredStyle& style) {
  Bucket b{};
  // Order 0 only marks the value as set; a style attribute has its bucket to itself, so there is
  // nothing to compare it with.
  for (std::size_t v = 0; v < b.size(); ++v)
    if (const Tri t = get(style, v); t != Tri::Unset) b[v] = {0, t};
  return b;
}

}  // namespace

InlineStyle parse_inline_style_flags(std::string_view text) {
  InlineStyle out;
  std::size_t pos = 0;
  // pos moves one past each separator, so it reaches size + 1 after the last piece. The test with
  // <= admits an empty final piece, which has no colon and is skipped.
  while (pos <= text.size()) {
    std::size_t end = text.find(';', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view decl = text.substr(pos, end - pos);
    pos = end + 1;
    const std::size_t colon = decl.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string property = lower(trim(decl.substr(0, colon)));
    std::string value = lower(trim(decl.substr(colon + 1)));
    bool important = false;
    // For "bold ! important" the value becomes "bold" and the flag is set. Any other word after
    // the mark is cut off as well, but the declaration stays normal.
    if (const std::size_t bang = value.find('!'); bang != std::string::npos) {
      important = trim(std::string_view(value).substr(bang + 1)) == "important";
      value = std::string(trim(std::string_view(value).substr(0, bang)));
    }
    // Within each of the two sets, a later declaration of the same property overwrites an earlier
    // one.
    apply(important ? out.important : out.normal, property, value);
  }
  return out;
}

std::shared_ptr<const StyleSheet> StyleSheet::parse(std::string_view text) {
  auto sheet = std::make_shared<StyleSheet>();
  const std::string clean = strip_comments(text);
  const std::string_view all(clean);
  std::size_t pos = 0;
  while (true) {
    const std::size_t close = all.find('}', pos);
    // Text after the last closing brace is not a complete rule and is ignored.
    if (close == std::string_view::npos) break;
    const std::string_view piece = all.substr(pos, close - pos);
    pos = close + 1;
    const std::size_t open = piece.find('{');
    if (open == std::string_view::npos) continue;
    const InlineStyle decl = parse_inline_style_flags(piece.substr(open + 1));
    // Rules that touch none of the tracked values are not stored, so they do not use up room under
    // kMaxRules.
    if (decl.normal.empty() && decl.important.empty()) continue;
    const std::string_view selectors = piece.substr(0, open);
    std::size_t s = 0;
    while (s <= selectors.size()) {
      std::size_t comma = selectors.find(',', s);
      if (comma == std::string_view::npos) comma = selectors.size();
      const std::string_view sel = trim(selectors.substr(s, comma - s));
      s = comma + 1;
      // Selectors are judged one at a time: in "h1, p a" the second is skipped and h1 still gets
      // the rule.
      if (sel.empty() || sel.find_first_of(" :[") != std::string_view::npos) continue;
      StyleRule rule;
      std::uint32_t specificity = 0;
      // Without a dot, the substr below takes the whole selector as the element. "p" gets
      // specificity 1, ".note" 10 and "p.note" 11, the same ranking as the first three buckets in
      // resolve.
      const std::size_t dot = sel.find('.');
      const std::string_view element = sel.substr(0, dot);
      if (!element.empty()) {
        rule.element = lower(element);
        specificity += 1;
      }
      if (dot != std::string_view::npos) {
        rule.cls = std::string(sel.substr(dot + 1));
        specificity += 10;
      }
      if (!decl.normal.empty()) {
        rule.priority = specificity;
        rule.style = decl.normal;
        sheet->rules_.push_back(rule);
      }
      if (!decl.important.empty()) {
        // A selector with both kinds of declaration yields two rules. The added million lies far
        // above the highest specificity, 11, and is what index tests to tell them apart.
        rule.priority = 1000000 + specificity;
        rule.style = decl.important;
        sheet->rules_.push_back(std::move(rule));
      }
    }
  }
  sheet->index();
  return sheet;
}

void StyleSheet::index() {
  for (std::size_t i = 0; i < rules_.size(); ++i) {
    const StyleRule& rule = rules_[i];
    Summary* summary;
    if (rule.element && rule.cls)
      summary = &by_pair_[pair_key(*rule.element, *rule.cls)];
    else if (rule.cls)
      summary = &by_class_[*rule.cls];
    else if (rule.element)
      summary = &by_element_[*rule.element];
    else
      continue;
    auto& bucket = (*summary)[rule.priority >= 1000000 ? 1 : 0];
    // Rules are visited in ascending order, so a later one overwrites the slot, but only for
    // values it sets: a later italic rule leaves an earlier bold in place.
    for (std::size_t v = 0; v < bucket.size(); ++v)
      if (const Tri t = get(rule.style, v); t != Tri::Unset) bucket[v] = {static_cast<std::int64_t>(i), t};
  }
}

std::shared_ptr<const StyleSheet> StyleSheet::prefix(std::size_t count) const {
  auto& cached = prefixes_[count];
  if (!cached) {
    auto sheet = std::make_shared<StyleSheet>();
    // The shorter sheet is indexed afresh, because a summary remembers only the last rule per
    // value and cannot tell what held before it.
    sheet->rules_.assign(rules_.begin(), rules_.begin() + static_cast<std::ptrdiff_t>(std::min(count, rules_.size())));
    sheet->index();
    cached = std::move(sheet);
  }
  return cached;
}

const StyleSheet::Summary* StyleSheet::by_element(std::string_view element) const {
  // Spares building a string key when the sheet has no such selectors. A null result means no rule
  // matches; otherwise the pointer refers into this sheet and lives as long as it does.
  if (by_element_.empty()) return nullptr;
  const auto it = by_element_.find(std::string(element));
  return it == by_element_.end() ? nullptr : &it->second;
}

const StyleSheet::Summary* StyleSheet::by_class(std::string_view cls) const {
  if (by_class_.empty()) return nullptr;
  const auto it = by_class_.find(std::string(cls));
  return it == by_class_.end() ? nullptr : &it->second;
}

const StyleSheet::Summary* StyleSheet::by_pair(std::string_view element, std::string_view cls) const {
  if (by_pair_.empty()) return nullptr;
  const auto it = by_pair_.find(pair_key(element, cls));
  return it == by_pair_.end() ? nullptr : &it->second;
}

void RuleSet::append(std::shared_ptr<const StyleSheet> sheet) {
  const std::size_t count = sheet->rules().size();
  if (count == 0) return;
  // size_ never exceeds kMaxRules, so this cannot wrap. With 99990 rules held and 25 arriving,
  // room is 10, 15 are counted as dropped and the first 10 are kept.
  const std::size_t room = kMaxRules - size_;
  if (count > room) {
    dropped_ += count - room;
    if (room == 0) return;
    sheet = sheet->prefix(room);
  }
  size_ += sheet->rules().size();
  sheets_.push_back(std::move(sheet));
}

std::vector<StyleRule> RuleSet::rules() const {
  std::vector<StyleRule> out;
  for (const auto& sheet : sheets_) out.insert(out.end(), sheet->rules().begin(), sheet->rules().end());
  return out;
}

DeclaredStyle RuleSet::resolve(std::string_view element, std::string_view class_attr,
                               std::optional<std::string_view> style_attr) const {
  // Buckets in ascending priority: element, class, both (normal), the style
  // attribute, the same three important, the important style attribute.
  std::array<Bucket, 8> buckets{};
  std::int64_t offset = 0;
  std::vector<std::string_view> classes;
  for_each_white_space_piece(class_attr, [&](std::string_view piece) { classes.push_back(piece); });
  for (const auto& sheet : sheets_) {
    merge_summary(buckets, sheet->by_element(element), 0, offset);
    for (std::string_view cls : classes) {
      merge_summary(buckets, sheet->by_class(cls), 1, offset);
      merge_summary(buckets, sheet->by_pair(element, cls), 2, offset);
    }
    // Orders restart at 0 in each sheet; the offset makes them comparable. After a first sheet of
    // 3 rules, rule 0 of the second counts as 3 and beats rule 2 of the first.
    offset += static_cast<std::int64_t>(sheet->rules().size());
  }
  if (style_attr) {
    const InlineStyle own = parse_inline_style_flags(*style_attr);
    buckets[3] = bucket_of(own.normal);
    buckets[7] = bucket_of(own.important);
  }
  DeclaredStyle out;
  // Later buckets overwrite earlier ones value by value. Bold from "p.x" sits in bucket 2 and
  // loses to a style attribute's normal weight in 3, which in turn loses to an important ".x" rule
  // in 5.
  for (const Bucket& bucket : buckets)
    for (std::size_t v = 0; v < bucket.size(); ++v)
      if (bucket[v].order >= 0) set(out, v, bucket[v].value);
  return out;
}

void parse_css_stylesheet(RuleSet& rules, std::string_view text) { rules.append(StyleSheet::parse(text)); }

DeclaredStyle resolve_element_style(const RuleSet& rules, const XmlElement& element) {
  return rules.resolve(element.local_name, element.attr_local("class").value_or(""), element.attr_local("style"));
}

}  // namespace dovrel::html
