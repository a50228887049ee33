/*
 * Turns a binary workbook package into sheet output. read_xlsb first reads the workbook part for
 * the sheet list and date system, then the shared strings and cell formats, because cell records
 * refer to both by index. Each listed sheet is then streamed through read_sheet_records into its
 * own SheetContent, topped up with form controls and appended to the output. One WorkbookBudget
 * runs through the whole workbook. A limit error stops the read, while a corrupt strings, styles
 * or sheet stream is logged and passed over, as long as at least one listed sheet can be read.
 */
#include "formats/sheet/xlsb.h"

#include <fmt/format.h>

#include "formats/sheet/controls.h"
#include "formats/sheet/workbook.h"
#include "formats/sheet/xlsb_records.h"
#include "formats/sheet/xlsx.h"
#include "package/paths.h"
#include "package/relationships.h"
#include "platform/debug_text.h"
#include "platform/log.h"
#include "shared/text_clean.h"

namespace dovrel::sheet {
namespace {

using xlsb::PayloadReader;
using xlsb::RecordCursor;
constexpr std::string_view kLogTarget = "dovrel::formats::sheet::xlsb";

// Unwraps a DocResult into a new variable `var`, or returns its error from the enclosing function.
// It expands to several statements and declares names, so it needs a braced scope: it can't be the
// unbraced body of an `if`, and a `case` that uses it needs its own block.
#define XLSB_TRY(var, expr)                                          \
  auto var##_result = (expr);                                        \
  if (!var##_result) return std::unexpected(std::move(var##_result.error())); \
  auto var = std::move(*var##_result)

struct SheetEntry {
  std::string name;
  std::string path;
};

struct WorkbookInfo {
  bool date1904 = false;
  std::vector<std::pair<std::string, std::string>> sheets;  // name, relationship id
};

DocResult<WorkbookInfo> read_workbook_records(std::string_view bytes) {
  WorkbookInfo info;
  RecordCursor cursor(bytes);
  while (true) {
    XLSB_TRY(record, cursor.next());
    if (!record) return info;
    if (record->type == 153) {
      if (record->payload.size() < 4) return std::unexpected(xlsb::truncated_payload());
      info.date1904 = record->payload[0] & 0x01;
    } else if (record->type == 156) {
      if (record->payload.size() < 8) return std::unexpected(xlsb::truncated_payload());
      PayloadReader reader(record->payload);
      XLSB_TRY(state, reader.u32());
      XLSB_TRY(tab, reader.u32());
      (void)tab;
      std::optional<std::string> id;
      // A length of 0xFFFFFFFF at offset 8, right after the two u32 fields, stands for an absent
      // relationship id. It has to be caught before wide_string, which would take it for a
      // character count and fail as truncated. Reading the four bytes still moves the reader on to
      // the name.
      if (record->payload.size() >= 12 && xlsb::le32_at(record->payload, 8) == 0xFFFFFFFFu) {
        XLSB_TRY(skipped, reader.u32());
        (void)skipped;
      } else {
        XLSB_TRY(text, reader.wide_string());
        id = std::move(text);
      }
      XLSB_TRY(name, reader.wide_string());
      name = clean_text(name);
      // Sheets in state 1 or 2 are left out of the list. The test comes before the missing-id
      // check, so they cause no warning.
      if (state == 1 || state == 2) continue;
      if (!id) {
        LOG_WARN(kLogTarget, "skipping sheet {} with no worksheet relationship", platform::debug_quoted(name));
        continue;
      }
      info.sheets.emplace_back(std::move(name), std::move(*id));
    }
  }
}

// A corrupt optional part is read as empty; only a limit fails.
template <typename T>
DocResult<T> lenient(DocResult<T> parsed, std::string_view path) {
  if (parsed) return parsed;
  // A limit error must reach the caller: turning it into an empty part would hide that the
  // document was cut short by a limit.
  if (parsed.error().kind() == DocError::Kind::ResourceLimit) return parsed;
  LOG_WARN(kLogTarget, "skipping corrupt part {}: {}", path, parsed.error().display());
  return T{};
}

// Holds references, so the string and format tables must outlive it. In read_xlsb they are locals
// declared before it.
struct CellContext {
  const std::vector<std::string>& shared_strings;
  const std::vector<SharedNumberFormat>& cell_formats;
  bool date1904;
};

// The text of one cell record (types 2..11 and 62).
DocResult<std::string> cell_record_text(std::uint16_t type, PayloadReader& reader, const NumberFormat* format,
                                        const CellContext& context) {
  switch (type) {
    case 2: {
      XLSB_TRY(rk, reader.u32());
      return render_number_cell(format, decode_rk(rk), context.date1904);
    }
    case 5:
    case 9: {
      XLSB_TRY(value, reader.f64());
      return render_number_cell(format, value, context.date1904);
    }
    case 3:
    case 11: {
      XLSB_TRY(code, reader.u8());
      if (auto text = error_cell_text(code)) return std::string(*text);
      LOG_DEBUG(kLogTarget, "unknown error cell code 0x{:02x}", code);
      return std::string();
    }
    case 4:
    case 10: {
      XLSB_TRY(value, reader.u8());
      return std::string(value == 0 ? "FALSE" : value == 1 ? "TRUE" : "");
    }
    // One byte comes before the string in this record. Reading it leaves the reader where types 6
    // and 8 start, so the fall through can share their code.
    case 62: {
      XLSB_TRY(flags, reader.u8());
      (void)flags;
      [[fallthrough]];
    }
    case 6:
    case 8: {
      XLSB_TRY(text, reader.wide_string());
      return render_text_cell(format, clean_text(text));
    }
    case 7: {
      XLSB_TRY(index, reader.u32());
      // A bad index costs one cell, not the sheet. This also covers a workbook whose strings part
      // is absent or corrupt, since the table is then empty and every index is out of range.
      if (index >= context.shared_strings.size()) {
        LOG_DEBUG(kLogTarget, "shared string index {} out of range", index);
        return std::string();
      }
      // The table entries went through clean_text when they were loaded, so they are not cleaned
      // again here.
      return render_text_cell(format, context.shared_strings[index]);
    }
    default:
      return std::string();
  }
}

// Must agree with the switch in cell_record_text: a type accepted here without a case there gives
// empty text, and a case whose type is not accepted here is not reached from read_sheet_records.
bool is_cell_record(std::uint16_t type) { return (type >= 2 && type <= 11) || type == 62; }

DocResult<void> read_sheet_records(std::string_view bytes, const CellContext& context, SheetContent& content,
                                   WorkbookBudget& budget) {
  RecordCursor cursor(bytes);
  // Cell records carry a column but no row, so they belong to the latest row header. That makes
  // the order of records in the stream significant.
  std::uint32_t row = 0;
  bool row_seen = false;
  while (true) {
    XLSB_TRY(record, cursor.next());
    if (!record) return {};
    PayloadReader reader(record->payload);
    const std::string_view p = record->payload;
    switch (record->type) {
      case 0: {
        if (p.size() < 12) return std::unexpected(xlsb::truncated_payload());
        const std::uint32_t r = xlsb::le32_at(p, 0);
        if (r > kMaxSheetRow) {
          // Forgetting the row makes the cells that follow an out-of-range header get skipped.
          // Otherwise they would land in the previous row.
          row_seen = false;
          break;
        }
        row = r;
        row_seen = true;
        if (static_cast<unsigned char>(p[11]) & 0x10) content.hidden_rows.push_back(r);
        break;
      }
      case 60: {
        if (p.size() < 18) return std::unexpected(xlsb::truncated_payload());
        const std::uint32_t first = xlsb::le32_at(p, 0), last = xlsb::le32_at(p, 4);
        const bool hidden = static_cast<unsigned char>(p[16]) & 0x01;
        // A range that starts inside the sheet but ends beyond it is clipped to the last column,
        // not dropped.
        if (first <= kMaxSheetColumn && first <= last && hidden)
          content.hidden_column_ranges.emplace_back(first, std::min(last, kMaxSheetColumn));
        break;
      }
      case 176: {
        if (p.size() < 16) return std::unexpected(xlsb::truncated_payload());
        const std::uint32_t r0 = xlsb::le32_at(p, 0), r1 = xlsb::le32_at(p, 4), c0 = xlsb::le32_at(p, 8),
                            c1 = xlsb::le32_at(p, 12);
        // The corners are put in order first, so the bounds check needs to look only at the larger
        // row and column. A region of a single cell merges nothing and is not stored.
        MergeRegion region{std::min(r0, r1), std::min(c0, c1), std::max(r0, r1), std::max(c0, c1)};
        if (region.last_row > kMaxSheetRow || region.last_column > kMaxSheetColumn) {
          LOG_DEBUG(kLogTarget, "skipping out-of-bounds merge region");
        } else if (region.first_row != region.last_row || region.first_column != region.last_column) {
          content.merge_regions.push_back(region);
        }
        break;
      }
      default: {
        if (!is_cell_record(record->type)) break;
        // The column and format index fill the first 8 bytes. The check also protects the reader
        // built at offset 8 below, because PayloadReader subtracts its offset from the payload
        // size and would wrap if it started past the end.
        if (p.size() < 8) return std::unexpected(xlsb::truncated_payload());
        if (!row_seen) {
          LOG_DEBUG(kLogTarget, "skipping cell record before any row header");
          break;
        }
        const std::uint32_t column = xlsb::le32_at(p, 0);
        if (column > kMaxSheetColumn) break;
        // The format index is the low 24 bits; the top byte is masked off. For example 0x01000005
        // selects format 5.
        const std::uint32_t xf = xlsb::le32_at(p, 4) & 0x00FFFFFFu;
        // An index beyond the table leaves the cell without a format instead of failing. The raw
        // pointer is owned by the context's table.
        const NumberFormat* format = xf < context.cell_formats.size() ? context.cell_formats[xf].get() : nullptr;
        PayloadReader body(p, 8);
        XLSB_TRY(text, cell_record_text(record->type, body, format, context));
        if (auto stored = store_cell_text(content, budget, row, column, std::move(text)); !stored) return stored;
        break;
      }
    }
  }
}

}  // namespace

DocResult<std::vector<std::string>> read_xlsb_shared_strings(std::string_view bytes) {
  std::vector<std::string> strings;
  RecordCursor cursor(bytes);
  while (true) {
    XLSB_TRY(record, cursor.next());
    if (!record) return strings;
    if (record->type != 19) continue;
    if (record->payload.empty()) return std::unexpected(xlsb::truncated_payload());
    // The string starts after one leading byte. The empty check above keeps the start offset
    // within the payload.
    PayloadReader reader(record->payload, 1);
    XLSB_TRY(text, reader.wide_string());
    // Cells refer to strings by position, so an empty string is stored too. Leaving one out would
    // shift every later index.
    strings.push_back(clean_text(text));
  }
}

DocResult<XlsbStyles> read_xlsb_styles(std::string_view bytes) {
  XlsbStyles styles;
  std::vector<std::uint16_t> ids;
  bool in_cell_xfs = false;
  RecordCursor cursor(bytes);
  while (true) {
    XLSB_TRY(record, cursor.next());
    if (!record) break;
    switch (record->type) {
      case 617: in_cell_xfs = true; break;
      case 618: in_cell_xfs = false; break;
      case 44: {
        PayloadReader reader(record->payload);
        XLSB_TRY(id, reader.u16());
        XLSB_TRY(code, reader.wide_string());
        styles.custom_formats.insert_or_assign(id, std::move(code));
        break;
      }
      case 47:
        // Type 47 records count only between 617 and 618. Cells index the resulting list by
        // position, so taking in records from elsewhere would give cells the wrong formats.
        if (!in_cell_xfs) break;
        if (record->payload.size() < 4) return std::unexpected(xlsb::truncated_payload());
        ids.push_back(static_cast<std::uint16_t>(static_cast<unsigned char>(record->payload[2]) |
                                                 (static_cast<unsigned char>(record->payload[3]) << 8)));
        break;
      default: break;
    }
  }
  // Formats are resolved after the whole stream has been read, so a custom code is found wherever
  // its record stands. Where two records share an id, the later code has replaced the earlier one.
  NumberFormatCache cache(styles.custom_formats);
  styles.cell_formats.reserve(ids.size());
  for (std::uint16_t id : ids) styles.cell_formats.push_back(cache.resolve(id));
  return styles;
}

DocResult<void> read_xlsb(Package& package, std::string_view workbook_path, SheetOutput& output) {
  XLSB_TRY(workbook_bytes, package.read_entry_capped(workbook_path));
  if (!workbook_bytes) return std::unexpected(DocError::missing_part(std::string(workbook_path)));
  XLSB_TRY(info, read_workbook_records(workbook_bytes->view()));
  XLSB_TRY(relationships, read_relationships(package, rels_path_for(workbook_path)));

  std::vector<std::string> shared_strings;
  const std::string strings_path =
      part_by_relationship_type(relationships, workbook_path, kSharedStringsRelType, "sharedStrings.bin");
  XLSB_TRY(strings_bytes, package.read_entry(strings_path));
  if (strings_bytes) {
    XLSB_TRY(strings, lenient(read_xlsb_shared_strings(strings_bytes->view()), strings_path));
    shared_strings = std::move(strings);
  }
  XlsbStyles styles;
  const std::string styles_path = part_by_relationship_type(relationships, workbook_path, kStylesRelType, "styles.bin");
  XLSB_TRY(styles_bytes, package.read_entry(styles_path));
  if (styles_bytes) {
    XLSB_TRY(parsed, lenient(read_xlsb_styles(styles_bytes->view()), styles_path));
    styles = std::move(parsed);
  }

  std::vector<SheetEntry> sheets;
  for (auto& [name, id] : info.sheets) {
    // The path is looked up before `name` is moved into the entry, as the lookup takes the name
    // too.
    auto path = worksheet_part_path(relationships, std::string_view(id), workbook_path, name, kLogTarget);
    if (path) sheets.push_back(SheetEntry{std::move(name), std::move(*path)});
  }
  sheets = drop_repeated_sheets(std::move(sheets), [](const SheetEntry& e) { return e.path; }, kLogTarget);

  const CellContext context{shared_strings, styles.cell_formats, info.date1904};
  WorkbookBudget budget;
  std::size_t unreadable = 0;
  for (const SheetEntry& entry : sheets) {
    XLSB_TRY(bytes, package.read_entry(entry.path));
    if (!bytes) {
      LOG_WARN(kLogTarget, "skipping unreadable sheet {}", platform::debug_quoted(entry.name));
      ++unreadable;
      continue;
    }
    SheetContent content;
    // Noted before reading so that a failure part way through can set the shared budget back.
    // Without this, a discarded sheet would use up text allowance that later sheets need.
    const std::uint64_t text_before = budget.text_bytes;
    if (auto read = read_sheet_records(bytes->view(), context, content, budget); !read) {
      if (read.error().kind() == DocError::Kind::ResourceLimit) return std::unexpected(std::move(read.error()));
      LOG_WARN(kLogTarget, "skipping unreadable sheet {}: {}", platform::debug_quoted(entry.name), read.error().display());
      budget.text_bytes = text_before;  // the discarded cells are not kept
      ++unreadable;
      continue;
    }
    XLSB_TRY(controls, read_form_controls(package, entry.path));
    content.form_controls = std::move(controls);
    // The last argument depends on how many sheets are listed, not on how many could be read: with
    // two listed and one unreadable it is still true.
    if (auto appended = output.append_sheet(std::move(content), budget, entry.name, sheets.size() >= 2); !appended)
      return std::unexpected(std::move(appended.error()));
  }
  // A workbook with no listed sheets succeeds with no output. It is an error only when there were
  // sheets and each of them failed.
  if (!sheets.empty() && unreadable == sheets.size())
    return std::unexpected(DocError::malformed("no sheet in the workbook could be read"));
  return {};
}

}  // namespace dovrel::sheet
