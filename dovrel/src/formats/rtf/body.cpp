// The body pass: every token of the document against the group-scoped
// state, text routed to its destination, fields, notes, bookmarks and
// pictures turned into inlines.
#include <algorithm>
#include <array>
#include <cstring>

#include "formats/rtf/state.h"
#include "model/text_measures.h"
#include "platform/log.h"
#include "platform/printable_ascii.h"
#include "platform/utf8.h"
#include "shared/fields.h"
#include "shared/text_clean.h"

namespace dovrel::rtf {
namespace {

using Kind = RtfToken::Kind;
constexpr std::string_view kTarget = "dovrel::formats::rtf";

void append_clean_text(RtfBodyState& s, std::string_view text, std::string* owned);

constexpr std::array<std::string_view, 59> kSkipWords = {
    "fonttbl",   "colortbl", "stylesheet", "info",       "object",   "header",    "footer",
    "headerl",   "headerr",  "headerf",    "footerl",    "footerr",  "footerf",   "ftnsep",
    "ftnsepc",   "aftnsep",  "aftnsepc",   "xmlnstbl",   "themedata", "colorschememapping",
    "datastore", "latentstyles", "listtable", "listoverridetable", "rsidtbl", "generator",
    "filetbl",   "revtbl",   "datafield",  "bkmkend",    "annotation", "atnid",   "atnauthor",
    "template",  "defchp",   "defpap",     "panose",     "falt",     "objdata",   "blipuid",
    "nonshppict", "wgrffmtfilter", "pgdsctbl", "docvar", "sp",      "sn",        "sv",
    "shpinst",   "background", "userprops", "operator",  "author",   "title",     "subject",
    "keywords",  "doccomm",  "creatim",    "revtim",     "printim"};

// Every word control_word acts on by name, then the destinations it skips
// whole. Most words of real files (font sizes, spacing, indents) are none of
// these: one hashed look-up names the word, and the interpreter then tests
// small integers instead of comparing strings.
enum class W : std::uint8_t {
  other,
  skip_destination,
  b, bkmkstart, bullet, cell, cellx, clmgf, clmrg, clvmgf, clvmrg, column, deleted, dibitmap, emdash,
  emfblip, emspace, endash, enspace, f, field, fldinst, fldrslt, footnote, ftnalt, i, ilvl, intbl, itap,
  jpegblip, lbr, ldblquote, line, listtext, lquote, ls, macpict, mmath, mmathPict, nestcell, nestrow,
  nesttableprops, outlinelevel, page, par, pard, pict, plain, pndec, pngblip, pnlvlblt, pnlvlbody, pntext,
  qmspace, rdblquote, result, row, rquote, s, sect, shppict, shptxt, strike, striked, tab, trhdr, trowd, u,
  uc, wbitmap, wmetafile,
};
constexpr std::string_view kHandledWords[] = {
  "b", "bkmkstart", "bullet", "cell", "cellx", "clmgf", "clmrg", "clvmgf", "clvmrg", "column", "deleted",
  "dibitmap", "emdash", "emfblip", "emspace", "endash", "enspace", "f", "field", "fldinst", "fldrslt",
  "footnote", "ftnalt", "i", "ilvl", "intbl", "itap", "jpegblip", "lbr", "ldblquote", "line", "listtext",
  "lquote", "ls", "macpict", "mmath", "mmathPict", "nestcell", "nestrow", "nesttableprops", "outlinelevel",
  "page", "par", "pard", "pict", "plain", "pndec", "pngblip", "pnlvlblt", "pnlvlbody", "pntext", "qmspace",
  "rdblquote", "result", "row", "rquote", "s", "sect", "shppict", "shptxt", "strike", "striked", "tab",
  "trhdr", "trowd", "u", "uc", "wbitmap", "wmetafile",
};
constexpr std::size_t kFirstHandled = static_cast<std::size_t>(W::b);
static_assert(std::size(kHandledWords) == static_cast<std::size_t>(W::wmetafile) + 1 - kFirstHandled);

// A word's first eight letters as one integer (as RtfToken::head holds
// them), its length added in the top byte: with the rest of a longer word
// compared, it names the word without a string comparison.
std::uint64_t word_key(std::uint64_t head, std::size_t size) { return head + (std::uint64_t{size & 0xFF} << 56); }

std::uint64_t word_head(std::string_view name) {
  std::uint64_t v = 0;
  for (std::size_t k = 0; k < name.size() && k < 8; ++k) v |= std::uint64_t{static_cast<unsigned char>(name[k])} << (8 * k);
  return v;
}

constexpr unsigned kWordSlotBits = 9;
constexpr std::size_t kWordSlots = std::size_t{1} << kWordSlotBits;  // at most a quarter full
std::size_t word_slot(std::uint64_t key) {
  return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15u) >> (64 - kWordSlotBits));
}

struct WordTable {
  std::array<std::uint64_t, kWordSlots> keys{};  // 0: an empty slot
  std::array<W, kWordSlots> ids{};
  std::array<std::string_view, kWordSlots> names{};
  WordTable() {
    const auto add = [&](std::string_view name, W id) {
      const std::uint64_t key = word_key(word_head(name), name.size());
      std::size_t i = word_slot(key);
      while (keys[i] != 0) i = (i + 1) & (kWordSlots - 1);
      keys[i] = key;
      ids[i] = id;
      names[i] = name;
    };
    for (std::size_t k = 0; k < std::size(kHandledWords); ++k) add(kHandledWords[k], static_cast<W>(kFirstHandled + k));
    for (const std::string_view name : kSkipWords) add(name, W::skip_destination);
  }
};
const WordTable kWords;

// `head` as RtfToken::head holds it for `name`.
W word_of(std::string_view name, std::uint64_t head) {
  if (name.empty()) return W::other;
  const std::uint64_t key = word_key(head, name.size());
  for (std::size_t i = word_slot(key);; i = (i + 1) & (kWordSlots - 1)) {
    if (kWords.keys[i] == 0) return W::other;
    if (kWords.keys[i] == key && (name.size() <= 8 || kWords.names[i] == name)) return kWords.ids[i];
  }
}

bool flag_of(const RtfToken& t) { return !t.param || *t.param != 0; }

void decode_pending_bytes(RtfBodyState& s);

// Called at every brace and most control words: usually nothing waits.
inline void flush_pending_bytes(RtfBodyState& s) {
  if (!s.pending_run.empty()) {
    // Printable ASCII, as decode_pending_bytes would take it.
    append_clean_text(s, s.pending_run, nullptr);
    s.pending_run = {};
  } else if (!s.pending_bytes.empty()) {
    decode_pending_bytes(s);
  }
}

// More bytes join the waiting run: it is copied first.
inline void open_pending_bytes(RtfBodyState& s) {
  if (s.pending_run.empty()) return;
  s.pending_bytes.assign(s.pending_run);
  s.pending_run = {};
}

void decode_pending_bytes(RtfBodyState& s) {
  // Printable ASCII reads the same in every code page a font or the header
  // can name (none is UTF-16): the document's code page is not even
  // looked for.
  if (s.pending_printable) {
    append_clean_text(s, s.pending_bytes, nullptr);
    s.pending_bytes.clear();
    return;
  }
  const Encoding encoding = s.group.font_encoding ? *s.group.font_encoding : s.header.encoding();
  const std::string text = decode_rtf_bytes(s.pending_bytes, encoding);
  s.pending_bytes.clear();
  s.pending_printable = true;
  append_text(s, text);
}

// The run body text joins: the last one, when it is text of the same
// emphasis and no field or note started after it (runs split only by
// control words are one run).
inline dovrel::Text* joinable_run(RtfBodyState& s) {
  if (s.inlines.empty() || (!s.fields.empty() && s.fields.back().inline_start >= s.inlines.size()) ||
      (!s.footnotes.empty() && s.footnotes.back().inline_start >= s.inlines.size()))
    return nullptr;
  const GroupState& g = s.group;
  auto* last = s.inlines.back().get_if<dovrel::Text>();
  if (last && last->bold == g.bold && last->italic == g.italic && last->strikethrough == g.strike && !last->code)
    return last;
  return nullptr;
}

// A cleaned character of `n` bytes: most join the run before them (the
// escapes inside a word or between words), which append_clean_text would
// find after more tests.
void append_clean_char(RtfBodyState& s, const char* bytes, std::size_t n) {
  const GroupState& g = s.group;
  if (g.destination == Destination::Text && !g.skip && !g.deleted) {
    if (dovrel::Text* last = joinable_run(s)) {
      if (n == 1) last->text.push_back(bytes[0]);
      else last->text.append(bytes, n);
      return;
    }
  }
  append_clean_text(s, std::string_view(bytes, n), nullptr);
}

// One character (a Unicode scalar value) as text, without a string of its
// own.
void append_code_point_text(RtfBodyState& s, char32_t c) {
  std::array<char, 4> bytes{};
  std::size_t n = 0;
  if (c < 0x80) {
    bytes[n++] = static_cast<char>(c);
  } else if (c < 0x800) {
    bytes[n++] = static_cast<char>(0xC0 | (c >> 6));
    bytes[n++] = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    bytes[n++] = static_cast<char>(0xE0 | (c >> 12));
    bytes[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    bytes[n++] = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    bytes[n++] = static_cast<char>(0xF0 | (c >> 18));
    bytes[n++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    bytes[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    bytes[n++] = static_cast<char>(0x80 | (c & 0x3F));
  }
  // What cleaning makes of the one character: line ends and U+00A0 become
  // a space, a tab stays, other controls, soft hyphens and zero-width marks
  // go, the rest is kept.
  if (c == 0x0A || c == 0x0D || c == 0xA0) return append_clean_char(s, " ", 1);
  if (c == 0x09) return append_clean_char(s, "\t", 1);
  if (c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0xAD || c == 0x200B || c == 0xFEFF) return;
  append_clean_char(s, bytes.data(), n);
}

bool text_skipped(const RtfBodyState& s) { return s.group.destination == Destination::Text && s.group.skip; }

void push_special_char(RtfBodyState& s, char32_t c) {
  if (text_skipped(s)) return;
  if (s.uc_skip > 0) {
    --s.uc_skip;
    return;
  }
  flush_pending_bytes(s);
  append_code_point_text(s, c);
}

void unicode_escape(RtfBodyState& s, std::optional<std::int32_t> param) {
  if (text_skipped(s)) return;
  flush_pending_bytes(s);
  s.uc_skip = 0;
  if (!param) return;
  std::int64_t n = *param;
  if (n < 0) n += 65536;
  const auto is_scalar = [](std::int64_t v) { return v >= 0 && v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF); };
  std::int64_t c = n;
  if (!s.high_surrogate) {
    if ((n & 0xFC00) == 0xD800 && n <= 0xFFFF) {
      s.high_surrogate = static_cast<std::uint16_t>(n);
      s.uc_skip = s.group.uc;
      return;
    }
    if (!is_scalar(n)) {
      s.uc_skip = s.group.uc;
      return;
    }
  } else {
    const std::int64_t high = *s.high_surrogate;
    s.high_surrogate.reset();
    if ((n & 0xFC00) == 0xDC00 && n <= 0xFFFF) {
      c = high * 1024 + n - 0x35FDC00;
    } else if (!is_scalar(n)) {
      s.uc_skip = s.group.uc;
      return;
    }
  }
  s.uc_skip = s.group.uc;
  append_code_point_text(s, static_cast<char32_t>(c));
}

// The commonest \u: a character of the Basic Multilingual Plane that
// cleaning keeps (or turns into a space), no surrogate waiting, nothing
// pending, joining the body text run before it. Taken here without the
// tests unicode_escape and cleaning make in turn; false, with nothing
// done, for every other case.
[[gnu::always_inline]] inline bool unicode_char_joins_run(RtfBodyState& s, std::optional<std::int32_t> param) {
  const GroupState& g = s.group;
  if (!param || s.high_surrogate || g.destination != Destination::Text || g.skip || g.deleted) return false;
  std::uint32_t c = static_cast<std::uint32_t>(*param < 0 ? *param + 65536 : *param);
  if (c == 0xA0) c = ' ';
  // Controls, soft hyphens, zero-width marks and surrogates take the
  // long way.
  const bool kept = c < 0xD800 ? c >= 0x20 && (c < 0x7F || c > 0xA0) && c != 0xAD && c != 0x200B
                               : c >= 0xE000 && c <= 0xFFFF && c != 0xFEFF;
  if (!kept) return false;
  dovrel::Text* last = joinable_run(s);
  if (last == nullptr) return false;
  s.uc_skip = g.uc;
  if (c < 0x80) {
    last->text.push_back(static_cast<char>(c));
  } else {
    char bytes[3];
    std::size_t n = 0;
    if (c < 0x800) {
      bytes[n++] = static_cast<char>(0xC0 | (c >> 6));
    } else {
      bytes[n++] = static_cast<char>(0xE0 | (c >> 12));
      bytes[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    }
    bytes[n++] = static_cast<char>(0x80 | (c & 0x3F));
    last->text.append(bytes, n);
  }
  return true;
}

void close_picture(RtfBodyState& s, DocResult<void>& result) {
  PictureState picture = std::move(*s.picture);
  s.picture.reset();
  if (picture.mime.empty()) {
    LOG_DEBUG(kTarget, "skipping picture in an unsupported format");
    return;
  }
  std::string data;
  if (picture.binary) {
    data.assign(*picture.binary);
  } else {
    data.reserve(picture.hex.size() / 2);
    int high = -1;
    for (const char ch : picture.hex) {
      int v = -1;
      if (ch >= '0' && ch <= '9') v = ch - '0';
      else if (ch >= 'a' && ch <= 'f') v = ch - 'a' + 10;
      else if (ch >= 'A' && ch <= 'F') v = ch - 'A' + 10;
      if (v < 0) continue;
      if (high < 0) {
        high = v;
      } else {
        data.push_back(static_cast<char>(high * 16 + v));
        high = -1;
      }
    }
  }
  if (data.empty()) return;
  std::string name = fmt::format("pict/{}.{}", s.assets.assets().size(), picture.extension);
  auto index = s.assets.add(std::string(picture.mime), std::move(name), data);
  if (!index) {
    result = std::unexpected(std::move(index.error()));
    return;
  }
  s.inlines.push_back(Image{"", ImageSource{ImageSource::Asset{*index}}});
}

DocResult<void> close_group_frames(RtfBodyState& s);

// Most groups close no field, note, bookmark, picture or equation: those
// are looked at out of line.
inline DocResult<void> close_group(RtfBodyState& s) {
  flush_pending_bytes(s);
  if (s.stack.empty()) {
    s.unbalanced = true;
  } else {
    s.group = s.stack.back();
    s.stack.pop_back();
  }
  const std::size_t depth = s.depth();
  if ((s.fields.empty() || s.fields.back().depth <= depth) &&
      (s.footnotes.empty() || s.footnotes.back().depth <= depth) &&
      (s.bookmark.empty() || s.group.destination == Destination::Bookmark) && !s.picture && !s.math)
    return {};
  return close_group_frames(s);
}

// What the closing group ends, its state already restored.
DocResult<void> close_group_frames(RtfBodyState& s) {
  const std::size_t depth = s.depth();
  while (!s.fields.empty() && s.fields.back().depth > depth) {
    FieldFrame frame = std::move(s.fields.back());
    s.fields.pop_back();
    // The field's result stays in place unless a link wraps it.
    const auto start = s.inlines.begin() + static_cast<std::ptrdiff_t>(std::min(frame.inline_start, s.inlines.size()));
    std::optional<LinkTarget> target;
    if (!all_blank(std::span<const Inline>(start, s.inlines.end())))
      target = hyperlink_field_target(frame.instruction);
    // The next field writes its instruction into this one's buffer.
    s.spare_instruction = std::move(frame.instruction);
    s.spare_instruction.clear();
    if (!target) continue;
    std::vector<Inline> result(std::make_move_iterator(start), std::make_move_iterator(s.inlines.end()));
    s.inlines.erase(start, s.inlines.end());
    s.inlines.emplace_back(std::in_place_type<Link>, std::move(*target), std::move(result));
  }
  while (!s.footnotes.empty() && s.footnotes.back().depth > depth) {
    const FootnoteFrame frame = s.footnotes.back();
    s.footnotes.pop_back();
    const std::size_t start = std::min(frame.inline_start, s.inlines.size());
    std::vector<Inline> taken(std::make_move_iterator(s.inlines.begin() + static_cast<std::ptrdiff_t>(start)),
                              std::make_move_iterator(s.inlines.end()));
    s.inlines.erase(s.inlines.begin() + static_cast<std::ptrdiff_t>(start), s.inlines.end());
    if (all_blank(taken)) continue;
    std::string id = fmt::format("rtf{}", s.notes.size());
    std::vector<Block> blocks;
    blocks.push_back(Paragraph{std::move(taken)});
    s.notes.push_back(Note{id, std::move(blocks), frame.endnote ? NoteKind::Endnote : NoteKind::Footnote});
    s.inlines.push_back(NoteRef{std::move(id)});
  }
  if (s.group.destination != Destination::Bookmark && !s.bookmark.empty()) {
    std::string name = collapse_whitespace_owned(std::move(s.bookmark));
    s.bookmark.clear();
    if (!name.empty()) s.inlines.push_back(Anchor{std::move(name)});
  }
  const auto close_math = [&] {
    if (depth < s.math->depth) finish_math_zone(s);
    else close_math_frames(s, depth);
  };
  // Most groups close no picture: no result to carry past the equations.
  if (!s.picture || depth >= s.picture->depth) {
    if (s.math) close_math();
    return {};
  }
  DocResult<void> result;
  close_picture(s, result);
  if (s.math) close_math();
  return result;
}

bool tables_active(const RtfBodyState& s) { return !s.group.skip && !s.group.in_footnote; }

DocResult<void> control_word(RtfBodyState& s, const RtfToken& t) {
  // \u, the commonest word of many files, reads the same in every
  // destination: no look-up (its head is that of no other word).
  if (t.head == 'u') {
    flush_pending_bytes(s);
    if (!unicode_char_joins_run(s, t.param)) unicode_escape(s, t.param);
    return {};
  }
  GroupState& g = s.group;
  const std::string_view w = t.name;
  const W id = word_of(w, t.head);
  const bool in_math = s.math && g.destination == Destination::Math;
  // Words that leave the pending bytes alone; in an equation the others
  // may name its elements first.
  switch (id) {
    case W::other:
    case W::skip_destination:
      if (in_math) break;
      flush_pending_bytes(s);
      if (id == W::skip_destination) {
        g.skip = true;
        g.destination = Destination::Text;
      }
      return {};
    case W::uc: g.uc = t.param ? static_cast<std::uint32_t>(std::max(*t.param, 0)) : 1; return {};
    case W::ls: g.ls = t.param; return {};
    case W::ilvl: g.ilvl = t.param ? static_cast<std::uint32_t>(std::max(*t.param, 0)) : 0; return {};
    case W::itap:
      g.itap = t.param ? static_cast<std::uint8_t>(std::min(std::max(*t.param, 0), 8)) : 1;
      if (g.itap > 1) g.in_table = true;
      return {};
    case W::intbl: g.in_table = true; return {};
    case W::outlinelevel:
      if (t.param && *t.param >= 0 && *t.param < 9) g.outline = static_cast<std::uint8_t>(*t.param + 1);
      return {};
    case W::pnlvlblt: g.pn = PnKind::Bullet; return {};
    case W::pnlvlbody:
    case W::pndec: g.pn = PnKind::Numbered; return {};
    case W::ftnalt:
      if (!s.footnotes.empty()) s.footnotes.back().endnote = true;
      return {};
    case W::shppict:
    case W::shptxt:
    case W::result:
    case W::nesttableprops: g.skip = false; return {};
    case W::pngblip:
    case W::jpegblip:
    case W::emfblip:
    case W::wmetafile:
    case W::macpict:
    case W::wbitmap:
    case W::dibitmap:
      if (g.destination == Destination::Picture && s.picture) {
        static constexpr std::array<std::array<std::string_view, 3>, 4> kTypes = {{{"pngblip", "image/png", "png"},
                                                                                   {"jpegblip", "image/jpeg", "jpg"},
                                                                                   {"emfblip", "image/emf", "emf"},
                                                                                   {"wmetafile", "image/wmf", "wmf"}}};
        s.picture->mime = s.picture->extension = {};
        for (const auto& type : kTypes)
          if (type[0] == w) s.picture->mime = type[1], s.picture->extension = type[2];
      }
      return {};
    case W::trowd:
    case W::trhdr:
    case W::cellx:
    case W::clmgf:
    case W::clmrg:
    case W::clvmgf:
    case W::clvmrg: {
      if (!tables_active(s)) return {};
      const std::size_t level = std::max<std::size_t>(g.itap, 1);
      RtfTableLevel& lv = table_level(s, level);
      if (id == W::trowd) {
        lv.boundaries.clear();
        lv.next_cell = 0;
        lv.header = false;
        lv.pending_merge = {};
      } else if (id == W::trhdr) {
        lv.header = true;
      } else if (id == W::cellx) {
        add_cell_boundary(s, level, t.param.value_or(0));
      } else {
        const std::size_t i = id == W::clmgf ? 0 : id == W::clmrg ? 1 : id == W::clvmgf ? 2 : 3;
        lv.pending_merge[i] = true;
      }
      return {};
    }
    default: break;
  }
  if (in_math && w.size() > 1 && w[0] == 'm' && (id == W::mmathPict || is_omml_name(w.substr(1)))) {
    flush_pending_bytes(s);
    if (id == W::mmathPict) {
      g.destination = Destination::Text;
      g.skip = true;
    } else {
      math_control_word(s, w.substr(1), t.param);
    }
    return {};
  }

  flush_pending_bytes(s);
  switch (id) {
    case W::b: g.bold = flag_of(t); break;
    case W::i: g.italic = flag_of(t); break;
    case W::strike:
    case W::striked: g.strike = flag_of(t); break;
    case W::deleted: g.deleted = flag_of(t); break;
    case W::plain: g.bold = g.italic = g.strike = false; break;
    case W::f:
      g.font_encoding.reset();
      if (t.param) {
        const auto it = s.header.fonts.find(*t.param);
        if (it != s.header.fonts.end()) g.font_encoding = it->second;
      }
      break;
    case W::s: {
      if (!t.param) return {};
      const auto it = s.header.styles.find(*t.param);
      if (it == s.header.styles.end()) return {};
      const RtfStyle& style = it->second;
      g.outline = style.outline;
      g.block_kind = style.kind;
      if (style.run_flags.bold) g.bold = *style.run_flags.bold;
      if (style.run_flags.italic) g.italic = *style.run_flags.italic;
      g.style_bold = g.bold;
      g.style_italic = g.italic;
      g.style_strike = g.strike;
      break;
    }
    case W::pard:
      g.in_table = false;
      g.itap = 1;
      g.ilvl = 0;
      g.ls.reset();
      g.pn = PnKind::None;
      g.outline.reset();
      g.block_kind = BlockStyleKind::None;
      g.style_bold = g.style_italic = g.style_strike = false;
      break;
    case W::par:
    case W::sect:
      if (g.in_footnote) s.inlines.push_back(LineBreak{});
      else if (!g.skip) return finish_paragraph(s);
      break;
    case W::line:
    case W::page:
    case W::column:
    case W::lbr:
      if (!g.skip) s.inlines.push_back(LineBreak{});
      break;
    case W::tab:
    case W::enspace:
    case W::emspace:
    case W::qmspace: push_special_char(s, U' '); break;
    case W::emdash: push_special_char(s, U'\u2014'); break;
    case W::endash: push_special_char(s, U'\u2013'); break;
    case W::lquote: push_special_char(s, U'\u2018'); break;
    case W::rquote: push_special_char(s, U'\u2019'); break;
    case W::ldblquote: push_special_char(s, U'\u201C'); break;
    case W::rdblquote: push_special_char(s, U'\u201D'); break;
    case W::bullet: push_special_char(s, U'\u2022'); break;
    case W::u: unicode_escape(s, t.param); break;
    case W::listtext:
    case W::pntext:
      g.destination = Destination::ListText;
      if (!s.list_text) s.list_text.emplace();
      break;
    case W::field:
      if (g.skip) return {};
      if (s.fields.size() >= kMaxFieldDepth) {
        g.field_ignored = true;
      } else {
        g.field_ignored = false;
        s.fields.push_back(FieldFrame{std::move(s.spare_instruction), s.depth(), s.inlines.size()});
        s.spare_instruction.clear();
      }
      break;
    case W::fldinst:
      if (!s.fields.empty() && !g.field_ignored) g.destination = Destination::FieldInstruction;
      g.skip = true;
      break;
    case W::fldrslt: g.destination = Destination::Text; break;
    case W::footnote:
      g.in_footnote = true;
      g.destination = Destination::Text;
      g.skip = false;
      s.footnotes.push_back(FootnoteFrame{s.depth(), s.inlines.size(), false});
      break;
    case W::bkmkstart:
      g.destination = Destination::Bookmark;
      g.skip = false;
      break;
    case W::pict:
      if (g.skip) return {};
      g.destination = Destination::Picture;
      s.picture = PictureState{{}, std::nullopt, s.depth(), {}, {}};
      break;
    case W::mmath:
      if (!s.math && !g.skip) open_math_zone(s);
      break;
    case W::cell:
    case W::nestcell:
      if (tables_active(s)) return finish_cell(s, id == W::cell ? 1 : std::max<std::size_t>(g.itap, 2));
      break;
    case W::row:
    case W::nestrow:
      if (tables_active(s)) return finish_row(s, id == W::row ? 1 : std::max<std::size_t>(g.itap, 2));
      break;
    case W::skip_destination:
      g.skip = true;
      g.destination = Destination::Text;
      break;
    default: break;
  }
  return {};
}

void text_byte(RtfBodyState& s, unsigned char b) {
  const GroupState& g = s.group;
  if (g.destination == Destination::Picture) {
    if (s.picture && s.depth() == s.picture->depth) s.picture->hex.push_back(static_cast<char>(b));
    return;
  }
  if (g.destination != Destination::Text || !g.skip) {
    if (s.uc_skip > 0) {
      --s.uc_skip;
      return;
    }
    open_pending_bytes(s);
    s.pending_bytes.push_back(static_cast<char>(b));
    if (b - 0x20u >= 0x5Fu) s.pending_printable = false;
  }
}

// A run of plain bytes, as text_byte would take them one by one;
// `printable` tells whether all of them lie in 0x20..0x7E.
[[gnu::always_inline]] inline void text_bytes(RtfBodyState& s, std::string_view run, bool printable) {
  const GroupState& g = s.group;
  if (g.destination == Destination::Picture) {
    if (s.picture && s.depth() == s.picture->depth) s.picture->hex.append(run);
    return;
  }
  if (g.destination != Destination::Text || !g.skip) {
    const std::size_t skipped = std::min<std::size_t>(s.uc_skip, run.size());
    s.uc_skip -= static_cast<decltype(s.uc_skip)>(skipped);
    // A printable run with nothing before it usually waits alone until the
    // next control word or brace: it is kept as a view of the input.
    if (printable && s.pending_bytes.empty() && s.pending_run.empty()) {
      s.pending_run = run.substr(skipped);
      return;
    }
    open_pending_bytes(s);
    s.pending_bytes.append(run.substr(skipped));
    if (!printable) s.pending_printable = false;
  }
}

}  // namespace

void append_text(RtfBodyState& s, std::string_view raw) {
  // Printable ASCII comes out of cleaning unchanged: it is used as it
  // stands, without a cleaned copy.
  if (platform::is_printable_ascii(raw)) return append_clean_text(s, raw, nullptr);
  std::string cleaned = clean_text(raw);
  append_clean_text(s, cleaned, &cleaned);
}

namespace {

// `text` is cleaned; `owned`, when given, holds it and may be taken.
void append_clean_text(RtfBodyState& s, std::string_view text, std::string* owned) {
  if (text.empty()) return;
  const GroupState& g = s.group;
  switch (g.destination) {
    case Destination::Text:
      if (g.skip || g.deleted) return;
      if (dovrel::Text* last = joinable_run(s)) {
        last->text += text;
        return;
      }
      // A paragraph's list starts with room for a few runs: a link and the
      // text around it make three, and linked text often holds several.
      if (s.inlines.capacity() == 0) s.inlines.reserve(8);
      // Built in place: no Text to move from and destroy.
      if (owned)
        s.inlines.emplace_back(std::in_place_type<dovrel::Text>, std::move(*owned), g.bold, g.italic, g.strike, false);
      else
        s.inlines.emplace_back(std::in_place_type<dovrel::Text>, std::string(text), g.bold, g.italic, g.strike, false);
      return;
    case Destination::ListText:
      if (s.list_text) *s.list_text += text;
      return;
    case Destination::FieldInstruction:
      if (!s.fields.empty()) s.fields.back().instruction += text;
      return;
    case Destination::Bookmark: s.bookmark += text; return;
    case Destination::Picture: return;
    case Destination::Math:
      if (s.math && !s.math->frames.empty())
        s.math->frames.back().element.children.emplace_back(owned ? std::move(*owned) : std::string(text));
      return;
  }
}

}  // namespace

DocResult<void> rtf_body_to_document(RtfBodyState& s) {
  RtfToken t;
  for (;;) {
    bool printable = true;
    if (const std::string_view run = s.lexer.take_text_run(printable); !run.empty()) text_bytes(s, run, printable);
    if (!s.lexer.read_token(t)) break;
    switch (t.kind) {
      case Kind::GroupStart:
        flush_pending_bytes(s);
        if (s.stack.size() >= limits::kMaxRtfGroupDepth.value)
          return std::unexpected(DocError::resource_limit(
              limits::kMaxRtfGroupDepth, fmt::format("group nesting exceeds {}", limits::kMaxRtfGroupDepth.value)));
        // Room is made ahead, so that the copy at every brace stays inline.
        if (s.stack.size() == s.stack.capacity()) s.stack.reserve(std::max<std::size_t>(32, 2 * s.stack.size()));
        s.stack.emplace_back(s.group);
        if (s.group.destination == Destination::Math && s.math) push_math_frame(s);
        break;
      case Kind::GroupEnd:
        if (auto r = close_group(s); !r) return r;
        break;
      case Kind::ControlWord:
        if (auto r = control_word(s, t); !r) return r;
        break;
      case Kind::ControlSymbol:
        switch (t.byte) {
          case '\\':
          case '{':
          case '}': push_special_char(s, t.byte); break;
          case '~': push_special_char(s, U'\u00A0'); break;
          case '_': push_special_char(s, U'-'); break;
          case '*': s.group.skip = true; break;
          default: break;
        }
        break;
      case Kind::Text: {
        // A plain byte after skipped line ends (or the quote of a bad \'
        // escape, which is the byte before too): the run it starts is
        // taken whole, as text_byte would take it byte by byte.
        s.lexer.seek(s.lexer.position() - 1);
        bool printable = true;
        const std::string_view run = s.lexer.take_text_run(printable);
        text_bytes(s, run, printable);
        break;
      }
      case Kind::HexByte: text_byte(s, t.byte); break;
      case Kind::Binary:
        if (s.group.destination == Destination::Picture && s.picture && s.depth() == s.picture->depth)
          s.picture->binary = t.name;
        else
          LOG_DEBUG(kTarget, "skipping {} bytes of embedded binary data", t.name.size());
        break;
    }
  }
  if (!s.stack.empty() || s.unbalanced) LOG_WARN(kTarget, "recovered unbalanced rtf groups");
  flush_pending_bytes(s);
  if (s.math) finish_math_zone(s);
  return finish_paragraph(s);
}

}  // namespace dovrel::rtf
