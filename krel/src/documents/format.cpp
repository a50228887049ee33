/*
 * Decides which format a document has and, from that, how many bytes of it may be read. An
 * explicit name settles the matter alone; otherwise the content is tested, first by the
 * converter's own detector, then for HTML, then for CSV, and the path's extension is asked last.
 * The read ceiling is chosen by running the same resolution on the first bytes of the input.
 * Nothing here keeps state between calls, and failures come back as DocumentsError values.
 */
#include "documents/format.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>

#include "dovrel/detect.h"
#include "platform/cfb/compound_file.h"
#include "platform/debug_text.h"
#include "platform/utf8.h"
#include "text/lines/nonblank_lines.h"

namespace krel::documents {
namespace {

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ascii_lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

bool is_white_space(char32_t cp) { return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_WHITE_SPACE); }

// Trims Unicode White_Space from both ends of valid UTF-8 text.
std::string_view trim_white_space(std::string_view text) {
  // Decoding here relies on well-formed UTF-8, which parse_format_name checks before it calls. For
  // text that is all white space, start reaches the end, the second loop does not run and the
  // result is empty.
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t next = start;
    if (!is_white_space(platform::utf8::next_code_point(text, next))) break;
    start = next;
  }
  std::size_t end = text.size();
  while (end > start) {
    // Step back over one code point.
    std::size_t cp_start = end - 1;
    while (cp_start > start && (static_cast<unsigned char>(text[cp_start]) & 0xC0) == 0x80) --cp_start;
    std::size_t probe = cp_start;
    if (!is_white_space(platform::utf8::next_code_point(text, probe))) break;
    end = cp_start;
  }
  return text.substr(start, end - start);
}

bool html_signature(std::string_view bytes) {
  if (bytes.size() >= 3 && bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  // The text must start with white space or "<" (nothing else lowers to
  // it): most other files stop at their first character, which the first
  // four bytes decode alone.
  {
    std::string first;
    platform::utf8::append_lossy(first, bytes.substr(0, 4));
    std::size_t at = 0;
    if (!first.empty()) {
      const char32_t cp = platform::utf8::next_code_point(first, at);
      if (cp != U'<' && !is_white_space(cp)) return false;
    }
  }
  // The test reads white space, at most 1,024 bytes of an XML declaration and
  // 14 characters, so only that much is decoded.
  std::string decoded;
  // The input is decoded in pieces on demand: ensure(n) grows the decoded text to at least n bytes
  // or until the input ends, so a large file is not decoded whole just to look at its start.
  std::size_t consumed = 0;
  auto ensure = [&](std::size_t need) {
    while (decoded.size() < need && consumed < bytes.size()) {
      std::size_t take = std::min(bytes.size() - consumed, std::max<std::size_t>(4096, need - decoded.size()));
      // Split only where whole-input decoding also breaks: step past up to
      // three continuation bytes (no sequence is longer than four).
      for (int k = 0; k < 3 && consumed + take < bytes.size() &&
                      (static_cast<unsigned char>(bytes[consumed + take]) & 0xC0) == 0x80;
           ++k)
        ++take;
      platform::utf8::append_lossy(decoded, bytes.substr(consumed, take));
      consumed += take;
    }
  };
  auto skip_ws = [&](std::size_t pos) {
    for (;;) {
      // A code point takes at most four bytes, so with four more bytes decoded the next one is
      // complete unless the input has ended.
      ensure(pos + 4);
      if (pos >= decoded.size()) return pos;
      std::size_t next = pos;
      if (!is_white_space(platform::utf8::next_code_point(decoded, next))) return pos;
      pos = next;
    }
  };
  std::size_t pos = skip_ws(0);
  ensure(pos + 5);
  if (std::string_view(decoded).substr(pos).starts_with("<?xml")) {
    ensure(pos + 1024);
    std::string_view rest = std::string_view(decoded).substr(pos);
    // The closing mark must lie within 1,024 bytes of the declaration's start. For <?xml
    // version="1.0"?> followed by a newline and <html, the mark is found at 19, the scan resumes
    // at 21 and skipping the newline leaves pos at 22.
    std::size_t end = rest.substr(0, std::min<std::size_t>(rest.size(), 1024)).find("?>");
    if (end == std::string_view::npos) return false;
    pos = skip_ws(pos + end + 2);
  }
  // 14 characters take at most 56 bytes.
  ensure(pos + 56);
  std::string_view text = std::string_view(decoded).substr(pos);
  // The shorter of the two accepted openings, <html, has five bytes; the longer, <!doctype html,
  // has the 14 characters that the next loop cuts off. Cutting by code points keeps the slice
  // well-formed for ICU.
  if (text.size() < 5) return false;
  std::size_t cut = 0;
  for (int n = 0; n < 14 && cut < text.size(); ++n) platform::utf8::next_code_point(text, cut);
  icu::UnicodeString head = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(cut)));
  head.toLower(icu::Locale::getRoot());
  std::string lowered;
  head.toUTF8String(lowered);
  return lowered.starts_with("<!doctype html") || lowered.starts_with("<html");
}

// Accepts text whose first 64 non-blank lines all hold the same non-zero number of one delimiter.
// With a,b over 1,2 the comma count is 1 on both lines and the text passes; with a,b over 1,2,3 it
// is 1 against 2 and the next delimiter is tried.
bool csv_signature(std::string_view bytes) {
  if (!platform::utf8::is_valid(bytes)) return false;
  std::vector<std::string_view> lines;
  LineCursor cursor{bytes};
  while (lines.size() < 64) {
    auto line = next_nonblank_line(cursor);
    if (!line) break;
    lines.push_back(*line);
  }
  // One line has nothing to agree with, so at least two are needed. The next check turns away text
  // that opens like JSON, whose lines can also carry equal comma counts.
  if (lines.size() < 2) return false;
  if (lines[0].starts_with('[') || lines[0].starts_with('{')) return false;
  for (char delim : {',', ';', '\t'}) {
    std::size_t expected = static_cast<std::size_t>(std::count(lines[0].begin(), lines[0].end(), delim));
    if (expected == 0) continue;
    bool ok = std::all_of(lines.begin(), lines.end(), [&](std::string_view l) {
      return static_cast<std::size_t>(std::count(l.begin(), l.end(), delim)) == expected;
    });
    if (ok) return true;
  }
  return false;
}

}  // namespace

bool has_ole2_signature(std::string_view bytes) { return platform::cfb::has_signature(bytes); }

// The inverse of to_doc_format for the twelve formats that the converter knows. A byte outside the
// listed values yields nullopt, so callers must be ready for an empty answer.
std::optional<SourceFormat> from_doc_format(DocFormat f) {
  switch (f) {
    case DocFormat::Doc: return SourceFormat::Doc;
    case DocFormat::Docx: return SourceFormat::Docx;
    case DocFormat::Odt: return SourceFormat::Odt;
    case DocFormat::Pdf: return SourceFormat::Pdf;
    case DocFormat::Ppt: return SourceFormat::Ppt;
    case DocFormat::Pptx: return SourceFormat::Pptx;
    case DocFormat::Rtf: return SourceFormat::Rtf;
    case DocFormat::Epub: return SourceFormat::Epub;
    case DocFormat::Spreadsheet: return SourceFormat::Spreadsheet;
    case DocFormat::Ods: return SourceFormat::Ods;
    case DocFormat::Odp: return SourceFormat::Odp;
    case DocFormat::Csv: return SourceFormat::Csv;
  }
  return std::nullopt;
}

DocFormat to_doc_format(SourceFormat f) {
  switch (f) {
    case SourceFormat::Pdf: return DocFormat::Pdf;
    case SourceFormat::Doc: return DocFormat::Doc;
    case SourceFormat::Docx: return DocFormat::Docx;
    case SourceFormat::Spreadsheet: return DocFormat::Spreadsheet;
    case SourceFormat::Ppt: return DocFormat::Ppt;
    case SourceFormat::Pptx: return DocFormat::Pptx;
    case SourceFormat::Rtf: return DocFormat::Rtf;
    case SourceFormat::Odt: return DocFormat::Odt;
    case SourceFormat::Ods: return DocFormat::Ods;
    case SourceFormat::Odp: return DocFormat::Odp;
    case SourceFormat::Epub: return DocFormat::Epub;
    case SourceFormat::Csv: return DocFormat::Csv;
    case SourceFormat::Html: break;  // HTML never reaches the multi-format converter
  }
  return DocFormat::Pdf;
}

std::string_view canonical_format_name(SourceFormat f) {
  // Indexed by the numeric value of SourceFormat, so the order and the length must follow the
  // enum: Spreadsheet is 4 and finds "xlsx". A new format needs its entry here at the same
  // position.
  static constexpr std::array<std::string_view, 13> kNames = {"pdf",  "html", "doc", "docx", "xlsx", "ppt", "pptx",
                                                              "rtf",  "odt",  "ods", "odp",  "epub", "csv"};
  return kNames[static_cast<std::size_t>(f)];
}

std::string_view format_name_for_bytes(SourceFormat f, std::string_view bytes) {
  if (f == SourceFormat::Spreadsheet) return has_ole2_signature(bytes) ? "xls" : "xlsx";
  return canonical_format_name(f);
}

std::optional<SourceFormat> parse_format_name(std::string_view text) {
  while (text.starts_with('.')) text.remove_prefix(1);
  std::string lowered;
  if (platform::utf8::is_valid(text)) {
    text = trim_white_space(text);
  }
  // Matching ignores ASCII case, so ".HTM " loses its dot, then its trailing space, and is read as
  // "htm". Text that is not valid UTF-8 skips the trimming and is compared as it stands.
  lowered = ascii_lowered(text);
  if (lowered == "tsv") return SourceFormat::Csv;
  if (lowered == "htm" || lowered == "html" || lowered == "xhtml") return SourceFormat::Html;
  if (auto f = format_from_extension(lowered)) return from_doc_format(*f);
  return std::nullopt;
}

std::optional<SourceFormat> detect_format(std::string_view bytes) {
  if (auto f = dovrel::detect(bytes)) return from_doc_format(*f);
  // The order matters: the CSV test looks only at repeated delimiters, and an HTML page with one
  // semicolon on each line would pass it, so HTML has to be ruled out first.
  if (html_signature(bytes)) return SourceFormat::Html;
  if (csv_signature(bytes)) return SourceFormat::Csv;
  return std::nullopt;
}

std::optional<std::string_view> format_name(std::string_view bytes) {
  auto f = detect_format(bytes);
  if (!f) return std::nullopt;
  return format_name_for_bytes(*f, bytes);
}

std::expected<SourceFormat, DocumentsError> resolve_document_format(std::string_view bytes,
                                                                    const std::optional<std::string>& path_text,
                                                                    std::optional<std::string_view> name) {
  // A given name is final: when it is unknown the call fails instead of falling back to the
  // content. Without a name the content outranks the path, so PDF bytes under a .csv path resolve
  // to PDF.
  if (name) {
    if (auto f = parse_format_name(*name)) return *f;
    return std::unexpected(DocumentsError::unrecognized("unknown format name " + platform::debug_quoted(*name)));
  }
  if (auto f = detect_format(bytes)) return *f;
  if (path_text) {
    std::string_view path = *path_text;
    std::size_t dot = path.rfind('.');
    // A path without a dot is tried whole, so a file called just csv still resolves.
    std::string_view ext = dot == std::string_view::npos ? path : path.substr(dot + 1);
    if (auto f = parse_format_name(ext)) return *f;
    return std::unexpected(DocumentsError::unrecognized("unrecognized content and extension: " + *path_text));
  }
  return std::unexpected(
      DocumentsError::unrecognized("unrecognized content and no name to consult: pass format= (or sniff(data) first)"));
}

bool is_pdf_lane(SourceFormat f, Backend b) { return f == SourceFormat::Pdf && b != Backend::Dovrel; }

std::uint64_t read_ceiling_for(std::string_view head, const std::optional<std::string>& path_text,
                               std::optional<std::string_view> name, Backend backend, std::uint64_t backstop) {
  std::string_view cut = head;
  // The head may stop in the middle of a line or a character, which would spoil the CSV test, so
  // it is tried first up to its last newline and then in full. Either one reaching the PDF lane
  // grants the larger backstop; a failed resolution or another lane gets kLaneCeiling.
  std::size_t last_nl = head.rfind('\n');
  if (last_nl != std::string_view::npos) cut = head.substr(0, last_nl + 1);
  for (std::string_view candidate : {cut, head}) {
    auto f = resolve_document_format(candidate, path_text, name);
    if (f && is_pdf_lane(*f, backend)) return backstop;
  }
  return kLaneCeiling;
}

}  // namespace krel::documents
