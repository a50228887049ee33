#include "converter/tier1/scanner/main_loop.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "converter/tier1/scanner/blocks.h"
#include "converter/tier1/scanner/implied_ends.h"
#include "converter/tier1/scanner/inline.h"
#include "converter/tier1/scanner/links.h"
#include "converter/tier1/scanner/lists.h"
#include "converter/tier1/scanner/quotes.h"
#include "converter/tier1/scanner/settings.h"
#include "converter/tier1/scanner/start_tags.h"
#include "converter/tier1/scanner/state.h"
#include "converter/tier1/scanner/tables.h"
#include "converter/tier1/scanner/text.h"
#include "text/ascii.h"
#include "text/byte_search.h"
#include "text/lines.h"

namespace vornet::tier1 {

namespace {

using Kind = Tier2Reason::Kind;

Tier2Reason at_offset(Kind kind, std::size_t offset) {
  Tier2Reason r = Tier2Reason::of(kind);
  r.a = offset;
  return r;
}


bool kinds_match(const TagDescriptor& open, const TagDescriptor& end) {
  if (open.kind != end.kind) return false;
  if (open.kind == TagKind::List || open.kind == TagKind::CellElement) return open.variant == end.variant;
  return true;
}

// "<!": comments and declarations; returns where scanning resumes.
std::expected<std::size_t, Tier2Reason> skip_declaration(std::string_view input, std::size_t lt) {
  if (input.substr(lt).starts_with("<![CDATA[")) return std::unexpected(at_offset(Kind::CdataSection, lt));
  if (input.substr(lt).starts_with("<!--")) {
    if (lt + 6 >= input.size()) return std::unexpected(at_offset(Kind::LiteralLessThan, lt));
    const std::size_t end = input.find("-->", lt + 4);
    if (end == std::string_view::npos) return std::unexpected(at_offset(Kind::LiteralLessThan, lt));
    return end + 3;
  }
  const std::size_t gt = lt + 2 <= input.size() ? input.find('>', lt + 2) : std::string_view::npos;
  if (gt == std::string_view::npos) return std::unexpected(at_offset(Kind::LiteralLessThan, lt));
  return gt + 1;
}

class Scanner {
 public:
  Scanner(std::string_view input, const HtmlOptions& options)
      : input_(input),
        settings_(ScanSettings::from(options)),
        state_(input.size()),
        output_limit_(32 * input.size() + (std::size_t{1} << 20)) {}

  std::expected<ScanOutcome, Tier2Reason> run() {
    const std::size_t n = input_.size();
    std::size_t pos = 0, text_start = 0;
    while (pos < n) {
      // Tags are a few bytes apart: the next '<' is read inline first.
      // The search tells on its way whether the run it passes is plain.
      const MarkupAhead ahead = find_markup(input_, pos);
      const std::size_t lt = ahead.lt;
      if (lt == bytes::npos) break;
      const char next = lt + 1 < n ? input_[lt + 1] : '\0';
      const bool start_tag = lt + 1 < n && ascii::is_letter(static_cast<unsigned char>(next));
      // Made in place: a copy of the record would wait on the stores that fill it.
      const TagName tag = start_tag ? read_tag_name(input_, lt + 1) : TagName{};
      if (text_start < lt && !(lt - text_start == 1 && input_[text_start] == '\n' && skip_lone_line_feed(state_))) {
        // An empty name (no start tag) reads as the zero word.
        if (auto r = emit_text_run(state_, input_.substr(text_start, lt - text_start), NextTag{tag.first_word()},
                                   ahead.shape, n - text_start);
            !r)
          return std::unexpected(std::move(r.error()));
      }
      // Built in place: assigning these results costs more than reading them.
      std::expected<std::size_t, Tier2Reason> resume =
          start_tag ? scan_start_tag(state_, input_, lt, tag, settings_, table_meta_) : other_markup(lt, next);
      if (!resume) return std::unexpected(std::move(resume.error()));
      text_start = pos = *resume;
      // Indents of deep lists and quote prefixes repeat per line; Markdown
      // far larger than its page goes to the tree path instead.
      if (state_.output.size() > output_limit_) return std::unexpected(Tier2Reason::of(Kind::ClassifierForced));
      if (state_.output.capacity() != growth_checked_at_ &&
          state_.output.capacity() - state_.output.size() < kGrowthMargin)
        grow_output(pos);
    }
    if (text_start < n) {
      if (auto r = emit_text_run(state_, input_.substr(text_start), {}); !r)
        return std::unexpected(std::move(r.error()));
    }
    while (!state_.open_elements.empty()) {
      std::string& out = state_.output;
      while (!out.empty() && (out.back() == '\t' || out.back() == '\n' || out.back() == '\r' || out.back() == ' '))
        out.pop_back();
      if (auto r = close_element(state_, settings_, table_meta_); !r) return std::unexpected(std::move(r.error()));
    }
    std::string& out = state_.output;
    tidy_line_ends(out);
    while (out.ends_with('\n')) out.pop_back();
    if (!out.empty()) out += '\n';
    return ScanOutcome{state_.head_range, std::move(out)};
  }

 private:
  // A '<' that starts no start tag: an end tag, a declaration or comment, a
  // literal '<', or a processing instruction (which the scanner refuses).
  std::expected<std::size_t, Tier2Reason> other_markup(std::size_t lt, char next) {
    if (lt + 1 >= input_.size() || !(next == '!' || next == '/' || next == '?')) {
      if (auto r = emit_text_run(state_, "<", {}); !r) return std::unexpected(std::move(r.error()));
      return lt + 1;
    }
    if (next == '!') return skip_declaration(input_, lt);
    if (next == '/') return end_tag(lt);
    return std::unexpected(Tier2Reason::of(Kind::ClassifierForced));
  }

  // Whether the end tag at `lt` is "</" and the very bytes of the innermost
  // element's start-tag name, then '>': it closes that element as the
  // lookup of its name would. Only kinds whose end reads no name qualify.
  bool names_innermost(std::size_t lt) const {
    if (state_.open_elements.empty()) return false;
    const OpenElement& top = state_.open_elements.back();
    const std::size_t length = top.name_length, at = lt + 2;
    if (length == 0 || at + 8 >= input_.size() || input_[at + length] != '>') return false;
    const TagKind kind = top.kind();
    if (kind == TagKind::Container || kind == TagKind::TransparentInline) return false;
    // Both names are read as words; the start tag's lies before `lt`.
    const char* start_name = input_.data() + top.name_end - length;
    if constexpr (std::endian::native != std::endian::little)
      return std::memcmp(input_.data() + at, start_name, length) == 0;
    std::uint64_t end_word, start_word;
    std::memcpy(&end_word, input_.data() + at, 8);
    std::memcpy(&start_word, start_name, 8);
    const std::uint64_t used = length == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * length)) - 1;
    return ((end_word ^ start_word) & used) == 0;
  }

  std::expected<std::size_t, Tier2Reason> end_tag(std::size_t lt) {
    const TagDescriptor* d = nullptr;
    std::string_view lower;  // unread on the first way: no kind it takes reads it
    std::size_t tag_end = 0;
    TagName tag;
    // Most end tags close the innermost element, named as its start tag was.
    if (names_innermost(lt)) {
      const OpenElement& top = state_.open_elements.back();
      d = top.descriptor;
      tag_end = lt + 3 + top.name_length;
      state_.image_emitted = false;
    } else {
      const std::size_t n = input_.size();
      tag = read_tag_name(input_, lt + 2);
      const std::size_t name_end = tag.end;
      if (name_end == lt + 2 || name_end >= n) return std::unexpected(at_offset(Kind::LiteralLessThan, lt));
      const auto end = input_[name_end] == '>' ? std::optional<std::size_t>(name_end + 1)
                                               : quote_aware_tag_end(input_, name_end);
      if (!end) return std::unexpected(at_offset(Kind::LiteralLessThan, lt));
      const std::string_view name = input_.substr(lt + 2, name_end - lt - 2);
      lower = tag.lowered();
      d = tag.has_dash ? &custom_element_descriptor() : tag.known();
      if (!d) {
        Tier2Reason r = at_offset(Kind::UnknownCustomElement, lt);
        r.tag = std::string(name);
        return std::unexpected(std::move(r));
      }
      tag_end = *end;
      state_.image_emitted = false;
      while (true) {
        if (state_.open_elements.empty()) return std::unexpected(mismatch(lower, 0));
        const OpenElement& top = state_.open_elements.back();
        if (kinds_match(*top.descriptor, *d)) break;
        if (top.descriptor->implied_end_group == kNoImpliedEnd)
          return std::unexpected(mismatch(lower, state_.open_elements.size() % 256));
        if (auto r = close_element(state_, settings_, table_meta_); !r) return std::unexpected(std::move(r.error()));
      }
    }
    const OpenElement e = state_.open_elements.back();
    state_.open_elements.pop_back();
    state_.mode = e.saved_mode;
    state_.custom_element_closed = d == &custom_element_descriptor();
    if (auto r = end_handling(*d, lower, e); !r) return std::unexpected(std::move(r.error()));
    return tag_end;
  }

  // Room that, once the output is down to it, makes it grow.
  static constexpr std::size_t kGrowthMargin = std::size_t{1} << 16;

  // The output grows to what the rest of the page is expected to give at
  // the rate of the part read so far, rather than by doubling: each doubling
  // of a large page's Markdown copies it and faults in fresh pages. At most
  // the page's own length and 1 MiB more; below a doubling the string's own
  // growth goes on. Asked once per capacity, and only past the margin.
  void grow_output(std::size_t pos) {
    std::string& out = state_.output;
    const std::size_t n = input_.size();
    growth_checked_at_ = out.capacity();
    if (out.size() < kGrowthMargin || pos == 0 || pos >= n) return;
    const auto rest = static_cast<std::size_t>(static_cast<unsigned __int128>(out.size()) * (n - pos) / pos);
    std::size_t estimate = out.size() + rest;
    estimate += estimate / 8 + kGrowthMargin;
    estimate = std::min(estimate, n + (std::size_t{1} << 20));
    if (estimate > 2 * out.capacity()) out.reserve(estimate);
    growth_checked_at_ = out.capacity();
  }

  static Tier2Reason mismatch(std::string_view lower, std::uint64_t got) {
    Tier2Reason r = Tier2Reason::of(Kind::DepthMismatch);
    r.tag = std::string(lower);
    r.a = 1;
    r.b = got;
    return r;
  }

  std::expected<void, Tier2Reason> end_handling(const TagDescriptor& d, std::string_view lower, const OpenElement& e) {
    const std::size_t start = e.output_start;
    // The commonest ends, cells and inline delimiters, are told by a compare
    // each before the jump table, whose one jump mispredicts as kinds alternate.
    if (d.kind == TagKind::CellElement) return close_table_cell(state_, false);
    constexpr std::uint32_t kDelimited = kind_bit(TagKind::Strong) | kind_bit(TagKind::Emphasis) |
                                         kind_bit(TagKind::Strikethrough) | kind_bit(TagKind::Inserted);
    if (kind_bit(d.kind) & kDelimited) {
      const std::string_view delimiter = inline_delimiter(state_, d.kind, e.saved_mode);
      if (!delimiter.empty()) wrap_inline_marker(state_, start, delimiter);
      return {};
    }
    TableState* table = state_.tables.empty() ? nullptr : &state_.tables.back();
    switch (d.kind) {
      case TagKind::Container: close_container(state_, start, lower); break;
      case TagKind::Paragraph: close_paragraph(state_); break;
      case TagKind::Heading: close_heading(state_, start, d.variant, false); break;
      case TagKind::Blockquote: close_blockquote(state_, start, e.saved_mode); break;
      case TagKind::Preformatted: close_preformatted(state_, start, settings_); break;
      case TagKind::TransparentInline:
        if (lower == "abbr" && !state_.abbr_titles.empty()) {
          std::optional<std::string> title = std::move(state_.abbr_titles.back());
          state_.abbr_titles.pop_back();
          if (title) {
            std::string& buf = state_.current_buffer();
            buf += " (";
            buf += *title;
            buf += ')';
          }
        }
        break;
      case TagKind::Code: close_code_span(state_, start); break;
      case TagKind::Anchor:
        return close_link(state_, start, LinkOptions{settings_.autolinks, settings_.suppress_autolinks});
      case TagKind::List:
        if (d.variant == 2) close_definition_list(state_, start);
        else close_list(state_, d.variant);
        break;
      case TagKind::ListItem: close_list_item(state_, start); break;
      case TagKind::DefinitionTerm: close_definition_term(state_); break;
      case TagKind::DefinitionDescription: close_definition_description(state_); break;
      case TagKind::Table: return close_table(state_, settings_.br_in_table_cells, table_meta_);
      case TagKind::TableHead:
        if (table) table->in_head = false;
        break;
      case TagKind::TableBody:
        if (table) table->body_seen = true;
        break;
      case TagKind::RowElement: close_table_row(state_); break;
      case TagKind::Caption: close_caption(state_); break;
      case TagKind::Summary: close_summary(state_); break;
      case TagKind::FigureCaption: close_figure_caption(state_); break;
      case TagKind::Button: close_button(state_, start); break;
      default: break;
    }
    return {};
  }

  std::string_view input_;
  ScanSettings settings_;
  ScannerState state_;
  std::vector<TableMeta> table_meta_;
  std::size_t output_limit_;
  std::size_t growth_checked_at_ = 0;  // the output capacity grow_output last saw
};

}  // namespace

ScanSettings ScanSettings::from(const HtmlOptions& options) {
  ScanSettings s;
  s.depth_limit = static_cast<std::size_t>(effective_depth_limit(options));
  s.preprocessing_active = options.preprocess && options.preprocessing_preset != PreprocessingPreset::Minimal;
  s.remove_navigation = options.remove_navigation;
  s.remove_forms = options.remove_forms;
  s.skip_images = options.skip_images;
  s.code_block_style = options.code_block_style;
  s.default_code_language = options.code_language;
  s.br_in_table_cells = options.br_in_tables;
  s.autolinks = options.autolinks;
  return s;
}

std::expected<ScanOutcome, Tier2Reason> scan_tier1(std::string_view input, const HtmlOptions& options) {
  return Scanner(input, options).run();
}

}  // namespace vornet::tier1
