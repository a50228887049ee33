/*
 * Turns an XML workbook package into sheet output. read_xlsx checks the workbook part, loads the
 * shared strings and styles into a Workbook, then goes through the visible sheets, filling a
 * SheetContent for each and appending it under one shared budget. The strings and styles must come
 * first, because cell_text looks both up by index. Rows, columns and merge corners are 1-based in
 * the XML and zero-based from here on. Some helpers, such as part_by_relationship_type, have
 * external linkage, and the XLSB reader uses that one as well.
 */
#include "formats/sheet/xlsx.h"

#include <charconv>
#include <vector>

#include "formats/sheet/cell.h"
#include "formats/sheet/controls.h"
#include "formats/sheet/workbook.h"
#include "formats/sheet/xstring.h"
#include "package/paths.h"
#include "package/relationships.h"
#include "platform/debug_text.h"
#include "platform/log.h"
#include "platform/parse_number.h"
#include "platform/unicode_props.h"
#include "shared/text_clean.h"

namespace dovrel::sheet {
namespace {

constexpr std::string_view kLogTarget = "dovrel::formats::sheet::xlsx";
constexpr std::string_view kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view kRelAttrNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// The whole text has to be a number that fits T. The plus sign is stripped by hand because
// from_chars does not accept one: "+5" gives 5, while "5 ", "-5", an empty text or a value too
// large for T give none.
template <typename T>
std::optional<T> parse_unsigned_text(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  T value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string_view trimmed(std::string_view text) { return platform::unicode::trim_white_space(text); }

// An absent attribute counts as false, and so does any spelling other than "true" or "1",
// including "TRUE".
bool true_text(std::optional<std::string_view> value) {
  if (!value) return false;
  const std::string_view t = trimmed(*value);
  return t == "true" || t == "1";
}

struct SheetEntry {
  std::string name;
  std::string path;
};

}  // namespace

std::string part_by_relationship_type(const Relationships& relationships, std::string_view source,
                                      std::string_view type, std::string_view default_name) {
  if (auto target = internal_target_by_type(relationships, type)) {
    // A relationship whose target can't be resolved is treated like a missing one and falls
    // through to the default name.
    if (auto resolved = resolve_part_path(source, *target)) return std::move(resolved->path);
  }
  // The default part is looked for beside the source: "xl/workbook.xml" with "styles.xml" gives
  // "xl/styles.xml". A source without a slash gives the bare default name.
  const std::size_t slash = source.rfind('/');
  if (slash == std::string_view::npos) return std::string(default_name);
  return std::string(source.substr(0, slash + 1)) + std::string(default_name);
}

namespace {

std::optional<double> parse_number(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  double value = 0;
  auto [end, ec] = platform::from_chars_double(text.data(), text.data() + text.size(), value);
  // Trailing characters make the whole text invalid, so "12abc" gives none and not 12.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// What cells need from the rest of the workbook. `shared_strings` and `cell_formats` are looked up
// by position, so their order must match the order of the elements in their parts.
struct Workbook {
  bool date1904 = false;
  std::vector<std::string> shared_strings;
  CustomFormatCodes custom_formats;
  std::vector<SharedNumberFormat> cell_formats;
};

// The element's text: a view of its one text node when that is all it
// holds (the usual value or run text), else its text content in `storage`.
std::string_view element_text(const XmlElement& element, std::string& storage) {
  // The returned view points into the element or into `storage`, so both must stay alive and
  // unchanged while it is in use.
  if (element.children.empty()) return {};
  if (element.children.size() == 1)
    if (const XmlString* text = element.children.begin()->text()) return text->view();
  storage = element.text_content();
  return storage;
}

std::string_view value_text(const XmlElement& cell, std::string& storage) {
  const XmlElement* v = cell.child(kMainNs, "v");
  return v != nullptr ? element_text(*v, storage) : std::string_view();
}

// The display text of one cell; empty for none.
std::string cell_text(const XmlElement& cell, const Workbook& workbook) {
  const NumberFormat* format = nullptr;
  // A missing, unreadable or out-of-range style index leaves `format` null, and the cell is still
  // rendered.
  if (auto s = parse_u64_text(cell.attr_unqualified("s").value_or(""))) {
    if (*s < workbook.cell_formats.size()) format = workbook.cell_formats[*s].get();
  }
  const std::string_view type = cell.attr_unqualified("t").value_or("n");
  // Inline strings keep their text under "is" and not under "v", so they are handled before the
  // value is fetched.
  if (type == "inlineStr") {
    const XmlElement* is = cell.child(kMainNs, "is");
    return render_text_cell(format, is != nullptr ? clean_text(collect_rich_text(*is)) : std::string());
  }
  std::string storage;
  const std::string_view v = value_text(cell, storage);
  // Escapes are decoded before cleaning, so characters that come out of an escape are cleaned as
  // well.
  if (type == "str") return render_text_cell(format, clean_text(decode_xstring_escapes(v)));
  // These two types are shown as stored, and the cell's number format is not applied.
  if (type == "d" || type == "e") return clean_text(v);
  if (type == "b") {
    const std::string_view t = trimmed(v);
    if (t == "1" || t == "true") return "TRUE";
    if (t == "0" || t == "false") return "FALSE";
    return {};
  }
  if (type == "s") {
    auto index = parse_u64_text(trimmed(v));
    // This is also the path for every shared-string cell when the strings part is absent, since
    // the table is then empty.
    if (!index || *index >= workbook.shared_strings.size()) {
      LOG_DEBUG(kLogTarget, "shared string index {} out of range", platform::debug_quoted(v));
      return {};
    }
    return render_text_cell(format, workbook.shared_strings[*index]);
  }
  // Reached for "n", for cells without a type and for any type not handled above, so an unknown
  // type is read as a number.
  const std::string_view t = trimmed(v);
  if (t.empty()) return {};
  auto number = parse_number(t);
  if (!number) {
    LOG_DEBUG(kLogTarget, "unparseable numeric cell value {}", platform::debug_quoted(t));
    return {};
  }
  return render_number_cell(format, *number, workbook.date1904);
}

DocResult<void> read_cells(const XmlElement& worksheet, const Workbook& workbook, SheetContent& content,
                           WorkbookBudget& budget) {
  for (const XmlNode& data_node : worksheet.children) {
    const XmlElement* data = data_node.element();
    if (data == nullptr || !data->matches(kMainNs, "sheetData")) continue;
    // Position to use for a row that does not state its own. It starts again at 0 for each
    // sheetData element.
    std::uint32_t next_row = 0;
    for (const XmlNode& row_node : data->children) {
      const XmlElement* row = row_node.element();
      if (row == nullptr || !row->matches(kMainNs, "row")) continue;
      std::uint64_t row_index = next_row;
      // The attribute is 1-based, so r="5" becomes index 4. A missing, unreadable or zero value
      // falls back to the position after the previous row.
      if (auto r = parse_u32_text(row->attr_unqualified("r").value_or("")); r && *r >= 1) row_index = *r - 1;
      if (row_index > kMaxSheetRow) continue;
      const auto row32 = static_cast<std::uint32_t>(row_index);
      // Recorded before the cells are looked at, so a hidden row without cells is still noted.
      if (true_text(row->attr_unqualified("hidden"))) content.hidden_rows.push_back(row32);
      next_row = row32 + 1;
      std::uint64_t next_column = 0;
      for (const XmlNode& cell_node : row->children) {
        const XmlElement* cell = cell_node.element();
        if (cell == nullptr || !cell->matches(kMainNs, "c")) continue;
        std::uint32_t cell_row = row32;
        std::uint64_t column = next_column;
        if (auto reference = cell->attr_unqualified("r")) {
          auto position = parse_cell_reference(*reference);
          // A cell with a broken reference is dropped rather than placed by guesswork, and
          // `next_column` stays as it was.
          if (!position) continue;
          // The cell's own reference wins over the row it stands in: a cell marked B3 inside row 5
          // is stored at row 2, column 1.
          cell_row = position->first;
          column = position->second;
        }
        // Cells without a reference continue from the previous cell, so one that follows C1 lands
        // in column 3. The position also advances past cells whose text turns out empty.
        next_column = column + 1;
        // References are already limited by parse_cell_reference. This test catches a run of
        // unreferenced cells that goes past the last column.
        if (column > kMaxSheetColumn) continue;
        std::string text = cell_text(*cell, workbook);
        if (auto stored = store_cell_text(content, budget, cell_row, static_cast<std::uint32_t>(column), std::move(text));
            !stored)
          return stored;
      }
    }
  }
  return {};
}

void read_hidden_columns(const XmlElement& worksheet, SheetContent& content) {
  for (const XmlNode& cols_node : worksheet.children) {
    const XmlElement* cols = cols_node.element();
    if (cols == nullptr || !cols->matches(kMainNs, "cols")) continue;
    for (const XmlNode& col_node : cols->children) {
      const XmlElement* col = col_node.element();
      if (col == nullptr || !col->matches(kMainNs, "col") || !true_text(col->attr_unqualified("hidden"))) continue;
      auto min = parse_u32_text(col->attr_unqualified("min").value_or(""));
      auto max = parse_u32_text(col->attr_unqualified("max").value_or(""));
      // Both ends must be present, at least 1 and in order. The lower bound also keeps the
      // subtraction below from wrapping at 0.
      if (!min || !max || *min < 1 || *max < 1 || *min > *max) continue;
      // Both ends are inclusive: min="2" max="4" becomes 1 to 3. An upper end past the sheet is
      // clipped.
      content.hidden_column_ranges.emplace_back(*min - 1, std::min<std::uint32_t>(*max - 1, kMaxSheetColumn));
    }
  }
}

void read_merges(const XmlElement& worksheet, SheetContent& content) {
  for (const XmlNode& merges_node : worksheet.children) {
    const XmlElement* merges = merges_node.element();
    if (merges == nullptr || !merges->matches(kMainNs, "mergeCells")) continue;
    for (const XmlNode& merge_node : merges->children) {
      const XmlElement* merge = merge_node.element();
      if (merge == nullptr || !merge->matches(kMainNs, "mergeCell")) continue;
      auto ref = merge->attr_unqualified("ref");
      std::optional<std::pair<std::uint32_t, std::uint32_t>> a, b;
      if (ref) {
        const std::size_t colon = ref->find(':');
        // A reference without a colon serves as both corners. It then describes a single cell and
        // is dropped further down.
        const std::string_view first = colon == std::string_view::npos ? *ref : ref->substr(0, colon);
        const std::string_view second = colon == std::string_view::npos ? *ref : ref->substr(colon + 1);
        a = parse_cell_reference(trimmed(first));
        b = parse_cell_reference(trimmed(second));
      }
      if (!a || !b) {
        LOG_DEBUG(kLogTarget, "skipping unparseable merge reference");
        continue;
      }
      // The corners may come in any order: "C3:A1" gives rows 0 to 2 and columns 0 to 2. No bounds
      // check is needed here, as parse_cell_reference refuses positions outside the sheet.
      MergeRegion region{std::min(a->first, b->first), std::min(a->second, b->second), std::max(a->first, b->first),
                         std::max(a->second, b->second)};
      if (region.first_row == region.last_row && region.first_column == region.last_column) continue;
      content.merge_regions.push_back(region);
    }
  }
}

DocResult<void> read_styles(Package& package, std::string_view path, Workbook& workbook) {
  auto styles = package.read_xml_part(path);
  if (!styles) return std::unexpected(std::move(styles.error()));
  // The outer result holds a read failure and the inner one says whether there is a part to use.
  // Without a styles part both tables stay empty and cells are rendered without a format.
  if (!*styles) return {};
  for (const XmlElement& formats : (*styles)->descendants_named(kMainNs, "numFmts")) {
    for (const XmlNode& node : formats.children) {
      const XmlElement* format = node.element();
      if (format == nullptr || !format->matches(kMainNs, "numFmt")) continue;
      auto id = parse_u32_text(format->attr_unqualified("numFmtId").value_or(""));
      auto code = format->attr_unqualified("formatCode");
      // An entry lacking an id or a code is ignored. When an id is repeated, the last code wins.
      if (id && code) workbook.custom_formats.insert_or_assign(*id, std::string(*code));
    }
  }
  const XmlElement* xfs = (*styles)->find_descendant(kMainNs, "cellXfs");
  if (xfs == nullptr) return {};
  // Built after the custom codes are complete, since the ids below are resolved against them.
  NumberFormatCache cache(workbook.custom_formats);
  for (const XmlNode& node : xfs->children) {
    const XmlElement* xf = node.element();
    if (xf == nullptr || !xf->matches(kMainNs, "xf")) continue;
    // A missing or unreadable id counts as 0 and the entry is still added. Skipping it would shift
    // the style index of every later format.
    const std::uint32_t id = parse_u32_text(xf->attr_unqualified("numFmtId").value_or("")).value_or(0);
    workbook.cell_formats.push_back(cache.resolve(id));
  }
  return {};
}

DocResult<void> read_shared_strings_part(Package& package, std::string_view path, Workbook& workbook) {
  auto part = package.read_xml_part(path);
  if (!part) return std::unexpected(std::move(part.error()));
  if (!*part) return {};
  const XmlElement* sst = (*part)->child(kMainNs, "sst");
  if (sst == nullptr) return {};
  for (const XmlNode& node : sst->children) {
    const XmlElement* si = node.element();
    // Each "si" element adds one entry, even when its text is empty, because cells refer to
    // strings by position.
    if (si != nullptr && si->matches(kMainNs, "si")) workbook.shared_strings.push_back(clean_text(collect_rich_text(*si)));
  }
  return {};
}

std::vector<SheetEntry> read_sheet_list(const XmlElement& workbook_element, const Relationships& relationships,
                                        std::string_view workbook_path) {
  std::vector<SheetEntry> entries;
  const XmlElement* sheets = workbook_element.find_descendant(kMainNs, "sheets");
  if (sheets == nullptr) return entries;
  for (const XmlNode& node : sheets->children) {
    const XmlElement* sheet = node.element();
    if (sheet == nullptr || !sheet->matches(kMainNs, "sheet")) continue;
    const auto state = sheet->attr_unqualified("state");
    // Sheets in these two states are left out before their part is looked up. A missing state, or
    // any other value, keeps the sheet.
    if (state == std::optional<std::string_view>("hidden") || state == std::optional<std::string_view>("veryHidden"))
      continue;
    std::string name(sheet->attr_unqualified("name").value_or(""));
    auto path = worksheet_part_path(relationships, sheet->attr_ns(kRelAttrNs, "id"), workbook_path, name, kLogTarget);
    if (path) entries.push_back(SheetEntry{std::move(name), std::move(*path)});
  }
  // Entries that lead to the same part count as repeats, whatever their names.
  return drop_repeated_sheets(std::move(entries), [](const SheetEntry& e) { return e.path; }, kLogTarget);
}

}  // namespace

std::optional<std::uint32_t> parse_u32_text(std::string_view text) { return parse_unsigned_text<std::uint32_t>(text); }
std::optional<std::uint64_t> parse_u64_text(std::string_view text) { return parse_unsigned_text<std::uint64_t>(text); }

std::optional<std::pair<std::uint32_t, std::uint32_t>> parse_cell_reference(std::string_view text) {
  std::size_t split = 0;
  while (split < text.size() && !(text[split] >= '0' && text[split] <= '9')) ++split;
  // There must be at least one character before the first digit and at least one digit after it,
  // so "12" and "AB" both give none.
  if (split == 0 || split == text.size()) return std::nullopt;
  std::uint32_t column = 0;
  for (std::size_t i = 0; i < split; ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // Anything but a letter ends the parse, which means absolute references such as "$A$1" give
    // none.
    if (c < 'A' || c > 'Z') return std::nullopt;
    // Letters are base-26 digits that run from 1 to 26. For "AB12" the column goes 1, then 1 * 26
    // + 2 = 28, and the result is row 11, column 27.
    column = column * 26 + static_cast<std::uint32_t>(c - 'A' + 1);
    // Tested after each letter, so a long run of letters stops here before the multiplication can
    // overflow. The last column accepted is XFD, which is 16,384.
    if (column > 16'384) return std::nullopt;
  }
  auto row = parse_u32_text(text.substr(split));
  if (!row || *row < 1 || *row > 1'048'576) return std::nullopt;
  return std::pair{*row - 1, column - 1};
}

// Joins the text of direct "t" children and of the "t" inside each "r" run, in document order.
// Other children are passed over, so phonetic text under "rPh" stays out. The result is not
// cleaned here; both callers in this file run clean_text on it.
std::string collect_rich_text(const XmlElement& element) {
  std::string text;
  for (const XmlNode& node : element.children) {
    const XmlElement* child = node.element();
    if (child == nullptr) continue;
    if (child->matches(kMainNs, "t")) {
      std::string storage;
      text += decode_xstring_escapes(element_text(*child, storage));
    } else if (child->matches(kMainNs, "r")) {
      std::string storage;
      // Each run is decoded by itself, so an escape sequence split over two runs is not put
      // together.
      if (const XmlElement* t = child->child(kMainNs, "t")) text += decode_xstring_escapes(element_text(*t, storage));
    }
  }
  return text;
}

DocResult<void> read_xlsx(Package& package, std::string_view workbook_path, SheetOutput& output) {
  auto document = package.read_xml_part_strict(workbook_path);
  if (!document) return std::unexpected(std::move(document.error()));
  const XmlElement* workbook_element = nullptr;
  // Takes the first child that is an element as the root, which steps over nodes such as comments
  // ahead of it.
  for (const XmlNode& node : document->children) {
    if ((workbook_element = node.element()) != nullptr) break;
  }
  if (workbook_element == nullptr || !workbook_element->matches(kMainNs, "workbook"))
    return std::unexpected(DocError::malformed("main part is not a workbook"));
  auto relationships = read_relationships(package, rels_path_for(workbook_path));
  if (!relationships) return std::unexpected(std::move(relationships.error()));

  Workbook workbook;
  // Without this element date1904 keeps its default of false.
  if (const XmlElement* properties = workbook_element->find_descendant(kMainNs, "workbookPr"))
    workbook.date1904 = true_text(properties->attr_unqualified("date1904"));
  if (auto read = read_shared_strings_part(
          package, part_by_relationship_type(*relationships, workbook_path, kSharedStringsRelType, "sharedStrings.xml"),
          workbook);
      !read)
    return std::unexpected(std::move(read.error()));
  if (auto read = read_styles(package, part_by_relationship_type(*relationships, workbook_path, kStylesRelType, "styles.xml"),
                              workbook);
      !read)
    return std::unexpected(std::move(read.error()));

  const std::vector<SheetEntry> sheets = read_sheet_list(*workbook_element, *relationships, workbook_path);
  WorkbookBudget budget;
  std::size_t unreadable = 0;
  for (const SheetEntry& entry : sheets) {
    auto part = package.read_xml_part(entry.path);
    // A read error ends the whole workbook, while a part that is absent or has no worksheet root
    // costs just that sheet and is counted below.
    if (!part) return std::unexpected(std::move(part.error()));
    const XmlElement* worksheet = *part ? (*part)->child(kMainNs, "worksheet") : nullptr;
    if (worksheet == nullptr) {
      LOG_WARN(kLogTarget, "skipping unreadable sheet {}", platform::debug_quoted(entry.name));
      ++unreadable;
      continue;
    }
    // A fresh one for each sheet, because append_sheet takes it over by move. The budget is
    // declared outside the loop so that its limits cover the sheets together.
    SheetContent content;
    read_hidden_columns(*worksheet, content);
    if (auto read = read_cells(*worksheet, workbook, content, budget); !read)
      return std::unexpected(std::move(read.error()));
    read_merges(*worksheet, content);
    auto controls = read_form_controls(package, entry.path);
    if (!controls) return std::unexpected(std::move(controls.error()));
    content.form_controls = std::move(*controls);
    // The last argument goes by the number of listed sheets, including any that were skipped as
    // unreadable.
    if (auto appended = output.append_sheet(std::move(content), budget, entry.name, sheets.size() >= 2); !appended)
      return std::unexpected(std::move(appended.error()));
  }
  // An empty sheet list is accepted and gives no output. The error is for a list in which no sheet
  // could be read.
  if (!sheets.empty() && unreadable == sheets.size())
    return std::unexpected(DocError::malformed("no sheet in the workbook could be read"));
  return {};
}

}  // namespace dovrel::sheet
