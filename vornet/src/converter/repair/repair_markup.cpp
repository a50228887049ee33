/*
 * Turns a page's text into repaired HTML in a fixed sequence of stages, each a gate that may end
 * the repair. Self-closing tags are expanded first, and what follows works on that rewritten text:
 * a linear scan estimates its nesting and tag count, and only a text within both limits is parsed
 * into a tree. The tree is then serialized to a new string, which is returned if it is valid
 * UTF-8. A refusal at any stage yields no value, so the caller gets a whole document or nothing.
 */
#include "converter/repair/repair_markup.h"

#include <array>
#include <vector>

#include "converter/repair/gumbo_adapter.h"
#include "parser/name_table.h"
#include "parser/tokenizer.h"
#include "platform/log.h"
#include "platform/utf8.h"
#include "rcdom/serialize.h"
#include "text/ascii.h"
#include "text/byte_search.h"
#include "text/tag_tests.h"
#include "vornet/limits.h"

namespace vornet {

namespace {

constexpr std::string_view kLogTarget = "vornet::convert";

template <std::size_t N>
bool one_of(std::string_view name, const std::array<std::string_view, N>& names) {
  for (std::string_view n : names)
    if (name == n) return true;
  return false;
}

// Elements the tree builder never gives children.
bool takes_no_children(std::string_view lower) {
  static constexpr std::array<std::string_view, 4> kLegacyVoid{"basefont", "bgsound", "frame", "keygen"};
  return is_void_element(lower) || one_of(lower, kLegacyVoid);
}

// Start tags that close an open element of their own kind (or live at one
// level of the tree only): counting each once keeps pages full of unclosed
// paragraphs or cells from looking deep.
bool closes_its_own_kind(std::string_view lower) {
  // These are compared byte for byte, so the caller passes the lower-case form. The array size
  // must match the list: a larger one would add empty names at the end, which match an empty
  // argument.
  static constexpr std::array<std::string_view, 21> kNames{
      "p",     "li",    "dt",      "dd",       "option", "optgroup", "tr", "td", "th", "thead", "tbody",
      "tfoot", "caption", "colgroup", "rb",     "rt",     "rp",     "rtc", "html", "head", "body"};
  return one_of(lower, kNames);
}

// Elements whose content the tree builder reads as text (scripting off, so
// noscript is markup).
bool holds_raw_text(std::string_view lower) {
  static constexpr std::array<std::string_view, 8> kRaw{"script", "style",   "textarea", "title",
                                                        "xmp",    "iframe", "noembed",  "noframes"};
  return one_of(lower, kRaw);
}

}  // namespace

CowText rewrite_self_closing_tags(std::string_view html) {
  const std::size_t n = html.size();
  CowBuilder out(html, 64);
  std::size_t i = 0;
  while (true) {
    const std::size_t lt = bytes::find(html, '<', i);
    if (lt == bytes::npos) break;
    if (lt + 1 < n && html[lt + 1] == '/') {
      const std::size_t gt = bytes::find(html, '>', lt + 2);
      // No '>' remains, so no later tag could be complete either; the rest of the text stays as it
      // is.
      if (gt == bytes::npos) break;
      i = gt + 1;
      continue;
    }
    std::size_t j = lt + 1;
    while (j < n && ascii::is_html_space(static_cast<unsigned char>(html[j]))) ++j;
    const std::size_t name_start = j;
    while (j < n && !ascii::is_html_space(static_cast<unsigned char>(html[j])) && html[j] != '/' && html[j] != '>') ++j;
    if (j >= n) break;
    // No name, or a declaration, comment or instruction: no element to close.
    if (j == name_start || html[name_start] == '!' || html[name_start] == '?') {
      // The scan resumes at the byte that stopped it, which lies past the '<', so each round moves
      // forward.
      i = j;
      continue;
    }
    const std::string_view name = html.substr(name_start, j - name_start);
    // The quote flags exclude each other: a quote of one sort inside the other is plain text. In
    // <x-a t="/>"/> the first "/>" is passed over and the second ends the tag.
    bool in_double = false, in_single = false, ended = false;
    for (std::size_t k = j; k < n; ++k) {
      const char c = html[k];
      if (c == '"' && !in_single) {
        in_double = !in_double;
      } else if (c == '\'' && !in_double) {
        in_single = !in_single;
      } else if (!in_double && !in_single) {
        if (c == '>') {
          i = k + 1;
          ended = true;
          break;
        }
        if (c == '/' && k + 1 < n && html[k + 1] == '>') {
          if (!is_void_element(name)) {
            std::string tag;
            // The 5 covers the added "<", "></" and ">". For <x-a b/> that is 3 * 2 + 2 + 5 = 13
            // bytes, the length of <x-a b></x-a>.
            tag.reserve(name.size() * 2 + (k - j) + 5);
            tag.append("<").append(name).append(html.substr(j, k - j)).append("></").append(name).append(">");
            // The replaced range takes in the "/>", and the scan goes on right after it, so
            // replacements come in rising order and do not overlap.
            out.replace(lt, k + 2, tag);
          }
          i = k + 2;
          ended = true;
          break;
        }
      }
    }
    if (!ended) break;
  }
  return std::move(out).finish();
}

// Keeps depth equal to the sum of the counts in open, and records its peak. For <p>a<p>b<div></p>
// the second p adds nothing, the div brings the peak to 2, and the end tag lowers the running
// depth to 1. End tags are matched by name alone, whatever the nesting order, which makes this an
// estimate.
RepairLoad estimate_repair_load(std::string_view html) {
  const std::size_t n = html.size();
  RepairLoad load;
  NameTable names;
  std::vector<std::size_t> open;  // per name: start tags not yet matched by an end tag
  std::size_t depth = 0;
  std::size_t i = 0;
  while (i < n) {
    const std::size_t lt = bytes::find(html, '<', i);
    if (lt == bytes::npos || lt + 1 >= n) break;
    const auto c = static_cast<unsigned char>(html[lt + 1]);
    if (ascii::is_letter(c)) {
      const tokenizer::TagScan tag = tokenizer::scan_tag(html, lt + 1, nullptr);
      if (!tag.complete) break;
      ++load.start_tags;
      i = tag.end;
      const auto [id, added] = names.intern(html.substr(lt + 1, tag.name_end - lt - 1));
      // The vector is indexed by name id, so it must grow with each newly interned name before
      // open[id] is read below.
      if (added) open.push_back(0);
      const std::string_view lower = names.lowercase(id);
      if (tag.self_closing || takes_no_children(lower)) continue;
      if (!closes_its_own_kind(lower) || open[id] == 0) {
        ++open[id];
        load.depth = std::max(load.depth, ++depth);
      }
      if (holds_raw_text(lower)) {
        // Tags written inside a script or a title are text to the tree builder and must not count.
        // Without an end, the rest of the input is text and the scan is over.
        const std::size_t end = tokenizer::find_raw_text_end(html, i, lower);
        i = end == tokenizer::npos ? n : end;
      }
    } else if (c == '/' && lt + 2 < n && ascii::is_letter(static_cast<unsigned char>(html[lt + 2]))) {
      const tokenizer::TagScan tag = tokenizer::scan_tag(html, lt + 2, nullptr);
      if (!tag.complete) break;
      i = tag.end;
      const auto id = names.find(html.substr(lt + 2, tag.name_end - lt - 2));
      // A stray end tag changes nothing; without this test both unsigned counters could wrap below
      // zero.
      if (id && open[*id] > 0) {
        --open[*id];
        --depth;
      }
    } else if (c == '!' && html.compare(lt, 4, "<!--") == 0) {
      const std::size_t close = tokenizer::find_comment_end(html, lt + 4);
      i = close == tokenizer::npos ? n : close + 3;
    } else if (c == '!' || c == '?' || c == '/') {
      const std::size_t gt = bytes::find(html, '>', lt + 2);
      i = gt == bytes::npos ? n : gt + 1;
    } else {
      // A '<' that opens no markup, as in "1 < 2", is stepped over by one byte.
      i = lt + 1;
    }
  }
  return load;
}

std::optional<std::string> repair_html_markup(std::string_view html) {
  // Must outlive the views taken from it below. Estimating before this rewrite would miss the
  // elements that the tree builder would leave open.
  const CowText rewritten = rewrite_self_closing_tags(html);
  const RepairLoad load = estimate_repair_load(rewritten.view());
  // The comparison is strict, so a page exactly at the limit is still repaired; the same holds for
  // the tag count.
  if (load.depth > limits::max_repair_depth) {
    LOG_DEBUG(kLogTarget, "HTML repair declined: estimated nesting depth {} exceeds max_repair_depth {}", load.depth,
              limits::max_repair_depth);
    return std::nullopt;
  }
  if (load.start_tags > limits::max_html_nodes) {
    LOG_DEBUG(kLogTarget, "HTML repair declined: {} start tags exceed max_html_nodes {}", load.start_tags,
              limits::max_html_nodes);
    return std::nullopt;
  }
  auto dom = build_repair_tree(rewritten.view(), repair_budget_for(rewritten.size()));
  if (!dom) {
    LOG_DEBUG(kLogTarget, "HTML repair abandoned: {}", dom.error());
    return std::nullopt;
  }
  std::string out;
  out.reserve(html.size());
  HtmlSerializer serializer(out);
  // The document node has no markup of its own, so only its children are written.
  if (!serialize_dom_node(dom->document_node(), serializer, TraversalScope::ChildrenOnly)) return std::nullopt;
  if (!platform::utf8::is_valid(out)) return std::nullopt;
  return out;
}

}  // namespace vornet
