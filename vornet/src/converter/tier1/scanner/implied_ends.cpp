/*
 * Finishes the innermost open element and answers questions about tag names in the raw input.
 * close_element pops the element, restores the mode saved when it opened, and hands the output
 * written since then to the function for its kind. The remaining functions don't touch the scanner
 * state: they compare names without regard to ASCII case and look ahead for the end tag that
 * matches a start tag.
 */
#include "converter/tier1/scanner/implied_ends.h"

#include <cstring>

#include "converter/tier1/scanner/blocks.h"
#include "converter/tier1/scanner/inline.h"
#include "converter/tier1/scanner/links.h"
#include "converter/tier1/scanner/lists.h"
#include "converter/tier1/scanner/quotes.h"
#include "converter/tier1/scanner/tables.h"
#include "converter/tier1/scanner/text.h"
#include "text/ascii.h"

namespace vornet::tier1 {

namespace {

bool is_name_char(unsigned char c) { return ascii::is_letter(c) || ascii::is_digit(c) || c == '-' || c == '_'; }

bool is_tag_delimiter(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '/' || c == '>'; }

}  // namespace

std::expected<void, Tier2Reason> close_element(ScannerState& state, const ScanSettings& settings,
                                               std::vector<TableMeta>& table_meta) {
  if (state.open_elements.empty()) {
    Tier2Reason r = Tier2Reason::of(Tier2Reason::Kind::DepthMismatch);
    r.tag = "(implicit)";
    r.a = 1;
    return std::unexpected(std::move(r));
  }
  // A copy, because the pop on the next line ends the life of the stack entry.
  const OpenElement e = state.open_elements.back();
  state.open_elements.pop_back();
  // Has to happen before the switch: close_code_span reads state.mode and expects the mode from
  // outside the element.
  state.mode = e.saved_mode;
  // Compared by descriptor address. The flag is set anew at each close, so it speaks only of the
  // element closed last.
  state.custom_element_closed = e.descriptor == &custom_element_descriptor();
  const std::size_t start = e.output_start;
  switch (e.kind()) {
    case TagKind::Paragraph:
      // Inside a table cell a paragraph end writes nothing, since a line feed would break the row.
      if (!state.in_cell()) {
        trim_trailing_blanks_current(state);
        state.current_buffer() += "\n\n";
      }
      break;
    case TagKind::Heading: close_heading(state, start, e.descriptor->variant, true); break;
    case TagKind::Blockquote: close_blockquote(state, start, e.saved_mode); break;
    case TagKind::Preformatted: close_preformatted(state, start, settings); break;
    case TagKind::Strong:
    case TagKind::Emphasis:
    case TagKind::Strikethrough:
    case TagKind::Inserted: {
      // Asks with the saved mode rather than the current one, as the start side does, so an
      // opening delimiter is matched by a closing one. Empty means that none was written at the
      // start.
      const std::string_view d = inline_delimiter(state, e.kind(), e.saved_mode);
      if (!d.empty()) wrap_inline_marker(state, start, d);
      break;
    }
    case TagKind::Code: close_code_span(state, start); break;
    case TagKind::Anchor:
      return close_link(state, start, LinkOptions{settings.autolinks, settings.suppress_autolinks});
    case TagKind::List:
      // Variant 2 is the definition list, which only tidies its trailing white space; the other
      // variants go to close_list.
      if (e.descriptor->variant == 2) close_definition_list(state, start);
      else close_list(state, e.descriptor->variant);
      break;
    case TagKind::ListItem: close_list_item(state, start); break;
    case TagKind::DefinitionTerm: close_definition_term(state); break;
    case TagKind::DefinitionDescription: close_definition_description(state); break;
    case TagKind::Table: return close_table(state, settings.br_in_table_cells, table_meta);
    case TagKind::RowElement: close_table_row(state); break;
    case TagKind::CellElement: return close_table_cell(state, true);
    case TagKind::Summary: close_summary(state); break;
    case TagKind::FigureCaption: close_figure_caption(state); break;
    case TagKind::Button: close_button(state, start); break;
    // Other kinds have no output at their end; popping them and restoring the mode is enough.
    default: break;
  }
  return {};
}

// The returned view points into the caller's buffer and is valid only as long as that is neither
// reused nor gone.
std::string_view lowercase_tag_name(std::string_view name, char (&buffer)[kTagLookupLength]) {
  const std::size_t n = std::min(name.size(), kTagLookupLength);
  for (std::size_t i = 0; i < n; ++i) buffer[i] = ascii::to_lower(name[i]);
  return std::string_view(buffer, n);
}

bool tag_name_at(std::string_view input, std::size_t pos, std::string_view lower_name) {
  // The letter required after '<' rules out end tags, comments and declarations.
  if (pos + 1 >= input.size() || input[pos] != '<' || !ascii::is_letter(static_cast<unsigned char>(input[pos + 1])))
    return false;
  std::size_t end = pos + 1;
  while (end < input.size() && is_name_char(static_cast<unsigned char>(input[end]))) ++end;
  char buffer[kTagLookupLength];
  return lowercase_tag_name(input.substr(pos + 1, end - pos - 1), buffer) == lower_name;
}

std::pair<bool, std::size_t> find_matching_close_tag(std::string_view input, std::size_t from,
                                                     std::string_view lower_name) {
  // Starts at 1 for the element whose start tag the caller has already passed. For "svg" in
  // "<svg></svg></svg>" from offset 0, depth goes 1, 2, 1, and the second end tag gives (true,
  // 17).
  std::size_t depth = 1;
  std::size_t pos = from;
  const std::size_t n = input.size();
  while (pos < n) {
    const void* hit = std::memchr(input.data() + pos, '<', n - pos);
    if (!hit) return {false, n};
    const std::size_t i = static_cast<std::size_t>(static_cast<const char*>(hit) - input.data());
    if (i + 1 < n && input[i + 1] == '/' && ascii::iequals_at(input, i + 2, lower_name)) {
      const std::size_t after = i + 2 + lower_name.size();
      if (after >= n) return {false, n};
      // The name must end here, or "</svgx>" would count as an end tag of "svg".
      if (is_tag_delimiter(input[after])) {
        if (depth == 1) {
          const std::size_t gt = input.find('>', after);
          if (gt == std::string_view::npos) return {false, n};
          return {true, gt + 1};
        }
        --depth;
        pos = after;
        continue;
      }
    } else if (ascii::iequals_at(input, i + 1, lower_name)) {
      const std::size_t after = i + 1 + lower_name.size();
      if (after >= n || is_tag_delimiter(input[after])) {
        // Skips the whole start tag, so a '>' or a '<' inside a quoted attribute value isn't taken
        // for markup.
        const auto end = quote_aware_tag_end(input, after);
        if (!end) {
          ++depth;
          return {false, n};
        }
        // A self-closing tag has no end tag to wait for, so it leaves depth alone.
        if (input[*end - 2] != '/') ++depth;
        pos = *end;
        continue;
      }
    }
    // This '<' begins no tag of that name. Only one byte is skipped, as the next '<' may follow
    // directly.
    pos = i + 1;
  }
  return {false, pos};
}

}  // namespace vornet::tier1
