#pragma once
// Inline runs to Markdown: emphasis, code spans, links, images, note
// references, bookmark anchors, line breaks, math and checkboxes.
#include <string>
#include <string_view>
#include <vector>

#include "dovrel/model.h"
#include "render/markdown/context.h"
#include "render/markdown/escape.h"

namespace dovrel::markdown {

// One unit of the flat list the inline writer walks.
struct InlineToken {
  static constexpr std::size_t kBorrowed = static_cast<std::size_t>(-1);

  InlineKind kind = InlineKind::Text;
  // Text: the run's own text, or merged runs in the list's merge buffer.
  // Anchor / NoteRef: the id. Math: the trimmed TeX.
  std::string_view view;
  std::size_t merged_at = kBorrowed;  // where merged text starts in the merge buffer
  TextProfile profile;                // Text: its byte classes
  bool bold = false, italic = false, strikethrough = false, code = false;
  bool checked = false;
  const Inline* source = nullptr;  // Link and Image

  std::string_view text() const { return view; }
  // Bitwise: the flags vary from run to run, and each short-circuit would
  // be a branch to guess.
  bool styled() const { return (bold | italic | strikethrough | code) != 0; }
};

// Runs merged into one text token live in `merges`; the tokens' views
// stay valid while it is not changed.
struct InlineTokens {
  std::vector<InlineToken> tokens;
  std::string merges;
};

// Merges runs that render alike, drops what writes nothing, opens links
// without a target; appends to `out`.
void flatten_inlines(const std::vector<Inline>& inlines, const RenderContext& context, InlineTokens& out);
// The kinds this token could close when written.
DelimiterSummary delimiter_summary(const InlineToken& token, const RenderContext& context);
bool inline_contains_backtick(const Inline& in);

// `more_follows`: the text shares its line with more markup after it (the
// next paragraph of a table cell), so whatever could close later counts.
void append_rendered_inlines(std::string& out, const std::vector<Inline>& inlines, InlineMode mode, bool in_link_text,
                             const RenderContext& context, bool more_follows = false);
// What append_rendered_inlines writes for one unstyled Text run of `text`.
void append_plain_run(std::string& out, std::string_view text, InlineMode mode, bool in_link_text);
std::string render_inlines(const std::vector<Inline>& inlines, InlineMode mode, bool in_link_text,
                           const RenderContext& context, bool more_follows = false);

void append_code_span(std::string& out, std::string_view text, InlineMode mode);
std::string render_code_span(std::string_view text, InlineMode mode);
std::string render_inline_math(std::string_view tex, InlineMode mode);

}  // namespace dovrel::markdown
