#include "converter/main.h"

#include <cstring>

#include <fmt/format.h>

#include "converter/context.h"
#include "converter/dom_context.h"
#include "converter/handler_helpers.h"
#include "converter/head_metadata.h"
#include "converter/misnesting.h"
#include "converter/plain_text.h"
#include "converter/references.h"
#include "converter/repair/repair_markup.h"
#include "converter/utility/preprocessing/preprocess_html.h"
#include "converter/walk.h"
#include "memory/kept_buffers.h"
#include "convert_api.h"
#include "parser/parse.h"
#include "parser/selector.h"
#include "platform/byte_lanes.h"
#include "platform/log.h"
#include "text/byte_search.h"

namespace vornet {

namespace {

constexpr std::string_view kTarget = "vornet::convert";
using platform::log::Level;

// The text a repair produced, run through the short chain.
std::string repaired_text(std::string_view repaired) {
  return std::move(run_repair_preprocessing_chain(repaired)).into_string();
}

std::vector<bool> excluded_node_flags(const ParsedDocument& doc, const std::vector<std::string>& selectors) {
  std::vector<bool> flags;
  for (const std::string& text : selectors) {
    const auto list = SelectorList::parse(text);
    if (!list) continue;
    for (NodeId id : select_all(doc, *list)) {
      if (flags.empty()) flags.resize(doc.node_count(), false);
      flags[id] = true;
    }
  }
  return flags;
}

// The parser names the limit it met; the log record carries it.
std::unexpected<ConversionError> parse_failure(const ParseError& error) {
  platform::log::write_fields(Level::Error, kTarget,
                              "failed to parse HTML; no repair strategy recovered a valid document",
                              {{"limit", error.limit}, {"detail", error.message}});
  return std::unexpected(ConversionError{ConversionError::Kind::Parse, "Failed to parse HTML"});
}

}  // namespace

namespace {

// The first line feed at or after `from` that follows a space or a tab; n
// when there is none. Short lines are read sixteen bytes a step; past
// sixteen bytes without a line feed the library search finds the next.
std::size_t next_blank_line_end(const char* p, std::size_t n, std::size_t from) {
  using namespace platform::lanes;
  const auto blank_ends = [p](std::size_t at, std::uint64_t& feeds) {
    const std::uint64_t before = load8(p + at - 1);
    feeds = bytes_equal(load8(p + at), '\n');
    return feeds & (bytes_equal(before, ' ') | bytes_equal(before, '\t'));
  };
  std::size_t i = from > 0 ? from : 1;  // a line feed at 0 follows nothing
  while (i + 16 <= n) {
    std::uint64_t feeds_a, feeds_b;
    if (const std::uint64_t hits = blank_ends(i, feeds_a))
      return i + static_cast<std::size_t>(__builtin_ctzll(hits)) / 8;
    if (const std::uint64_t hits = blank_ends(i + 8, feeds_b))
      return i + 8 + static_cast<std::size_t>(__builtin_ctzll(hits)) / 8;
    i += 16;
    if (feeds_a | feeds_b) continue;
    const void* lf = std::memchr(p + i, '\n', n - i);
    if (!lf) return n;
    i = static_cast<std::size_t>(static_cast<const char*>(lf) - p);
    if (p[i - 1] == ' ' || p[i - 1] == '\t') return i;
    ++i;
  }
  for (; i < n; ++i)
    if (p[i] == '\n' && (p[i - 1] == ' ' || p[i - 1] == '\t')) return i;
  return n;
}

// Writes the cleaned lines of p[0, n) from buf; returns the length. Every
// line loses its trailing spaces and tabs, but one that ended with two
// spaces keeps two (a hard break); line feeds at the end become one. Only
// lines ending with a space or a tab (and the last) can change, so only
// those are visited, and the stretches between them move in one copy each.
// The write position never passes the read position but for the final line
// feed, so `buf` may be `p` itself when it has one byte to spare.
std::size_t clean_lines(const char* p, std::size_t n, char* buf) {
  std::size_t w = 0;
  std::size_t run = 0;   // [run, line end) stands as written, bound for buf + w
  std::size_t from = 0;  // just past the last line end visited
  while (true) {
    const std::size_t lf = next_blank_line_end(p, n, from);
    const void* before = lf > from ? ::memrchr(p + from, '\n', lf - from) : nullptr;
    const std::size_t start = before ? static_cast<std::size_t>(static_cast<const char*>(before) - p) + 1 : from;
    std::size_t end = lf;
    const bool hard_break = end - start > 1 && p[end - 1] == ' ' && p[end - 2] == ' ';
    while (end > start && (p[end - 1] == ' ' || p[end - 1] == '\t')) --end;
    const bool keeps_break = hard_break && end > start;
    if (!(end == lf || (keeps_break && end + 2 == lf))) {
      std::memmove(buf + w, p + run, end - run);
      w += end - run;
      if (keeps_break) {
        buf[w++] = ' ';
        buf[w++] = ' ';
      }
      run = lf;
    }
    if (lf == n) break;
    from = lf + 1;
  }
  std::memmove(buf + w, p + run, n - run);
  w += n - run;
  buf[w++] = '\n';
  while (w > 0 && buf[w - 1] == '\n') --w;
  if (w > 0) buf[w++] = '\n';
  return w;
}

}  // namespace

std::string cleanup_output_lines(std::string_view text) {
  std::string out;
  if (text.empty()) return out;
  // A line never grows (its kept "  " was in it) and one line feed may be
  // added at the end, so the result fits in the text's size plus one.
  out.resize_and_overwrite(text.size() + 1,
                           [text](char* buf, std::size_t) { return clean_lines(text.data(), text.size(), buf); });
  return out;
}

void cleanup_output_lines_in_place(std::string& text) {
  if (text.empty()) return;
  const std::size_t n = text.size();
  text.push_back('\n');  // the one byte the final line feed may need
  text.resize(clean_lines(text.data(), n, text.data()));
}

void collapse_blank_lines(std::string& text) {
  std::size_t r = bytes::find_three(text, '\n');
  if (r == bytes::npos) return;
  // Runs of three or more line feeds keep their first two; the stretches
  // between runs move down in one copy each.
  char* p = text.data();
  const std::size_t n = text.size();
  std::size_t w = r + 2;
  r += 2;
  while (r < n) {
    while (r < n && p[r] == '\n') ++r;
    const std::size_t next = bytes::find_three(std::string_view(p, n), '\n', r);
    const std::size_t end = next == bytes::npos ? n : next + 2;
    std::memmove(p + w, p + r, end - r);
    w += end - r;
    r = end;
  }
  text.resize(w);
}

std::expected<Tier2Output, ConversionError> convert_tier2(std::string_view html, const HtmlOptions& options,
                                                          StructureCollector* structure) {
  // The chain's text, or the prepared input itself when no pass changed
  // it (the caller keeps that alive for the whole conversion); `owned`
  // holds whatever text a pass or a repair made, and its buffer is kept
  // for the thread's next conversion.
  CowText chained = run_preprocessing_chain(html);
  std::string owned;
  struct KeepOwned {
    std::string& text;
    ~KeepOwned() { kept::release_string(std::move(text)); }
  } keep_owned{owned};
  std::string_view text = chained.view();
  if (!chained.is_borrowed()) {
    owned = std::move(chained).into_string();
    text = owned;
  }

  // Each trigger repairs at most once: a repaired page that still needs
  // repair goes on as it is, or fails its parse. A text that already came
  // out of the tree builder is not sent through it again for misnesting:
  // the builder keeps a block inside an inline element where it found it,
  // so a second pass would rebuild the same tree at the same cost.
  bool repaired_once = false;
  if (has_custom_element_tag(text)) {
    if (auto repaired = repair_html_markup(text)) {
      LOG_WARN(kTarget, "custom element tags detected; re-parsed input with HTML5 tree-builder repair fallback");
      owned = repaired_text(*repaired);
      text = owned;
      repaired_once = true;
    } else {
      LOG_WARN(kTarget,
               "custom element tags detected; HTML5 tree-builder repair failed, proceeding with unrepaired markup");
    }
  }

  // The document borrows its text: the input, `owned`, or after a
  // misnesting repair `repaired_source`; all outlive it and none changes
  // under it.
  std::string repaired_source;
  MisnestingCheck misnesting;
  auto parsed = parse_html_borrowed(text, misnesting);
  if (!parsed) {
    auto repaired = repair_html_markup(text);
    if (!repaired) return parse_failure(parsed.error());
    LOG_WARN(kTarget, "primary HTML parser failed on preprocessed input; retrying with HTML5 tree-builder-repaired markup");
    owned = repaired_text(*repaired);
    text = owned;
    repaired_once = true;
    parsed = parse_html_borrowed(text);
    if (!parsed) return parse_failure(parsed.error());
  }
  ParsedDocument doc = std::move(*parsed);
  platform::log::write_fields(Level::Debug, kTarget, "html parse stage complete",
                              {{"node_count", std::to_string(doc.node_count())},
                               {"input_len", std::to_string(text.size())}});

  DomContext dom = DomContext::build(doc);
  // The check saw the parse that built `doc` unless a repair came first.
  if (!repaired_once && misnesting.found(dom, doc)) {
    if (auto repaired = repair_html_markup(text)) {
      LOG_WARN(kTarget, "block-level element misnested under an inline ancestor; re-parsed with HTML5 tree-builder repair");
      repaired_source = repaired_text(*repaired);
      auto reparsed = parse_html_borrowed(repaired_source);
      if (!reparsed)
        return std::unexpected(ConversionError{ConversionError::Kind::Parse, "Failed to parse repaired HTML"});
      doc = std::move(*reparsed);
      dom = DomContext::build(doc);
      text = repaired_source;
    } else {
      LOG_WARN(kTarget,
               "block-level element misnested under an inline ancestor; HTML5 tree-builder repair failed, proceeding "
               "with original structure");
    }
  }

  std::string out;
  out.reserve(text.size() + text.size() / 4);
  if (options.extract_metadata && !options.inline_mode) {
    for (NodeId top : doc.roots()) {
      const MetadataMap map = extract_head_metadata(top, doc, options);
      if (map.empty()) continue;
      out += render_front_matter(map);  // into the reserved buffer
      break;
    }
  }
  const std::size_t front_matter_end = out.size();

  SharedSlots shared;
  if (options.reference_links) shared.references.emplace();
  shared.strip_tag_set = TagSet(options.strip_tags);
  shared.preserve_tag_set = TagSet(options.preserve_tags);
  shared.inline_image_tag_set = TagSet(options.inline_image_tags);
  shared.excluded_nodes = excluded_node_flags(doc, options.exclude_selectors);
  shared.depth_limit = effective_depth_limit(options);
  // The prepared input is valid UTF-8, the passes and the parser cut it only
  // at ASCII markup, and a repair that yields anything else is declined; so
  // every text node is valid.
  shared.source_is_utf8 = true;
  ConversionContext root;
  root.shared = &shared;
  root.structure = structure;
  root.inline_ = options.inline_mode;

  for (NodeId top : doc.roots()) walk_node(top, doc, out, options, root, 0, dom);

  if (options.newline_style == NewlineStyle::Backslash) trailing_hard_breaks_to_newlines(out, front_matter_end);
  platform::log::write_fields(Level::Debug, kTarget, "dom walk stage complete",
                              {{"depth_limit_reached", shared.depth_limit_hit ? "true" : "false"}});

  Tier2Output result;
  if (shared.depth_limit_hit) {
    platform::log::write_fields(Level::Warn, kTarget,
                                "DOM traversal reached the effective depth limit; deeper nodes were skipped",
                                {{"max_depth", std::to_string(shared.depth_limit)}});
    result.warning = ConversionWarning{
        fmt::format("DOM traversal reached the effective depth limit of {}; deeper nodes were skipped.",
                    shared.depth_limit),
        kDepthLimitWarning};
  }

  if (shared.references) {
    const std::string definitions = render_reference_definitions(shared.references->entries());
    if (!definitions.empty()) {
      while (!out.empty() && out.back() == '\n') out.pop_back();
      out += "\n\n";
      out += definitions;
    }
  }

  if (options.output_format == OutputFormat::Plain) {
    result.text = convert_to_plain_text(doc, options);
  } else {
    result.text = std::move(out);
    cleanup_output_lines_in_place(result.text);
    collapse_blank_lines(result.text);
  }
  platform::log::write_fields(Level::Debug, kTarget, "render stage complete",
                              {{"output_len", std::to_string(result.text.size())},
                               {"table_count", std::to_string(structure ? structure->table_count() : 0)}});
  return result;
}

}  // namespace vornet
