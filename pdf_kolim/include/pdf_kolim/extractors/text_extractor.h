#pragma once
// The interpreter state of text extraction: one extractor per content
// stream, fed operator by operator, ending with the page's spans. Glyphs of
// consecutive showing operators gather in one pending run that flush points
// finish into a TextSpan.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "pdf_kolim/content/dispatch.h"
#include "pdf_kolim/content/graphics_state.h"
#include "pdf_kolim/error.h"
#include "pdf_kolim/extractors/span_merging.h"
#include "pdf_kolim/extractors/tj_glyph.h"
#include "pdf_kolim/fonts/font_info.h"
#include "pdf_kolim/fonts/unicode_decode.h"
#include "pdf_kolim/object.h"
#include "pdf_kolim/operator.h"
#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

class PdfDocument;

struct TextExtractionConfig {
  float fixed_tj_threshold = -120.0f;
  float margin_ratio = 0.1f;
  bool adaptive_tj_threshold = false;
  bool word_boundary_mode = false;
};

// Strings are cut to this many bytes before decoding.
inline constexpr std::size_t kMaxShownStringBytes = 32767;

// The pending run of glyphs.
struct TjSpanBuffer {
  std::string text;
  CharWidths char_widths;  // text space, before x_scale
  std::optional<std::string> font_name;
  std::optional<std::uint32_t> mcid;
  Matrix start_matrix;
  std::array<float, 3> color{0, 0, 0};
  float char_spacing = 0;
  float word_spacing = 0;
  float horizontal_scaling = 100;
  float advance = 0;
  float font_size = 0;
  std::array<float, 2> origin{0, 0};
  float x_scale = 1;
  float rotation_degrees = 0;
  float text_rise = 0;
  std::uint16_t font_weight = 400;
  bool is_italic = false;
  bool is_monospace = false;
  bool mirrored = false;
  std::uint8_t wmode = 0;
  std::uint8_t render_mode = 0;

  static TjSpanBuffer create(const GraphicsState& state, std::optional<std::uint32_t> mcid, const SharedFontInfo& font);
};

// What a run takes from the matrices, font size, render mode and font in
// force, kept with those inputs: a page drawn a glyph at a time starts a
// run per glyph under the same ones. Inputs compare bit for bit.
struct RunStyleMemo {
  std::array<float, 9> inputs{};  // CTM a-d, text matrix a-d, font size
  SharedFontInfo font;            // held, so the pointer is not reused
  std::uint8_t render_mode = 0;
  bool valid = false;
  float font_size = 0;
  float x_scale = 1;
  float rotation_degrees = 0;
  std::uint16_t font_weight = 400;
  bool mirrored = false;
  bool is_italic = false;
  bool is_monospace = false;
};

// Character, advance and width of each one-byte code that character mode's
// simple-font origins loop has placed, kept with what they are worked out
// from: a page's strings mostly show one font at one size and spacing, and
// their codes repeat. Inputs compare bit for bit.
struct OriginCodeMemo {
  struct Code {
    char32_t ch;    // 0: the loop stops at the code
    bool shown;     // not a control character
    float full;     // the move along the text line
    float advance;  // the glyph's width on the page
  };
  SharedFontInfo font;  // held, so the pointer is not reused
  std::array<float, 5> inputs{};  // font size, horizontal scale, char and word spacing, x scale
  // A code's entry holds when its stamp is the generation of the inputs.
  std::uint32_t generation = 0;
  std::array<std::uint32_t, 256> stamps{};
  std::array<Code, 256> codes;
};

// The angle of text drawn with `m` (text matrix times CTM), snapped to
// 0, 90, 180 or -90 within 5 degrees.
float run_rotation_degrees(const Matrix& m);
// Monospace class of a run's font (render mode and name rules).
bool run_font_is_monospace(const FontInfo* font, std::uint8_t render_mode);

struct MarkedContentEntry {
  std::string tag;
  std::optional<std::string> actual_text;
  std::optional<std::string> expansion;
  std::optional<std::uint32_t> mcid;
  bool is_artifact = false;
  bool actual_text_emitted = false;
  bool hidden = false;
  bool placed_pdf = false;
  std::optional<ArtifactType> artifact_type;
};

// The artifact type the properties of an /Artifact section name, if any.
std::optional<ArtifactType> parse_artifact_type(const Dictionary& properties);

// A copy of a BDC property list: inline, or named in the resources'
// /Properties (which needs both resources and document). None otherwise.
std::optional<Dictionary> resolve_marked_content_properties(const Object& properties,
                                                            const std::optional<Object>& resources,
                                                            PdfDocument* document);

// A form drawn at one place in one text state: the form's spans there are
// the same on every page, so they are cached under this key. Matrix
// components and text-state numbers are kept x1000, rounded.
struct FormPlacementKey {
  std::uint32_t ref_id = 0;
  std::uint16_t ref_gen = 0;
  std::array<std::int64_t, 6> ctm{};
  // The state a form without its own marked content passes to its spans.
  std::optional<std::uint32_t> mcid;
  std::optional<ArtifactType> artifact_type;
  std::array<std::int64_t, 3> fill{};
  std::optional<std::string> font_name;
  std::array<std::int64_t, 5> text_state{};  // size, Tc, Tw, Tz, Ts
  std::uint8_t render_mode = 0;
  // Member by member, as a defaulted three-way comparison would order them
  // (spelled out: not every standard library orders arrays that way yet).
  friend bool operator<(const FormPlacementKey& a, const FormPlacementKey& b) {
    return std::tie(a.ref_id, a.ref_gen, a.ctm, a.mcid, a.artifact_type, a.fill, a.font_name, a.text_state,
                    a.render_mode) < std::tie(b.ref_id, b.ref_gen, b.ctm, b.mcid, b.artifact_type, b.fill,
                                              b.font_name, b.text_state, b.render_mode);
  }
  friend bool operator==(const FormPlacementKey&, const FormPlacementKey&) = default;
};

// Forms followed per extraction and their nesting below the page.
inline constexpr std::uint32_t kMaxFormsFollowed = 500;
inline constexpr std::uint32_t kMaxFormDepth = 10;

// A character of character mode as glyph matching reads it: code point,
// box, origin and glyph width.
struct PlacedChar {
  char32_t ch = 0;
  Rect bbox;
  std::array<float, 2> origin{0, 0};
  float glyph_width = 0;
};

class TextExtractor final : public OperatorSink {
 public:
  explicit TextExtractor(const TextExtractionConfig& config = {});

  bool filters_content() const override;
  PdfResult<void> handle_operator(const Operator& operation) override { return handle_text_operator(operation); }
  // One operator of the content stream, in stream order.
  PdfResult<void> handle_text_operator(const Operator& operation);

  // Finishes the pending run (the end of a page or any flush point).
  void flush_span_buffer();
  // Finishes a run with its own spacing values into a span.
  void finish_span_buffer(TjSpanBuffer&& run);

  void set_excluded_inks(std::set<std::string> inks) { excluded_inks_ = std::move(inks); }
  void set_hidden_ocg_names(std::set<std::string> groups) { hidden_ocgs_ = std::move(groups); }
  const std::set<std::string>& excluded_inks() const { return excluded_inks_; }
  // MCIDs of every BDC seen so far; leaves the set empty.
  std::set<std::uint32_t> take_seen_mcids() { return std::exchange(seen_mcids_, {}); }
  // A reference loaded through the document; the reference itself when
  // that fails or no document is set; anything else copied.
  Object resolve_object(const Object& object) const;
  // Whether the named fill colour space uses an excluded ink (Separation
  // or DeviceN); changes nothing.
  bool set_color_space(const std::string& name) const;
  // The bottom scope becomes page `index` (pushed when the stack is empty).
  void set_page_index(std::uint32_t index) {
    if (scope_stack_.empty()) scope_stack_.emplace_back(McidScope{McidScope::Page{index}});
    else scope_stack_.front() = McidScope{McidScope::Page{index}};
  }
  void set_resources(std::optional<Object> resources) { resources_ = std::move(resources); }
  void set_document(PdfDocument* document) { document_ = document; }
  void set_keep_placed_pdf_text(bool keep) { keep_placed_pdf_text_ = keep; }
  void add_font(std::string name, SharedFontInfo font) { page_fonts_[std::move(name)] = std::move(font); }
  const std::map<std::string, SharedFontInfo, std::less<>>& page_fonts() const { return page_fonts_; }
  // The marked-content scope stack, innermost last.
  std::vector<McidScope>& mcid_scope_stack() { return scope_stack_; }

  // Gives every Type0 Identity font without a cmap of its own the cmap of
  // the best subset of the same font on the page (the map's copy only).
  void share_truetype_cmaps();
  const PageFontMap& fonts() const { return page_fonts_; }
  // Joins the span list (in reading order) into line pieces.
  void merge_spans();
  SpanMergeSettings merge_settings() const;
  void set_spans(std::vector<TextSpan> spans) { spans_ = std::move(spans); }
  void set_word_boundary_mode(bool on) { config_.word_boundary_mode = on; }
  std::vector<TextSpan>& mutable_spans() { return spans_; }
  // Room for the raw spans of `content_bytes` of content, made before it
  // is interpreted: growing the list span by span moves every span again
  // at each doubling and touches fresh pages each time.
  void reserve_raw_spans(std::size_t content_bytes);
  std::vector<TextChar>& mutable_chars() { return chars_; }
  std::vector<PlacedChar>& mutable_placed_chars() { return placed_chars_; }
  // Drops spans and characters of an earlier use and restarts the sequence.
  void reset_output() {
    spans_.clear();
    chars_.clear();
    placed_chars_.clear();
    span_sequence_ = 0;
  }

  float tj_threshold() const {
    return config_.adaptive_tj_threshold ? adaptive_tj_threshold() : config_.fixed_tj_threshold;
  }
  // Inline: every run and space span asks.
  bool text_suppressed() const {
    return hidden_entries_ > 0 || fill_is_excluded_ink_ || (placed_entries_ > 0 && !keep_placed_pdf_text_);
  }

  // Follows a Do into a Form XObject of the current resources and
  // interprets its content in place. Fails only when loading an object fails.
  PdfResult<void> extract_xobject_text(const std::string& name);
  std::uint32_t forms_followed() const { return forms_followed_; }

  // Spans (the default) or characters.
  void set_span_mode(bool on) { span_mode_ = on; }
  // Characters as placed records (placed_chars) instead of full ones, for
  // callers that match glyph positions and nothing else.
  void set_char_positions_only(bool on) { char_positions_only_ = on; }
  const std::vector<TextChar>& chars() const { return chars_; }
  std::vector<TextChar> take_chars() { return std::move(chars_); }
  std::vector<PlacedChar> take_placed_chars() { return std::move(placed_chars_); }
  // Character mode: one TextChar per character of the string's codes.
  void show_text_chars(std::string_view bytes);
  // The same for a TJ array's strings, with a space character at each
  // adjustment past the threshold.
  void show_text_array_chars(const std::vector<TextArrayElement>& elements);

  const std::vector<TextSpan>& spans() const { return spans_; }
  std::vector<TextSpan> take_spans() { return std::move(spans_); }
  const GraphicsStateStack& state_stack() const { return state_stack_; }
  const std::set<std::uint32_t>& actual_text_mcids() const { return actual_text_mcids_; }
  bool reversed_chars() const { return reversed_chars_; }
  std::optional<std::uint32_t> current_mcid() const { return current_mcid_; }
  std::uint64_t span_sequence() const { return span_sequence_; }

 private:
  GraphicsState& state() { return state_stack_.current_mut(); }
  void ensure_run();
  // TjSpanBuffer::create into `run`, the style from the memo when its
  // inputs are unchanged.
  void start_run(TjSpanBuffer& run);
  // start_run for a run that began under the state in force but for the
  // text origin, and whose text a finished span took.
  void restart_run(TjSpanBuffer& run);
  PdfResult<void> append_string_to_span_buffer(std::string_view bytes);
  // Decodes a string into `run`, returning the advance it adds.
  PdfResult<float> append_string(TjSpanBuffer& run, std::string_view bytes);
  // The text of each code of one Identity-encoded Type0 font, as the
  // string decoder gives it, so a page drawn a glyph at a time decodes each
  // code once. Held per font of the page; the handle keeps the font alive,
  // so a pointer is never reused for another font.
  // Each code's glyph width is kept beside its text.
  struct GlyphCode {
    std::string text;
    float width = 0;  // FontInfo::glyph_width of the code
  };
  struct GlyphTextCache {
    GlyphTextCache(SharedFontInfo f, CodeWidthMode m, bool preserve)
        : font(std::move(f)), mode(m), preserve_unmapped(preserve) {}
    // A copy's map has nodes of its own: its recent table starts empty.
    GlyphTextCache(const GlyphTextCache& o)
        : font(o.font), mode(o.mode), preserve_unmapped(o.preserve_unmapped), text(o.text) {}
    GlyphTextCache& operator=(const GlyphTextCache& o) {
      if (this != &o) {
        font = o.font;
        mode = o.mode;
        preserve_unmapped = o.preserve_unmapped;
        text = o.text;
        recent.fill(Recent{});
      }
      return *this;
    }
    // The map's nodes move with it, and the recent table with them.
    GlyphTextCache(GlyphTextCache&& o) noexcept
        : font(std::move(o.font)), mode(o.mode), preserve_unmapped(o.preserve_unmapped), text(std::move(o.text)),
          recent(o.recent) {
      o.clear();
    }
    GlyphTextCache& operator=(GlyphTextCache&& o) noexcept {
      if (this != &o) {
        font = std::move(o.font);
        mode = o.mode;
        preserve_unmapped = o.preserve_unmapped;
        text = std::move(o.text);
        recent = o.recent;
        o.clear();
      }
      return *this;
    }

    SharedFontInfo font;
    CodeWidthMode mode = CodeWidthMode::TwoByte;
    bool preserve_unmapped = false;
    std::unordered_map<std::uint32_t, GlyphCode> text;
    // The last entry found per low byte of the code, ahead of the map's
    // hashing; node entries stay where they are as the map grows.
    struct Recent {
      std::uint32_t code_plus_one = 0;  // 0: none
      const GlyphCode* glyph = nullptr;
    };
    std::array<Recent, 256> recent{};
    const GlyphCode* find(std::uint32_t code) {
      Recent& r = recent[code & 0xFFu];
      if (r.code_plus_one == code + 1) return r.glyph;
      auto hit = text.find(code);
      if (hit == text.end()) return nullptr;
      r = {code + 1, &hit->second};
      return r.glyph;
    }
    void clear() {
      text.clear();
      recent.fill(Recent{});
    }
  };
  GlyphTextCache* glyph_text_cache(const SharedFontInfo& font);
  [[gnu::noinline]] void switch_glyph_cache_font(const SharedFontInfo& font);
  // The font of the last cache lookup and its cache (none: not cached).
  SharedFontInfo glyph_cache_font_;
  std::optional<std::size_t> glyph_cache_index_;
  PdfResult<void> show_text(std::string_view bytes);
  PdfResult<void> show_text_array(const std::vector<TextArrayElement>& elements);
  void advance_only(const std::vector<TextArrayElement>& elements);
  PdfResult<void> insert_tj_space_spans(const std::vector<TextArrayElement>& elements);
  // Word-boundary mode: one span per word of the TJ's glyphs.
  PdfResult<void> show_tj_words(const std::vector<TextArrayElement>& elements);
  void emit_word_span(std::span<const TjGlyph> word);
  // What the space spans of one TJ array share: all they read of the
  // state but the text origin, which is all the array moves.
  struct SpaceShape;
  SpaceShape space_shape() const;
  void emit_space_span(const SpaceShape& shape);
  void fill_space_span(TextSpan& span, const SpaceShape& shape);
  float adaptive_tj_threshold() const;
  struct CharShow;
  CharShow char_show() const;
  // The memo of the codes of the current font under `inputs`, emptied when
  // they or the font differ from the last show's.
  OriginCodeMemo& origin_code_memo(const std::array<float, 5>& inputs);
  void show_chars(const CharShow& show, std::string_view bytes);
  // A TJ array whose strings' codes mostly take the simple-font loop, and
  // a number of one: a space when it is wide enough, the origin moved.
  void show_simple_array_origins(const CharShow& show, const std::vector<TextArrayElement>& elements);
  void tj_adjustment_chars(const CharShow& show, float n);
  float tj_char_shift(float n) const;
  void emit_space_char(const CharShow& show, float tx);
  void record_tj_offset(float n);
  // Inline: a TJ moves the origin after every string and number.
  void move_text_origin(float shift) {
    GraphicsState& gs = state_stack_.current_mut();
    Matrix& tm = gs.text_matrix;
    move_origin(tm.e, tm.f, tm, gs.wmode == 0, shift);
  }
  // The origin (e, f) of text matrix `tm` moved by `shift` along its first
  // column (horizontal writing) or its second.
  static void move_origin(float& e, float& f, const Matrix& tm, bool horizontal, float shift) {
    if (horizontal) {
      e += shift * tm.a;
      f += shift * tm.b;
    } else {
      e += shift * tm.c;
      f += shift * tm.d;
    }
  }
  TextSpan make_span(TjSpanBuffer& run, bool flushed);
  // make_span into a default-constructed span; takes the run's text, widths
  // and font name.
  void fill_span(TextSpan& span, TjSpanBuffer& run, bool flushed);
  // Inline: every span made asks.
  std::optional<ArtifactType> innermost_artifact_type() const {
    if (artifact_type_entries_.empty()) return std::nullopt;
    return marked_content_[artifact_type_entries_.back()].artifact_type;
  }
  MarkedContentEntry* innermost_actual_text();
  void set_font(const std::string& name, float size);
  void lookup_current_font();
  bool run_continues(const op::SetTextMatrix& m);
  void push_marked_content(MarkedContentEntry entry);
  void pop_marked_content();
  void set_fill_excluded(bool excluded);
  void set_fill_components(const std::vector<float>& c, bool by_n);
  void set_stroke_components(const std::vector<float>& c, bool by_n);

  TextExtractionConfig config_;
  std::vector<TextSpan> spans_;
  std::vector<TextChar> chars_;
  std::vector<PlacedChar> placed_chars_;
  bool span_mode_ = true;
  bool char_positions_only_ = false;
  std::uint64_t span_sequence_ = 0;
  GraphicsStateStack state_stack_;
  std::vector<MarkedContentEntry> marked_content_;
  // Counts and index stacks, so pushes and pops stay O(1) on deep stacks.
  std::size_t hidden_entries_ = 0;
  std::size_t placed_entries_ = 0;
  std::vector<std::size_t> mcid_entries_;
  std::vector<std::size_t> actual_text_entries_;
  std::vector<std::size_t> artifact_type_entries_;
  std::optional<std::uint32_t> current_mcid_;
  std::vector<McidScope> scope_stack_{McidScope{McidScope::Page{0}}};
  std::optional<TjSpanBuffer> tj_span_buffer_;
  RunStyleMemo run_style_;
  OriginCodeMemo origin_codes_;
  SharedFontInfo current_font_;
  std::vector<GlyphTextCache> glyph_text_caches_;
  std::optional<Object> resources_;
  PdfDocument* document_ = nullptr;
  bool reversed_chars_ = false;
  bool keep_placed_pdf_text_ = false;
  bool fill_is_excluded_ink_ = false;
  bool continue_runs_across_tm_ = true;
  float merge_gap_max_ = 5.0f;
  float merge_gap_min_ = -0.5f;
  float email_gap_factor_ = 2.5f;
  bool detect_email_context_ = false;
  bool detect_citation_context_ = false;
  PageFontMap page_fonts_;
  std::set<std::uint32_t> actual_text_mcids_;
  std::set<std::uint32_t> seen_mcids_;
  std::set<std::string> hidden_ocgs_;
  std::set<std::string> excluded_inks_;
  struct XObjectName {
    bool is_reference = false;
    ObjectRef target;
  };
  void fill_xobject_names();
  void clip_form_output(std::size_t spans_before, std::size_t chars_before, std::size_t placed_before, const Matrix& ctm,
                        const std::array<float, 4>& box);
  void note_form_limit(std::string_view limit);
  FormPlacementKey placement_key(ObjectRef ref) const;

  std::uint32_t form_depth_ = 0;
  std::uint32_t forms_followed_ = 0;
  std::map<std::string, XObjectName, std::less<>> xobject_names_;
  std::set<FormPlacementKey> seen_form_placements_;
  bool form_limit_warned_ = false;
  std::vector<TjGlyph> glyph_buffer_;  // the TJ glyphs of the word path
  std::vector<float> tj_offset_history_;
  double tj_offset_sum_ = 0;
  double tj_offset_sum_sq_ = 0;
  std::size_t tj_offset_stats_count_ = 0;
};

}  // namespace pdf_kolim
