#include "render/markdown/inline.h"

#include <cstring>
#include <memory>

#include "model/text_measures.h"
#include "platform/log.h"
#include "platform/short_copy.h"
#include "platform/unicode_props.h"
#include "platform/utf8.h"
#include "shared/white_space.h"

namespace dovrel::markdown {
namespace {

constexpr std::string_view kLogTarget = "dovrel::render::markdown::inline";

using platform::unicode::trim_white_space;

// White space only, from the text's profile.
bool is_blank(std::string_view s, TextProfile profile) {
  if (profile.has(TextProfile::kNonBlankAscii)) return false;
  return !profile.has(TextProfile::kNonAscii) || trim_white_space(s).empty();
}

// Makes the token's text the end of `merges`, then appends `more`.
void append_to_token(InlineToken& t, std::string_view more, TextProfile more_profile, std::string& merges) {
  if (t.merged_at == InlineToken::kBorrowed || t.merged_at + t.view.size() != merges.size()) {
    const std::size_t at = merges.size();
    if (t.merged_at == InlineToken::kBorrowed) merges.append(t.view);
    else merges.append(merges, t.merged_at, t.view.size());
    t.merged_at = at;
  }
  const std::size_t size = t.view.size() + more.size();
  merges.append(more);
  t.view = std::string_view(merges.data() + t.merged_at, size);
  t.profile |= more_profile;
}

bool same_emphasis(const InlineToken& t, bool bold, bool italic, bool strike) {
  return ((t.bold ^ bold) | (t.italic ^ italic) | (t.strikethrough ^ strike)) == 0;
}

// A text run: merged into the token before it when they render alike, else
// the start of a token of its own, built in place at the end of the list.
// Returns the index of the last run it took in.
std::size_t flatten_text(const std::vector<Inline>& inlines, std::size_t index, const Text& x, InlineTokens& list) {
  std::vector<InlineToken>& out = list.tokens;
  if (x.text.empty()) return index;
  const TextProfile profile = profile_text(x.text);
  const bool blank = is_blank(x.text, profile);
  const bool bold = !blank && x.bold, italic = !blank && x.italic, strike = !blank && x.strikethrough,
             code = !blank && x.code;
  if (!out.empty()) {
    InlineToken& last = out.back();
    if (last.kind == InlineKind::Text && same_emphasis(last, bold, italic, strike) && last.code == code) {
      append_to_token(last, x.text, profile, list.merges);
      return index;
    }
    // A bold "a", a plain space and a bold "b" make one bold run.
    if ((bold || italic || strike) && !code && out.size() >= 2 && last.kind == InlineKind::Text && !last.styled() &&
        is_blank(last.view, last.profile)) {
      InlineToken& before = out[out.size() - 2];
      if (before.kind == InlineKind::Text && same_emphasis(before, bold, italic, strike) && !before.code) {
        // Copied: the space may lie in the merge buffer.
        const std::string space(last.view);
        const TextProfile space_profile = last.profile;
        // Merged spaces end the buffer, right after the bold run when
        // that was merged too: dropped, the run grows in place
        // instead of being copied again, which repeated would be
        // quadratic in the paragraph's runs.
        if (last.merged_at != InlineToken::kBorrowed && last.merged_at + last.view.size() == list.merges.size())
          list.merges.resize(last.merged_at);
        out.pop_back();
        InlineToken& merged = out.back();
        append_to_token(merged, space, space_profile, list.merges);
        append_to_token(merged, x.text, profile, list.merges);
        return index;
      }
    }
  }
  // Filled in place: no token built aside and copied into the list.
  InlineToken& t = out.emplace_back();
  t.view = x.text;
  t.profile = profile;
  t.bold = bold;
  t.italic = italic;
  t.strikethrough = strike;
  t.code = code;
  if (t.styled()) return index;
  // The plain runs that follow ("word", " ", "word") would merge one by
  // one: copied together instead, in one growth.
  std::size_t end = index + 1, total = x.text.size();
  for (; end < inlines.size(); ++end) {
    const Text* y = inlines[end].get_if<Text>();
    if (y == nullptr || (y->bold | y->italic | y->strikethrough | y->code)) break;
    total += y->text.size();
  }
  if (total == x.text.size()) return index;
  const std::size_t at = list.merges.size();
  // The size is returned as asked: the library may pass more.
  list.merges.resize_and_overwrite(at + total, [&](char* p, std::size_t) {
    char* to = p + at;
    for (std::size_t k = index; k < end; ++k) {
      const std::string& piece = inlines[k].get_if<Text>()->text;
      // The spaces and most words: no call.
      if (piece.size() == 1) *to = piece[0];
      else if (piece.size() <= 32) platform::copy_short_bytes(to, piece.data(), piece.size());
      else std::memcpy(to, piece.data(), piece.size());
      to += piece.size();
    }
    return at + total;
  });
  t.view = std::string_view(list.merges.data() + at, total);
  // The union of the pieces' classes: the first one's are known.
  t.profile |= profile_text_bytes(t.view.substr(x.text.size()));
  t.merged_at = at;
  return end - 1;
}

// Only the views of the last two tokens are kept current while merging;
// flatten_inlines renews the others when done.
void flatten_into(const std::vector<Inline>& inlines, const RenderContext& context, InlineTokens& list) {
  std::vector<InlineToken>& out = list.tokens;
  for (std::size_t index = 0; index < inlines.size(); ++index) {
    const Inline& in = inlines[index];
    // Text first, outside the switch: nearly every run is text.
    if (const Text* x = in.get_if<Text>()) {
      index = flatten_text(inlines, index, *x, list);
      continue;
    }
    InlineToken t;
    t.kind = in.kind();
    switch (in.kind()) {
      case InlineKind::Link: {
        const Link& l = *in.get_if<Link>();
        if (l.target.text.empty()) {
          for (const Inline& c : l.children) {
            if (!inline_is_blank(c)) {
              flatten_into(l.children, context, list);
              break;
            }
          }
          continue;
        }
        t.source = &in;
        break;
      }
      case InlineKind::Image:
        t.source = &in;
        break;
      case InlineKind::Anchor: {
        const std::string& id = in.get_if<Anchor>()->id;
        if (context.anchors.empty()) continue;
        auto it = context.anchors.find(id);
        if (it == context.anchors.end() || !it->second.emit) continue;
        t.view = it->second.slug;
        break;
      }
      case InlineKind::NoteRef:
        t.view = in.get_if<NoteRef>()->id;
        break;
      case InlineKind::LineBreak:
        break;
      case InlineKind::Math:
        t.view = trim_white_space(in.get_if<Math>()->tex);
        if (t.view.empty()) continue;
        break;
      case InlineKind::Checkbox:
        t.checked = in.get_if<Checkbox>()->checked;
        break;
      case InlineKind::Text:
        break;
    }
    out.push_back(t);
  }
}

// The working vectors of the inline writer, kept per thread between calls:
// one pair per level of link-label nesting, dropped when they grew large.
struct InlineScratch {
  InlineTokens list;
  // Both only grown, never cleared: entries are written before they are
  // read.
  std::vector<DelimiterSummary> later;
  // Unstyled text tokens: found with their delimiter summary.
  std::vector<LastClosers> closers;
};
class ScratchLease {
 public:
  // One thread-local look-up per lease: in a loaded module each costs a call.
  ScratchLease() : pool_(pool()) {
    if (pool_.depth == pool_.slots.size()) pool_.slots.push_back(std::make_unique<InlineScratch>());
    scratch_ = pool_.slots[pool_.depth++].get();
  }
  ~ScratchLease() {
    scratch_->list.tokens.clear();
    scratch_->list.merges.clear();
    if (scratch_->list.tokens.capacity() > kKeptTokens || scratch_->list.merges.capacity() > kKeptMergeBytes ||
        scratch_->later.size() > kKeptTokens || scratch_->closers.size() > kKeptTokens)
      *scratch_ = InlineScratch{};
    --pool_.depth;
  }
  ScratchLease(const ScratchLease&) = delete;
  ScratchLease& operator=(const ScratchLease&) = delete;
  InlineScratch* operator->() const { return scratch_; }

 private:
  static constexpr std::size_t kKeptTokens = 4096;
  static constexpr std::size_t kKeptMergeBytes = 1 << 16;
  struct Pool {
    std::vector<std::unique_ptr<InlineScratch>> slots;
    std::size_t depth = 0;  // leases held
  };
  static Pool& pool() {
    thread_local Pool p;
    return p;
  }
  Pool& pool_;
  InlineScratch* scratch_;
};

const AnchorTarget* resolve_fragment(const Link& link, const RenderContext& context) {
  if (link.target.kind != LinkTarget::Kind::Fragment || context.anchors.empty()) return nullptr;
  auto it = context.anchors.find(link.target.text);
  return it == context.anchors.end() ? nullptr : &it->second;
}

bool begins_with_markup(const InlineToken* next) {
  if (next == nullptr) return false;
  switch (next->kind) {
    case InlineKind::Link:
    case InlineKind::Image:
    case InlineKind::NoteRef:
    case InlineKind::Math:
      return true;
    case InlineKind::Text:
      return next->styled();
    default:
      return false;
  }
}

bool begins_with_break(const InlineToken* next, InlineMode mode) {
  if (next == nullptr) return false;
  return next->kind == InlineKind::Anchor || next->kind == InlineKind::Checkbox ||
         (next->kind == InlineKind::LineBreak && mode != InlineMode::Heading);
}

struct Split {
  std::string_view lead, core, trail;
};
Split split_white_space(std::string_view s) {
  // Most runs start and end with a visible ASCII character.
  if (!s.empty()) {
    const unsigned char first = static_cast<unsigned char>(s.front()), last = static_cast<unsigned char>(s.back());
    if (first > ' ' && first < 0x80 && last > ' ' && last < 0x80) return {{}, s, {}};
  }
  const std::string_view start_trimmed = platform::unicode::trim_white_space_start(s);
  const std::string_view core = platform::unicode::trim_white_space_end(start_trimmed);
  return {s.substr(0, s.size() - start_trimmed.size()), core, start_trimmed.substr(core.size())};
}

bool starts_with_white_space(std::string_view s) {
  if (s.empty()) return false;
  std::size_t pos = 0;
  return is_white_space(platform::utf8::next_code_point(s, pos));
}

// A code span of text without backticks, line feeds or cell pipes: one
// fence on each side, the text as it stands, written at once.
void append_plain_code_span(std::string& out, std::string_view text) {
  const std::size_t at = out.size(), n = text.size();
  out.resize_and_overwrite(at + n + 2, [&](char* p, std::size_t) {
    p[at] = '`';
    // Most spans are a word: no call.
    if (n <= 32) platform::copy_short_bytes(p + at + 1, text.data(), n);
    else std::memcpy(p + at + 1, text.data(), n);
    p[at + n + 1] = '`';
    return at + n + 2;
  });
}

void append_styled_text(std::string& out, const InlineToken& t, InlineMode mode, bool in_link_text,
                        CloserQuery later) {
  const Split parts = split_white_space(t.text());
  out += parts.lead;
  if (t.code) {
    // The run's byte classes may already tell that it holds no backtick,
    // line feed or (in a cell) "|": written as it stands, unsearched. The
    // span-closer class is the narrowest that holds the backtick.
    const bool plain = !t.profile.has(TextProfile::kSpanCloser) && !t.profile.has(TextProfile::kLineFeed) &&
                       (mode != InlineMode::TableCell || !t.profile.has(TextProfile::kCellMarkup));
    if (!parts.core.empty()) {
      if (plain) append_plain_code_span(out, parts.core);
      else append_code_span(out, parts.core, mode);
    }
  } else if (!parts.core.empty()) {
    // Strikethrough outside bold outside italic, closed in reverse: each
    // side in one append, looked up by the three flags.
    static constexpr std::string_view kOpen[8] = {"", "*", "**", "***", "~~", "~~*", "~~**", "~~***"};
    static constexpr std::string_view kClose[8] = {"", "*", "**", "***", "~~", "*~~", "**~~", "***~~"};
    const unsigned markers = (unsigned{t.strikethrough} << 2) | (unsigned{t.bold} << 1) | unsigned{t.italic};
    out += kOpen[markers];
    EscapeState st;
    st.literal_delimiters = true;
    st.in_link_text = in_link_text;
    // A "[" here would pair with a "](" further on and swallow the closing
    // marker into a link.
    st.closer_query = later;
    // The whole text's profile: the core holds no more than that.
    append_escaped_markdown_text(out, parts.core, mode, st, t.profile);
    out += kClose[markers];
  }
  out += parts.trail;
}

void append_link(std::string& out, const InlineToken& t, InlineMode mode, bool in_link_text,
                 const RenderContext& context) {
  const Link& link = *t.source->get_if<Link>();
  std::string fragment;
  std::string_view destination = link.target.text;
  const AnchorTarget* resolved = nullptr;
  if (link.target.kind == LinkTarget::Kind::Fragment) {
    resolved = resolve_fragment(link, context);
    if (resolved == nullptr) {
      LOG_DEBUG(kLogTarget, "unresolved internal link target: {}", link.target.text);
      // Written as its text; inside another label it stays label text.
      append_rendered_inlines(out, link.children, mode, in_link_text, context);
      return;
    }
    fragment = "#" + resolved->slug;
    destination = fragment;
  }
  // The label is written in place and taken back when it is blank.
  const std::size_t start = out.size();
  out += '[';
  append_rendered_inlines(out, link.children, mode, true, context);
  if (trim_white_space(std::string_view(out).substr(start + 1)).empty()) {
    out.resize(start);
    if (resolved != nullptr) return;
    out += '[';
    out += escape_link_text(destination, mode);
  }
  out += "](";
  append_link_destination(out, destination);
  out += ')';
}

void append_image(std::string& out, const InlineToken& t, InlineMode mode, bool in_link_text, bool at_line_start) {
  const Image& image = *t.source->get_if<Image>();
  const std::string_view alt = trim_white_space(image.alt);
  const auto* external = image.src ? std::get_if<ImageSource::External>(&image.src->value) : nullptr;
  EscapeState st;
  if (external != nullptr) {
    st.in_link_text = true;
    out += "![";
    append_escaped_markdown_text(out, alt, mode, st);
    out += "](";
    append_link_destination(out, external->url);
    out += ')';
    return;
  }
  if (alt.empty()) return;
  // The alternative text stands as plain text: escape it as such, with
  // what follows unknown.
  st.at_line_start = at_line_start;
  st.next_is_markup = true;
  st.in_link_text = in_link_text;
  append_escaped_markdown_text(out, alt, mode, st);
}

}  // namespace

void flatten_inlines(const std::vector<Inline>& inlines, const RenderContext& context, InlineTokens& out) {
  const std::size_t first = out.tokens.size(), capacity = out.merges.capacity();
  flatten_into(inlines, context, out);
  // The merge buffer only moves when it grows: views made in it stay valid
  // while its capacity does (the thread's buffer rarely grows).
  if (out.merges.capacity() == capacity) return;
  for (std::size_t k = first; k < out.tokens.size(); ++k) {
    InlineToken& t = out.tokens[k];
    if (t.merged_at != InlineToken::kBorrowed) t.view = std::string_view(out.merges.data() + t.merged_at, t.view.size());
  }
}

bool inline_contains_backtick(const Inline& in) {
  switch (in.kind()) {
    case InlineKind::Text: {
      const Text& t = *in.get_if<Text>();
      return t.text.find('`') != std::string::npos || (t.code && !trim_white_space(t.text).empty());
    }
    case InlineKind::Image:
      return in.get_if<Image>()->alt.find('`') != std::string::npos;
    case InlineKind::Link: {
      const Link& l = *in.get_if<Link>();
      for (const Inline& c : l.children)
        if (inline_contains_backtick(c)) return true;
      return l.target.kind != LinkTarget::Kind::Fragment && l.target.text.find('`') != std::string::npos;
    }
    default:
      return false;
  }
}

namespace {

// The backticks, "]" and dollar signs an emphasised run leaves unescaped,
// as closers.
DelimiterSummary span_closers_in_emphasis(std::string_view text) {
  DelimiterSummary s;
  if (text.find('`') != std::string_view::npos) s.set(kBacktick);
  if (text.find(']') != std::string_view::npos) s.set(kCloseBracket);
  if (text.find('$') != std::string_view::npos) {
    // Only the dollar signs of an emphasised run stay unescaped.
    std::string masked;
    masked.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
      const std::size_t at = pos;
      const char32_t c = platform::utf8::next_code_point(text, pos);
      if (c == '$' || is_white_space(c)) masked.append(text.substr(at, pos - at));
      else masked += 'x';
    }
    s |= closing_delimiter_kinds(masked);
  }
  return s;
}

// What a styled text token could close: its own markers, and what its text
// leaves unescaped. Inlined where the writer sums its tokens.
[[gnu::always_inline]] inline DelimiterSummary styled_text_summary(const InlineToken& t) {
  DelimiterSummary s;
  if (t.code) {
    s.set(kBacktick);
    return s;
  }
  if (t.bold || t.italic) s.set(kAsterisk);
  if (t.strikethrough) s.set(kTilde);
  if (t.profile.has(TextProfile::kSpanCloser)) s |= span_closers_in_emphasis(t.text());
  return s;
}

// later[j] of a token list, each summed from later[j + 1] and token j the
// first time an index at or before it is asked.
struct LaterClosers {
  const std::vector<InlineToken>& tokens;
  std::vector<DelimiterSummary>& later;
  std::vector<LastClosers>& closers;  // unstyled text tokens from index 1: their own, once summed
  const RenderContext& context;
  std::size_t known;  // later[known..] are summed
  std::size_t asked;  // what query() asks for: the index after the token being written

  DelimiterSummary at(std::size_t j);
  CloserQuery query() {
    return CloserQuery{[](void* self) {
                         LaterClosers& sums = *static_cast<LaterClosers*>(self);
                         return sums.at(sums.asked);
                       },
                       this};
  }
};

}  // namespace

DelimiterSummary delimiter_summary(const InlineToken& t, const RenderContext& context) {
  DelimiterSummary s;
  switch (t.kind) {
    case InlineKind::Text:
      s = t.styled() ? styled_text_summary(t) : closing_delimiter_kinds(t.text(), t.profile);
      break;
    case InlineKind::Link: {
      const Link& l = *t.source->get_if<Link>();
      if (l.target.kind == LinkTarget::Kind::Fragment && resolve_fragment(l, context) == nullptr) {
        // Flattened into the thread's working lists, as the writer would
        // flatten them: no lists of their own for every such link.
        ScratchLease children;
        flatten_inlines(l.children, context, children->list);
        for (const InlineToken& c : children->list.tokens) s |= delimiter_summary(c, context);
        break;
      }
      bool tick = l.target.kind != LinkTarget::Kind::Fragment && l.target.text.find('`') != std::string::npos;
      for (const Inline& c : l.children) tick = tick || inline_contains_backtick(c);
      if (tick) s.set(kBacktick);
      break;
    }
    case InlineKind::Image: {
      const Image& image = *t.source->get_if<Image>();
      const bool external = image.src && std::holds_alternative<ImageSource::External>(image.src->value);
      if (!external) s = closing_delimiter_kinds(image.alt);
      else if (image.alt.find('`') != std::string::npos) s.set(kBacktick);
      break;
    }
    default:
      break;
  }
  return s;
}

namespace {

DelimiterSummary LaterClosers::at(std::size_t j) {
  for (; known > j; --known) {
    const std::size_t k = known - 1;
    later[k] = later[k + 1];
    const InlineToken& t = tokens[k];
    if (t.kind == InlineKind::Text && !t.styled()) {
      // A run without delimiter bytes closes nothing: no call.
      closers[k] = t.profile.has(TextProfile::kDelimiter) ? last_closers(t.view, t.profile) : LastClosers{};
      later[k] |= closers[k].summary();
    } else if (t.kind == InlineKind::Text) {
      later[k] |= styled_text_summary(t);
    } else {
      later[k] |= delimiter_summary(t, context);
    }
  }
  return later[j];
}

}  // namespace

void append_rendered_inlines(std::string& out, const std::vector<Inline>& inlines, InlineMode mode, bool in_link_text,
                             const RenderContext& context, bool more_follows) {
  // One plain run (most table cells): nothing to merge, nothing after it.
  if (inlines.size() == 1 && !more_follows) {
    const Text* x = inlines[0].get_if<Text>();
    if (x != nullptr && !x->bold && !x->italic && !x->strikethrough && !x->code) {
      append_plain_run(out, x->text, mode, in_link_text);
      return;
    }
  }
  ScratchLease scratch;
  std::vector<InlineToken>& tokens = scratch->list.tokens;
  flatten_inlines(inlines, context, scratch->list);
  const std::size_t n = tokens.size();
  // later[k]: what tokens k.. could close; summed from the end only as far
  // as an escape asks.
  std::vector<DelimiterSummary>& later = scratch->later;
  if (later.size() < n + 1) later.resize(n + 1);
  later[n] = DelimiterSummary{};
  if (more_follows) later[n].bits = (1U << kDelimiterKinds) - 1;
  std::vector<LastClosers>& closers = scratch->closers;
  if (closers.size() < n) closers.resize(n);
  LaterClosers sums{tokens, later, closers, context, n, 0};
  // Line breaks and blank text at the end are dropped with the paragraph's
  // clean-up: for the text before them, nothing follows.
  std::size_t tail = n;
  while (tail > 0 && (tokens[tail - 1].kind == InlineKind::LineBreak ||
                      (tokens[tail - 1].kind == InlineKind::Text && !tokens[tail - 1].styled() &&
                       is_blank(tokens[tail - 1].view, tokens[tail - 1].profile))))
    --tail;
  const std::size_t base = out.size();
  for (std::size_t k = 0; k < n; ++k) {
    const InlineToken& t = tokens[k];
    const InlineToken* next = k + 1 < tail ? &tokens[k + 1] : nullptr;
    // Asked only where it matters: plain text and image texts.
    auto at_line_start = [&] { return out.size() == base || out.back() == '\n'; };
    // Text first, outside the switch: nearly every token is text, and the
    // switch's jump costs more than the test.
    if (t.kind == InlineKind::Text) {
      sums.asked = k + 1;
      if (t.styled()) {
        append_styled_text(out, t, mode, in_link_text, sums.query());
      } else {
        EscapeState st;
        st.at_line_start = at_line_start();
        st.next_is_markup = next == nullptr ? more_follows : begins_with_markup(next);
        st.followed_by_text = next == nullptr ? more_follows : begins_with_break(next, mode);
        st.closer_query = sums.query();
        st.in_link_text = in_link_text;
        // The run's own closers when the sums reached it; else the escaper
        // finds them if it needs them.
        append_escaped_markdown_text(out, t.text(), mode, st, t.profile, sums.known <= k ? &closers[k] : nullptr);
      }
      continue;
    }
    switch (t.kind) {
      case InlineKind::Text:
        break;
      case InlineKind::Link:
        append_link(out, t, mode, in_link_text, context);
        break;
      case InlineKind::Image:
        append_image(out, t, mode, in_link_text, at_line_start());
        break;
      case InlineKind::Anchor:
        out += "<a id=\"";
        out += t.view;
        out += "\"></a>";
        break;
      case InlineKind::NoteRef: {
        auto it = context.note_numbers.find(std::string(t.view));
        if (it != context.note_numbers.end()) {
          out += "[^";
          out += std::to_string(it->second);
          out += ']';
        }
        break;
      }
      case InlineKind::LineBreak:
        out += mode == InlineMode::Paragraph ? "\\\n" : mode == InlineMode::Heading ? " " : "\n";
        break;
      case InlineKind::Math:
        out += render_inline_math(t.view, mode);
        break;
      case InlineKind::Checkbox:
        out += t.checked ? "[x]" : "[ ]";
        if (next != nullptr && next->kind != InlineKind::LineBreak &&
            !(next->kind == InlineKind::Text && starts_with_white_space(next->text())))
          out += ' ';
        break;
    }
  }
}

void append_plain_run(std::string& out, std::string_view text, InlineMode mode, bool in_link_text) {
  if (text.empty()) return;
  EscapeState st;
  st.at_line_start = true;
  st.in_link_text = in_link_text;
  append_escaped_markdown_text(out, text, mode, st);
}

std::string render_inlines(const std::vector<Inline>& inlines, InlineMode mode, bool in_link_text,
                           const RenderContext& context, bool more_follows) {
  std::string out;
  append_rendered_inlines(out, inlines, mode, in_link_text, context, more_follows);
  return out;
}

void append_code_span(std::string& out, std::string_view text, InlineMode mode) {
  const bool cell = mode == InlineMode::TableCell;
  // Most spans hold no backtick, line feed or (in a cell) "|": one fence on
  // each side, the text as it stands, written at once.
  bool plain = true;
  for (const char c : text) plain &= c != '`' && c != '\n' && !(cell && c == '|');
  if (plain) {
    append_plain_code_span(out, text);
    return;
  }
  // The longest backtick run and whether a line feed occurs, in one pass.
  std::size_t longest = 0, run = 0;
  bool line_feed = false;
  for (char c : text) {
    run = c == '`' ? run + 1 : 0;
    if (run > longest) longest = run;
    line_feed |= c == '\n';
  }
  const std::size_t fence = longest + 1;
  const bool pad = !text.empty() && (text.front() == '`' || text.back() == '`');
  // No reserve: the output grows geometrically, and one call per span costs more.
  out.append(fence, '`');
  if (pad) out += ' ';
  if (!cell && !line_feed) {
    out += text;
  } else {
    // Line feeds become spaces; in a cell "|" gets one backslash more than
    // precede it.
    std::size_t backslashes = 0;
    for (char c : text) {
      if (c == '\n') c = ' ';
      if (cell && c == '|') out.append(backslashes + 1, '\\');
      out += c;
      backslashes = c == '\\' ? backslashes + 1 : 0;
    }
  }
  if (pad) out += ' ';
  out.append(fence, '`');
}

std::string render_code_span(std::string_view text, InlineMode mode) {
  std::string out;
  append_code_span(out, text, mode);
  return out;
}

std::string render_inline_math(std::string_view tex, InlineMode mode) {
  std::string out = "$";
  append_math_text(out, tex, true, mode == InlineMode::TableCell);
  out += '$';
  return out;
}

}  // namespace dovrel::markdown
