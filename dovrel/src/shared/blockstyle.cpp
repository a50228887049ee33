/*
 * Turns styled paragraphs into quote and code blocks, holding at most one pending group at a time.
 * A paragraph either extends that group or causes it to be written out first, and nothing reaches
 * the output until a flush, so blocks appended while a group is pending would land ahead of it.
 * Classifying style names and detecting math-only paragraphs are separate helpers that keep no
 * state.
 */
#include "shared/blockstyle.h"

#include <algorithm>

#include "model/text_measures.h"
#include "platform/ascii.h"
#include "platform/unicode_props.h"

namespace dovrel {

using platform::unicode::trim_white_space;

// Matches the whole name after decoding, so "Intense_20_Quote" becomes "intense quote" and is a
// Quote, while "Quote 2" is None. Decoding comes before trimming so that encoded spaces at the
// ends are dropped too.
BlockStyleKind block_style_kind_of_name(std::string_view style_name) {
  std::string name;
  name.reserve(style_name.size());
  for (std::size_t i = 0; i < style_name.size();) {
    if (style_name.substr(i).starts_with("_20_")) {
      name += ' ';
      i += 4;
    } else {
      name += style_name[i++];
    }
  }
  const std::string key = platform::ascii::lowered(trim_white_space(name));
  if (key == "quote" || key == "block text" || key == "quotations" || key == "intense quote")
    return BlockStyleKind::Quote;
  if (key == "source code" || key == "html preformatted" || key == "preformatted text")
    return BlockStyleKind::Preformatted;
  return BlockStyleKind::None;
}

// Kind None never joins: it flushes what is pending, opens nothing and drops the inlines.
void BlockStyleState::push(BlockStyleKind kind, std::vector<Inline> inlines, std::vector<Block>& out) {
  const bool joins = (kind == BlockStyleKind::Quote && std::holds_alternative<QuoteGroup>(group_)) ||
                     (kind == BlockStyleKind::Preformatted && std::holds_alternative<PreformattedGroup>(group_));
  if (!joins) {
    flush(out);
    if (kind == BlockStyleKind::Quote) group_ = QuoteGroup{};
    else if (kind == BlockStyleKind::Preformatted) group_ = PreformattedGroup{};
    else return;
  }
  if (auto* quote = std::get_if<QuoteGroup>(&group_)) {
    // A blank paragraph, or one with no inlines, is left out of the quote but does not end it, so
    // quoted paragraphs on both sides of it stay in one Quote.
    if (std::all_of(inlines.begin(), inlines.end(), inline_is_blank)) return;
    quote->blocks.emplace_back(Paragraph{std::move(inlines)});
  } else if (auto* pre = std::get_if<PreformattedGroup>(&group_)) {
    std::string line;
    append_plain_text(inlines, line);
    pre->lines.push_back(std::move(line));
  }
}

void BlockStyleState::flush_group(std::vector<Block>& out) {
  if (auto* quote = std::get_if<QuoteGroup>(&group_)) {
    if (!quote->blocks.empty()) out.emplace_back(Quote{std::move(quote->blocks)});
  } else if (auto* pre = std::get_if<PreformattedGroup>(&group_)) {
    // Blank lines are kept while collecting and trimmed only at the two ends here: "", "a", "",
    // "b", " " gives "a\n\nb". A group of nothing but blank lines writes no block.
    const auto& lines = pre->lines;
    auto visible = [](const std::string& l) { return !trim_white_space(l).empty(); };
    const auto first = std::find_if(lines.begin(), lines.end(), visible);
    if (first != lines.end()) {
      // base() of the reverse iterator points one past the last visible line, which makes it the
      // exclusive end of the loop. It cannot come before `first`, since a visible line is known to
      // exist.
      const auto last = std::find_if(lines.rbegin(), lines.rend(), visible).base();
      std::string code;
      for (auto it = first; it != last; ++it) {
        if (it != first) code += '\n';
        code += *it;
      }
      out.emplace_back(CodeBlock{std::move(code), std::nullopt});
    }
  }
  // Also reached when nothing was written, so a group of blanks does not linger and join later
  // paragraphs.
  group_ = std::monostate{};
}

std::optional<std::vector<std::string>> display_math_of_paragraph(const std::vector<Inline>& inlines) {
  std::vector<std::string> tex;
  for (const Inline& in : inlines) {
    if (const Math* m = in.get_if<Math>()) {
      tex.push_back(m->tex);
    } else if (in.kind() == InlineKind::LineBreak) {
      continue;
    } else if (const Text* t = in.get_if<Text>(); t && trim_white_space(t->text).empty()) {
      continue;
    } else {
      return std::nullopt;
    }
  }
  // Blank text and line breaks alone do not count as math, so an empty paragraph gives none as
  // well.
  if (tex.empty()) return std::nullopt;
  return tex;
}

}  // namespace dovrel
