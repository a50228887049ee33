// Opening a document: header and version, the cross-reference chain, the
// trailer, and the record.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "document/recovery.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/limits.h"
#include "pdf_kolim/parser.h"
#include "platform/log.h"
#include "platform/utf8.h"

namespace pdf_kolim {

namespace {
constexpr std::string_view kTarget = "pdf_kolim::document";
constexpr std::string_view kHeaderPrefix = "%PDF-";
constexpr PdfVersion kFallbackVersion{1, 4};

std::unexpected<PdfError> invalid_header(std::string text) {
  return std::unexpected(PdfError(PdfError::InvalidHeader{std::move(text)}));
}

// A header byte shown as the character of the same number.
std::string as_char(char byte) {
  std::string out;
  platform::utf8::append_code_point(out, static_cast<unsigned char>(byte));
  return out;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

PdfResult<PdfVersion> parse_pdf_version(std::string_view header, bool lenient) {
  if (!header.starts_with(kHeaderPrefix))
    return invalid_header(
        fmt::format("Expected '%PDF-', found '{}'", platform::utf8::decode_lossy(header.substr(0, 5))));
  if (header.size() < 8) return invalid_header("PDF header found but insufficient bytes for version");
  const char major = header[5], dot = header[6], minor = header[7];
  if (dot != '.') {
    if (!lenient) return invalid_header(fmt::format("Invalid version format: expected '.', found '{}'", as_char(dot)));
    LOG_WARN(kTarget, "Malformed PDF version format (expected '.', found '{}'), defaulting to 1.4", as_char(dot));
    return kFallbackVersion;
  }
  if (!is_digit(major) || !is_digit(minor)) {
    if (!lenient)
      return invalid_header(fmt::format("Invalid version: {}.{} (not digits)", as_char(major), as_char(minor)));
    LOG_WARN(kTarget, "Malformed PDF version '{}.{}' (non-digit characters), defaulting to 1.4", as_char(major),
             as_char(minor));
    return kFallbackVersion;
  }
  PdfVersion v{static_cast<std::uint8_t>(major - '0'), static_cast<std::uint8_t>(minor - '0')};
  if (v.major <= 2 && !(v.major == 0 && v.minor == 0)) return v;
  if (!lenient) return std::unexpected(PdfError::UnsupportedVersion{fmt::format("{}.{}", v.major, v.minor)});
  LOG_WARN(kTarget, "Unsupported PDF version {}.{}, defaulting to 1.4", v.major, v.minor);
  return kFallbackVersion;
}

// Fills the private fields of a document while it is being opened.
struct DocumentBuilder {
  static std::unique_ptr<PdfDocument> make() { return std::unique_ptr<PdfDocument>(new PdfDocument()); }
  static void set(PdfDocument& doc, ByteSource source, XrefTable xref, Object trailer, PdfVersion version,
                  std::uint64_t header_offset) {
    doc.source_ = std::move(source);
    doc.xref_ = std::move(xref);
    doc.trailer_ = std::move(trailer);
    doc.version_ = version;
    doc.header_offset_ = header_offset;
  }
};

namespace {

struct Header {
  PdfVersion version;
  std::uint64_t offset = 0;
};

PdfResult<Header> read_header(const ByteSource& source) {
  std::string_view first = source.read_at(0, 8);
  if (first.size() == 8 && first.starts_with(kHeaderPrefix)) {
    auto v = parse_pdf_version(first, true);
    if (!v) return std::unexpected(v.error());
    return Header{*v, 0};
  }
  // Search the first 8 KiB.
  std::string_view window = source.read_at(0, limits::kHeaderSearchBytes);
  if (window.empty()) return invalid_header("File is empty (0 bytes read)");
  std::size_t at = window.size() >= 5 ? window.find(kHeaderPrefix) : std::string_view::npos;
  if (at == std::string_view::npos) {
    LOG_WARN(kTarget, "No %PDF- header found; assuming version 1.4 in lenient mode");
    return Header{kFallbackVersion, 0};
  }
  if (at + 8 > window.size()) return invalid_header("PDF header found but insufficient bytes for version");
  auto v = parse_pdf_version(window.substr(at, 8), true);
  if (!v) return std::unexpected(v.error());
  return Header{*v, at};
}

// The trailer after the table when the chain's last section had none: the
// first "trailer" keyword from the startxref offset on, parsed from the raw
// bytes so that binary strings (the /ID of an encrypted file) stay intact.
PdfResult<Object> read_trailer_after(const ByteSource& source, std::uint64_t startxref) {
  std::string_view text = source.tail_from(startxref);
  std::size_t at = text.find("trailer");
  if (at == std::string_view::npos) return std::unexpected(PdfError::invalid_pdf("Trailer keyword not found after xref table"));
  std::string_view rest = text.substr(at + 7);
  if (rest.empty()) return std::unexpected(PdfError::UnexpectedEof{});
  auto parsed = parse_pdf_object(rest);
  if (!parsed) {
    return std::unexpected(
        PdfError::parse(at + 7, fmt::format("Failed to parse trailer dictionary: {}", parsed.error().display())));
  }
  if (!parsed->object.is_dictionary() && !parsed->object.is_stream())
    return std::unexpected(PdfError::invalid_pdf("Trailer is not a dictionary"));
  return std::move(parsed->object);
}

struct RegularRead {
  XrefTable table;
  Object trailer;
};

PdfResult<RegularRead> read_xref_and_trailer(const ByteSource& source) {
  auto start = find_startxref(source);
  if (!start) return std::unexpected(start.error());
  auto table = load_xref_chain(source, *start);
  if (!table) return std::unexpected(table.error());
  RegularRead read;
  if (table->trailer) {
    read.trailer = Object(*table->trailer);
  } else {
    auto trailer = read_trailer_after(source, *start);
    if (!trailer) return std::unexpected(trailer.error());
    read.trailer = std::move(*trailer);
  }
  read.table = std::move(*table);
  return read;
}

}  // namespace

PdfResult<std::unique_ptr<PdfDocument>> PdfDocument::from_bytes(platform::SharedBytes bytes) {
  ByteSource source(std::move(bytes));
  // Repairs reported while reading (stream lengths, line ends) belong to
  // the document; a failed open drops them.
  StructuredWarnings opening_warnings;
  WarningScope scope(opening_warnings);

  auto header = read_header(source);
  if (!header) return std::unexpected(header.error());

  XrefTable table;
  Object trailer;
  std::vector<ScannedObject> scanned;
  bool reconstructed = false;

  auto regular = read_xref_and_trailer(source);
  if (!regular) {
    const PdfError& first_error = regular.error();
    LOG_WARN(kTarget, "Regular xref parsing failed: {}, attempting reconstruction", first_error.display());
    auto rebuilt = document_detail::reconstruct_xref(source);
    if (!rebuilt) {
      LOG_ERROR(kTarget, "XRef reconstruction also failed: {}", rebuilt.error().display());
      return std::unexpected(first_error);
    }
    LOG_INFO(kTarget, "Successfully reconstructed xref table");
    table = std::move(rebuilt->table);
    trailer = std::move(rebuilt->trailer);
    scanned = std::move(rebuilt->scanned_objects);
    reconstructed = true;
  } else if (regular->table.empty()) {
    LOG_WARN(kTarget, "Regular xref parsing succeeded but table is empty, attempting reconstruction");
    auto rebuilt = document_detail::reconstruct_xref(source);
    if (!rebuilt) return std::unexpected(rebuilt.error());
    table = std::move(rebuilt->table);
    trailer = std::move(rebuilt->trailer);
    scanned = std::move(rebuilt->scanned_objects);
    reconstructed = true;
  } else {
    table = std::move(regular->table);
    trailer = std::move(regular->trailer);
  }

  if (auto replaced = document_detail::run_offset_probes(source, header->offset, table, trailer)) {
    table = std::move(replaced->table);
    trailer = std::move(replaced->trailer);
    scanned = std::move(replaced->scanned_objects);
    reconstructed = true;
  }

  auto doc = DocumentBuilder::make();
  if (reconstructed) {
    OffsetMap offsets;
    for (const auto& [id, entry] : table)
      if (entry.in_use && entry.entry_type == XrefEntryType::Uncompressed) offsets.emplace(id, entry.offset);
    *doc->offset_map_.lock() = std::move(offsets);
  }
  DocumentBuilder::set(*doc, std::move(source), std::move(table), std::move(trailer), header->version,
                       header->offset);

  if (!scanned.empty()) {
    auto cache = lock_or_recover(doc->object_cache_);
    for (auto& s : scanned) {
      cache->pin(s.ref);
      cache->insert(s.ref, std::move(s.object));
    }
  }

  if (auto enc = doc->init_encryption(); !enc) {
    LOG_ERROR(kTarget, "Failed to initialize encryption: {}", enc.error().display());
  }
  scope.finish();
  doc->structured_warnings_.extend(opening_warnings.take());
  return doc;
}

PdfResult<std::unique_ptr<PdfDocument>> PdfDocument::from_bytes(std::string bytes) {
  return from_bytes(platform::SharedBytes(std::move(bytes)));
}

PdfResult<std::unique_ptr<PdfDocument>> PdfDocument::open(const std::filesystem::path& path) {
  // Non-blocking, so that opening a FIFO does not wait for a writer; only
  // regular files are read (a device or pipe may never end).
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::unexpected(PdfError::io(platform::IoError::from_errno(errno)));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    return std::unexpected(PdfError::io(platform::IoError::from_errno(err)));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::unexpected(PdfError::io(S_ISDIR(st.st_mode)
                                            ? platform::IoError::from_errno(EISDIR)
                                            : platform::IoError::custom(platform::IoKind::Other, "not a regular file")));
  }
  // Read straight into a buffer of the file's size (grown only if the file
  // grows meanwhile), so that the bytes are not copied again.
  std::string bytes;
  std::size_t capacity = st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 65536;
  std::size_t used = 0;
  int err = 0;
  for (bool more = true; more; capacity *= 2) {
    bytes.resize_and_overwrite(capacity, [&](char* data, std::size_t size) {
      while (used < size) {
        const ssize_t n = ::read(fd, data + used, size - used);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) err = errno;
        if (n <= 0) {
          more = false;
          break;
        }
        used += static_cast<std::size_t>(n);
      }
      return used;
    });
  }
  ::close(fd);
  if (err != 0) return std::unexpected(PdfError::io(platform::IoError::from_errno(err)));
  return from_bytes(std::move(bytes));
}

bool PdfDocument::is_encrypted() const {
  const Dictionary* d = trailer_dict();
  return d && d->contains("Encrypt") && !encrypt_unusable_.load();
}

bool PdfDocument::is_locked() {
  if (!is_encrypted()) return false;
  auto handler = lock_or_recover(security_handler_);
  if (!handler->has_value()) return true;
  return !(*handler)->file_key.has_value() && !only_embedded_files_encrypted(**handler);
}

}  // namespace pdf_kolim
