#pragma once
// The path scanner: paths, colours and line styles of a content stream
// handed over one by one as they are read, text objects skipped whole, text
// and colour-space operators ignored. A template, so that a reader that
// takes the records by type gets each as it is, with no call through a
// function object and no general record built and visited per operation;
// the general record is passed only for what the full parser reads.
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>
#include <utility>

#include "content/operand_piece.h"
#include "pdf_kolim/content/parser.h"

namespace pdf_kolim::content_detail {

inline bool is_keyword_start(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '"' || c == '\'' || c == '*';
}
inline bool is_keyword_byte(char c) { return is_keyword_start(c) || (c >= '0' && c <= '9'); }
// White space, signs, points and digits: read by a table, as the path
// scanner asks for every operand byte.
inline const std::array<bool, 256> kOperandBytes = [] {
  std::array<bool, 256> table{};
  for (unsigned u = 0; u < 256; ++u) {
    const char c = static_cast<char>(u);
    table[u] = is_white(static_cast<unsigned char>(u)) || c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9');
  }
  return table;
}();
inline bool is_operand_byte(char c) { return kOperandBytes[static_cast<unsigned char>(c)]; }

template <typename Take>
void scan_path_operations(std::string_view s, Take&& take) {
  std::uint64_t count = 0;
  auto emit = [&](auto&& o) {
    ++count;
    take(std::forward<decltype(o)>(o));
  };
  const std::size_t n = s.size();
  LookaheadBudget budget(n);
  std::size_t stray = 0, p = 0, e = 0;
  // The plain decimals met since the last operation, read as their bytes
  // are crossed: while nothing else lies between (W bytes aside), they are
  // the first numbers parse_numbers would read there. Anything else leaves
  // the reading to it.
  float held[6];
  std::size_t held_count = 0;
  bool held_plain = true;
  auto numbers = [&](std::size_t k, std::size_t want, float* out) {
    if (held_plain && held_count >= want) {
      for (std::size_t i = 0; i < want; ++i) out[i] = held[i];
      return true;
    }
    return parse_numbers(s.substr(e, k - e), want, out);
  };
  auto appended = [&](std::size_t after) {
    e = after;
    p = after;
    stray = 0;
    held_count = 0;
    held_plain = true;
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
      // an operation needs, its plain decimals read on the way. A piece
      // read no further than its digits ends at a W byte or the end.
      while (held_plain) {
        while (p < n && is_w(static_cast<unsigned char>(s[p]))) ++p;
        if (p >= n || !is_operand_byte(s[p])) break;
        const DecimalDigits d = read_decimal_digits(s, operand_piece_start(s, p));
        float value;
        if ((d.end == n || is_w(static_cast<unsigned char>(s[d.end]))) && exact_decimal(d, value)) {
          if (held_count < std::size(held)) held[held_count] = value;
          ++held_count;
          // The W byte that ends it is crossed with it.
          p = d.end == n ? n : d.end + 1;
          continue;
        }
        held_plain = false;
      }
      if (held_plain) continue;
      ++p;
      while (p < n && is_operand_byte(s[p])) ++p;
      continue;
    }
    // Whatever else comes before an operator leaves its numbers to the
    // full reading.
    if (!is_keyword_start(c)) held_plain = false;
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
            c == 'm' ? emit(op::MoveTo{v[0], v[1]}) : emit(op::LineTo{v[0], v[1]});
          break;
        case 'c':
          if ((done = numbers(k, 6, v))) emit(op::CurveTo{v[0], v[1], v[2], v[3], v[4], v[5]});
          break;
        case 'v':
        case 'y':
          if ((done = numbers(k, 4, v)))
            c == 'v' ? emit(op::CurveToV{v[0], v[1], v[2], v[3]}) : emit(op::CurveToY{v[0], v[1], v[2], v[3]});
          break;
        case 'g': if ((done = numbers(k, 1, v))) emit(op::SetFillGray{v[0]}); break;
        case 'G': if ((done = numbers(k, 1, v))) emit(op::SetStrokeGray{v[0]}); break;
        case 'w': if ((done = numbers(k, 1, v))) emit(op::SetLineWidth{v[0]}); break;
        case 'M': if ((done = numbers(k, 1, v))) emit(op::SetMiterLimit{v[0]}); break;
        case 'J':
        case 'j':
          if ((done = numbers(k, 1, v))) {
            const std::uint8_t u = !(v[0] > 0) ? 0 : v[0] >= 255 ? 255 : static_cast<std::uint8_t>(v[0]);
            c == 'J' ? emit(op::SetLineCap{u}) : emit(op::SetLineJoin{u});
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
      held_plain = false;
      continue;
    }
    bool done = false;
    if (kw == "K" || kw == "k") {
      if ((done = numbers(k, 4, v)))
        kw == "K" ? emit(op::SetStrokeCmyk{v[0], v[1], v[2], v[3]}) : emit(op::SetFillCmyk{v[0], v[1], v[2], v[3]});
    } else if (kw == "re") {
      if ((done = numbers(k, 4, v))) emit(op::Rectangle{v[0], v[1], v[2], v[3]});
    } else if (kw == "rg" || kw == "RG") {
      if ((done = numbers(k, 3, v)))
        kw == "rg" ? emit(op::SetFillRgb{v[0], v[1], v[2]}) : emit(op::SetStrokeRgb{v[0], v[1], v[2]});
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

}  // namespace pdf_kolim::content_detail
