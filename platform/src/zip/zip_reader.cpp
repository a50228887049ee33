#include "platform/zip/zip_reader.h"

#include <libdeflate.h>
#include <zip.h>

#include <algorithm>

#include "platform/deflate.h"
#include "central_directory.h"

namespace platform::zip {
namespace {

constexpr std::uint64_t kReadStep = 65'536;

ZipError archive_error(zip_t* za) { return ZipError{zip_strerror(za)}; }

// A plain deflated entry inflated in one call: its stored bytes are read
// raw and must give exactly the declared size and checksum. Nothing when
// the entry is anything else or any of that fails; the caller then reads
// it through libzip, which reports the fault in its own words.
std::optional<std::string> read_deflated_whole(zip_t* za, std::uint64_t index, std::uint64_t max_bytes) {
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(za, index, 0, &st) != 0) {
    zip_error_clear(za);
    return std::nullopt;
  }
  constexpr auto kNeeded = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD |
                           ZIP_STAT_ENCRYPTION_METHOD;
  if ((st.valid & kNeeded) != kNeeded || st.comp_method != ZIP_CM_DEFLATE || st.encryption_method != ZIP_EM_NONE)
    return std::nullopt;
  // Past the caller's cap the incremental path decides what is kept.
  if (st.size > max_bytes || st.size == 0 || st.comp_size > max_bytes) return std::nullopt;
  libdeflate_decompressor* d = platform::thread_deflate_decompressor();
  if (!d) return std::nullopt;

  zip_file_t* file = zip_fopen_index(za, index, ZIP_FL_COMPRESSED);
  if (!file) {
    zip_error_clear(za);
    return std::nullopt;
  }
  std::string stored;
  zip_int64_t got = 0;
  stored.resize_and_overwrite(static_cast<std::size_t>(st.comp_size), [&](char* p, std::size_t) {
    got = zip_fread(file, p, st.comp_size);
    return got < 0 ? 0 : static_cast<std::size_t>(got);
  });
  zip_fclose(file);
  if (got < 0 || static_cast<std::uint64_t>(got) != st.comp_size) return std::nullopt;

  std::string out;
  std::size_t produced = 0;
  libdeflate_result result = LIBDEFLATE_BAD_DATA;
  out.resize_and_overwrite(static_cast<std::size_t>(st.size), [&](char* p, std::size_t) {
    result = libdeflate_deflate_decompress(d, stored.data(), stored.size(), p, static_cast<std::size_t>(st.size),
                                           &produced);
    return result == LIBDEFLATE_SUCCESS ? produced : 0;
  });
  if (result != LIBDEFLATE_SUCCESS || produced != st.size) return std::nullopt;
  if (libdeflate_crc32(0, out.data(), out.size()) != st.crc) return std::nullopt;
  return out;
}

// A plain entry read from the archive bytes: the whole entry, of exactly
// its declared size and checksum. Nothing otherwise; libzip then reads it.
std::optional<std::string> read_plain_whole(std::string_view bytes, const DirectoryEntry& e, std::uint64_t max_bytes) {
  if (e.flags & 0x0001 || (e.method != 0 && e.method != 8)) return std::nullopt;
  if (e.size > max_bytes || e.size == 0 || e.compressed_size > max_bytes) return std::nullopt;
  const auto stored = stored_data(bytes, e);
  if (!stored) return std::nullopt;
  std::string out;
  if (e.method == 0) {
    if (e.size != e.compressed_size) return std::nullopt;
    out.assign(*stored);
  } else {
    const std::size_t size = static_cast<std::size_t>(e.size);
    // A stream either decoder accepts decodes to the same bytes; one zlib
    // refuses still gets libdeflate's try, so what is read stays the same.
    std::optional<std::string> small;
    if (size < platform::kSmallInflateBytes) small = platform::inflate_exact_zlib(*stored, size);
    if (small) {
      out = std::move(*small);
    } else {
      libdeflate_decompressor* d = platform::thread_deflate_decompressor();
      if (!d) return std::nullopt;
      std::size_t produced = 0;
      libdeflate_result result = LIBDEFLATE_BAD_DATA;
      out.resize_and_overwrite(size, [&](char* p, std::size_t) {
        result = libdeflate_deflate_decompress(d, stored->data(), stored->size(), p, size, &produced);
        return result == LIBDEFLATE_SUCCESS ? produced : 0;
      });
      if (result != LIBDEFLATE_SUCCESS || produced != e.size) return std::nullopt;
    }
  }
  if (libdeflate_crc32(0, out.data(), out.size()) != e.crc) return std::nullopt;
  return out;
}

}  // namespace

struct ZipReader::Archive {
  std::string_view bytes;
  std::optional<CentralDirectory> directory;  // set: libzip opens only when needed
  zip_t* za = nullptr;

  std::expected<zip_t*, ZipError> libzip();

  ~Archive() {
    // Read-only: discarding writes nothing back.
    if (za) zip_discard(za);
  }
};

ZipReader::ZipReader(std::unique_ptr<Archive> archive) : archive_(std::move(archive)) {}
ZipReader::ZipReader(ZipReader&&) noexcept = default;
ZipReader& ZipReader::operator=(ZipReader&&) noexcept = default;
ZipReader::~ZipReader() = default;

namespace {

std::expected<zip_t*, ZipError> open_libzip(std::string_view bytes) {
  zip_error_t error;
  zip_error_init(&error);
  // freep = 0: the source borrows the caller's bytes.
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (!source) {
    ZipError e{zip_error_strerror(&error)};
    zip_error_fini(&error);
    return std::unexpected(std::move(e));
  }
  zip_t* za = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (!za) {
    zip_source_free(source);
    ZipError e{zip_error_strerror(&error)};
    zip_error_fini(&error);
    return std::unexpected(std::move(e));
  }
  zip_error_fini(&error);
  return za;
}

}  // namespace

std::expected<zip_t*, ZipError> ZipReader::Archive::libzip() {
  if (za) return za;
  auto opened = open_libzip(bytes);
  if (!opened) return opened;
  za = *opened;
  return za;
}

std::expected<ZipReader, ZipError> ZipReader::open(std::string_view bytes) {
  auto archive = std::make_unique<Archive>();
  archive->bytes = bytes;
  archive->directory = read_plain_central_directory(bytes);
  if (!archive->directory) {
    auto za = archive->libzip();
    if (!za) return std::unexpected(std::move(za.error()));
  }
  return ZipReader(std::move(archive));
}

std::uint64_t ZipReader::entry_count() const {
  if (archive_->directory) return archive_->directory->entries.size();
  const zip_int64_t n = zip_get_num_entries(archive_->za, 0);
  return n < 0 ? 0 : static_cast<std::uint64_t>(n);
}

std::expected<std::optional<std::uint64_t>, ZipError> ZipReader::locate(std::string_view name) {
  // A name with a NUL byte cannot be spelled to libzip, so no entry has it.
  if (name.find('\0') != std::string_view::npos) return std::nullopt;
  if (archive_->directory) return archive_->directory->find(name);
  const std::string z(name);
  const zip_int64_t index = zip_name_locate(archive_->za, z.c_str(), 0);
  if (index >= 0) return static_cast<std::uint64_t>(index);
  zip_error_t* error = zip_get_error(archive_->za);
  if (zip_error_code_zip(error) == ZIP_ER_NOENT) {
    zip_error_clear(archive_->za);
    return std::nullopt;
  }
  ZipError e = archive_error(archive_->za);
  zip_error_clear(archive_->za);
  return std::unexpected(std::move(e));
}

std::expected<EntryStat, ZipError> ZipReader::stat(std::uint64_t index) {
  if (archive_->directory && index < archive_->directory->entries.size()) {
    const DirectoryEntry& e = archive_->directory->entries[index];
    return EntryStat{e.name, e.size, e.compressed_size};
  }
  auto za = archive_->libzip();
  if (!za) return std::unexpected(std::move(za.error()));
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(archive_->za, index, 0, &st) != 0) {
    ZipError e = archive_error(archive_->za);
    zip_error_clear(archive_->za);
    return std::unexpected(std::move(e));
  }
  EntryStat out;
  if ((st.valid & ZIP_STAT_NAME) && st.name) out.name = st.name;
  if (st.valid & ZIP_STAT_SIZE) out.size = st.size;
  if (st.valid & ZIP_STAT_COMP_SIZE) out.compressed_size = st.comp_size;
  return out;
}

std::expected<std::string, ZipError> ZipReader::read(std::uint64_t index, std::uint64_t max_bytes,
                                                     std::uint64_t size_hint) {
  if (archive_->directory && index < archive_->directory->entries.size())
    if (auto whole = read_plain_whole(archive_->bytes, archive_->directory->entries[index], max_bytes))
      return std::move(*whole);
  auto za = archive_->libzip();
  if (!za) return std::unexpected(std::move(za.error()));
  if (auto whole = read_deflated_whole(archive_->za, index, max_bytes)) return std::move(*whole);
  zip_file_t* file = zip_fopen_index(archive_->za, index, 0);
  if (!file) {
    ZipError e = archive_error(archive_->za);
    zip_error_clear(archive_->za);
    return std::unexpected(std::move(e));
  }
  // The declared size sizes the buffer; past it, a small probe tells the
  // end of an honest entry from a longer one without growing the buffer.
  std::uint64_t expected = std::min(size_hint, max_bytes);
  std::string out;
  out.reserve(static_cast<std::size_t>(expected));
  std::expected<std::string, ZipError> result;
  while (out.size() < max_bytes) {
    if (out.size() >= expected) {
      char probe[4096];
      const zip_int64_t n = zip_fread(file, probe, std::min<std::uint64_t>(sizeof probe, max_bytes - out.size()));
      if (n < 0) result = std::unexpected(ZipError{zip_file_strerror(file)});
      if (n <= 0) break;
      out.append(probe, static_cast<std::size_t>(n));
      expected = max_bytes;  // the declared size was wrong: read on in full steps
      continue;
    }
    const std::uint64_t step = std::min<std::uint64_t>(kReadStep, expected - out.size());
    zip_int64_t n = 0;
    const std::size_t at = out.size();
    // Grow without zero-filling: zip_fread writes the bytes that are kept.
    // (The size handed to the callback is not used: g++ 12 passes the
    // grown capacity there.)
    out.resize_and_overwrite(at + static_cast<std::size_t>(step), [&](char* p, std::size_t) {
      n = zip_fread(file, p + at, step);
      return n < 0 ? at : at + static_cast<std::size_t>(n);
    });
    if (n < 0) {
      result = std::unexpected(ZipError{zip_file_strerror(file)});
      break;
    }
    if (n == 0) break;
  }
  // An entry that declared more than it holds gives the spare room back.
  if (out.capacity() - out.size() > out.size() / 4 + 4096) out.shrink_to_fit();
  zip_fclose(file);
  if (!result) return result;
  return out;
}

}  // namespace platform::zip
