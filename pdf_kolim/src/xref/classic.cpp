// Classic cross-reference sections: "xref", subsections of fixed entry
// lines, and the trailer dictionary. Tolerant of damaged tables.
#include "pdf_kolim/lexer.h"
#include "pdf_kolim/limits.h"
#include "pdf_kolim/parser.h"
#include "platform/log.h"
#include "platform/parse_number.h"
#include "xref/sections.h"
#include "xref/text.h"

namespace pdf_kolim {

namespace {
constexpr std::string_view kTarget = "pdf_kolim::xref";
namespace text = xref_text;

constexpr std::size_t kMaxLinesBeforeKeyword = 10;
constexpr XrefEntry kPlaceholder = xref_detail::free_entry(0, 65535);

// Whether the section's end can be found the way a sound file ends it:
// "trailer", a ">>" after it, then "startxref" or more than 20 bytes.
bool section_end_found(std::string_view window) {
  std::size_t trailer = window.find("trailer");
  if (trailer == std::string_view::npos) return false;
  std::size_t close = window.find(">>", trailer + 7);
  if (close == std::string_view::npos) return false;
  std::size_t after = close + 2;
  // Checked in this order so that a sound file never searches the rest of
  // the window.
  if (window.size() - after > 20) return true;
  return window.find("startxref", after) != std::string_view::npos;
}

// The trailer dictionary following the keyword, parsed from the raw bytes:
// on the keyword's own line or on the lines after it. Anything unusable
// leaves the section without a trailer.
std::optional<Dictionary> read_trailer(std::string_view after_keyword, std::string_view next_lines) {
  for (std::string_view candidate : {after_keyword, next_lines}) {
    std::string_view rest = skip_whitespace_and_comments(candidate);
    if (!rest.starts_with("<<")) continue;
    auto parsed = parse_pdf_object(rest);
    if (!parsed) return std::nullopt;
    if (const Dictionary* d = parsed->object.dict()) return *d;
    return std::nullopt;
  }
  return std::nullopt;
}

// The entry as nearly every file writes it, "oooooooooo ggggg n" (or f),
// read in place; anything else (a generation past 65535 included) goes the
// general way.
std::optional<XrefEntry> canonical_entry(std::string_view line) {
  if (line.size() != 18 || line[10] != ' ' || line[16] != ' ') return std::nullopt;
  auto digits = [&](std::size_t from, std::size_t to, std::uint64_t& value) {
    for (std::size_t i = from; i < to; ++i) {
      const unsigned d = static_cast<unsigned char>(line[i]) - static_cast<unsigned>('0');
      if (d > 9) return false;
      value = value * 10 + d;
    }
    return true;
  };
  std::uint64_t offset = 0, generation = 0;
  if (!digits(0, 10, offset) || !digits(11, 16, generation) || generation > 0xFFFF) return std::nullopt;
  const char flag = line[17];
  if (flag == 'n' || flag == 'N')
    return xref_detail::uncompressed_entry(offset, static_cast<std::uint16_t>(generation));
  if (flag == 'f' || flag == 'F') return xref_detail::free_entry(offset, static_cast<std::uint16_t>(generation));
  return std::nullopt;
}

XrefEntry parse_entry(std::string_view line, std::uint32_t index) {
  if (auto entry = canonical_entry(line)) return *entry;
  auto parts = text::split_whitespace(line);
  if (parts.size() < 3) {
    LOG_WARN(kTarget, "Malformed xref entry (too few parts) at index {}: {}", index, line);
    return kPlaceholder;
  }
  if (parts.size() > 3) LOG_DEBUG(kTarget, "XRef entry has {} parts (expected 3): {}", parts.size(), line);
  auto offset = platform::parse_unsigned<std::uint64_t>(parts[0]);
  if (!offset) {
    LOG_WARN(kTarget, "Failed to parse offset at index {}: {}", index, parts[0]);
    return kPlaceholder;
  }
  auto generation = platform::parse_unsigned<std::uint16_t>(parts[1]);
  if (!generation) {
    LOG_WARN(kTarget, "Failed to parse generation at index {}: {}", index, parts[1]);
    return kPlaceholder;
  }
  std::string flag(parts[2]);
  for (char& c : flag)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (flag[0] == 'n') return xref_detail::uncompressed_entry(*offset, *generation);
  if (flag[0] != 'f') LOG_WARN(kTarget, "Invalid type flag at index {}: {}, treating as free", index, flag);
  return xref_detail::free_entry(*offset, *generation);
}

}  // namespace

namespace xref_detail {

PdfResult<XrefTable> parse_traditional_xref(const ByteSource& source, std::uint64_t offset, SectionCost& cost) {
  LOG_DEBUG(kTarget, "parse_traditional_xref: Starting at offset {}", offset);
  const std::string_view window = source.read_at(offset, limits::kMaxXrefSectionBytes);
  cost.bytes = window.size();
  if (!section_end_found(window)) {
    LOG_WARN(kTarget, "Could not find trailer end marker within {}MB of xref", window.size() / (1024 * 1024));
  }
  LOG_DEBUG(kTarget, "parse_traditional_xref: Read {} lines", [&] {
    // Counting costs a pass over the window; only done when the record is wanted.
    std::string_view end_cut = window;
    if (std::size_t t = window.find("trailer"); t != std::string_view::npos) {
      if (std::size_t c = window.find(">>", t + 7); c != std::string_view::npos)
        end_cut = window.substr(0, std::min(window.size(), c + 2 + 50));
    }
    return split_lines(end_cut).size();
  }());

  XrefTable table;
  text::LineCursor lines(window);
  std::string_view raw;

  // Up to the keyword.
  std::size_t unexpected = 0;
  bool found_keyword = false;
  while (lines.next(raw)) {
    text::LossyText decoded(raw);
    std::string_view line = text::trim(decoded.view());
    if (line.empty()) continue;
    if (line.starts_with("xref")) {
      found_keyword = true;
      break;
    }
    if (++unexpected > kMaxLinesBeforeKeyword) return std::unexpected(PdfError::InvalidXref{});
    LOG_DEBUG(kTarget, "Skipping unexpected line before xref: {}", line);
  }
  if (!found_keyword) return table;

  // Subsections, then the trailer.
  bool pending_line = false;  // `raw` holds a line not consumed yet
  while (pending_line || lines.next(raw)) {
    pending_line = false;
    text::LossyText decoded(raw);
    std::string_view line = text::trim(decoded.view());
    if (line.starts_with("trailer")) {
      // The dictionary may start on the keyword's line and may run past the
      // window, so it is parsed from the file's raw bytes.
      std::size_t kw = raw.find("trailer");
      std::string_view from_keyword = source.tail_from(offset + lines.line_start() + kw + 7);
      std::string_view next_lines = source.tail_from(offset + lines.position());
      table.trailer = read_trailer(from_keyword, next_lines);
      cost.bytes = lines.position();
      return table;
    }
    if (line.empty() || line.starts_with("%")) continue;
    auto header = text::split_whitespace(line);
    if (header.size() != 2) continue;
    auto first = platform::parse_unsigned<std::uint32_t>(header[0]);
    auto count = platform::parse_unsigned<std::uint32_t>(header[1]);
    if (!first || !count) return std::unexpected(PdfError::InvalidXref{});
    if (*count > limits::kMaxXrefSubsectionCount)
      return std::unexpected(PdfError::invalid_pdf("xref subsection count exceeds limit"));

    std::uint32_t i = 0;
    while (i < *count && lines.next(raw)) {
      text::LossyText entry_text(raw);
      std::string_view entry_line = text::trim(entry_text.view());
      if (entry_line.empty()) continue;
      if (entry_line.starts_with("trailer")) {
        LOG_WARN(kTarget, "Expected {} entries but only found {} before trailer", *count, i);
        pending_line = true;
        break;
      }
      table.insert(*first + i, parse_entry(entry_line, i));
      ++i;
    }
  }
  return table;
}

}  // namespace xref_detail

PdfResult<XrefTable> parse_traditional_xref(const ByteSource& source, std::uint64_t offset) {
  xref_detail::SectionCost cost;
  return xref_detail::parse_traditional_xref(source, offset, cost);
}

}  // namespace pdf_kolim
