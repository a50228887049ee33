#include "formats/sheet/xls.h"

#include <bit>
#include <vector>

#include "formats/sheet/cell.h"
#include "formats/sheet/workbook.h"
#include "formats/sheet/xls_records.h"
#include "package/cfb.h"
#include "platform/cfb/compound_file.h"
#include "platform/encoding/utf16.h"
#include "platform/log.h"
#include "shared/text_clean.h"

namespace dovrel::sheet {
namespace {

using namespace xls;
constexpr std::string_view kLogTarget = "dovrel::formats::sheet::xls";
constexpr std::uint16_t kBof = 0x0809, kEof = 0x000A;
constexpr std::uint32_t kMaxBiffColumn = 255;

struct XlsSheetEntry {
  std::string name;
  std::uint32_t offset = 0;
  bool visible = false;
};

struct Globals {
  bool is_biff8 = false;
  platform::encoding::Encoding encoding = platform::encoding::Encoding::Windows1252;
  bool date1904 = false;
  CustomFormatCodes formats;
  std::vector<std::uint16_t> xf_formats;
  std::vector<std::string> shared_strings;
  std::vector<XlsSheetEntry> sheets;
};

double read_double(std::string_view d, std::size_t at) {
  std::uint64_t bits = static_cast<std::uint64_t>(le32(d, at)) | (static_cast<std::uint64_t>(le32(d, at + 4)) << 32);
  return std::bit_cast<double>(bits);
}

void read_shared_string_table(const ContinuedRecord& sst, Globals& globals) {
  if (sst.fragments.empty() || sst.fragments[0].size() < 8) return;
  const std::uint32_t count = le32(sst.fragments[0], 4);
  FragmentCursor cursor(sst.fragments, 0, 8);
  globals.shared_strings.reserve(std::min<std::uint32_t>(count, 65'536));
  for (std::uint32_t i = 0; i < count; ++i) {
    auto text = read_biff_string(cursor, true, globals.encoding, false, true);
    if (!text) {
      LOG_DEBUG(kLogTarget, "shared string table truncated at entry {}", i);
      return;
    }
    globals.shared_strings.push_back(clean_text(*text));
  }
}

std::optional<std::string> string_at(std::string_view data, std::size_t at, const Globals& globals, bool short_count) {
  if (data.size() < at) return std::nullopt;
  std::vector<std::string_view> fragments{data.substr(at)};
  FragmentCursor cursor(fragments);
  return read_biff_string(cursor, globals.is_biff8, globals.encoding, short_count);
}

std::optional<std::string> string_in(const ContinuedRecord& record, std::size_t at, const Globals& globals) {
  if (record.fragments.empty() || record.fragments[0].size() < at) return std::nullopt;
  FragmentCursor cursor(record.fragments, 0, at);
  return read_biff_string(cursor, globals.is_biff8, globals.encoding, false);
}

DocResult<std::size_t> read_globals(std::string_view stream, std::size_t position, std::uint64_t& counter,
                                    Globals& globals) {
  int depth = 1;
  while (true) {
    auto next = read_biff_record(stream, position, counter);
    if (!next) return std::unexpected(std::move(next.error()));
    if (!*next) return position;
    const BiffRecord record = **next;
    position = record.next;
    if (record.type == kBof) {
      ++depth;
      continue;
    }
    if (record.type == kEof) {
      if (--depth == 0) return position;
      continue;
    }
    if (depth != 1) continue;
    const std::string_view d = record.data;
    switch (record.type) {
      case 0x0022:
        if (d.size() >= 2) globals.date1904 = le16(d, 0) == 1;
        break;
      case 0x002F:
        return std::unexpected(DocError::encrypted());
      case 0x0042:
        if (d.size() >= 2) globals.encoding = codepage_encoding(le16(d, 0));
        break;
      case 0x0085:
        if (d.size() >= 6 && static_cast<unsigned char>(d[5]) != 6) {
          if (auto name = string_at(d, 6, globals, true))
            globals.sheets.push_back({clean_text(*name), le32(d, 0), (static_cast<unsigned char>(d[4]) & 3) == 0});
        }
        break;
      case 0x00E0:
        if (d.size() >= 4 && globals.xf_formats.size() < 65'536) globals.xf_formats.push_back(le16(d, 2));
        break;
      case 0x00FC:
        if (globals.is_biff8) {
          auto sst = read_continued_record(stream, record, counter);
          if (!sst) return std::unexpected(std::move(sst.error()));
          position = sst->record.next;
          read_shared_string_table(*sst, globals);
        }
        break;
      case 0x041E:
        if (d.size() >= 2) {
          if (auto code = string_at(d, 2, globals, !globals.is_biff8)) globals.formats.insert_or_assign(le16(d, 0), *code);
        }
        break;
      default:
        break;
    }
  }
}

// The last client anchor (row, column, hidden) of a drawing, walked with an
// explicit stack: containers nest as deep as the data allows.
struct DrawingAnchor {
  std::uint32_t row = 0, column = 0;
  bool hidden = false;
};

std::optional<DrawingAnchor> drawing_anchor(std::string_view data) {
  DrawingAnchor anchor;
  bool found = false;
  std::vector<std::pair<std::size_t, std::size_t>> stack{{0, data.size()}};  // position, end
  while (!stack.empty()) {
    auto& [position, end] = stack.back();
    if (position == end) {
      stack.pop_back();
      continue;
    }
    if (end - position < 8) break;  // a header that does not fit ends the walk
    const std::uint16_t version_instance = le16(data, position);
    const std::uint16_t type = le16(data, position + 2);
    const std::uint32_t length = le32(data, position + 4);
    const std::size_t body = position + 8;
    if (length > end - body) break;
    position = body + length;
    if ((version_instance & 0x0F) == 0x0F) {
      if (type == 0xF004) found = anchor.hidden = false;
      stack.emplace_back(body, body + length);
      continue;
    }
    if (type == 0xF00B) {
      const std::uint32_t count = version_instance >> 4;
      for (std::uint32_t i = 0; i < count && (i + 1) * 6 <= length; ++i) {
        const std::uint16_t id = le16(data, body + i * 6);
        const std::uint32_t value = le32(data, body + i * 6 + 2);
        if ((id & 0x3FFF) == 0x03BF && (value & (1u << 17))) anchor.hidden = (value & 0x02) != 0;
      }
    } else if (type == 0xF010 && length >= 8) {
      anchor.column = le16(data, body + 2);
      anchor.row = le16(data, body + 6);
      found = true;
    }
  }
  if (!found) return std::nullopt;
  return anchor;
}

// The checked state of a checkbox OBJ record; none for other objects.
std::optional<bool> checkbox_state(std::string_view d) {
  bool is_checkbox = false;
  std::optional<std::uint16_t> state;
  std::size_t at = 0;
  while (d.size() - at >= 4) {
    const std::uint16_t type = le16(d, at), size = le16(d, at + 2);
    if (type == 0) break;
    if (size > d.size() - at - 4) return std::nullopt;
    const std::string_view body = d.substr(at + 4, size);
    if (type == 0x15 && body.size() >= 2) is_checkbox = le16(body, 0) == 11;
    if (type == 0x12 && body.size() >= 2) state = le16(body, 0);
    at += 4 + size;
  }
  if (!is_checkbox || !state || *state > 1) return std::nullopt;
  return *state == 1;
}

std::optional<std::string> txo_text(const ContinuedRecord& txo) {
  if (txo.fragments[0].size() < 12 || txo.fragments.size() < 2) return std::nullopt;
  std::size_t remaining = le16(txo.fragments[0], 10);
  std::string units;
  for (std::size_t i = 1; i < txo.fragments.size() && remaining > 0; ++i) {
    std::string_view f = txo.fragments[i];
    if (f.empty()) return std::nullopt;
    const bool wide = f[0] & 0x01;
    f.remove_prefix(1);
    const std::size_t n = std::min(remaining, wide ? f.size() / 2 : f.size());
    if (wide) {
      units.append(f.substr(0, n * 2));
    } else {
      for (char c : f.substr(0, n)) {
        units.push_back(c);
        units.push_back('\0');
      }
    }
    remaining -= n;
  }
  return platform::encoding::decode_utf16_replace(units, platform::encoding::Utf16ByteOrder::little);
}

// The number format of each XF record, resolved when a cell first uses it:
// most XF records of a workbook are never used by a cell.
class XfFormats {
 public:
  XfFormats(const std::vector<std::uint16_t>& format_ids, const CustomFormatCodes& custom)
      : format_ids_(format_ids), cache_(custom), resolved_(format_ids.size()), known_(format_ids.size()) {}
  const NumberFormat* of(std::uint16_t xf) {
    if (xf >= format_ids_.size()) return nullptr;
    if (!known_[xf]) {
      resolved_[xf] = cache_.resolve(format_ids_[xf]).get();
      known_[xf] = 1;
    }
    return resolved_[xf];
  }

 private:
  const std::vector<std::uint16_t>& format_ids_;
  NumberFormatCache cache_;
  std::vector<const NumberFormat*> resolved_;
  std::vector<unsigned char> known_;
};

class SheetReader {
 public:
  SheetReader(std::string_view stream, const Globals& globals, XfFormats& xf_formats, std::uint64_t& counter,
              WorkbookBudget& budget)
      : stream_(stream), globals_(globals), xf_formats_(xf_formats), counter_(counter), budget_(budget) {}

  DocResult<void> read(std::size_t position) {
    int depth = 1;
    while (true) {
      auto next = read_biff_record(stream_, position, counter_);
      if (!next) return std::unexpected(std::move(next.error()));
      if (!*next) return {};
      const BiffRecord record = **next;
      position = record.next;
      if (record.type == kBof) {
        ++depth;
        continue;
      }
      if (record.type == kEof) {
        if (--depth == 0) return {};
        continue;
      }
      if (depth != 1) continue;
      auto handled = handle(record, position);
      if (!handled) return std::unexpected(std::move(handled.error()));
      position = *handled;
    }
  }

  SheetContent content;

 private:
  const NumberFormat* format_of(std::uint16_t xf) const { return xf_formats_.of(xf); }

  DocResult<void> put(std::uint32_t row, std::uint32_t column, std::string_view text) {
    if (column > kMaxBiffColumn) return {};
    return store_cell_text(content, budget_, row, column, text);
  }

  DocResult<void> put_number(std::uint32_t row, std::uint32_t column, std::uint16_t xf, double value) {
    if (column > kMaxBiffColumn) return {};
    const NumberFormat* format = format_of(xf);
    if (format) return put(row, column, render_number_cell(format, value, globals_.date1904));
    // General, the common case, is written in place: no string per number.
    char text[kGeneralNumberRoom];
    return put(row, column, std::string_view(text, write_general_number(text, value)));
  }

  DocResult<ContinuedRecord> continued(const BiffRecord& record) {
    return read_continued_record(stream_, record, counter_);
  }

  // Handles one record; returns the position of the next one.
  DocResult<std::size_t> handle(const BiffRecord& record, std::size_t next) {
    const std::string_view d = record.data;
    const auto row = [&] { return static_cast<std::uint32_t>(le16(d, 0)); };
    const auto column = [&] { return static_cast<std::uint32_t>(le16(d, 2)); };
    const auto xf = [&] { return le16(d, 4); };
    DocResult<void> stored;
    switch (record.type) {
      case 0x0006:  // FORMULA
        if (d.size() < 14) break;
        if (static_cast<unsigned char>(d[12]) == 0xFF && static_cast<unsigned char>(d[13]) == 0xFF) {
          const auto kind = static_cast<unsigned char>(d[6]);
          if (kind == 0) {
            formula_string_ = FormulaTarget{row(), column(), xf()};
          } else if (kind == 1) {
            stored = put(row(), column(), d[8] == 0 ? "FALSE" : "TRUE");
          } else if (kind == 2) {
            if (auto text = error_cell_text(static_cast<std::uint8_t>(d[8]))) stored = put(row(), column(), std::string(*text));
          }
        } else {
          stored = put_number(row(), column(), xf(), read_double(d, 6));
        }
        break;
      case 0x0207: {  // STRING
        auto string = continued(record);
        if (!string) return std::unexpected(std::move(string.error()));
        next = string->record.next;
        if (formula_string_) {
          const FormulaTarget target = *formula_string_;
          if (auto text = string_in(*string, 0, globals_))
            stored = put(target.row, target.column, render_text_cell(format_of(target.xf), clean_text(*text)));
        }
        formula_string_.reset();
        break;
      }
      case 0x0203:  // NUMBER
        if (d.size() >= 14) stored = put_number(row(), column(), xf(), read_double(d, 6));
        break;
      case 0x027E:  // RK
        if (d.size() >= 10) stored = put_number(row(), column(), xf(), decode_rk(le32(d, 6)));
        break;
      case 0x00BD: {  // MULRK
        if (d.size() < 6) break;
        const std::size_t entries = (d.size() - 6) / 6;
        for (std::size_t k = 0; k < entries && stored; ++k) {
          const std::uint32_t col = column() + static_cast<std::uint32_t>(k);
          if (col > kMaxBiffColumn) break;
          stored = put_number(row(), col, le16(d, 4 + k * 6), decode_rk(le32(d, 6 + k * 6)));
        }
        break;
      }
      case 0x00FD:  // LABELSST
        if (d.size() >= 10) {
          const std::uint32_t index = le32(d, 6);
          if (index < globals_.shared_strings.size()) {
            if (column() <= kMaxBiffColumn) {
              if (const NumberFormat* format = format_of(xf()))
                stored = put(row(), column(), render_text_cell(format, globals_.shared_strings[index]));
              else
                stored = put(row(), column(), globals_.shared_strings[index]);
            }
          } else {
            LOG_DEBUG(kLogTarget, "shared string index {} out of range", index);
          }
        }
        break;
      case 0x0204:
      case 0x00D6: {  // LABEL, RSTRING
        auto label = continued(record);
        if (!label) return std::unexpected(std::move(label.error()));
        next = label->record.next;
        if (d.size() >= 6 && column() <= kMaxBiffColumn) {
          if (auto text = string_in(*label, 6, globals_))
            stored = put(row(), column(), render_text_cell(format_of(xf()), clean_text(*text)));
        }
        break;
      }
      case 0x0205:  // BOOLERR
        if (d.size() >= 8) {
          if (d[7] == 0) {
            stored = put(row(), column(), d[6] == 0 ? "FALSE" : "TRUE");
          } else if (d[7] == 1) {
            if (auto text = error_cell_text(static_cast<std::uint8_t>(d[6]))) stored = put(row(), column(), std::string(*text));
          }
        }
        break;
      case 0x0208:  // ROW
        if (d.size() >= 13 && (static_cast<unsigned char>(d[12]) & 0x20)) content.hidden_rows.push_back(row());
        break;
      case 0x007D:  // COLINFO
        if (d.size() >= 10 && le16(d, 0) <= le16(d, 2) && (le16(d, 8) & 1) && le16(d, 0) <= kMaxBiffColumn)
          content.hidden_column_ranges.emplace_back(le16(d, 0), std::min<std::uint32_t>(le16(d, 2), kMaxBiffColumn));
        break;
      case 0x00E5: {  // MERGEDCELLS
        const std::size_t count = d.size() < 2 ? 0 : std::min<std::size_t>(le16(d, 0), (d.size() - 2) / 8);
        for (std::size_t i = 0; i < count; ++i) {
          const std::size_t at = 2 + i * 8;
          std::uint32_t r0 = le16(d, at), r1 = le16(d, at + 2), c0 = le16(d, at + 4), c1 = le16(d, at + 6);
          if (r0 > r1) std::swap(r0, r1);
          if (c0 > c1) std::swap(c0, c1);
          if (c0 > kMaxBiffColumn || (r0 == r1 && c0 == c1)) continue;
          content.merge_regions.push_back({r0, c0, r1, std::min(c1, kMaxBiffColumn)});
        }
        break;
      }
      case 0x00EC: {  // MSODRAWING
        if (!globals_.is_biff8) break;
        auto drawing = continued(record);
        if (!drawing) return std::unexpected(std::move(drawing.error()));
        next = drawing->record.next;
        std::string joined;
        for (std::string_view f : drawing->fragments) joined.append(f);
        anchor_ = drawing_anchor(joined);
        label_target_.reset();
        break;
      }
      case 0x005D:  // OBJ
        if (!globals_.is_biff8) break;
        label_target_.reset();
        if (auto checked = checkbox_state(d)) {
          if (anchor_ && !anchor_->hidden && anchor_->column <= kMaxBiffColumn) {
            const std::uint64_t key = cell_key(anchor_->row, anchor_->column);
            content.form_controls[key].push_back(FormControl{"", *checked});
            label_target_ = key;
          }
          anchor_.reset();
        }
        break;
      case 0x01B6: {  // TXO
        auto txo = continued(record);
        if (!txo) return std::unexpected(std::move(txo.error()));
        next = txo->record.next;
        if (label_target_) {
          auto found = content.form_controls.find(*label_target_);
          if (found != content.form_controls.end() && !found->second.empty()) {
            if (auto text = txo_text(*txo)) found->second.back().label = clean_text(*text);
          }
        }
        label_target_.reset();
        break;
      }
      default:
        break;
    }
    if (!stored) return std::unexpected(std::move(stored.error()));
    return next;
  }

  struct FormulaTarget {
    std::uint32_t row, column;
    std::uint16_t xf;
  };
  std::string_view stream_;
  const Globals& globals_;
  XfFormats& xf_formats_;
  std::uint64_t& counter_;
  WorkbookBudget& budget_;
  std::optional<FormulaTarget> formula_string_;
  std::optional<DrawingAnchor> anchor_;
  std::optional<std::uint64_t> label_target_;
};

}  // namespace

DocResult<void> read_xls(std::string_view data, SheetOutput& output) {
  auto file = platform::cfb::CompoundFile::open(data);
  if (!file) return std::unexpected(DocError::malformed("not an OLE2 compound file: " + file.error().text));
  const platform::cfb::Entry* workbook = nullptr;
  for (const platform::cfb::Entry& entry : file->entries()) {
    if (entry.kind != platform::cfb::EntryKind::Stream) continue;
    std::string lower = entry.name;
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (lower == "book" || lower == "workbook") {
      workbook = &entry;
      break;
    }
  }
  if (workbook == nullptr) return std::unexpected(DocError::missing_part("Workbook"));
  std::string stream_storage;
  auto stream_bytes = read_cfb_stream_in_place(*file, file->path_of(*workbook), stream_storage);
  if (!stream_bytes) return std::unexpected(std::move(stream_bytes.error()));
  const std::string_view stream = *stream_bytes;

  if (stream.size() < 4 || stream.size() - 4 < le16(stream, 2))
    return std::unexpected(DocError::malformed("empty workbook stream"));
  if (le16(stream, 0) != kBof) return std::unexpected(DocError::malformed("workbook stream does not start with a BOF record"));
  Globals globals;
  globals.is_biff8 = le16(stream, 2) >= 2 && le16(stream, 4) == 0x0600;
  std::uint64_t counter = 1;
  auto globals_end = read_globals(stream, 4 + le16(stream, 2), counter, globals);
  if (!globals_end) return std::unexpected(std::move(globals_end.error()));

  XfFormats xf_formats(globals.xf_formats, globals.formats);

  std::vector<XlsSheetEntry> visible;
  for (XlsSheetEntry& entry : globals.sheets)
    if (entry.visible) visible.push_back(std::move(entry));
  visible = drop_repeated_sheets(std::move(visible), [](const XlsSheetEntry& e) { return e.offset; }, kLogTarget);

  WorkbookBudget budget;
  std::size_t unreadable = 0;
  for (const XlsSheetEntry& entry : visible) {
    auto bof = read_biff_record(stream, entry.offset, counter);
    if (!bof) return std::unexpected(std::move(bof.error()));
    if (!*bof || (*bof)->type != kBof || (*bof)->data.size() < 4 || le16((*bof)->data, 2) != 0x0010) {
      LOG_WARN(kLogTarget, "skipping unreadable sheet {}", entry.name);
      ++unreadable;
      continue;
    }
    SheetReader reader(stream, globals, xf_formats, counter, budget);
    if (auto read = reader.read((*bof)->next); !read) return std::unexpected(std::move(read.error()));
    if (auto appended = output.append_sheet(std::move(reader.content), budget, entry.name, visible.size() >= 2);
        !appended)
      return std::unexpected(std::move(appended.error()));
  }
  if (!visible.empty() && unreadable == visible.size())
    return std::unexpected(DocError::malformed("no sheet in the workbook could be read"));
  return {};
}

}  // namespace dovrel::sheet
