#include "formats/doc/text.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <unordered_map>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "model/text_measures.h"
#include "platform/log.h"
#include "platform/utf8.h"
#include "render/markdown/labels.h"
#include "shared/blockstyle.h"
#include "shared/fields.h"
#include "shared/grid.h"
#include "shared/le_bytes.h"
#include "shared/lists.h"
#include "shared/officeart/blip.h"

namespace dovrel::doc {

namespace {

constexpr std::string_view kTarget = "dovrel::formats::doc";
constexpr std::uint64_t kPictureCap = 134'217'728;
constexpr std::uint16_t kCharStyle = 0x4A30;
constexpr std::uint16_t kPictureLocation = 0x6A03;

// Copies printable ASCII characters from `k` on, before `stop`, whose file
// positions lie in [from, from + span), eight and then four at a time while
// all of them do; returns where it stopped (the caller takes the rest one
// by one).
std::uint64_t take_ascii_in_lanes(const DocChar* chars, std::uint64_t k, std::uint64_t stop, std::uint32_t from,
                                 std::uint32_t span, char*& w) {
#if defined(__SSE2__)
  static_assert(sizeof(DocChar) == 8 && offsetof(DocChar, file_position) == 4);
  // Unsigned x < y as signed (x ^ bias) < (y ^ bias).
  const __m128i bias = _mm_set1_epi32(std::numeric_limits<std::int32_t>::min());
  const __m128i first = _mm_set1_epi32(0x20), count = _mm_xor_si128(_mm_set1_epi32(0x5F), bias);
  const __m128i start = _mm_set1_epi32(static_cast<std::int32_t>(from));
  const __m128i width = _mm_xor_si128(_mm_set1_epi32(static_cast<std::int32_t>(span)), bias);
  const __m128i zero = _mm_setzero_si128();
  const auto codes_and_positions = [](const DocChar* at, __m128i& code, __m128i& position) {
    const __m128 a = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)));
    const __m128 b = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 2)));
    code = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
    position = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
  };
  const auto takes = [&](__m128i code, __m128i position) {
    const __m128i printable = _mm_cmplt_epi32(_mm_xor_si128(_mm_sub_epi32(code, first), bias), count);
    const __m128i inside = _mm_cmplt_epi32(_mm_xor_si128(_mm_sub_epi32(position, start), bias), width);
    return _mm_and_si128(printable, inside);
  };
  const auto store_four = [&](__m128i code) {
    const auto bytes = static_cast<std::uint32_t>(
        _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(code, zero), zero)));
    std::memcpy(w, &bytes, 4);
    w += 4;
  };
  for (; k + 8 <= stop; k += 8) {
    __m128i low, low_at, high, high_at;
    codes_and_positions(chars + k, low, low_at);
    codes_and_positions(chars + k + 4, high, high_at);
    const int low_taken = _mm_movemask_epi8(takes(low, low_at));
    const int high_taken = _mm_movemask_epi8(takes(high, high_at));
    if ((low_taken & high_taken) != 0xFFFF) {
      // The stretch ends in these eight: what the first four give, then
      // one by one.
      if (low_taken == 0xFFFF) {
        store_four(low);
        k += 4;
      }
      return k;
    }
    _mm_storel_epi64(reinterpret_cast<__m128i*>(w), _mm_packus_epi16(_mm_packs_epi32(low, high), zero));
    w += 8;
  }
  if (k + 4 <= stop) {
    __m128i code, at;
    codes_and_positions(chars + k, code, at);
    if (_mm_movemask_epi8(takes(code, at)) == 0xFFFF) {
      store_four(code);
      k += 4;
    }
  }
#else
  (void)chars, (void)stop, (void)from, (void)span, (void)w;
#endif
  return k;
}

const std::string* piece_grpprl(const WordTextContext& ctx, std::uint32_t piece) {
  if (piece >= ctx.piece_modifiers.size()) return nullptr;
  const auto& modifier = ctx.piece_modifiers[piece];
  if (!modifier || *modifier >= ctx.grpprls.size()) return nullptr;
  return &ctx.grpprls[*modifier];
}

// The flags of a character under character modifiers `grpprl`, in a
// paragraph of style `istd`, produced by a piece with `piece_modifier`.
CharFlags flags_of(const WordTextContext& ctx, std::string_view grpprl, std::uint16_t istd,
                   const std::string* piece_modifier) {
  // One walk finds the character style (its last modifier) and the flag
  // modifiers, which then apply in order over that style's flags.
  struct FlagSprm {
    std::uint16_t opcode;
    std::uint8_t operand;
  };
  std::array<FlagSprm, 16> found;
  std::size_t count = 0;
  bool more = false;
  for_each_sprm(grpprl, [&](std::uint16_t opcode, std::string_view op) {
    if (opcode == kCharStyle) {
      if (op.size() >= 2) istd = *le_u16(op, 0);
    } else if (!op.empty() && is_char_flag_sprm(opcode)) {
      if (count < found.size()) found[count++] = {opcode, static_cast<std::uint8_t>(op[0])};
      else more = true;
    }
  });
  const CharFlags base = ctx.styles.style(istd).char_flags;
  CharFlags result = base;
  if (more) {
    result = apply_char_sprms(grpprl, base, base);
  } else {
    for (std::size_t i = 0; i < count; ++i) result = apply_char_sprm(found[i].opcode, found[i].operand, result, base);
  }
  if (piece_modifier) result = apply_char_sprms(*piece_modifier, result, base);
  return result;
}

bool has_list(const ParaScalars& p) { return p.list_format && *p.list_format != 0 && *p.list_format != 0xF801; }

ListDef default_list_def(std::uint16_t list_format) {
  ListDef def;
  def.key = ~static_cast<std::uint32_t>(list_format);
  return def;
}

struct FieldFrame {
  std::string instruction;
  std::vector<Inline> result;
  bool in_result = false;
};

// One paragraph's inlines, with the open fields and the pending text run.
class InlineBuilder {
 public:
  void append_code_point(char32_t cp, CharFlags flags) {
    if (flags.bold != flags_.bold || flags.italic != flags_.italic || flags.strikethrough != flags_.strikethrough ||
        flags.code != flags_.code) {
      flush();
      flags_ = flags;
    }
    if (cp < 0x80) {
      text_.push_back(static_cast<char>(cp));
    } else {
      platform::utf8::append_code_point(text_, cp);
    }
  }
  // The pending run: text appended here takes the flags of the last
  // append_code_point.
  std::string& run_text() { return text_; }
  void flush() {
    if (text_.empty()) return;
    if (ignored_instructions_ > 0) {
      text_.clear();
      return;
    }
    if (!fields_.empty() && !fields_.back().in_result) {
      fields_.back().instruction += text_;
      text_.clear();
      return;
    }
    // Copied out at its size: the pending buffer keeps its room for the
    // next run instead of growing again from nothing. The text is copied
    // straight into its place: no Text or string to move and destroy.
    target().emplace_back(std::in_place_type<Text>, text_, flags_.bold != 0, flags_.italic != 0,
                          flags_.strikethrough != 0, flags_.code != 0);
    text_.clear();
  }
  void push(Inline&& in) {
    flush();
    if (ignored_instructions_ > 0) return;
    if (!fields_.empty() && !fields_.back().in_result) return;
    target().push_back(std::move(in));
  }
  void begin_field() {
    flush();
    if (fields_.size() >= kMaxFieldDepth) {
      ignored_.push_back(false);
      ++ignored_instructions_;
      return;
    }
    fields_.emplace_back();
  }
  void separate_field() {
    flush();
    if (!ignored_.empty()) {
      if (!ignored_.back()) {
        ignored_.back() = true;
        --ignored_instructions_;
      }
      return;
    }
    if (!fields_.empty()) fields_.back().in_result = true;
  }
  void end_field() {
    flush();
    if (!ignored_.empty()) {
      if (!ignored_.back()) --ignored_instructions_;
      ignored_.pop_back();
      return;
    }
    if (fields_.empty()) return;
    // A field without result text (form fields, most often) leaves nothing.
    if (fields_.back().result.empty()) {
      fields_.pop_back();
      return;
    }
    // Parsed where the frame lies; it goes before the inlines are pushed,
    // which then land in the enclosing field or the paragraph.
    std::vector<Inline> inlines = parse_hyperlink_field(fields_.back().instruction, std::move(fields_.back().result));
    fields_.pop_back();
    for (auto& in : inlines) push(std::move(in));
  }
  // Closes every open field and hands the paragraph's inlines over.
  std::vector<Inline> finish() {
    std::vector<Inline> out;
    out.swap(finish_in_place());
    return out;
  }
  // Closes every open field; the paragraph's inlines stay here for the
  // caller to move from, until drop_inlines().
  std::vector<Inline>& finish_in_place() {
    flush();
    while (!ignored_.empty() || !fields_.empty()) end_field();
    flags_ = CharFlags{};
    return inlines_;
  }
  void drop_inlines() { inlines_.clear(); }

 private:
  // Room for two inlines from the first: paragraphs of more than one
  // would otherwise grow the vector from one.
  std::vector<Inline>& target() {
    std::vector<Inline>& t = fields_.empty() ? inlines_ : fields_.back().result;
    if (t.capacity() == 0) t.reserve(2);
    return t;
  }
  std::vector<Inline> inlines_;
  std::vector<FieldFrame> fields_;
  std::vector<bool> ignored_;  // fields past the nesting bound: whether in their result
  std::size_t ignored_instructions_ = 0;
  std::string text_;
  CharFlags flags_;
};

class Walker {
 public:
  explicit Walker(WordTextContext& ctx) : ctx_(ctx) {}

  DocResult<std::vector<Block>> run(std::uint64_t first, std::uint64_t last) {
    last = std::min<std::uint64_t>(last, ctx_.chars.size());
    // Room for a block per 64 characters, up to a few thousand: the body's
    // blocks are otherwise moved at every doubling.
    if (last > first) out_.reserve(static_cast<std::size_t>(std::min<std::uint64_t>((last - first) / 64 + 1, 4096)));
    // The piece of the current character, advanced as the walk moves on.
    const auto& starts = ctx_.piece_starts;
    std::size_t next_start = static_cast<std::size_t>(
        std::upper_bound(starts.begin(), starts.end(), first,
                         [](std::uint64_t i, const WordTextContext::PieceStart& p) { return i < p.first_char; }) -
        starts.begin());
    piece_ = next_start == 0 ? 0 : starts[next_start - 1].piece;
    for (std::uint64_t i = first; i < last; ++i) {
      while (next_start < starts.size() && starts[next_start].first_char <= i) piece_ = starts[next_start++].piece;
      if (!ctx_.note_refs.empty()) {
        if (const auto it = ctx_.note_refs.find(i); it != ctx_.note_refs.end()) {
          builder_.push(Inline{NoteRef{it->second}});
          continue;
        }
      }
      const DocChar c = ctx_.chars[i];
      switch (c.code_point) {
        case 0x01:
          if (auto r = picture(c.file_position); !r) return std::unexpected(r.error());
          break;
        case 0x07:
        case 0x0C:
        case 0x0D:
        case 0x0E:
          if (auto r = paragraph_end(c); !r) return std::unexpected(r.error());
          break;
        case 0x09: text(c, U' '); break;
        case 0x0B: builder_.push(Inline{LineBreak{}}); break;
        case 0x13: builder_.begin_field(); break;
        case 0x14: builder_.separate_field(); break;
        case 0x15: builder_.end_field(); break;
        case 0x1E: text(c, U'-'); break;
        default:
          if (c.code_point < 0x20 || (c.code_point >= 0x7F && c.code_point <= 0x9F)) break;
          text(c, c.code_point);
          i = plain_stretch(i, std::min<std::uint64_t>(last, next_start < starts.size() ? starts[next_start].first_char : last));
          break;
      }
    }
    std::vector<Inline> trailing = builder_.finish();
    cell_style_.flush(cell_blocks_);
    if (auto r = finish_table(); !r) return std::unexpected(r.error());
    if (!all_blank(trailing)) {
      doc_style_.flush(out_);
      flush_pending_list_items(out_, pending_list_);
      out_.emplace_back(Paragraph{std::move(trailing)});
    }
    doc_style_.flush(out_);
    flush_pending_list_items(out_, pending_list_);
    return std::move(out_);
  }

 private:
  static bool all_blank(const std::vector<Inline>& inlines) {
    return std::all_of(inlines.begin(), inlines.end(), [](const Inline& in) {
      // Most runs start with a visible ASCII character: not blank, no call.
      if (const Text* t = in.get_if<Text>(); t && !t->text.empty()) {
        const auto first = static_cast<unsigned char>(t->text.front());
        if (first > 0x20 && first < 0x7F) return false;
      }
      return inline_is_blank(in);
    });
  }

  static constexpr std::uint64_t kStretchWindow = 4096;

  // After character `i` went through text(): appends the printable
  // characters that follow it, before `end` (the next piece), while they
  // stay in the cached runs, straight to the pending run. Returns the index
  // of the last character taken.
  std::uint64_t plain_stretch(std::uint64_t i, std::uint64_t end) {
    if (!ctx_.note_refs.empty() || !cache_valid_ || cached_flags_.deleted) return i;
    const DocChar* chars = ctx_.chars.data();
    const std::uint32_t from = cached_from_, span = cached_to_ - cached_from_;
    std::string& out = builder_.run_text();
    std::uint64_t j = i + 1;
    while (j < end) {
      // Printable ASCII, written as it is found; a window at a time, so the
      // run's buffer grows by what a window can take, not by the whole piece.
      const std::uint64_t stop = std::min<std::uint64_t>(end, j + kStretchWindow);
      const std::size_t old = out.size();
      // By value, so the byte stores cannot alias what the loop reads.
      out.resize_and_overwrite(old + (stop - j), [&j, chars, stop, from, span, old](char* p, std::size_t) {
        char* w = p + old;
        std::uint64_t k = take_ascii_in_lanes(chars, j, stop, from, span, w);
        while (k < stop && chars[k].code_point - 0x20u < 0x5Fu && chars[k].file_position - from < span)
          *w++ = static_cast<char>(chars[k++].code_point);
        j = k;
        return static_cast<std::size_t>(w - p);
      });
      if (j == stop && stop < end) continue;
      // Other printable characters one by one; controls (C0 and C1) and
      // anything past the runs end the stretch.
      if (j >= end || chars[j].code_point < 0xA0 || chars[j].file_position - from >= span) break;
      platform::utf8::append_code_point(out, chars[j].code_point);
      ++j;
    }
    return j - 1;
  }

  void text(const DocChar& c, char32_t cp) {
    const std::uint32_t piece = piece_;
    if (!cache_valid_ || piece != cached_piece_ || c.file_position < cached_from_ || c.file_position >= cached_to_) {
      refresh_flags(c.file_position, piece);
    }
    if (cached_flags_.deleted) return;
    builder_.append_code_point(cp, cached_flags_);
  }

  // Finds the runs at `position` and the span of file positions over which
  // they (and so the flags) stay the same. The flags are worked out again
  // only when what they depend on changed: a new paragraph run mostly keeps
  // its style and character run.
  void refresh_flags(std::uint32_t position, std::uint32_t piece) {
    std::uint32_t from = 0, to = std::numeric_limits<std::uint32_t>::max();
    const ChpxRun* chpx = narrow(ctx_.character_runs, position, chpx_hint_, from, to);
    const PapxRun* papx = narrow(ctx_.paragraph_runs, position, papx_hint_, from, to);
    const std::string_view grpprl = chpx ? chpx->grpprl : std::string_view();
    const FlagsKey key{grpprl.data(), grpprl.size(), papx ? papx->istd : std::uint16_t{0}, piece_grpprl(ctx_, piece)};
    if (!flags_known_ || !(key == flags_key_)) {
      // Runs of one page that share their modifiers point at the same
      // bytes: a small table keyed by where they are answers most repeats.
      FlagsMemo& memo = flags_memo_[(reinterpret_cast<std::uintptr_t>(key.grpprl) ^ key.istd ^
                                     (reinterpret_cast<std::uintptr_t>(key.piece_grpprl) >> 4)) %
                                    flags_memo_.size()];
      if (!memo.used || !(memo.key == key)) {
        memo.key = key;
        memo.flags = flags_of(ctx_, grpprl, key.istd, key.piece_grpprl);
        memo.used = true;
      }
      cached_flags_ = memo.flags;
      flags_key_ = key;
      flags_known_ = true;
    }
    cached_from_ = from;
    cached_to_ = to;
    cached_piece_ = piece;
    cache_valid_ = true;
  }

  // Narrows [from, to) to the positions whose run lookup gives the same
  // answer as `position`'s (the same run, or no run); returns that run.
  template <typename Run>
  static const Run* narrow(const std::vector<Run>& runs, std::uint32_t position, std::size_t& hint,
                           std::uint32_t& from, std::uint32_t& to) {
    const auto next = runs.begin() + static_cast<std::ptrdiff_t>(runs_after(runs, position, hint));
    if (next != runs.end()) to = std::min(to, next->start);
    if (next == runs.begin()) return nullptr;
    const Run& prev = *std::prev(next);
    if (position < prev.end) {
      from = std::max(from, prev.start);
      to = std::min(to, prev.end);
      return &prev;
    }
    from = std::max(from, prev.end);
    return nullptr;
  }

  DocResult<void> picture(std::uint32_t position) {
    const ChpxRun* run = run_at_near(ctx_.character_runs, position, chpx_hint_);
    if (!run) return {};
    const auto location = find_sprm(run->grpprl, kPictureLocation, 4);
    if (!location) return {};
    const std::uint32_t offset = *le_u32(*location, 0);
    const std::string_view data = ctx_.data_stream;
    const auto length = le_u32(data, offset);
    const auto header = le_u16(data, std::uint64_t{offset} + 4);
    if (!length || !header) return {};
    if (!fits(data.size(), offset, *length)) {
      LOG_DEBUG(kTarget, "picture data out of bounds in the Data stream");
      return {};
    }
    const std::uint64_t skip = std::min<std::uint64_t>(*header, *length);
    const std::string_view body = data.substr(offset + skip, *length - skip);
    auto blip = officeart::find_officeart_picture(body, kPictureCap);
    if (!blip) {
      LOG_DEBUG(kTarget, "skipping picture with no supported blip payload");
      return {};
    }
    auto index = ctx_.assets.add(std::string(blip->mime_type), "data/pic" + std::to_string(offset) + "." +
                                                                   std::string(blip->extension),
                                 blip->bytes);
    if (!index) return std::unexpected(index.error());
    builder_.push(Inline{Image{"", ImageSource{ImageSource::Asset{*index}}}});
    return {};
  }

  // The paragraph's properties but its table definition, which `def`
  // points at where it lives (style, run or the piece's cached properties:
  // all outlive the walk), so rows do not copy it.
  ParaScalars effective_props(std::uint32_t position, std::uint32_t piece, std::uint16_t& istd, const TableDef*& def) {
    const PapxRun* run = run_at_near(ctx_.paragraph_runs, position, papx_end_hint_);
    istd = run ? run->istd : 0;
    const ParaProps& style = ctx_.styles.style(istd).paragraph;
    ParaScalars props;
    merge_para_scalars(props, style);
    props.outline_level = style.outline_level;
    def = style.table_def ? &*style.table_def : nullptr;
    if (run) {
      const ParaProps& own = ctx_.paragraph_props[run->props];
      merge_para_scalars(props, own);
      if (own.table_def) def = &*own.table_def;
    }
    if (const std::string* g = piece_grpprl(ctx_, piece)) {
      auto [it, fresh] = piece_props_.try_emplace(piece);
      if (fresh) apply_para_sprms(*g, {}, it->second);
      merge_para_scalars(props, it->second);
      if (it->second.table_def) def = &*it->second.table_def;
    }
    return props;
  }

  void cell_paragraph(const DocStyle& style, std::vector<Inline>&& inlines) {
    if (style.block_kind == BlockStyleKind::None) {
      cell_style_.flush(cell_blocks_);
      if (!all_blank(inlines)) cell_blocks_.emplace_back(std::in_place_type<Paragraph>, std::move(inlines));
    } else {
      cell_style_.push(style.block_kind, std::move(inlines), cell_blocks_);
    }
  }

  // The paragraph's inlines are moved from where the builder holds them:
  // no vector per paragraph to hand over and destroy.
  DocResult<void> paragraph_end(const DocChar& c) {
    auto done = end_paragraph(c, builder_.finish_in_place());
    builder_.drop_inlines();
    return done;
  }

  DocResult<void> end_paragraph(const DocChar& c, std::vector<Inline>& inlines) {
    std::uint16_t istd = 0;
    const TableDef* def = nullptr;
    const ParaScalars props = effective_props(c.file_position, piece_, istd, def);
    const DocStyle& style = ctx_.styles.style(istd);
    if (c.code_point == 0x07 || props.in_table == 1) {
      doc_style_.flush(out_);
      flush_pending_list_items(out_, pending_list_);
      if ((props.table_depth && *props.table_depth >= 2) || props.inner_cell == 1 || props.inner_row_end == 1 ||
          c.code_point != 0x07) {
        cell_paragraph(style, std::move(inlines));
      } else if (props.row_end == 1) {
        cell_style_.flush(cell_blocks_);
        if (!row_cells_.empty()) push_row(def);
      } else {
        cell_paragraph(style, std::move(inlines));
        cell_style_.flush(cell_blocks_);
        row_cells_.emplace_back(std::move(cell_blocks_));
        cell_blocks_.clear();
      }
      return {};
    }
    if (auto r = finish_table(); !r) return r;
    if (style.block_kind != BlockStyleKind::None) {
      flush_pending_list_items(out_, pending_list_);
      doc_style_.push(style.block_kind, std::move(inlines), out_);
      return {};
    }
    if (all_blank(inlines)) {
      doc_style_.flush(out_);
      flush_pending_list_items(out_, pending_list_);
      return {};
    }
    std::optional<std::uint8_t> heading;
    if (style.is_heading) {
      heading = style.heading_level;
    } else if (props.outline == 1) {
      heading = props.outline_level;
    }
    if (heading) {
      doc_style_.flush(out_);
      flush_pending_list_items(out_, pending_list_);
      clear_inline_styles(inlines, InlineStyleFlags{style.char_flags.bold != 0, style.char_flags.italic != 0,
                                                    style.char_flags.strikethrough != 0});
      if (has_list(props)) {
        if (const ListDef* found = ctx_.lists.find(*props.list_format)) {
          const std::uint8_t level = props.list_level.value_or(0);
          const std::uint8_t kind = found->levels[std::min<std::uint8_t>(level, 8)].style;
          if (kind != 0 && kind != 255) {
            auto [number, label] = next_list_number(*props.list_format, *found, level);
            const std::string text =
                label ? *label : markdown::list_label(static_cast<ListKind>(kind), number);
            inlines.insert(inlines.begin(), Inline{Text{text + " "}});
          }
        }
      }
      out_.emplace_back(Heading{std::move(inlines), std::nullopt, *heading});
      return {};
    }
    if (has_list(props)) {
      const std::uint8_t level = props.list_level.value_or(0);
      const ListDef* found = ctx_.lists.find(*props.list_format);
      // Built only when the list is not defined.
      std::optional<ListDef> fallback;
      if (!found) fallback = default_list_def(*props.list_format);
      const ListDef& def = found ? *found : *fallback;
      const std::uint8_t kind = def.levels[std::min<std::uint8_t>(level, 8)].style;
      if (kind != 255) {
        std::uint64_t number = 0;
        std::optional<std::string> label;
        if (kind != 0) std::tie(number, label) = next_list_number(*props.list_format, def, level);
        doc_style_.flush(out_);
        PendingListItem item;
        item.item.blocks.emplace_back(Paragraph{std::move(inlines)});
        item.item.label = std::move(label);
        item.list_id = def.key;
        item.kind = static_cast<ListKind>(std::min<std::uint8_t>(kind, 5));
        item.level = level;
        item.number = number;
        pending_list_.push_back(std::move(item));
        return {};
      }
    }
    doc_style_.flush(out_);
    flush_pending_list_items(out_, pending_list_);
    out_.emplace_back(std::in_place_type<Paragraph>, std::move(inlines));
    return {};
  }

  std::pair<std::uint64_t, std::optional<std::string>> next_list_number(std::uint16_t list_format, const ListDef& def,
                                                                       std::uint8_t raw_level) {
    const std::uint8_t level = std::min<std::uint8_t>(raw_level, 8);
    const bool used = !ctx_.used_list_levels.emplace(list_format, level).second;
    ListCounters& counters = ctx_.list_counters[def.key];
    const ListDefLevel& lvl = def.levels[level];
    std::uint64_t number;
    if (def.start_overrides[level] && !used) {
      number = *def.start_overrides[level];
    } else if (counters.seen[level]) {
      const std::uint64_t c = counters.counters[level];
      number = c == std::numeric_limits<std::uint64_t>::max() ? c : c + 1;
    } else {
      number = lvl.start;
    }
    counters.counters[level] = number;
    counters.seen[level] = true;
    if (raw_level < 8) {
      for (std::size_t deeper = level + 1u; deeper < 9; ++deeper) {
        const ListDefLevel& d = def.levels[deeper];
        if (d.no_restart == 1 && level >= d.restart_limit) continue;
        counters.seen[deeper] = false;
      }
    }
    if (lvl.style == 255) return {number, std::nullopt};
    return {number, list_level_label(lvl, number, def, counters)};
  }

  static std::optional<std::string> list_level_label(const ListDefLevel& lvl, std::uint64_t number, const ListDef& def,
                                                     const ListCounters& counters) {
    if (lvl.segments.empty()) return std::nullopt;
    std::string label;
    for (const auto& segment : lvl.segments) {
      if (const auto* literal = std::get_if<std::string>(&segment)) {
        label += *literal;
        continue;
      }
      const std::size_t p = std::min<std::uint8_t>(std::get<std::uint8_t>(segment), 8);
      const std::uint64_t value = counters.seen[p] ? counters.counters[p] : def.levels[p].start;
      std::uint8_t style = lvl.legal ? 1 : def.levels[p].style;
      if (style == 255 || style > 5) style = 1;
      label += markdown::format_list_label(static_cast<ListKind>(style), value);
    }
    const std::uint8_t own = lvl.style > 5 ? 1 : lvl.style;
    if (label == markdown::list_label(static_cast<ListKind>(own), number)) return std::nullopt;
    return label;
  }

  // The cells gathered so far become a grid row, placed by `def`'s edges and
  // merge flags (without one, cells 1000 units wide).
  void push_row(const TableDef* def) {
    // Room for a few rows from the first: tables mostly have some.
    if (rows_.capacity() == 0) rows_.reserve(8);
    GridRow& g = rows_.emplace_back();
    g.header = def && def->header != 0;
    // The gathered cells become the row's as they are; the next row
    // likely has as many.
    g.cells.swap(row_cells_);
    row_cells_.reserve(g.cells.size());
    for (std::size_t k = 0; k < g.cells.size(); ++k) {
      GridCell& cell = g.cells[k];
      if (def && k + 1 < def->edge_count) {
        cell.right_edge = def->edges[k + 1];
      } else {
        cell.right_edge = static_cast<std::int64_t>(k + 1) * 1000;
      }
      if (def && k < def->cells) {
        cell.merge_first = (def->merge_first >> k) & 1;
        cell.merged = (def->merged >> k) & 1;
        cell.vmerge_first = (def->vmerge_first >> k) & 1;
        cell.vmerged = (def->vmerged >> k) & 1;
      }
    }
  }

  DocResult<void> finish_table() {
    // Asked at every paragraph outside tables too: mostly no table is open.
    if (rows_.empty() && row_cells_.empty() && cell_blocks_.empty() && cell_style_.idle()) return {};
    cell_style_.flush(cell_blocks_);
    if (!cell_blocks_.empty()) {
      row_cells_.emplace_back(std::move(cell_blocks_));
      cell_blocks_.clear();
    }
    if (!row_cells_.empty()) push_row(nullptr);
    if (rows_.empty()) return {};
    auto table = grid_to_table(std::move(rows_));
    rows_.clear();
    if (!table) return std::unexpected(table.error());
    if (*table) out_.push_back(std::move(**table));
    return {};
  }

  WordTextContext& ctx_;
  InlineBuilder builder_;
  std::vector<GridRow> rows_;
  // Each piece's own paragraph properties, read once.
  std::unordered_map<std::uint32_t, ParaProps> piece_props_;
  std::vector<GridCell> row_cells_;  // the open row's cells, placed when it ends
  std::vector<Block> cell_blocks_;
  BlockStyleState cell_style_;
  std::vector<Block> out_;
  BlockStyleState doc_style_;
  std::vector<PendingListItem> pending_list_;
  std::uint32_t piece_ = 0;  // the piece of the character being walked
  // Where the run searches ended last: the walk mostly moves forward.
  std::size_t chpx_hint_ = 0, papx_hint_ = 0, papx_end_hint_ = 0;
  bool cache_valid_ = false;
  std::uint32_t cached_piece_ = 0;
  std::uint32_t cached_from_ = 0;
  std::uint32_t cached_to_ = 0;
  CharFlags cached_flags_;
  // What a character's flags depend on: its character modifiers (by
  // where they are), its paragraph style and its piece's modifiers.
  struct FlagsKey {
    const char* grpprl = nullptr;
    std::size_t grpprl_size = 0;
    std::uint16_t istd = 0;
    const std::string* piece_grpprl = nullptr;
    bool operator==(const FlagsKey&) const = default;
  };
  struct FlagsMemo {
    FlagsKey key;
    CharFlags flags;
    bool used = false;
  };
  bool flags_known_ = false;
  FlagsKey flags_key_;
  std::array<FlagsMemo, 61> flags_memo_{};
};

}  // namespace

CharFlags char_props_at(const WordTextContext& ctx, std::uint32_t position, std::uint32_t piece) {
  const PapxRun* para = run_at(ctx.paragraph_runs, position);
  const ChpxRun* run = run_at(ctx.character_runs, position);
  return flags_of(ctx, run ? run->grpprl : std::string_view(), para ? para->istd : 0, piece_grpprl(ctx, piece));
}

DocResult<std::vector<Block>> doc_text_to_blocks(WordTextContext& ctx, std::uint64_t first, std::uint64_t last) {
  return Walker(ctx).run(first, last);
}

}  // namespace dovrel::doc
