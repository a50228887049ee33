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
#include "pdf_kolim/content/fast_scan.h"
#include "pdf_kolim/content/parser.h"
#include "pdf_kolim/warnings.h"
#include "platform/log.h"
#include "platform/parse_number.h"
#include "platform/utf8.h"

namespace pdf_kolim {

namespace {
std::atomic<std::int64_t> g_max_ops{0};
}  // namespace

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

std::size_t skip_literal_string(std::string_view s, std::size_t p) {
  bool escaped;
  const char* close = literal_string_end(s.data() + p, s.data() + s.size(), escaped);
  return close ? static_cast<std::size_t>(close - s.data()) + 1 : std::string_view::npos;
}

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
        p += static_cast<std::size_t>(std::countr_zero(mask));
        break;
      }
      p += 16;
    }
    if (p >= n) break;
#endif
    const char c = s[p];
    if (c == '(') {
      const std::size_t e = skip_literal_string(s, p);
      p = e == std::string_view::npos ? n : e;
      continue;
    }
    if (c == '<' && !(p + 1 < n && s[p + 1] == '<')) {
      const std::size_t e = s.find('>', p);
      p = e == std::string_view::npos ? n : e + 1;
      continue;
    }
    if (c == 'E' && p + 1 < n && s[p + 1] == 'T') {
      const bool before = p == 0 || is_w(static_cast<unsigned char>(s[p - 1])) || s[p - 1] == ')' || s[p - 1] == '>';
      const bool after = p + 2 == n || is_w(static_cast<unsigned char>(s[p + 2])) || s[p + 2] == '%';
      if (before && after) return s.substr(p + 2);
    }
    ++p;
  }
  return std::nullopt;
}

namespace {

constexpr float kExactTens[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};

// The plain decimals of path operands ("-12.5", "300", ".25"): digits that
// make an integer of at most 2^24 over at most ten decimals are exact
// floats, so one division rounds as the full conversion does. The piece
// from `p` is read to its end (the next W byte) in one pass; anything but
// such a decimal is left to the full conversion.
struct OperandPiece {
  std::size_t end = 0;
  bool exact = false;
  float value = 0;
};

OperandPiece read_operand_piece(std::string_view text, std::size_t p) {
  const std::size_t n = text.size();
  const char* const s = text.data();
  std::size_t q = p;
  const bool negative = s[q] == '-';
  if (negative) ++q;
  const auto digit = [s](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(s[i])) - '0'; };
  std::uint32_t m = 0;
  std::size_t digits = 0, decimals = 0;
  // The integer's digits, then a point and the fraction's, each in a loop
  // of its own; digits past the eighth make no plain decimal.
  for (std::uint32_t d; q < n && (d = digit(q)) < 10; ++q)
    if (++digits <= 8) m = m * 10 + d;
  if (q < n && s[q] == '.') {
    for (std::uint32_t d; ++q < n && (d = digit(q)) < 10;) {
      if (++digits <= 8) {
        m = m * 10 + d;
        ++decimals;
      }
    }
  }
  bool plain = digits <= 8;
  // Any other byte before the next W byte makes it no plain decimal.
  for (; q < n && !is_w(static_cast<unsigned char>(s[q])); ++q) plain = false;
  OperandPiece piece;
  piece.end = q;
  if (plain && digits > 0 && m <= (1u << 24) && decimals <= 10) {
    const float r = static_cast<float>(m) / kExactTens[decimals];
    piece.exact = true;
    piece.value = negative ? -r : r;
  }
  return piece;
}

}  // namespace

bool parse_numbers(std::string_view text, std::size_t n, float* out) {
  // The text must be valid UTF-8 as a whole. A piece with a byte outside
  // ASCII never reads as a number and white space is ASCII, so only the
  // rest past the numbers is looked at, and checked when it holds such a
  // byte.
  std::size_t got = 0, p = 0;
  while (got < n) {
    while (p < text.size() && is_w(static_cast<unsigned char>(text[p]))) ++p;
    if (p >= text.size()) return false;
    // A sign "+" goes when more of the piece follows.
    const std::size_t start =
        text[p] == '+' && p + 1 < text.size() && !is_w(static_cast<unsigned char>(text[p + 1])) ? p + 1 : p;
    const OperandPiece piece = read_operand_piece(text, start);
    float v = piece.value;
    if (!piece.exact) {
      const char* first = text.data() + start;
      const char* last = text.data() + piece.end;
      auto r = platform::from_chars_float(first, last, v);
      if (r.ec != std::errc() || r.ptr != last) return false;
    }
    out[got++] = v;
    p = piece.end;
  }
  // What came before is ASCII: the text is valid when the rest is.
  const std::string_view rest = text.substr(p);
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
  if (bytes < 4 * kHuge) return;
  const auto from = (reinterpret_cast<std::uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
  const auto to = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(kHuge - 1);
  if (to > from) (void)madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

}  // namespace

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
    if (!budget.charge(run.examined)) {
      report_budget_spent(budget, n - p);
      break;
    }
    if (p + 1 >= n) break;
    ++p;
  }
  return ops;
}

namespace {

bool is_keyword_start(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '"' || c == '\'' || c == '*';
}
bool is_keyword_byte(char c) { return is_keyword_start(c) || (c >= '0' && c <= '9'); }
// White space, signs, points and digits: read by a table, as the path
// scanner asks for every operand byte.
const std::array<bool, 256> kOperandBytes = [] {
  std::array<bool, 256> table{};
  for (unsigned u = 0; u < 256; ++u) {
    const char c = static_cast<char>(u);
    table[u] = is_white(static_cast<unsigned char>(u)) || c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9');
  }
  return table;
}();
bool is_operand_byte(char c) { return kOperandBytes[static_cast<unsigned char>(c)]; }

}  // namespace

void for_each_path_operation(std::string_view s, const std::function<void(Operator&&)>& take) {
  std::uint64_t count = 0;
  auto emit = [&](Operator&& o) {
    ++count;
    take(std::move(o));
  };
  const std::size_t n = s.size();
  LookaheadBudget budget(n);
  std::size_t stray = 0, p = 0, e = 0;
  auto numbers = [&](std::size_t k, std::size_t want, float* out) {
    return parse_numbers(s.substr(e, k - e), want, out);
  };
  auto appended = [&](std::size_t after) {
    e = after;
    p = after;
    stray = 0;
  };
  // The cap is read once a stream, not once a token.
  const std::uint64_t cap = max_ops_per_stream();
  for (;;) {
    if (count >= cap) {
      report_operator_cap(cap);
      break;
    }
    if (p >= n) break;
    const char c = s[p];
    if (is_operand_byte(c)) {
      // Operands emit nothing: their run is crossed without the checks
      // an operation needs.
      ++p;
      while (p < n && is_operand_byte(s[p])) ++p;
      continue;
    }
    if (c == '(' || (c == '<' && !(p + 1 < n && s[p + 1] == '<'))) {
      const std::size_t end = c == '(' ? skip_literal_string(s, p) : s.find('>', p);
      if (end != std::string_view::npos) {
        p = c == '(' ? end : end + 1;
        stray = 0;
        continue;
      }
      ++stray;
      if (!budget.charge(n - p)) {
        report_budget_spent(budget, n - p);
        break;
      }
      ++p;
      continue;
    }
    if (c == '<') {
      p += 2;
      continue;
    }
    if (c == '[') {
      int depth = 0;
      while (p < n) {
        if (s[p] == '(') {
          const std::size_t end = skip_literal_string(s, p);
          p = end == std::string_view::npos ? n : end;
          continue;
        }
        if (s[p] == '[') ++depth;
        if (s[p] == ']' && --depth == 0) {
          ++p;
          break;
        }
        ++p;
      }
      continue;
    }
    if (c == '/') {
      ++p;
      while (p < n && !is_delimiter_or_white(static_cast<unsigned char>(s[p]))) ++p;
      continue;
    }
    if (c == '%') {
      while (p < n && s[p] != '\n' && s[p] != '\r') ++p;
      continue;
    }
    if (!is_keyword_start(c)) {
      if (++stray > MAX_CONSECUTIVE_PARSE_ERRORS - 1) {
        report_consecutive_errors(n - p - 1);
        break;
      }
      ++p;
      continue;
    }
    const std::size_t k = p;
    float v[6];
    // Single-byte operators.
    if (k + 1 == n || !is_keyword_start(s[k + 1])) {
      bool done = true;
      switch (c) {
        case 'm':
        case 'l':
          if ((done = numbers(k, 2, v)))
            emit(c == 'm' ? Operator(op::MoveTo{v[0], v[1]}) : Operator(op::LineTo{v[0], v[1]}));
          break;
        case 'c':
          if ((done = numbers(k, 6, v))) emit(op::CurveTo{v[0], v[1], v[2], v[3], v[4], v[5]});
          break;
        case 'v':
        case 'y':
          if ((done = numbers(k, 4, v)))
            emit(c == 'v' ? Operator(op::CurveToV{v[0], v[1], v[2], v[3]})
                                   : Operator(op::CurveToY{v[0], v[1], v[2], v[3]}));
          break;
        case 'g': if ((done = numbers(k, 1, v))) emit(op::SetFillGray{v[0]}); break;
        case 'G': if ((done = numbers(k, 1, v))) emit(op::SetStrokeGray{v[0]}); break;
        case 'w': if ((done = numbers(k, 1, v))) emit(op::SetLineWidth{v[0]}); break;
        case 'M': if ((done = numbers(k, 1, v))) emit(op::SetMiterLimit{v[0]}); break;
        case 'J':
        case 'j':
          if ((done = numbers(k, 1, v))) {
            const std::uint8_t u = !(v[0] > 0) ? 0 : v[0] >= 255 ? 255 : static_cast<std::uint8_t>(v[0]);
            emit(c == 'J' ? Operator(op::SetLineCap{u}) : Operator(op::SetLineJoin{u}));
          }
          break;
        case 'h': emit(op::ClosePath{}); break;
        case 'n': emit(op::EndPath{}); break;
        case 'q': emit(op::SaveState{}); break;
        case 'Q': emit(op::RestoreState{}); break;
        case 'S': emit(op::Stroke{}); break;
        case 'b': emit(op::CloseFillStroke{}); break;
        case 'B': emit(op::FillStroke{}); break;
        case 'W': emit(op::Clip{}); break;
        case 'f':
        case 'F': emit(op::Fill{}); break;
        case 's':
          emit(op::ClosePath{});
          emit(op::Stroke{});
          break;
        case 'i': break;
        default: done = false;
      }
      if (done) {
        appended(k + 1);
        continue;
      }
    }
    std::size_t after = k;
    while (after < n && is_keyword_byte(s[after])) ++after;
    const std::string_view kw = s.substr(k, after - k);
    if (kw == "true" || kw == "false" || kw == "null") {
      p = after;
      stray = 0;
      continue;
    }
    bool done = false;
    if (kw == "K" || kw == "k") {
      if ((done = numbers(k, 4, v)))
        emit(kw == "K" ? Operator(op::SetStrokeCmyk{v[0], v[1], v[2], v[3]})
                                : Operator(op::SetFillCmyk{v[0], v[1], v[2], v[3]}));
    } else if (kw == "re") {
      if ((done = numbers(k, 4, v))) emit(op::Rectangle{v[0], v[1], v[2], v[3]});
    } else if (kw == "rg" || kw == "RG") {
      if ((done = numbers(k, 3, v)))
        emit(kw == "rg" ? Operator(op::SetFillRgb{v[0], v[1], v[2]}) : Operator(op::SetStrokeRgb{v[0], v[1], v[2]}));
    } else if (kw == "cm") {
      if ((done = numbers(k, 6, v))) emit(op::ConcatMatrix{v[0], v[1], v[2], v[3], v[4], v[5]});
    } else if (kw == "B*") {
      emit(op::FillStrokeEvenOdd{});
      done = true;
    } else if (kw == "W*") {
      emit(op::ClipEvenOdd{});
      done = true;
    } else if (kw == "b*") {
      emit(op::CloseFillStrokeEvenOdd{});
      done = true;
    } else if (kw == "f*") {
      emit(op::FillEvenOdd{});
      done = true;
    } else if (kw == "BT") {
      auto rest = skip_text_object(s.substr(after));
      if (!rest) break;
      appended(n - rest->size());
      continue;
    } else if (kw == "CS" || kw == "cs" || kw == "SC" || kw == "sc" || kw == "SCN" || kw == "scn" || kw == "sh" ||
               kw == "ri" || kw == "EI" || kw == "ET" ||
               (kw.size() == 2 && kw[0] == 'T' && std::string_view("*DJLcdfjmrswz").find(kw[1]) != std::string_view::npos)) {
      done = true;
    }
    if (done) {
      appended(after);
      continue;
    }
    auto parsed = parse_operation(s.substr(e));
    if (parsed) {
      emit(std::move(parsed->operation));
      appended(n - parsed->rest.size());
      continue;
    }
    if (!budget.charge(parsed.error().examined)) {
      report_budget_spent(budget, n - e);
      break;
    }
    appended(after);
  }
}

std::vector<Operator> parse_content_stream(std::string_view s) {
  std::vector<Operator> ops;
  if (s.size() >= 20) ops.reserve(std::min<std::size_t>(s.size() / 20, 100'000));
  for_each_path_operation(s, [&](Operator&& o) { ops.push_back(std::move(o)); });
  return ops;
}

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
          p += step.rest;
        }
        break;
      }
      case ScanStep::Kind::Dispatch:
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
