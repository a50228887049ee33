// The whole-stream reader, the path scanner and the image reader, with
// the operator cap and the limits every reader shares.
#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <charconv>
#include <functional>

#if defined(__linux__)
#include <sys/mman.h>
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <fmt/format.h>

#include "content/append_operations.h"
#include "content/keyword_kind.h"
#include "content/literal_string_end.h"
#include "content/operand_piece.h"
#include "content/path_operations.h"
#include "pdf_kolim/content/fast_scan.h"
#include "pdf_kolim/content/parser.h"
#include "pdf_kolim/warnings.h"
#include "platform/log.h"
#include "platform/parse_number.h"
#include "platform/utf8.h"

namespace pdf_kolim {

namespace {
// Zero stands for "no override": max_ops_per_stream then gives the default cap. Shared by the
// whole process and atomic, so any thread may change or read it.
std::atomic<std::int64_t> g_max_ops{0};
}  // namespace

// Values below 1 are stored as 0, which brings the default back. The result is -1 when no override
// was in force, so handing it back to this function undoes the change: after a first call with 500
// (result -1), a call with -1 returns 500 and clears the override.
std::int64_t set_max_ops_per_stream(std::int64_t value) {
  const std::int64_t previous = g_max_ops.exchange(value < 1 ? 0 : value);
  return previous == 0 ? -1 : previous;
}

std::uint64_t max_ops_per_stream() {
  const std::int64_t v = g_max_ops.load(std::memory_order_relaxed);
  return v <= 0 ? DEFAULT_MAX_OPS_PER_STREAM : static_cast<std::uint64_t>(v);
}

namespace content_detail {

void report_operator_cap(std::uint64_t cap) {
  std::string message = fmt::format("Content stream exceeded {} operators, truncating", cap);
  // The message is logged before the next line moves it into the warning record. Of the three
  // reports here only this one also reaches the thread's warning list; the other two are log
  // lines.
  LOG_WARN(kParserTarget, "{}", message);
  push_thread_warning(StructuredWarning{WarningCategory::OperatorCapExceeded, std::nullopt, std::move(message), "Annex C"});
}

void report_consecutive_errors(std::size_t remaining) {
  LOG_WARN(kParserTarget, "Content stream had {} consecutive parse errors, bailing out ({} bytes remaining)",
           MAX_CONSECUTIVE_PARSE_ERRORS, remaining);
}

void report_budget_spent(const LookaheadBudget& budget, std::size_t remaining) {
  LOG_WARN(kParserTarget,
           "Content stream look-ahead budget of {} bytes spent on unterminated constructs, stopping ({} bytes "
           "remaining)",
           budget.total(), remaining);
}

// `p` must be at the opening "(". The result is the offset just past the closing ")", or npos when
// the string never closes. `escaped` is filled because the search asks for it and is not used.
std::size_t skip_literal_string(std::string_view s, std::size_t p) {
  bool escaped;
  const char* close = literal_string_end(s.data() + p, s.data() + s.size(), escaped);
  return close ? static_cast<std::size_t>(close - s.data()) + 1 : std::string_view::npos;
}

// Finds the "ET" that ends a text object and gives what follows it, without parsing operations.
// Literal and hex strings are stepped over as units, so the letters in "(ET)" do not count.
// Nullopt when the input ends first.
std::optional<std::string_view> skip_text_object(std::string_view s) {
  const std::size_t n = s.size();
  if (n < 2) return std::nullopt;
  std::size_t p = 0;
  while (p < n) {
#if defined(__SSE2__)
    // Bytes other than "(", "<" and "E" only step on: crossed 16 a step.
    while (n - p >= 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + p));
      const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('(')), _mm_cmpeq_epi8(v, _mm_set1_epi8('<'))),
                                       _mm_cmpeq_epi8(v, _mm_set1_epi8('E')));
      if (const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hit))) {
        // The lowest set bit is the first byte of interest: a mask of 0b1000 moves `p` on by 3.
        // With fewer than 16 bytes left the block loop is not entered, since a load would read
        // past the input.
        p += static_cast<std::size_t>(std::countr_zero(mask));
        break;
      }
      p += 16;
    }
    // A last block without a hit can leave `p` equal to `n`, where s[p] would be out of range.
    if (p >= n) break;
#endif
    const char c = s[p];
    if (c == '(') {
      const std::size_t e = skip_literal_string(s, p);
      // An unterminated string swallows the rest, which ends the loop with nullopt.
      p = e == std::string_view::npos ? n : e;
      continue;
    }
    if (c == '<' && !(p + 1 < n && s[p + 1] == '<')) {
      const std::size_t e = s.find('>', p);
      p = e == std::string_view::npos ? n : e + 1;
      continue;
    }
    if (c == 'E' && p + 1 < n && s[p + 1] == 'T') {
      // Both neighbours must be token borders: "(a) Tj ET Q" gives " Q", while the letters inside
      // "SET" or "ETX" are passed over. A closing ")" or ">" may touch the operator, and so may a
      // comment after it.
      const bool before = p == 0 || is_w(static_cast<unsigned char>(s[p - 1])) || s[p - 1] == ')' || s[p - 1] == '>';
      const bool after = p + 2 == n || is_w(static_cast<unsigned char>(s[p + 2])) || s[p + 2] == '%';
      if (before && after) return s.substr(p + 2);
    }
    ++p;
  }
  return std::nullopt;
}

// Reads exactly `n` numbers into `out`, which must have room for them; text after the last one is
// allowed. On false, `out` may already hold the numbers read before the failure.
bool parse_numbers(std::string_view text, std::size_t n, float* out) {
  // The text must be valid UTF-8 as a whole. A piece with a byte outside
  // ASCII never reads as a number and white space is ASCII, so only the
  // rest past the numbers is looked at, and checked when it holds such a
  // byte.
  std::size_t got = 0, p = 0;
  while (got < n) {
    while (p < text.size() && is_w(static_cast<unsigned char>(text[p]))) ++p;
    if (p >= text.size()) return false;
    const std::size_t start = operand_piece_start(text, p);
    const OperandPiece piece = read_operand_piece(text, start);
    float v = piece.value;
    if (!piece.exact) {
      const char* first = text.data() + start;
      const char* last = text.data() + piece.end;
      auto r = platform::from_chars_float(first, last, v);
      // The slower reader must use up the whole piece, so "12abc" is refused rather than read as
      // 12.
      if (r.ec != std::errc() || r.ptr != last) return false;
    }
    out[got++] = v;
    p = piece.end;
  }
  // What came before is ASCII: the text is valid when the rest is.
  const std::string_view rest = text.substr(p);
  // OR-ing the bytes keeps the top bit if one of them has it, so pure ASCII skips the full
  // validity check.
  unsigned char high = 0;
  for (const char c : rest) high |= static_cast<unsigned char>(c);
  return high < 0x80 || platform::utf8::is_valid(rest);
}

}  // namespace content_detail

using namespace content_detail;

namespace {

// A list of records over many megabytes is written once, front to back:
// faulting it in by 2 MiB pages rather than 4 KiB ones spares most of the
// time its pages would cost.
void advise_huge_pages(void* data, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
  // Lists under 8 MiB (four 2 MiB pages) are left alone.
  if (bytes < 4 * kHuge) return;
  // The start is rounded up and the end down, so only whole 2 MiB pages inside the buffer are
  // advised: 9 MiB at address 5 MiB gives the range from 6 to 14 MiB. The call's result is ignored
  // because it is only a hint.
  const auto from = (reinterpret_cast<std::uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
  const auto to = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(kHuge - 1);
  if (to > from) (void)madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

}  // namespace

// Lets append_operations run until it stops, then decides whether to go on. After a failed
// operation reading resumes one byte further, and what was read so far is returned however the
// loop ends.
std::vector<Operator> parse_content_operations(std::string_view stream) {
  std::vector<Operator> ops;
  const std::size_t n = stream.size();
  // Operations take 6 to 20 bytes; growing a list of them moves each one,
  // so room for 6-byte ones is taken at once, never past the cap.
  ops.reserve(std::min<std::uint64_t>(n / 6, max_ops_per_stream()));
  advise_huge_pages(ops.data(), ops.capacity() * sizeof(Operator));
  LookaheadBudget budget(n);
  std::size_t failures = 0;
  std::size_t p = 0;
  for (;;) {
    const std::size_t before = ops.size();
    const OperationRun run = append_operations(stream, p, ops);
    // Only consecutive failures count towards the limit, so a run that added a record clears those
    // before it; the failure that ended this run is counted below.
    if (ops.size() != before) failures = 0;
    if (run.stop == OperationRun::Stop::Cap) {
      report_operator_cap(run.cap);
      break;
    }
    if (run.stop == OperationRun::Stop::End) break;
    p = run.at;
    if (++failures >= MAX_CONSECUTIVE_PARSE_ERRORS) {
      report_consecutive_errors(n - p);
      break;
    }
    // Each retry may scan far ahead for a terminator that is not there. Charging the bytes
    // examined to one budget keeps such retries from adding up to quadratic time.
    if (!budget.charge(run.examined)) {
      report_budget_spent(budget, n - p);
      break;
    }
    if (p + 1 >= n) break;
    ++p;
  }
  return ops;
}

void for_each_path_operation(std::string_view s, const std::function<void(Operator&&)>& take) {
  scan_path_operations(s, [&](auto&& o) { take(Operator(std::forward<decltype(o)>(o))); });
}

std::vector<Operator> parse_content_stream(std::string_view s) {
  std::vector<Operator> ops;
  // A first guess of one record per 20 bytes, at most 100,000: 3,000,000 bytes would give 150,000
  // and are held to 100,000. The list still grows if more come.
  if (s.size() >= 20) ops.reserve(std::min<std::size_t>(s.size() / 20, 100'000));
  scan_path_operations(s, [&](auto&& o) { ops.emplace_back(std::forward<decltype(o)>(o)); });
  return ops;
}

// Gathers operations outside text objects, inline images included; text objects are skipped whole,
// without records for their begin and end. Reaching the cap or spending the budget returns the
// list so far without a report.
std::vector<Operator> collect_image_operations(std::string_view s) {
  std::vector<Operator> ops;
  ops.reserve(256);
  const std::size_t n = s.size();
  LookaheadBudget budget(n);
  std::size_t failures = 0, p = 0;
  bool in_text = false;
  auto full = [&] { return ops.size() >= max_ops_per_stream(); };
  for (;;) {
    while (p < n && is_white(static_cast<unsigned char>(s[p]))) ++p;
    if (p >= n || full()) break;
    if (in_text) {
      auto rest = skip_text_object(s.substr(p));
      if (!rest) break;
      // The rest is a suffix of `s`, so its length gives the offset: 40 bytes left of 100 put `p`
      // at 60.
      p = n - rest->size();
      in_text = false;
      continue;
    }
    const std::string_view input = s.substr(p);
    ScanStep step = skip_graphics_operations(input, failures, budget);
    switch (step.kind) {
      case ScanStep::Kind::TextObjectStart:
        in_text = true;
        p += step.rest;
        break;
      case ScanStep::Kind::InlineImageStart: {
        auto image = parse_inline_image(input.substr(step.rest));
        if (image) {
          ops.push_back(std::move(image->operation));
          p = n - image->rest.size();
        } else {
          if (!budget.charge(image.error().examined)) return ops;
          // When the image cannot be read, scanning goes on right after its start, so the bytes
          // that follow are read as ordinary content.
          p += step.rest;
        }
        break;
      }
      case ScanStep::Kind::Dispatch:
        // The scanner has already built this record; it needs no second parse.
        ops.push_back(std::move(*step.operation));
        p += step.rest;
        break;
      case ScanStep::Kind::ParseAt: {
        auto parsed = parse_operation(input.substr(step.at));
        if (parsed) {
          ops.push_back(std::move(parsed->operation));
          p = n - parsed->rest.size();
        } else {
          if (!budget.charge(parsed.error().examined)) return ops;
          p += step.rest;
        }
        break;
      }
      case ScanStep::Kind::ReparseBlock: {
        // `step.at` and `step.rest` are relative to `input`, whereas `q` and `resume` are offsets
        // in `s`. The bytes between them are read again one operation at a time, moving on a byte
        // after each failure.
        std::size_t q = p + step.at;
        const std::size_t resume = p + step.rest;
        while (q < resume && !full()) {
          auto parsed = parse_operation(s.substr(q));
          if (parsed) {
            ops.push_back(std::move(parsed->operation));
            q = n - parsed->rest.size();
            continue;
          }
          if (!budget.charge(parsed.error().examined)) return ops;
          if (n - q < 2) break;
          ++q;
        }
        failures = 0;
        p = resume;
        break;
      }
      case ScanStep::Kind::StreamEnd:
      case ScanStep::Kind::TooManyErrors:
      case ScanStep::Kind::BudgetSpent: return ops;
    }
  }
  return ops;
}

}  // namespace pdf_kolim
