#include "platform/zip/zip_reader.h"

#include <zip.h>

#include <algorithm>

namespace platform::zip {
namespace {

constexpr std::uint64_t kReadStep = 65'536;

ZipError archive_error(zip_t* za) { return ZipError{zip_strerror(za)}; }

}  // namespace

struct ZipReader::Archive {
  zip_t* za = nullptr;
  ~Archive() {
    // Read-only: discarding writes nothing back.
    if (za) zip_discard(za);
  }
};

ZipReader::ZipReader(std::unique_ptr<Archive> archive) : archive_(std::move(archive)) {}
ZipReader::ZipReader(ZipReader&&) noexcept = default;
ZipReader& ZipReader::operator=(ZipReader&&) noexcept = default;
ZipReader::~ZipReader() = default;

std::expected<ZipReader, ZipError> ZipReader::open(std::string_view bytes) {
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
  auto archive = std::make_unique<Archive>();
  archive->za = za;
  return ZipReader(std::move(archive));
}

std::uint64_t ZipReader::entry_count() const {
  const zip_int64_t n = zip_get_num_entries(archive_->za, 0);
  return n < 0 ? 0 : static_cast<std::uint64_t>(n);
}

std::expected<std::optional<std::uint64_t>, ZipError> ZipReader::locate(std::string_view name) {
  // A name with a NUL byte cannot be spelled to libzip, so no entry has it.
  if (name.find('\0') != std::string_view::npos) return std::nullopt;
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
