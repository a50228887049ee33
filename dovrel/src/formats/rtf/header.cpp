// The header pass: document code page, font code pages, the stylesheet and
// the list tables, each destination found and lexed on its own.
#include <limits>
#include <unordered_set>

#include "formats/rtf/state.h"
#include "platform/log.h"

namespace dovrel::rtf {
namespace {

using Kind = RtfToken::Kind;
constexpr std::string_view kTarget = "dovrel::formats::rtf::tables";
// Group depth of a destination not open: a real depth never reaches it.
constexpr std::size_t kUnsetDepth = std::numeric_limits<std::size_t>::max();

bool is_text(const RtfToken& t) { return t.kind == Kind::Text || t.kind == Kind::HexByte; }

// Callers build no label template for kinds 0 and 255. A missing parameter counts as 1, the same
// as number format 0.
std::uint8_t level_kind(std::optional<std::int32_t> nfc) {
  if (!nfc) return 1;
  switch (*nfc) {
    case 0: return 1;
    case 1: return 5;
    case 2: return 4;
    case 3: return 3;
    case 4: return 2;
    case 23: return 0;
    case 255: return 255;
    default: return 1;
  }
}

// Braces are ignored here: a charset belongs to the last \f read, and one with no numbered \f
// before it is dropped. Fonts without a \fcharset get no entry.
void read_fonts(std::string_view slice, HeaderTables& tables) {
  RtfLexer lexer(slice);
  std::optional<std::int32_t> font;
  while (const auto t = lexer.next_token()) {
    if (t->kind != Kind::ControlWord) continue;
    if (t->name == "f") {
      font = t->param;
    } else if (t->name == "fcharset" && t->param && font) {
      const std::optional<Encoding> charset = encoding_of_fcharset(*t->param);
      // A charset without a mapping takes the document encoding, so the font still gets an entry.
      tables.fonts[*font] = charset ? *charset : tables.encoding();
    }
  }
}

// A style as its entry spells it, before anything is inherited.
struct RawStyle {
  RtfStyle own;
  std::optional<std::int32_t> based_on;
};

// Collects entries without resolving them, since a style may be based on one that comes later. The
// slice starts inside the stylesheet group, so an entry's own braces are at depth 1. A group
// without \s at that depth never sets in_entry and is skipped.
void read_styles(std::string_view slice, Encoding encoding, std::unordered_map<std::int32_t, RawStyle>& raw) {
  RtfLexer lexer(slice);
  std::size_t depth = 0;
  bool in_entry = false;  // a depth-1 group started an entry
  std::int32_t number = 0;
  RawStyle entry;
  std::string name;
  while (const auto t = lexer.next_token()) {
    switch (t->kind) {
      case Kind::GroupStart: ++depth; break;
      case Kind::GroupEnd:
        if (depth == 1 && in_entry) {
          std::string decoded = decode_rtf_bytes(name, encoding);
          while (!decoded.empty() && decoded.back() == ';') decoded.pop_back();
          entry.own.kind = block_style_kind_of_name(decoded);
          // Filed only at the closing brace, once the name is complete. A repeated number replaces
          // the earlier entry.
          raw[number] = entry;
          in_entry = false;
        }
        // Runs for nested groups too, so the name is the text after the last of them: {\s1{\*\x
        // y}heading 1;} gives "heading 1".
        name.clear();
        if (depth > 0) --depth;
        break;
      case Kind::ControlWord:
        if (depth != 1 && !in_entry) break;
        if (t->name == "s" && depth == 1) {
          number = t->param.value_or(0);
          in_entry = true;
          entry = RawStyle{};
          name.clear();
        } else if (!in_entry) {
          break;
        } else if (t->name == "b") {
          // A bare \b switches on, as does a nonzero parameter; \b0 switches off.
          entry.own.run_flags.bold = !t->param || *t->param != 0;
        } else if (t->name == "i") {
          entry.own.run_flags.italic = !t->param || *t->param != 0;
        } else if (t->name == "outlinelevel") {
          // Levels 0 to 8 are stored as 1 to 9; others are ignored.
          if (t->param && *t->param >= 0 && *t->param < 9) entry.own.outline = static_cast<std::uint8_t>(*t->param + 1);
        } else if (t->name == "sbasedon") {
          // 222 stands for "based on nothing", so it must not be looked up as a style number.
          entry.based_on = t->param && *t->param != 222 ? t->param : std::nullopt;
        }
        break;
      default:
        if (is_text(*t) && depth == 1 && in_entry) name.push_back(static_cast<char>(t->byte));
        break;
    }
  }
}

// Walks from each style up through its parents, then applies the chain from the farthest ancestor
// down, so the nearest value wins. If style 1 has outline 1 and style 2, based on it, has outline
// 2, style 2 keeps 2; without its own it would get 1.
void resolve_styles(const std::unordered_map<std::int32_t, RawStyle>& raw, HeaderTables& tables) {
  for (const auto& [number, entry] : raw) {
    std::vector<const RawStyle*> chain;
    std::unordered_set<std::int32_t> seen;
    std::optional<std::int32_t> at = number;
    while (at) {
      // Without this check, styles based on each other would loop forever. The chain gathered so
      // far is still applied.
      if (!seen.insert(*at).second) {
        LOG_WARN(kTarget, "style inheritance cycle at rtf style {}", *at);
        break;
      }
      const auto it = raw.find(*at);
      // A parent that was never defined ends the chain; the style keeps what was found below it.
      if (it == raw.end()) break;
      // The pointers stay valid because raw is not changed while they are in use.
      chain.push_back(&it->second);
      at = it->second.based_on;
    }
    RtfStyle out;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      const RtfStyle& s = (*it)->own;
      if (s.outline) out.outline = s.outline;
      if (s.run_flags.bold) out.run_flags.bold = s.run_flags.bold;
      if (s.run_flags.italic) out.run_flags.italic = s.run_flags.italic;
      if (s.kind != BlockStyleKind::None) out.kind = s.kind;
    }
    tables.styles[number] = out;
  }
}

// One level's collected values, as a definition or an override reads them.
struct LevelReader {
  // Empty until the level sets them, so that a value already in place, such as the list
  // definition's under an override, is not overwritten.
  std::optional<std::uint8_t> kind;
  std::optional<std::uint64_t> start;
  std::string leveltext, levelnumbers;
  bool legal = false;
  int target = 0;  // 0 none, 1 leveltext, 2 levelnumbers

  // True when the word belonged to the level.
  bool word(const RtfToken& t) {
    if (t.name == "levelnfc" || t.name == "levelnfcn") {
      kind = level_kind(t.param);
    } else if (t.name == "levelstartat") {
      // Clamped before the cast: -1 would otherwise become a huge unsigned start.
      if (t.param) start = static_cast<std::uint64_t>(std::max(*t.param, 0));
    } else if (t.name == "leveltext") {
      target = 1;
    } else if (t.name == "levelnumbers") {
      target = 2;
    } else if (t.name == "levellegal") {
      legal = !t.param || *t.param != 0;
    } else {
      return false;
    }
    return true;
  }
  // Text outside both destinations, with target at 0, is dropped.
  void byte(unsigned char b) {
    if (target == 1) leveltext.push_back(static_cast<char>(b));
    if (target == 2) levelnumbers.push_back(static_cast<char>(b));
  }
};

// \list and \listlevel each record the depth they were read at, and the closing brace at that same
// depth finishes them. For {\list{\listlevel ...}\listid5} the level closes at depth 2 and the
// list at depth 1, where it is filed under 5.
void read_lists(std::string_view slice, HeaderTables& tables) {
  RtfLexer lexer(slice);
  std::size_t depth = 0;
  std::size_t list_depth = kUnsetDepth, level_depth = kUnsetDepth;
  RtfListLevels levels{};
  std::size_t index = 0;
  std::optional<std::int32_t> listid;
  LevelReader level;
  while (const auto t = lexer.next_token()) {
    switch (t->kind) {
      case Kind::GroupStart: ++depth; break;
      case Kind::GroupEnd:
        // Any closing brace ends the text being collected, so later text in the level is not added
        // to it.
        level.target = 0;
        if (depth == level_depth) {
          // Levels past the ninth are counted but not stored, which keeps the index inside the
          // array.
          if (index < 9) {
            RtfListLevel& out = levels[index];
            if (level.kind) out.kind = *level.kind;
            if (level.start) out.start = *level.start;
            if (out.kind != 0 && out.kind != 255) {
              out.label_template = build_label_template(level.leveltext, level.levelnumbers, tables.encoding());
              out.legal = level.legal;
            }
          }
          ++index;
          level_depth = kUnsetDepth;
        } else if (depth == list_depth) {
          // Waits for the end of the list because \listid may follow the levels. A list without an
          // id is dropped.
          if (listid) tables.lists[*listid] = levels;
          list_depth = kUnsetDepth;
        }
        if (depth > 0) --depth;
        break;
      case Kind::ControlWord:
        if (t->name == "list") {
          list_depth = depth;
          levels = RtfListLevels{};
          index = 0;
          listid.reset();
        } else if (list_depth == kUnsetDepth) {
        } else if (t->name == "listid" && level_depth == kUnsetDepth) {
          // Accepted only outside a level, so a level cannot change the list's id.
          listid = t->param;
        } else if (t->name == "listlevel") {
          level_depth = depth;
          level = LevelReader{};
        } else if (level_depth != kUnsetDepth) {
          level.word(*t);
        }
        break;
      default:
        if (is_text(*t) && level_depth != kUnsetDepth) level.byte(t->byte);
        break;
    }
  }
}

// Reads overrides like read_lists reads lists, but gathers the levels first and merges them into
// the list definition in finish, when both \ls and \listid are known.
void read_overrides(std::string_view slice, HeaderTables& tables) {
  struct Override {
    std::optional<std::int32_t> ls, listid;
    std::array<LevelReader, 9> levels;
    // Marks levels that brought their own label text; the rest keep the definition's template.
    std::array<bool, 9> has_text{};
    std::size_t index = 0;
  };
  const auto finish = [&](Override& o) {
    if (o.ls && o.listid) {
      const auto def = tables.lists.find(*o.listid);
      // Works on a copy, so several overrides can share one list without affecting each other. An
      // unknown list id starts from default levels.
      RtfListLevels levels = def != tables.lists.end() ? def->second : RtfListLevels{};
      for (std::size_t i = 0; i < 9; ++i) {
        const LevelReader& r = o.levels[i];
        // Only what the override sets replaces the definition: with a start of 5 and nothing else,
        // the level keeps its kind and label.
        if (r.kind) levels[i].kind = *r.kind;
        if (r.start) levels[i].start = *r.start;
        if (o.has_text[i] && levels[i].kind != 0 && levels[i].kind != 255) {
          levels[i].label_template = build_label_template(r.leveltext, r.levelnumbers, tables.encoding());
          levels[i].legal = r.legal;
        }
      }
      tables.overrides[*o.ls] = levels;
    }
    // Clears everything for the next override, even when this one was incomplete and not filed.
    o = Override{};
  };
  RtfLexer lexer(slice);
  std::size_t depth = 0;
  std::size_t override_depth = kUnsetDepth, level_depth = kUnsetDepth;
  Override o;
  LevelReader level;
  while (const auto t = lexer.next_token()) {
    switch (t->kind) {
      case Kind::GroupStart: ++depth; break;
      case Kind::GroupEnd:
        level.target = 0;
        if (depth == level_depth) {
          if (o.index < 9) {
            LevelReader& dst = o.levels[o.index];
            dst.kind = level.kind;
            dst.start = level.start;
            if (!level.leveltext.empty()) {
              dst.leveltext = level.leveltext;
              dst.levelnumbers = level.levelnumbers;
              dst.legal = level.legal;
              o.has_text[o.index] = true;
            }
          }
          ++o.index;
          level_depth = kUnsetDepth;
        } else if (depth == override_depth) {
          finish(o);
          override_depth = kUnsetDepth;
        }
        if (depth > 0) --depth;
        break;
      case Kind::ControlWord:
        if (t->name == "listoverride") {
          // Files a previous override whose group has not closed. After a normal close o is
          // already empty, and this does nothing.
          finish(o);
          override_depth = depth;
        } else if (override_depth == kUnsetDepth) {
        } else if (t->name == "lfolevel") {
          level_depth = depth;
          level = LevelReader{};
        } else if (level_depth != kUnsetDepth) {
          level.word(*t);
        } else if (t->name == "ls") {
          o.ls = t->param;
        } else if (t->name == "listid") {
          o.listid = t->param;
        }
        break;
      default:
        if (is_text(*t) && level_depth != kUnsetDepth) level.byte(t->byte);
        break;
    }
  }
  // Catches an override still open when the slice ends.
  finish(o);
}

}  // namespace

// The first byte of leveltext is a length, and levelnumbers lists the positions that hold a level
// index instead of a character. Bytes 02 00 2E with levelnumbers 01 give a placeholder for level
// 0, then the literal ".".
std::vector<LabelPart> build_label_template(std::string_view leveltext, std::string_view levelnumbers,
                                            Encoding encoding) {
  std::vector<LabelPart> out;
  if (leveltext.empty()) return out;
  const std::size_t length = static_cast<unsigned char>(leveltext[0]);
  std::string literal;
  const auto flush = [&] {
    if (!literal.empty()) out.push_back(LabelPart{false, decode_rtf_bytes(literal, encoding), 0});
    literal.clear();
  };
  // Stops at the shorter of the stated length and the bytes present. A terminating ";" lies beyond
  // the length and stays out of the label.
  for (std::size_t i = 1; i <= std::min(length, leveltext.size() - 1); ++i) {
    const auto c = static_cast<unsigned char>(leveltext[i]);
    // The limit on i keeps the cast to char from wrapping, so position 257 cannot match an entry
    // for 1.
    if (c < 9 && i < 256 && levelnumbers.find(static_cast<char>(i)) != std::string_view::npos) {
      // Literal bytes are decoded a run at a time, not singly, so a multi-byte character stays
      // whole; flushing here keeps the parts in order.
      flush();
      out.push_back(LabelPart{true, {}, c});
    } else {
      literal.push_back(static_cast<char>(c));
    }
  }
  flush();
  return out;
}

// Searches the document on the first call only and keeps the answer in code_page, so repeated
// calls are cheap.
Encoding HeaderTables::encoding() {
  if (!code_page) {
    const std::optional<std::int32_t> number = first_word_param(document, "ansicpg");
    code_page = number ? encoding_of_ansicpg(*number) : Encoding::Windows1252;
  }
  return *code_page;
}

HeaderTables read_header_tables(std::string_view data) {
  HeaderTables tables(data);
  static constexpr std::string_view kTables[] = {"fonttbl", "stylesheet", "listtable", "listoverridetable"};
  // The groups come back in the order of kTables, so the indexes below depend on it.
  const auto groups = find_destination_groups(data, kTables);
  for (const auto slice : groups[0]) read_fonts(slice, tables);
  std::unordered_map<std::int32_t, RawStyle> raw;
  for (const auto slice : groups[1]) read_styles(slice, tables.encoding(), raw);
  // Must wait until all stylesheet groups are read, as parents may be in any of them.
  resolve_styles(raw, tables);
  for (const auto slice : groups[2]) read_lists(slice, tables);
  // Must follow read_lists: each override starts from a definition in tables.lists.
  for (const auto slice : groups[3]) read_overrides(slice, tables);
  return tables;
}

}  // namespace dovrel::rtf
