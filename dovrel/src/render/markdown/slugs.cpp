/*
 * Derives the anchor ids of a document and maps names that links can target to them. The body is
 * walked once, collecting link names, note references and bookmark ids while each heading takes
 * its slug. Only then do bookmarks that a link names, and that no heading has claimed, receive
 * slugs of their own. Both steps draw on one registry, so headings get the first pick of slugs and
 * a bookmark that collides takes a suffix. In the anchor map the first entry for a name wins.
 */
#include "render/markdown/slugs.h"

#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <array>
#include <limits>

#include "model/text_measures.h"
#include "platform/unicode_props.h"
#include "platform/utf8.h"
#include "render/markdown/escape.h"
#include "render/markdown/inline_walk.h"
#include "render/markdown/notes.h"

namespace dovrel::markdown {
namespace {

// Both ends of a range are included.
bool in_ranges(char32_t c, std::initializer_list<std::pair<char32_t, char32_t>> ranges) {
  for (const auto& [lo, hi] : ranges)
    if (c >= lo && c <= hi) return true;
  return false;
}

bool is_slug_mark(char32_t c) {
  return in_ranges(c, {{0x300, 0x36F},
                       {0x483, 0x489},
                       {0x900, 0x903},
                       {0x93A, 0x94F},
                       {0x951, 0x957},
                       {0x962, 0x963},
                       {0x1AB0, 0x1AFF},
                       {0x1DC0, 0x1DFF},
                       {0x20D0, 0x20FF},
                       {0xFE20, 0xFE2F}});
}

bool is_connector(char32_t c) {
  return c == '_' || c == 0x203F || c == 0x2040 || c == 0x2054 || c == 0xFE33 || c == 0xFE34 ||
         (c >= 0xFE4D && c <= 0xFE4F) || c == 0xFF3F;
}

// A character that is neither a separator nor of a kept class is dropped without leaving a dash.
void append_slug_char(std::string& out, char32_t c) {
  if (c == ' ' || c == '-') out += '-';
  else if (is_alphanumeric(c) || is_slug_mark(c) || is_connector(c)) platform::utf8::append_code_point(out, c);
}

// Full lower-case mapping of one character, without context.
void append_lowered(std::string& out, char32_t c) {
  if (c < 0x80) {
    append_slug_char(out, (c >= 'A' && c <= 'Z') ? c + 32 : c);
    return;
  }
  // Two UTF-16 units hold any code point. A value beyond the Unicode range sets `error` and
  // contributes nothing to the slug.
  UChar src[2];
  int32_t len = 0;
  UBool error = false;
  U16_APPEND(src, len, 2, static_cast<UChar32>(c), error);
  if (error) return;
  UChar dst[8];
  UErrorCode status = U_ZERO_ERROR;
  // The empty locale is ICU's root locale, so the result does not depend on the machine's language
  // settings. Since the character is lowered alone, a capital sigma at the end of a word becomes
  // the ordinary small sigma, not the final form.
  const int32_t n = u_strToLower(dst, 8, src, len, "", &status);
  // If the mapping fails, the character is still considered, in its original case.
  if (U_FAILURE(status) || n > 8) {
    append_slug_char(out, c);
    return;
  }
  // One character may lower to several: U+0130 becomes "i" and U+0307, and each is filtered on its
  // own.
  for (int32_t i = 0; i < n;) {
    UChar32 lc;
    U16_NEXT(dst, i, n, lc);
    append_slug_char(out, static_cast<char32_t>(lc));
  }
}

// Anchor slug of a bookmark id: ASCII lower-case letters, digits and "_",
// every other run of characters one "-", none at the ends.
std::string bookmark_slug(std::string_view id) {
  std::string out;
  std::size_t pos = 0;
  while (pos < id.size()) {
    char32_t c = platform::utf8::next_code_point(id, pos);
    if (c >= 'A' && c <= 'Z') c += 32;
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_') {
      // The cast loses nothing, as only ASCII gets here. A "-" in the id takes the other branch,
      // so it merges with its neighbours: "_Toc 1 - 2!" becomes "_toc-1-2-" and, once trimmed,
      // "_toc-1-2".
      out += static_cast<char>(c);
    } else if (out.empty() || out.back() != '-') {
      out += '-';
    }
  }
  const std::size_t first = out.find_first_not_of('-');
  // Reached when the id is empty or has no character to keep; the fixed word ensures a non-empty
  // slug.
  if (first == std::string::npos) return "anchor";
  const std::size_t last = out.find_last_not_of('-');
  return out.substr(first, last - first + 1);
}

// Text runs hold no link name, note reference or bookmark.
bool only_text_runs(const std::vector<Inline>& inlines) {
  for (const Inline& in : inlines)
    if (in.kind() != InlineKind::Text) return false;
  return true;
}

// Link target names (handed to `add_name`) and, when given, note
// references and bookmark ids in document order: one pass over the runs.
template <typename AddName>
void collect_names_and_refs(const std::vector<Inline>& inlines, AddName& add_name, std::vector<std::string_view>* refs,
                            std::vector<std::string_view>* anchor_ids = nullptr) {
  for (const Inline& in : inlines) {
    if (in.kind() == InlineKind::Text) continue;  // nearly every run
    switch (in.kind()) {
      case InlineKind::NoteRef:
        if (refs != nullptr) refs->push_back(in.get_if<NoteRef>()->id);
        break;
      case InlineKind::Link: {
        const Link& l = *in.get_if<Link>();
        if (l.target.kind == LinkTarget::Kind::Fragment) add_name(std::string_view(l.target.text));
        // Link text can itself hold anchors and note references. Descending at this point keeps
        // them in document order.
        collect_names_and_refs(l.children, add_name, refs, anchor_ids);
        break;
      }
      case InlineKind::Anchor:
        if (anchor_ids != nullptr) anchor_ids->push_back(in.get_if<Anchor>()->id);
        break;
      default:
        break;
    }
  }
}

}  // namespace

void collect_block_names_and_refs(const Block& block, std::unordered_set<std::string>& names,
                                  std::vector<std::string_view>* refs, std::vector<std::string_view>* anchor_ids) {
  // Most blocks are paragraphs of text runs alone: nothing to collect.
  if (const Paragraph* p = block.get_if<Paragraph>(); p != nullptr && only_text_runs(p->inlines)) return;
  // Names are copied into the set, whereas `refs` and `anchor_ids` receive views into the block
  // and are valid only as long as it is.
  auto add_name = [&](std::string_view name) { names.emplace(name); };
  for_each_block_inlines(block, [&](const std::vector<Inline>& inlines, const Heading*) {
    collect_names_and_refs(inlines, add_name, refs, anchor_ids);
  });
}

namespace {

// Paragraphs of text runs alone (most cells) hold no name, note or bookmark.
bool holds_only_text(const std::vector<Block>& blocks) {
  for (const Block& b : blocks) {
    const Paragraph* p = b.get_if<Paragraph>();
    if (p == nullptr) return false;
    if (!only_text_runs(p->inlines)) return false;
  }
  return true;
}

}  // namespace

void collect_row_names_and_refs(const std::vector<TableSlot>& row, std::unordered_set<std::string>& names,
                                std::vector<std::string_view>* refs, std::vector<std::string_view>* anchor_ids) {
  auto add_name = [&](std::string_view name) { names.emplace(name); };
  for (const TableSlot& slot : row) {
    const auto* cell = std::get_if<TableSlot::Cell>(&slot.value);
    // Slots that hold no cell have no blocks to read, and cells of plain text are passed over
    // before the costlier walk.
    if (cell == nullptr || holds_only_text(cell->blocks)) continue;
    for_each_inlines(cell->blocks, [&](const std::vector<Inline>& inlines, const Heading*) {
      collect_names_and_refs(inlines, add_name, refs, anchor_ids);
    });
  }
}

// Dashes are neither merged nor trimmed here, unlike in bookmark_slug: "C++ & Co-op" gives
// "c--co-op", because the "&" goes and both spaces around it stay as dashes. Callers trim the text
// beforehand if they want no dashes from outer spaces.
std::string slugify(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Kind of each ASCII byte in a slug: kept lowered, made a dash, or dropped.
  static constexpr auto kAscii = [] {
    std::array<char, 128> t{};
    for (int c = 'a'; c <= 'z'; ++c) t[c] = static_cast<char>(c);
    for (int c = 'A'; c <= 'Z'; ++c) t[c] = static_cast<char>(c + 32);
    for (int c = '0'; c <= '9'; ++c) t[c] = static_cast<char>(c);
    t['_'] = '_';
    t[' '] = '-';
    t['-'] = '-';
    return t;
  }();
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto b = static_cast<unsigned char>(text[pos]);
    if (b < 0x80) {
      if (kAscii[b] != 0) out += kAscii[b];
      ++pos;
      continue;
    }
    append_lowered(out, platform::utf8::next_code_point(text, pos));
  }
  return out;
}

// With "intro" taken, the next request gets "intro-1" and the counter moves to 2, so a long series
// of equal headings does not retry earlier suffixes. If a heading was itself titled "intro-1",
// that candidate is found used and "intro-2" is tried.
std::optional<std::string> unique_slug(SlugRegistry& registry, const std::string& slug) {
  if (registry.used.insert(slug).second) {
    registry.counters.try_emplace(slug, 1);
    return slug;
  }
  auto it = registry.counters.find(slug);
  std::uint64_t n = it == registry.counters.end() ? 1 : it->second;
  for (;;) {
    std::string candidate = slug + "-" + std::to_string(n);
    // Tested before the increment, which would otherwise wrap to 0 and start handing out old
    // suffixes again.
    if (n == std::numeric_limits<std::uint64_t>::max()) return std::nullopt;
    ++n;
    if (registry.used.insert(candidate).second) {
      registry.counters[slug] = n;
      // The suffixed slug may be requested as a base too: a later heading titled "intro-1" then
      // becomes "intro-1-1".
      registry.counters.try_emplace(candidate, 1);
      return candidate;
    }
  }
}

void insert_heading_anchor(AnchorMap& anchors, const std::string& slug, const std::string& name) {
  // An existing entry stays, so a name used by two headings leads to the first. The flag is false
  // for names that resolve to a heading's slug and true for bookmarks given their own.
  anchors.try_emplace(name, AnchorTarget{slug, false});
}

void map_heading_anchors(const std::vector<Inline>& inlines, const std::string& slug, AnchorMap& anchors) {
  for (const Inline& in : inlines) {
    if (const Anchor* a = in.get_if<Anchor>()) insert_heading_anchor(anchors, slug, a->id);
    else if (const Link* l = in.get_if<Link>()) map_heading_anchors(l->children, slug, anchors);
  }
}

void assign_bookmark_anchors(const std::vector<Inline>& inlines, const std::unordered_set<std::string>& referenced,
                             AnchorMap& anchors, SlugRegistry& registry) {
  for (const Inline& in : inlines) {
    if (const Anchor* a = in.get_if<Anchor>()) {
      // Checked before unique_slug, so that a bookmark no link names, or one already mapped, does
      // not use up a slug. This also means that a repeated id is mapped at its first occurrence
      // alone.
      if (referenced.empty() || !referenced.contains(a->id) || anchors.contains(a->id)) continue;
      if (auto slug = unique_slug(registry, bookmark_slug(a->id))) anchors.emplace(a->id, AnchorTarget{*slug, true});
    } else if (const Link* l = in.get_if<Link>()) {
      assign_bookmark_anchors(l->children, referenced, anchors, registry);
    }
  }
}

AnchorMap assign_heading_slugs(const DocumentModel& model, std::vector<std::string_view>* body_note_refs) {
  AnchorMap anchors;
  // Only bookmarks ask which names links target, and most documents hold
  // none: the names are kept as views until one turns up.
  std::vector<std::string_view> referenced_names;
  auto add_name = [&](std::string_view name) { referenced_names.push_back(name); };
  SlugRegistry registry;
  // Bookmarks seen anywhere: without one the walk that names them is skipped.
  std::vector<std::string_view> bookmark_ids;
  // One walk of the body both collects link targets and slugs headings:
  // slugs do not depend on the targets, and large tables make walks costly.
  for_each_inlines(model.blocks, [&](const std::vector<Inline>& inlines, const Heading* heading) {
    collect_names_and_refs(inlines, add_name, body_note_refs, &bookmark_ids);
    if (heading == nullptr) return;
    // The trimmed view points into the temporary from plain_text, which lives until slugify has
    // returned its own string.
    std::string slug = slugify(platform::unicode::trim_white_space(plain_text(inlines)));
    // Headings without any usable character share this base and are numbered like other
    // duplicates: "section", "section-1".
    if (slug.empty()) slug = "section";
    // The slug is reserved even if nothing maps to it, which keeps bookmarks from taking the id of
    // an ordinary heading.
    const std::optional<std::string> unique = unique_slug(registry, slug);
    if (!unique) return;
    if (heading->anchor) insert_heading_anchor(anchors, *unique, *heading->anchor);
    map_heading_anchors(inlines, *unique, anchors);
  });
  // Notes add link names and bookmarks, but their headings get no slugs and their note references
  // are not reported.
  for (const Note& note : model.notes)
    for_each_inlines(note.blocks, [&](const std::vector<Inline>& inlines, const Heading*) {
      collect_names_and_refs(inlines, add_name, nullptr, &bookmark_ids);
    });

  if (referenced_names.empty() || bookmark_ids.empty()) return anchors;
  std::unordered_set<std::string> referenced;
  for (const std::string_view name : referenced_names) referenced.emplace(name);
  auto bookmarks = [&](const std::vector<Inline>& inlines, const Heading*) {
    assign_bookmark_anchors(inlines, referenced, anchors, registry);
  };
  // Has to follow the complete first walk: a link may come before or after its bookmark, and all
  // body headings must have claimed their names and slugs. Body bookmarks come before those in
  // notes, so on a collision the body keeps the plain slug.
  for_each_inlines(model.blocks, bookmarks);
  for (const Note& note : model.notes) for_each_inlines(note.blocks, bookmarks);
  return anchors;
}

}  // namespace dovrel::markdown
