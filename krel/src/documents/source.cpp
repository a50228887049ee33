#include "documents/source.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>
#include <new>

#include <fmt/format.h>

namespace krel::documents {
namespace {

// Closes the descriptor on every way out.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

const char* special_kind(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "a special file";
}

// Refuses special files; applies an explicit budget to the size.
std::optional<SourceFailure> judge_metadata(const struct stat& st, const std::string& path,
                                            std::optional<std::uint64_t> budget) {
  bool is_dir = S_ISDIR(st.st_mode);
  if (!S_ISREG(st.st_mode) && !is_dir)
    return SourceFailure{fmt::format("path must name a regular file (the document's bytes), not {}: {}",
                                     special_kind(st.st_mode), path)};
  if (auto m = check_max_bytes_ceiling(budget, is_dir, static_cast<std::uint64_t>(st.st_size)))
    return SourceFailure{std::move(*m)};
  return std::nullopt;
}

IoError buffer_too_large() { return IoError::custom(platform::IoKind::OutOfMemory, "input too large to buffer"); }

// Maps the pages a large read is about to fill in one call instead of one
// fault per page; where the system cannot, the reads fault them in as usual.
void prefault(char* data, std::size_t size) {
#ifdef MADV_POPULATE_WRITE
  if (size < (1u << 20)) return;
  const long page_size = ::sysconf(_SC_PAGESIZE);
  if (page_size <= 0) return;
  const auto page = static_cast<std::uintptr_t>(page_size);
  const auto begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(page - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
  (void)data;
  (void)size;
#endif
}

// Raises the buffer's capacity to exactly `capacity` bytes. The string's own
// growth (reserve, resize, append) at least doubles the capacity, which let a
// read hold twice its ceiling; a fresh string reserved from empty gets exactly
// what it asks for.
std::optional<IoError> grow_exact(std::string& buffer, std::size_t capacity) {
  if (buffer.capacity() >= capacity) return std::nullopt;
  try {
    std::string next;
    next.reserve(capacity);
    prefault(next.data() + buffer.size(), capacity - buffer.size());
    next.append(buffer);
    buffer.swap(next);
  } catch (const std::bad_alloc&) {
    return buffer_too_large();
  } catch (const std::length_error&) {
    return buffer_too_large();
  }
  return std::nullopt;
}

}  // namespace

std::expected<bool, IoError> read_handle_bounded(int fd, std::string& buffer, std::uint64_t limit,
                                                 std::uint64_t size_hint) {
  const std::uint64_t target = limit == std::numeric_limits<std::uint64_t>::max() ? limit : limit + 1;
  // The checked size plus one byte (which proves the end, or an overrun) is
  // the whole budget for a file that does not change under us.
  const std::uint64_t first = std::min(target, std::max<std::uint64_t>(size_hint, buffer.size()) + 1);
  if (auto e = grow_exact(buffer, static_cast<std::size_t>(first))) return std::unexpected(std::move(*e));
  for (;;) {
    const std::size_t old = buffer.size();
    if (old > limit) return true;
    if (buffer.capacity() == old) {
      // Longer than its size said (it grew since it was looked at): grow in
      // bounded steps, never past limit + 1, by at least an eighth so that a
      // steadily growing file is not copied once per step.
      const std::uint64_t want = std::min<std::uint64_t>(target, old + std::max<std::uint64_t>(kReadStep, old / 8));
      if (auto e = grow_exact(buffer, static_cast<std::size_t>(want))) return std::unexpected(std::move(*e));
    }
    const std::uint64_t room = buffer.capacity() - old;
    const auto step = static_cast<std::size_t>(std::min<std::uint64_t>({kReadStep, target - old, room}));
    ssize_t got = 0;
    int err = 0;
    // Reads into the reserved room without zero-filling it first.
    buffer.resize_and_overwrite(old + step, [&](char* p, std::size_t) {
      do {
        got = ::read(fd, p + old, step);
      } while (got < 0 && errno == EINTR);
      err = errno;
      return old + (got > 0 ? static_cast<std::size_t>(got) : 0);
    });
    if (got < 0) return std::unexpected(IoError::from_errno(err));
    if (got == 0) return false;
  }
}

namespace {

// A buffer that cannot grow is reported as a refusal, not as MemoryError.
SourceFailure read_failure(IoError e) {
  if (e.kind == platform::IoKind::OutOfMemory)
    return SourceFailure{std::string(
        "the document is too large to buffer within the read ceiling: split the file or pass a smaller max_bytes")};
  return SourceFailure{std::move(e)};
}

}  // namespace

std::string size_text(std::uint64_t n) {
  if (n <= 104'857) return fmt::format("{} bytes", n);
  // Tenths of a MiB, rounded to nearest with ties to even, in integers.
  unsigned __int128 scaled = static_cast<unsigned __int128>(n) * 10;
  std::uint64_t q = static_cast<std::uint64_t>(scaled / 1'048'576);
  std::uint64_t r = static_cast<std::uint64_t>(scaled % 1'048'576);
  if (r > 524'288 || (r == 524'288 && (q % 2) == 1)) ++q;
  return fmt::format("{}.{} MiB", q / 10, q % 10);
}

static std::string default_ceiling_message(std::uint64_t ceiling) {
  return fmt::format("the document exceeds the {} default read ceiling: pass an explicit max_bytes to raise it",
                     size_text(ceiling));
}

std::string pdf_backstop_message() { return default_ceiling_message(kMaxInputRead); }

std::optional<std::string> check_max_bytes_ceiling(std::optional<std::uint64_t> budget, bool is_directory,
                                                   std::uint64_t size) {
  if (!budget || is_directory || size <= *budget) return std::nullopt;
  return fmt::format(
      "the document is {} and the input ceiling is {} (an explicit max_bytes is binding on every engine lane — pdf "
      "and HTML included — and is checked before any work runs; under the default max_bytes=None the read is bounded "
      "in two phases: the metered dovrel, office_kolim, and HTML lanes refuse during the read at the 32 MiB ceiling, "
      "while the pdf lane reads under the 512 MiB backstop): split the file, or pass a larger max_bytes",
      size_text(size), size_text(*budget));
}

std::expected<SourceBytes, SourceFailure> open_document_source(const Source& source,
                                                               std::optional<std::uint64_t> budget,
                                                               std::optional<std::string_view> format_name,
                                                               Backend backend) {
  if (const auto* data = std::get_if<DataSource>(&source)) {
    if (budget) {
      if (auto m = check_max_bytes_ceiling(budget, false, data->data.size())) return std::unexpected(SourceFailure{*m});
    }
    return SourceBytes{DocumentBytes::borrowed(data->data), std::nullopt};
  }
  const std::string& path = std::get<PathSource>(source).path;
  SourceBytes out{{}, path};
  std::string buffer;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::unexpected(SourceFailure{IoError::from_errno(errno)});
  if (auto f = judge_metadata(st, path, budget)) return std::unexpected(std::move(*f));
  int raw;
  do {
    raw = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (raw < 0 && errno == EINTR);
  if (raw < 0) return std::unexpected(SourceFailure{IoError::from_errno(errno)});
  Fd fd(raw);
  // Opened non-blocking so a FIFO swapped in after the first look cannot
  // hang the open; regular files read the same either way.
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(SourceFailure{IoError::from_errno(errno)});
  if (auto f = judge_metadata(st, path, budget)) return std::unexpected(std::move(*f));
  int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);

  const auto size = static_cast<std::uint64_t>(st.st_size);
  std::uint64_t limit;
  if (budget) {
    limit = *budget;
  } else {
    auto head = read_handle_bounded(fd.get(), buffer, kReadStep, size);
    if (!head) return std::unexpected(read_failure(std::move(head.error())));
    limit = read_ceiling_for(buffer, out.path_text, format_name, backend, kMaxInputRead);
  }
  auto rest = read_handle_bounded(fd.get(), buffer, limit, size);
  if (!rest) return std::unexpected(read_failure(std::move(rest.error())));
  if (*rest) {
    if (budget)
      return std::unexpected(SourceFailure{fmt::format(
          "the document exceeds the max_bytes ceiling of {}: split the file or pass a larger max_bytes",
          size_text(*budget))});
    return std::unexpected(SourceFailure{default_ceiling_message(limit)});
  }
  out.bytes = std::move(buffer);
  return out;
}

}  // namespace krel::documents
