// Tables of text documents and pages, and the sheets of a spreadsheet:
// repeated rows and columns under two budgets, spans, covered cells,
// header rows, typed values and checkbox controls.
#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <unordered_map>

#include "dovrel/limits.h"
#include "formats/odf/context.h"
#include "model/table_builder.h"
#include "model/text_measures.h"
#include "platform/ascii.h"
#include "platform/log.h"
#include "platform/parse_number.h"
#include "shared/text_clean.h"

namespace dovrel::odf {

namespace {

// Turns a table element of a text document or spreadsheet into one Table block, or into nothing
// when no row has content. read_odf_table gathers the checkboxes, then walks the row groups;
// read_odf_table_row converts the cells of a row once and pushes them to the builder as often as
// the repeat counts ask. One OdfTableState runs through the walk with the builder, the empty rows
// held back and the totals of both budgets. Totals are raised before the copies they pay for are
// made, so a small document with huge counts ends in an error, not in exhausted memory.
constexpr std::string_view kTarget = "dovrel::formats::odf::table";

using FormControlMap = std::unordered_map<std::string, std::vector<Inline>>;

// Repeat counts come from the document and may lie near 2^64, so sums and products stop at
// UINT64_MAX. A wrapped product such as 2^63 times 2 would be 0 and slip under the limit that
// charge checks.
std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }
std::uint64_t sat_mul(std::uint64_t a, std::uint64_t b) {
  // Zero is handled first because the next line divides by b.
  if (a == 0 || b == 0) return 0;
  return a > UINT64_MAX / b ? UINT64_MAX : a * b;
}

struct OdfTableState {
  TableBuilder builder;
  // Borrowed from read_odf_table, whose local map outlives the state. It must be set before the
  // walk, as the rows dereference it without a check.
  const FormControlMap* controls = nullptr;
  std::uint64_t repeat_expansion = 0;
  std::uint64_t repeated_text = 0;
  // Empty rows met since the last row with content. They reach the builder only when another row
  // with content follows, so those at the end of the table are dropped.
  std::uint64_t pending_empty_rows = 0;
  std::uint64_t header_rows = 0;
  // Rows started in the builder so far, copies and held-back rows included; the header count is
  // the difference of two readings.
  std::uint64_t rows_emitted = 0;
};

DocError repeat_error() {
  return DocError::resource_limit(limits::kMaxExpansion, "table repeat expansion exceeds the content budget");
}

// A total that just reaches the limit still passes. The call has to come before the rows or slots
// it pays for are pushed.
DocResult<void> charge(OdfTableState& state, std::uint64_t amount) {
  state.repeat_expansion = sat_add(state.repeat_expansion, amount);
  if (state.repeat_expansion > limits::kMaxExpansion.value) return std::unexpected(repeat_error());
  return {};
}

// Gives at least 1, which the subtractions of 1 in read_odf_table_row rely on. A missing,
// malformed or zero count reads as 1, and so does one above max, which is not cut down to max.
std::uint64_t count_attr(const XmlElement& el, std::string_view name, std::uint64_t max) {
  auto text = el.attr(kTableNs, name);
  if (!text) return 1;
  auto value = parse_odf_unsigned(*text, max);
  return value && *value != 0 ? *value : 1;
}

// Slots of every table inside the blocks: what one more copy of them costs.
std::uint64_t nested_table_slots(const std::vector<Block>& blocks);
// Follows the cells of tables, the items of lists and the content of quotes; other blocks cost
// nothing. A nested table of 2 rows by 3 columns counts 6, plus the tables inside its cells.
std::uint64_t nested_table_slots(const Block& block) {
  std::uint64_t total = 0;
  if (const auto* table = block.get_if<Table>()) {
    for (const auto& row : table->rows) {
      total = sat_add(total, row.size());
      for (const TableSlot& slot : row)
        if (const auto* cell = std::get_if<TableSlot::Cell>(&slot.value))
          total = sat_add(total, nested_table_slots(cell->blocks));
    }
  } else if (const auto* list = block.get_if<List>()) {
    for (const ListItem& item : list->items) total = sat_add(total, nested_table_slots(item.blocks));
  } else if (const auto* quote = block.get_if<Quote>()) {
    total = nested_table_slots(quote->blocks);
  }
  return total;
}
std::uint64_t nested_table_slots(const std::vector<Block>& blocks) {
  std::uint64_t total = 0;
  for (const Block& b : blocks) total = sat_add(total, nested_table_slots(b));
  return total;
}

// One cell element after conversion, kept so that a repeated row can be written again without
// reading the XML twice. A covered record uses only its flag and column_repeat.
struct PendingCell {
  bool covered = false;
  std::vector<Block> blocks;
  std::uint64_t column_repeat = 1;  // the count of a covered record
  std::uint64_t text_bytes = 0;
  std::uint64_t nested_slots = 0;
  std::uint32_t colspan = 1;
  std::uint32_t rowspan = 1;
  // A spanning cell is not blank even without content, because its extent shapes the grid.
  bool blank() const { return !covered && blocks.empty() && colspan == 1 && rowspan == 1; }
};

// True for an empty list too, which is how a cell without paragraphs comes to show its typed
// value. A block that is not a paragraph, such as a list or nested table, counts as content.
bool blocks_are_blank(const std::vector<Block>& blocks) {
  for (const Block& b : blocks) {
    const auto* p = b.get_if<Paragraph>();
    if (p == nullptr) return false;
    for (const Inline& in : p->inlines)
      if (!inline_is_blank(in)) return false;
  }
  return true;
}

// Judges by the markup alone, before a cell is converted. A cell with an empty paragraph inside
// still keeps its row, while bare cells with nothing but a repeat count or a style do not.
bool row_has_content(const XmlElement& row) {
  for (const XmlNode& node : row.children) {
    const XmlElement* cell = node.element();
    if (cell == nullptr) continue;
    if (cell->matches(kTableNs, "covered-table-cell")) return true;
    if (!cell->matches(kTableNs, "table-cell")) continue;
    if (cell->attr(kTableNs, "number-columns-spanned") || cell->attr(kTableNs, "number-rows-spanned") ||
        cell->attr(kOfficeNs, "value-type") || !cell->children.empty())
      return true;
  }
  return false;
}

// Reads only direct children of the cell and passes over controls whose id is not in the map. The
// checkbox joins the last paragraph behind a space; it gets a paragraph of its own when the cell
// is empty or ends in another kind of block.
void attach_controls(const XmlElement& cell, const FormControlMap& controls, std::vector<Block>& blocks) {
  if (controls.empty()) return;
  for (const XmlNode& node : cell.children) {
    const XmlElement* el = node.element();
    if (el == nullptr || !el->matches(kDrawNs, "control")) continue;
    auto id = el->attr(kDrawNs, "control");
    if (!id) continue;
    auto it = controls.find(std::string(*id));
    if (it == controls.end()) continue;
    Paragraph* last = blocks.empty() ? nullptr : blocks.back().get_if<Paragraph>();
    if (last == nullptr) {
      blocks.emplace_back(Paragraph{it->second});
    } else {
      last->inlines.emplace_back(Text{" "});
      last->inlines.insert(last->inlines.end(), it->second.begin(), it->second.end());
    }
  }
}

// Works in three passes: convert each cell once, charge for the copies, then push the row repeat
// times. Converting once also means that a note in a repeated cell enters ctx.notes a single time
// and the copies refer to that one note.
DocResult<void> read_odf_table_row(const XmlElement& row, OdfContext& ctx, OdfTableState& state, std::uint64_t repeat) {
  if (!row_has_content(row)) {
    state.pending_empty_rows = sat_add(state.pending_empty_rows, repeat);
    return {};
  }
  // The rows held back turn out to lie between rows with content, so they are written now, without
  // cells. A gap of 1000 rows is charged 1000; the same rows at the end of the table cost nothing.
  if (state.pending_empty_rows != 0) {
    if (auto r = charge(state, state.pending_empty_rows); !r) return r;
    for (std::uint64_t i = 0; i < state.pending_empty_rows; ++i) state.builder.start_row();
    state.rows_emitted += state.pending_empty_rows;
    state.pending_empty_rows = 0;
  }
  std::vector<PendingCell> cells;
  for (const XmlNode& node : row.children) {
    const XmlElement* el = node.element();
    if (el == nullptr) continue;
    if (el->matches(kTableNs, "covered-table-cell")) {
      PendingCell covered;
      covered.covered = true;
      covered.column_repeat = count_attr(*el, "number-columns-repeated", UINT64_MAX);
      cells.push_back(std::move(covered));
    } else if (el->matches(kTableNs, "table-cell")) {
      PendingCell cell;
      cell.column_repeat = count_attr(*el, "number-columns-repeated", UINT64_MAX);
      // The maximum given to count_attr keeps the narrowing cast exact; a larger span reads as 1.
      cell.colspan = static_cast<std::uint32_t>(count_attr(*el, "number-columns-spanned", UINT32_MAX));
      cell.rowspan = static_cast<std::uint32_t>(count_attr(*el, "number-rows-spanned", UINT32_MAX));
      auto blocks = odf_text_to_blocks(*el, ctx);
      if (!blocks) return std::unexpected(std::move(blocks.error()));
      cell.blocks = std::move(*blocks);
      // Clearing blank paragraphs lets blank() recognise the cell later. The value attribute is
      // consulted only when no text shows, so the displayed text of a cell wins over its raw
      // value.
      if (blocks_are_blank(cell.blocks)) {
        cell.blocks.clear();
        if (auto value = odf_typed_cell_text(*el)) cell.blocks.emplace_back(Paragraph{{Inline(Text{std::move(*value)})}});
      }
      // Comes after the clearing, so a checkbox does not end up behind an empty paragraph, and
      // before the two sizes are taken, so its label counts towards the text budget.
      attach_controls(*el, *state.controls, cell.blocks);
      cell.text_bytes = block_text_size(cell.blocks);
      cell.nested_slots = nested_table_slots(cell.blocks);
      cells.push_back(std::move(cell));
    }
  }
  // The first copy of the row is free.
  if (auto r = charge(state, repeat - 1); !r) return r;
  for (const PendingCell& cell : cells) {
    if (cell.covered) continue;
    // Both factors are at least 1, so the subtraction cannot wrap. A cell of 10 bytes with a
    // column repeat of 4, in a row repeated 3 times, makes 11 extra copies and adds 110 bytes.
    const std::uint64_t extra_copies = sat_mul(repeat, cell.column_repeat) - 1;
    state.repeated_text = sat_add(state.repeated_text, sat_mul(cell.text_bytes, extra_copies));
    if (state.repeated_text > limits::kMaxExpansionTextBytes.value)
      return std::unexpected(DocError::resource_limit(limits::kMaxExpansionTextBytes,
                                                      "table repeat expansion duplicates more text than the budget"));
    // Every copy of a nested table is a table of its own budget's size.
    if (auto r = charge(state, sat_mul(cell.nested_slots, extra_copies)); !r) return r;
  }
  for (std::uint64_t copy = 0; copy < repeat; ++copy) {
    state.builder.start_row();
    ++state.rows_emitted;
    // Blank cells are only counted until something else follows in the row, so a blank run at the
    // end of a row yields no slots and no charge.
    std::uint64_t blank_run = 0;
    for (const PendingCell& cell : cells) {
      if (cell.blank()) {
        blank_run = sat_add(blank_run, cell.column_repeat);
        continue;
      }
      if (blank_run != 0) {
        if (auto r = charge(state, blank_run); !r) return r;
        for (std::uint64_t i = 0; i < blank_run; ++i)
          if (auto r = state.builder.push_cell({}); !r) return r;
        blank_run = 0;
      }
      // A covered record that the builder cannot match to a span is logged, and the row goes on.
      if (cell.covered) {
        if (auto r = charge(state, cell.column_repeat); !r) return r;
        for (std::uint64_t i = 0; i < cell.column_repeat; ++i)
          if (!state.builder.push_empty_slot()) LOG_DEBUG(kTarget, "covered table cell without a spanning origin");
        continue;
      }
      // Charged by grid width, first copy included: a cell with colspan 3 and a column repeat of 2
      // costs 6.
      if (auto r = charge(state, sat_mul(cell.column_repeat, cell.colspan)); !r) return r;
      for (std::uint64_t i = 0; i < cell.column_repeat; ++i)
        if (auto r = state.builder.push_cell(cell.blocks, cell.colspan, cell.rowspan); !r) return r;
    }
  }
  return {};
}

// Descends into row groups so that their rows form one sequence. top_level is true just for the
// table's own children, which keeps header blocks inside groups from setting the header count.
DocResult<void> walk_odf_table_rows(const XmlElement& element, OdfContext& ctx, OdfTableState& state, bool top_level) {
  for (const XmlNode& node : element.children) {
    const XmlElement* child = node.element();
    if (child == nullptr || !child->ns.is(kTableNs)) continue;
    DocResult<void> r;
    if (child->local_name == "table-row") {
      r = read_odf_table_row(*child, ctx, state, count_attr(*child, "number-rows-repeated", UINT64_MAX));
    } else if (child->local_name == "table-rows" || child->local_name == "table-row-group") {
      r = walk_odf_table_rows(*child, ctx, state, false);
    } else if (child->local_name == "table-header-rows") {
      const std::uint64_t before = state.rows_emitted;
      r = walk_odf_table_rows(*child, ctx, state, false);
      // The first top-level header block that emits rows sets the count. It counts rows, not
      // elements, so one header row repeated twice adds 2.
      if (r && top_level && state.header_rows == 0) state.header_rows = state.rows_emitted - before;
    }
    if (!r) return r;
  }
  return {};
}

// Keys each checkbox by the id that a control in a cell refers to, with xml:id before form:id. A
// later checkbox with the same id replaces the earlier one.
FormControlMap collect_form_controls(const XmlElement& table) {
  FormControlMap controls;
  for (const XmlNode& node : table.children) {
    const XmlElement* forms = node.element();
    if (forms == nullptr || !forms->matches(kOfficeNs, "forms")) continue;
    for (const XmlElement& box : forms->descendants_named(kFormNs, "checkbox")) {
      auto id = box.attr_ns(kXmlNs, "id");
      if (!id) id = box.attr(kFormNs, "id");
      if (!id) continue;
      auto state = box.attr(kFormNs, "current-state");
      if (!state) state = box.attr(kFormNs, "state");
      // No state at all means unchecked. A state that is neither of the two words leaves the
      // checkbox out of the map, so its control adds nothing to the cell.
      bool checked = false;
      if (state && *state == "checked") checked = true;
      else if (state && *state != "unchecked") continue;
      std::vector<Inline> inlines{Inline(Checkbox{checked})};
      if (auto label = box.attr(kFormNs, "label")) {
        std::string cleaned = clean_text(*label);
        if (!cleaned.empty()) inlines.emplace_back(Text{" " + cleaned});
      }
      controls[std::string(*id)] = std::move(inlines);
    }
  }
  return controls;
}

// Takes the whole text or nothing. A single leading plus is removed by hand, as from_chars parsing
// accepts none: "+5" gives 5, while "+-5" and "++5" give no value.
std::optional<double> parse_odf_double(std::string_view text) {
  std::string_view body = text;
  const bool plus = !body.empty() && body.front() == '+';
  if (plus) body.remove_prefix(1);
  if (body.empty() || body.front() == '+' || (plus && body.front() == '-')) return std::nullopt;
  std::string_view digits = body.front() == '-' ? body.substr(1) : body;
  // Only digits, a point and an exponent, or the words inf/infinity/nan.
  const std::string lowered = platform::ascii::lowered(digits);
  if (lowered != "inf" && lowered != "infinity" && lowered != "nan") {
    for (char c : digits)
      if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-')) return std::nullopt;
  }
  double value = 0;
  const char* end = body.data() + body.size();
  auto [ptr, ec] = platform::from_chars_double(body.data(), end, value);
  // A value out of range is not refused, since the text is still a well-formed number; 1e400 ends
  // up as infinity.
  if (ptr != end || (ec != std::errc() && ec != std::errc::result_out_of_range)) return std::nullopt;
  // Past the double range the value overflows to an infinity or underflows to zero.
  if (ec == std::errc::result_out_of_range) return std::strtod(std::string(body).c_str(), nullptr);
  return value;
}

}  // namespace

std::string format_odf_number(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // Room for the longest fixed forms: the largest double has 309 digits, and the tiniest need
  // somewhat more than 320 characters.
  char buf[400];
  auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  if (ec != std::errc()) return "NaN";
  return std::string(buf, ptr);
}

// Gives no value for a missing or unknown type, or when the matching attribute is absent or a
// number does not parse; the cell then stays blank.
std::optional<std::string> odf_typed_cell_text(const XmlElement& cell) {
  auto type = cell.attr(kOfficeNs, "value-type");
  if (!type) return std::nullopt;
  auto number = [&]() -> std::optional<double> {
    auto v = cell.attr(kOfficeNs, "value");
    return v ? parse_odf_double(*v) : std::nullopt;
  };
  if (*type == "float") {
    auto n = number();
    return n ? std::optional(format_odf_number(*n)) : std::nullopt;
  }
  if (*type == "percentage") {
    auto n = number();
    // The attribute holds a fraction, so 0.5 shows as "50%".
    return n ? std::optional(format_odf_number(*n * 100.0) + "%") : std::nullopt;
  }
  if (*type == "currency") {
    auto n = number();
    if (!n) return std::nullopt;
    std::string text = format_odf_number(*n);
    if (auto cur = cell.attr(kOfficeNs, "currency"); cur && !cur->empty()) text += " " + std::string(*cur);
    return text;
  }
  auto plain = [&](std::string_view name) -> std::optional<std::string> {
    auto v = cell.attr(kOfficeNs, name);
    return v ? std::optional<std::string>(std::string(*v)) : std::nullopt;
  };
  // Dates and strings are shown as stored, without reformatting.
  if (*type == "date") return plain("date-value");
  if (*type == "string") return plain("string-value");
  if (*type == "time") {
    auto v = cell.attr(kOfficeNs, "time-value");
    return v ? std::optional(format_odf_duration(*v)) : std::nullopt;
  }
  if (*type == "boolean") {
    auto v = cell.attr(kOfficeNs, "boolean-value");
    if (!v) return std::nullopt;
    return std::string(*v == "true" ? "TRUE" : "FALSE");
  }
  return std::nullopt;
}

// Turns an ISO 8601 duration into hours, minutes and seconds: "PT1H30M5.5S" sums to 5405.5 seconds
// and gives "1:30:05.500". Digits gather in buffer until a unit letter claims them. Days and weeks
// flow into the hours, so "P1DT2H" gives "26:00:00".
std::string format_odf_duration(std::string_view text) {
  std::string buffer;
  double total = 0;
  bool time_part = false, negative = false;
  // Empties buffer even on failure, so digits do not run on into the next part. An empty or
  // malformed number counts as 0.
  auto take = [&]() -> double {
    double v = 0;
    if (!buffer.empty()) {
      auto [ptr, ec] = platform::from_chars_double(buffer.data(), buffer.data() + buffer.size(), v);
      if (ec != std::errc() || ptr != buffer.data() + buffer.size()) v = 0;
    }
    buffer.clear();
    return v;
  };
  for (char c : text) {
    if (c == 'P') continue;
    if ((c >= '0' && c <= '9') || c == '.') {
      buffer += c;
    } else if (c == 'T') {
      time_part = true;
      buffer.clear();
    } else if (c == '-') {
      if (total == 0 && buffer.empty()) negative = true;
      buffer.clear();
    } else if (c == 'W' || c == 'D') {
      const double v = take();
      if (!time_part) total += v * (c == 'W' ? 604800.0 : 86400.0);
    } else if (c == 'H' || c == 'S') {
      const double v = take();
      if (time_part) total += v * (c == 'H' ? 3600.0 : 1.0);
    } else if (c == 'M') {
      // M means months before the T and minutes after it. Months and years have no fixed length in
      // seconds, so a nonzero one returns the text unchanged; "P0Y0M1D" still gives "24:00:00".
      const double v = take();
      if (time_part) total += v * 60.0;
      else if (v != 0) return std::string(text);
    } else if (c == 'Y') {
      const double v = take();
      if (!time_part && v != 0) return std::string(text);
    } else {
      buffer.clear();
    }
  }
  // Rounding to whole milliseconds before the split lets the carry work: 59.9996 seconds become
  // 60000 ms and give "0:01:00".
  const double ms = std::round(total * 1000.0);
  // The negated comparison catches NaN as well, and the upper bound keeps the cast within 64 bits.
  if (!(ms >= 0) || ms >= 1e18) return std::string(text);
  const auto millis = static_cast<std::uint64_t>(ms);
  const std::uint64_t hours = millis / 3'600'000, minutes = (millis % 3'600'000) / 60'000, rest = millis % 60'000;
  std::string out = fmt::format("{}{}:{:02}:", negative ? "-" : "", hours, minutes);
  if (rest % 1000 == 0) out += fmt::format("{:02}", rest / 1000);
  else out += fmt::format("{:06.3f}", static_cast<double>(rest) / 1000.0);
  return out;
}

// Each call has a state of its own, so a table nested in a cell starts with a fresh budget; the
// outer row pays for further copies of it through nested_table_slots.
DocResult<std::vector<Block>> read_odf_table(const XmlElement& table, OdfContext& ctx) {
  const FormControlMap controls = collect_form_controls(table);
  OdfTableState state;
  state.controls = &controls;
  if (auto r = walk_odf_table_rows(table, ctx, state, true); !r) return std::unexpected(std::move(r.error()));
  Table finished = std::move(state.builder).finish();
  std::vector<Block> out;
  if (finished.rows.empty()) return out;
  finished.header_rows = header_row_count(finished, state.header_rows);
  out.emplace_back(std::move(finished));
  return out;
}

// Collects the sheets first because their number decides on headings: with more than one, each
// sheet that yields blocks gets its name as a level 2 heading. Empty sheets are left out but still
// counted, so one filled sheet of two keeps its heading.
DocResult<std::vector<Block>> read_odf_spreadsheet(const XmlElement& body, OdfContext& ctx) {
  std::vector<const XmlElement*> sheets;
  for (const XmlNode& node : body.children)
    if (const XmlElement* el = node.element(); el != nullptr && el->matches(kTableNs, "table")) sheets.push_back(el);
  std::vector<Block> out;
  for (const XmlElement* sheet : sheets) {
    auto blocks = read_odf_table(*sheet, ctx);
    if (!blocks) return std::unexpected(std::move(blocks.error()));
    if (blocks->empty()) continue;
    if (sheets.size() > 1) {
      const std::string name(sheet->attr(kTableNs, "name").value_or(""));
      out.emplace_back(Heading{{Inline(Text{name})}, std::nullopt, 2});
    }
    for (Block& b : *blocks) out.push_back(std::move(b));
  }
  return out;
}

}  // namespace dovrel::odf
