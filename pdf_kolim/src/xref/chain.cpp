// Locating the cross-reference data and walking its chain of sections.
#include <array>
#include <unordered_set>

#include "pdf_kolim/xref_reader.h"
#include "platform/log.h"
#include "platform/parse_number.h"
#include "xref/sections.h"
#include "xref/text.h"

namespace pdf_kolim {

namespace {
constexpr std::string_view kTarget = "pdf_kolim::xref";
namespace text = xref_text;

bool starts_with_digit(std::string_view s) { return !s.empty() && s[0] >= '0' && s[0] <= '9'; }
}  // namespace

// Takes the last "startxref" in the file and returns the first line after it that holds nothing
// but digits. For a file of 10000 bytes the first window covers bytes 7952 to 9999; if the keyword
// is not there, the second window of 16384 is cut to the whole file and a further miss is final.
PdfResult<std::uint64_t> find_startxref(const ByteSource& source) {
  constexpr std::array<std::uint64_t, 4> kWindows = {2048, 16384, 131072, 1048576};
  const std::uint64_t len = source.size();
  std::size_t step = 0;
  while (true) {
    // Growing tail windows, then the whole file.
    std::uint64_t w = step < kWindows.size() ? kWindows[step] : len;
    ++step;
    // Clamped so that len - take cannot wrap below zero on a file shorter than the window.
    std::uint64_t take = std::min(w, len);
    std::string_view tail = source.read_at(len - take, take);
    // The keyword is ASCII, so searching the raw bytes finds the same place
    // as searching their lossy decoding.
    std::size_t at = tail.rfind("startxref");
    if (at == std::string_view::npos) {
      // After the fourth window w equals len, so this cannot continue forever.
      if (w < len) continue;
      return std::unexpected(PdfError::InvalidXref{});
    }
    // Nine is the length of "startxref". The rest of the keyword's own line comes out as the first
    // line, so "startxref 123" is read as well as a number on the next line.
    text::LineCursor lines(tail.substr(at + 9));
    std::string_view raw;
    while (lines.next(raw)) {
      text::LossyText decoded(raw);
      std::string_view line = text::trim(decoded.view());
      // Blank lines fail this test too, so they are passed over like other text.
      if (!text::is_ascii_digits(line)) continue;
      auto value = platform::parse_unsigned<std::uint64_t>(line);
      if (!value) return std::unexpected(PdfError::InvalidXref{});
      return *value;
    }
    // No wider window is tried here: it would find the same last keyword again.
    return std::unexpected(PdfError::InvalidXref{});
  }
}

// Returns the offset itself when it already points at "xref" or a digit, otherwise the nearest
// plausible start in a small window around it. An "xref" keyword anywhere in the window wins over
// an object header, even one that comes earlier.
PdfResult<std::uint64_t> resync_xref_offset(const ByteSource& source, std::uint64_t offset) {
  {
    text::LossyText peek(source.read_at(offset, 64));
    std::string_view t = text::trim_start(peek.view());
    // White space before the keyword is accepted and the offset is not moved past it;
    // parse_section trims in the same way.
    if (t.starts_with("xref") || starts_with_digit(t)) return offset;
  }
  // The 96-byte window begins 32 bytes early: offset 1000 gives bytes 968 to 1063, while an offset
  // below 32 starts at 0.
  const std::uint64_t base = offset < 32 ? 0 : offset - 32;
  std::string_view window = source.read_at(base, 96);
  auto line_start = [&](std::size_t i) { return i == 0 || window[i - 1] == '\r' || window[i - 1] == '\n'; };

  for (std::size_t i = 0; i + 4 <= window.size(); ++i) {
    // Requiring a line start keeps the "xref" inside a "startxref" further along in the window
    // from matching.
    if (line_start(i) && window.compare(i, 4, "xref") == 0) {
      LOG_DEBUG(kTarget, "Corrected xref offset: {} -> {} (found 'xref' keyword)", offset, base + i);
      return base + i;
    }
  }
  for (std::size_t i = 0; i < window.size(); ++i) {
    if (!line_start(i) || window[i] < '0' || window[i] > '9') continue;
    text::LossyText rest(window.substr(i));
    std::string_view r = rest.view();
    std::size_t obj = r.find(" obj");
    // For "12 0 obj" this leaves "12 0", two numbers, which is accepted. A table entry such as
    // "0000000016 00000 n" leaves more than two parts and is rejected. Without " obj" the whole
    // rest of the window must be just the two numbers.
    std::string_view before = obj == std::string_view::npos ? r : r.substr(0, obj);
    auto parts = text::split_whitespace(before);
    if (parts.size() == 2 && text::is_ascii_digits(parts[0]) && text::is_ascii_digits(parts[1])) {
      LOG_DEBUG(kTarget, "Corrected xref offset: {} -> {} (found object header '{} obj')", offset, base + i,
                text::trim(before));
      return base + i;
    }
  }
  LOG_DEBUG(kTarget, "Could not find xref near offset {}, using original", offset);
  // Not an error here: parse_section applies the same two tests to this offset and reports
  // InvalidXref.
  return offset;
}

namespace {

// An integer trailer value taken as an unsigned offset (a negative value
// becomes a huge offset at which nothing can be read).
std::optional<std::uint64_t> offset_entry(const std::optional<Dictionary>& trailer, std::string_view key) {
  // No trailer, no such key and a value that is not an integer all give the same answer, so
  // load_xref_chain simply has no pointer to follow.
  if (!trailer) return std::nullopt;
  const Object* v = trailer->get(key);
  if (!v) return std::nullopt;
  auto i = v->as_integer();
  if (!i) return std::nullopt;
  return static_cast<std::uint64_t>(*i);
}

// Picks the reader from the first characters at the offset: "xref" means a classic table, a digit
// the header of a stream object. `original` and `depth` serve only the log, and `cost` reports the
// bytes examined to the caller.
PdfResult<XrefTable> parse_section(const ByteSource& source, std::uint64_t offset, std::uint64_t original,
                                   std::size_t depth, xref_detail::SectionCost& cost) {
  text::LossyText peek_text(source.read_at(offset, 64));
  std::string_view peek = peek_text.view();
  LOG_DEBUG(kTarget, "Parsing xref at offset {} (original: {}), peek: {} [chain depth: {}]", offset, original,
            text::prefix_on_char_boundary(peek, 15), depth);
  std::string_view t = text::trim_start(peek);
  if (t.size() >= 4 && t.starts_with("xref")) {
    LOG_DEBUG(kTarget, "Detected traditional xref at offset {}", offset);
    return xref_detail::parse_traditional_xref(source, offset, cost);
  }
  if (starts_with_digit(t)) {
    // A digit may also be stray text ahead of a classic table, whose reader skips a few unexpected
    // lines before the keyword, so that reader gets a second try.
    auto stream = xref_detail::parse_xref_stream(source, offset, cost);
    if (stream) return stream;
    LOG_DEBUG(kTarget, "Failed to parse as xref stream: {}", stream.error().display());
    // The classic reader assigns its cost instead of adding to it, so it gets its own counter;
    // otherwise the bytes of the failed stream attempt would be lost.
    xref_detail::SectionCost classic_cost;
    auto classic = xref_detail::parse_traditional_xref(source, offset, classic_cost);
    cost.bytes += classic_cost.bytes;
    if (classic) return classic;
    LOG_DEBUG(kTarget, "Failed to parse as traditional xref: {}", classic.error().display());
    return std::unexpected(PdfError::invalid_pdf(
        fmt::format("failed to parse xref (stream attempt: {}, traditional attempt: {})", stream.error().display(),
                    classic.error().display())));
  }
  LOG_DEBUG(kTarget, "Xref at offset {} starts with unexpected data: {}", offset,
            text::prefix_on_char_boundary(t, 20));
  return std::unexpected(PdfError::InvalidXref{});
}

}  // namespace

// Walks from the section at `start` through its /Prev pointers and merges each section in rank
// order: the section, then its /XRefStm stream, then the section /Prev names. An unreadable
// section fails the whole load, even when earlier ones were merged; an unparseable /XRefStm is
// only skipped.
PdfResult<XrefTable> load_xref_chain(const ByteSource& source, std::uint64_t start) {
  std::unordered_set<std::uint64_t> visited;
  std::optional<XrefTable> merged;
  std::uint64_t current = start;
  const std::uint64_t budget = xref_detail::chain_work_budget(source.size());
  std::uint64_t spent = 0;
  while (true) {
    // Holds offsets as the file states them, before resync. If 900 points to 500 and 500 back to
    // 900, the third round stops here. The first insert cannot fail, so `merged` is set before any
    // break is reached.
    if (!visited.insert(current).second) {
      LOG_WARN(kTarget, "Circular /Prev chain detected at offset {}, stopping xref traversal", current);
      break;
    }
    auto corrected = resync_xref_offset(source, current);
    if (!corrected) return std::unexpected(corrected.error());
    xref_detail::SectionCost cost;
    auto section = parse_section(source, *corrected, current, visited.size(), cost);
    if (!section) return std::unexpected(section.error());
    spent += cost.bytes;

    // Both pointers must be read before the section is moved into `merged` below.
    auto prev = offset_entry(section->trailer, "Prev");
    auto xref_stm = offset_entry(section->trailer, "XRefStm");
    if (!merged) {
      merged = std::move(*section);
    } else {
      merged->merge(std::move(*section));
    }

    // A hybrid file's supplementary stream ranks below its own table.
    if (xref_stm && visited.insert(*xref_stm).second) {
      auto stm_offset = resync_xref_offset(source, *xref_stm);
      if (!stm_offset) return std::unexpected(stm_offset.error());
      xref_detail::SectionCost stm_cost;
      auto stm = xref_detail::parse_xref_stream(source, *stm_offset, stm_cost);
      // Counted before the result is looked at, so a failed parse uses up budget too.
      spent += stm_cost.bytes;
      if (stm) {
        LOG_DEBUG(kTarget, "Merged /XRefStm supplement at offset {}", *xref_stm);
        merged->merge(std::move(*stm));
      } else {
        LOG_DEBUG(kTarget, "Skipping unparseable /XRefStm at offset {}: {}", *xref_stm, stm.error().display());
      }
    }

    // Tested before the budget, so a chain that has reached its end is not reported as cut short.
    // For a file of 1 MiB the budget is 18 MiB.
    if (!prev) break;
    // Sections of a sound file do not overlap; a chain that keeps re-reading
    // the same bytes is hostile and is cut short with what it has.
    if (spent > budget) {
      LOG_WARN(kTarget, "Xref chain read {} bytes of section data, over the limit of {} for this file; "
               "stopping xref traversal", spent, budget);
      break;
    }
    LOG_DEBUG(kTarget, "Following /Prev pointer to offset {} from xref at offset {}", *prev, current);
    current = *prev;
  }
  return std::move(*merged);
}

}  // namespace pdf_kolim
