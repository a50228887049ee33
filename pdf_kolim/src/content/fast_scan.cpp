// Byte scanners of streaming content: graphics skipped without building
// operators, text objects read with a fixed operand store.
#include "pdf_kolim/content/fast_scan.h"

#include <array>
#include <cmath>
#include <cstring>
#include <optional>

#include "content/keyword_kind.h"
#include "platform/utf8.h"

namespace pdf_kolim {
namespace {

enum : std::uint8_t { kOperand, kKeyword, kParen, kAngle, kBracket, kSlash, kPercent, kOther };

constexpr std::array<std::uint8_t, 256> make_classes() {
  std::array<std::uint8_t, 256> t{};
  for (auto& v : t) v = kOther;
  for (unsigned char c : std::string_view("\0\t\n\f\r +-.", 9)) t[c] = kOperand;
  for (int c = '0'; c <= '9'; ++c) t[c] = kOperand;
  for (int c = 'a'; c <= 'z'; ++c) t[c] = kKeyword;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = kKeyword;
  t['"'] = t['\''] = t['*'] = kKeyword;
  t['('] = kParen;
  t['<'] = kAngle;
  t['['] = kBracket;
  t['/'] = kSlash;
  t['%'] = kPercent;
  return t;
}
constexpr std::array<std::uint8_t, 256> kClasses = make_classes();

constexpr std::array<bool, 256> make_standalone() {
  std::array<bool, 256> t{};
  for (unsigned char c : std::string_view("BFJMSWbcdfhijlmnsvwy")) t[c] = true;
  return t;
}
constexpr std::array<bool, 256> kStandalone = make_standalone();

inline std::uint8_t cls(char c) { return kClasses[static_cast<unsigned char>(c)]; }
inline bool is_kw(char c) { return cls(c) == kKeyword; }
inline bool is_digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

constexpr std::size_t npos = std::string_view::npos;

// After the first ">" from `p`.
std::size_t skip_hex(std::string_view s, std::size_t p) {
  const std::size_t at = s.find('>', p);
  return at == npos ? npos : at + 1;
}
// After a dictionary opened at `p` ("<<").
std::size_t skip_dictionary(std::string_view s, std::size_t p) {
  int depth = 0;
  const std::size_t n = s.size();
  while (p < n) {
    const char c = s[p];
    if (c == '<' && p + 1 < n && s[p + 1] == '<') {
      ++depth;
      p += 2;
    } else if (c == '>' && p + 1 < n && s[p + 1] == '>') {
      p += 2;
      if (--depth == 0) return p;
    } else if (c == '(') {
      p = content_detail::skip_literal_string(s, p);
      if (p == npos) return npos;
    } else if (c == '<') {
      p = skip_hex(s, p);
      if (p == npos) return npos;
    } else {
      ++p;
    }
  }
  return npos;
}
// After an array opened at `p`.
std::size_t skip_array(std::string_view s, std::size_t p) {
  int depth = 0;
  const std::size_t n = s.size();
  while (p < n) {
    const char c = s[p];
    if (c == '[') {
      ++depth;
      ++p;
    } else if (c == ']') {
      ++p;
      if (--depth == 0) return p;
    } else if (c == '(') {
      p = content_detail::skip_literal_string(s, p);
      if (p == npos) return npos;
    } else if (c == '<') {
      if (p + 1 < n && s[p + 1] == '<') {
        p += 2;
      } else {
        p = skip_hex(s, p);
        if (p == npos) return npos;
      }
    } else if (c == '>' && p + 1 < n && s[p + 1] == '>') {
      p += 2;
    } else {
      ++p;
    }
  }
  return npos;
}

bool is_d(unsigned char c) { return content_detail::is_delimiter_or_white(c); }

}  // namespace

bool is_color_operator(std::string_view k) {
  switch (k.size()) {
    case 1: return k[0] == 'G' || k[0] == 'K' || k[0] == 'g' || k[0] == 'k';
    case 2: return k == "CS" || k == "RG" || k == "SC" || k == "cs" || k == "rg" || k == "sc";
    case 3: return k == "SCN" || k == "scn";
    default: return false;
  }
}

bool is_skippable_graphics_operator(std::string_view k) {
  switch (k.size()) {
    case 1: return std::string_view("BFGJKMSWbcdfghijklmnsvwy").find(k[0]) != std::string_view::npos;
    case 2:
      return k == "B*" || k == "W*" || k == "b*" || k == "f*" || k == "CS" || k == "RG" || k == "SC" || k == "cs" ||
             k == "re" || k == "rg" || k == "ri" || k == "sc" || k == "sh";
    case 3: return k == "SCN" || k == "scn";
    default: return false;
  }
}

ScanStep skip_graphics_operations(std::string_view s, std::size_t& failures, LookaheadBudget& budget) {
  const std::size_t n = s.size();
  std::size_t depth = 0, block_start = 0, operand_start = 0, p = 0;
  ScanStep step;
  // An unterminated construct at `open`: one failure, resume after it.
  auto unterminated = [&](std::size_t open) -> bool {
    ++failures;
    if (failures > MAX_CONSECUTIVE_PARSE_ERRORS - 1) {
      step.kind = ScanStep::Kind::TooManyErrors;
      step.rest = open + 1;
      return false;
    }
    if (!budget.charge(n - open)) {
      step.kind = ScanStep::Kind::BudgetSpent;
      step.rest = open;
      return false;
    }
    p = open + 1;
    return true;
  };
  while (p < n) {
    const char c = s[p];
    switch (cls(c)) {
      case kOperand:
        ++p;
        while (p < n && cls(s[p]) == kOperand) ++p;
        continue;
      case kParen: {
        const std::size_t e = content_detail::skip_literal_string(s, p);
        if (e == npos) {
          if (!unterminated(p)) return step;
        } else {
          p = e;
          failures = 0;
        }
        continue;
      }
      case kAngle: {
        const std::size_t e = (p + 1 < n && s[p + 1] == '<') ? skip_dictionary(s, p) : skip_hex(s, p);
        if (e == npos) {
          if (!unterminated(p)) return step;
        } else {
          p = e;
          failures = 0;
        }
        continue;
      }
      case kBracket: {
        const std::size_t e = skip_array(s, p);
        if (e == npos) {
          if (!unterminated(p)) return step;
        } else {
          p = e;
          failures = 0;
        }
        continue;
      }
      case kSlash:
        ++p;
        while (p < n && !is_d(static_cast<unsigned char>(s[p]))) ++p;
        failures = 0;
        continue;
      case kPercent:
        while (p < n && s[p] != '\n' && s[p] != '\r') ++p;
        failures = 0;
        continue;
      case kOther:
        ++failures;
        ++p;
        if (failures > MAX_CONSECUTIVE_PARSE_ERRORS - 1) {
          step.kind = ScanStep::Kind::TooManyErrors;
          step.rest = p;
          return step;
        }
        continue;
      default: break;
    }
    // A keyword.
    if ((p + 1 == n || !is_kw(s[p + 1])) && kStandalone[static_cast<unsigned char>(c)]) {
      failures = 0;
      operand_start = ++p;
      continue;
    }
    const std::size_t k = p;
    while (p < n && (is_kw(s[p]) || is_digit(s[p]))) ++p;
    const std::string_view kw = s.substr(k, p - k);
    failures = 0;
    if (kw == "true" || kw == "false" || kw == "null") continue;
    if (kw.size() == 1 && kw[0] == 'q') {
      if (depth == 0) block_start = operand_start;
      ++depth;
      operand_start = p;
      continue;
    }
    if (kw.size() == 1 && kw[0] == 'Q') {
      if (depth == 0) {
        step.kind = ScanStep::Kind::Dispatch;
        step.operation.emplace(op::RestoreState{});
        step.rest = p;
        return step;
      }
      --depth;
      operand_start = p;
      continue;
    }
    if (depth > 0) {
      if (kw == "cm" || kw == "gs" || is_skippable_graphics_operator(kw)) {
        operand_start = p;
        continue;
      }
      step.kind = ScanStep::Kind::ReparseBlock;
      step.at = block_start;
      step.rest = operand_start;
      return step;
    }
    if (kw == "BT" || kw == "BI") {
      step.kind = kw == "BT" ? ScanStep::Kind::TextObjectStart : ScanStep::Kind::InlineImageStart;
      step.rest = p;
      return step;
    }
    if (kw == "cm") {
      float m[6];
      if (content_detail::parse_numbers(s.substr(operand_start, k - operand_start), 6, m)) {
        step.kind = ScanStep::Kind::Dispatch;
        step.operation.emplace(op::ConcatMatrix{m[0], m[1], m[2], m[3], m[4], m[5]});
        step.rest = p;
        return step;
      }
    } else if (!is_color_operator(kw) && is_skippable_graphics_operator(kw)) {
      operand_start = p;
      continue;
    }
    step.kind = ScanStep::Kind::ParseAt;
    step.at = operand_start;
    step.rest = p;
    return step;
  }
  step.kind = ScanStep::Kind::StreamEnd;
  step.rest = n;
  return step;
}

std::optional<std::pair<std::string, std::size_t>> read_literal_string(std::string_view s, std::size_t open) {
  const std::size_t n = s.size();
  const std::size_t start = open + 1;
  // Common case: no escape, no nesting.
  for (std::size_t i = start; i < n; ++i) {
    const char c = s[i];
    if (c == ')') return std::pair{std::string(s.substr(start, i - start)), i + 1};
    if (c == '(' || c == '\\') break;
  }
  std::string out;
  int depth = 1;
  for (std::size_t i = start; i < n; ++i) {
    const char c = s[i];
    if (c == '(') {
      ++depth;
      out.push_back(c);
    } else if (c == ')') {
      if (--depth == 0) return std::pair{std::move(out), i + 1};
      out.push_back(c);
    } else if (c == '\\') {
      if (++i >= n) break;
      const char e = s[i];
      switch (e) {
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case '(': case ')': case '\\': out.push_back(e); break;
        case '\n': break;
        case '\r':
          if (i + 1 < n && s[i + 1] == '\n') ++i;
          break;
        default:
          if (e >= '0' && e <= '7') {
            unsigned v = static_cast<unsigned>(e - '0');
            for (int d = 0; d < 2 && i + 1 < n && s[i + 1] >= '0' && s[i + 1] <= '7'; ++d)
              v = v * 8 + static_cast<unsigned>(s[++i] - '0');
            out.push_back(static_cast<char>(v & 0xFF));
          } else {
            out.push_back(e);
          }
      }
    } else {
      out.push_back(c);
    }
  }
  return std::nullopt;
}

std::optional<std::pair<std::string, std::size_t>> read_hex_string(std::string_view s, std::size_t open) {
  std::string out;
  int high = -1;
  for (std::size_t i = open + 1; i < s.size(); ++i) {
    const char c = s[i];
    int v;
    if (c >= '0' && c <= '9')
      v = c - '0';
    else if (c >= 'a' && c <= 'f')
      v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      v = c - 'A' + 10;
    else if (c == '>') {
      if (high >= 0) out.push_back(static_cast<char>(high << 4));
      return std::pair{std::move(out), i + 1};
    } else
      continue;
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<char>((high << 4) | v));
      high = -1;
    }
  }
  return std::nullopt;
}

namespace {

struct Slot {
  enum class Kind : std::uint8_t { Empty, Number, String, Name, Array };
  Kind kind = Kind::Empty;
  float number = 0;
  // Made only when the slot holds one: most slots of an operation are
  // numbers or unused.
  std::optional<std::string> bytes;  // string bytes or name text
  std::optional<std::vector<TextArrayElement>> array;
};

// A number at `p` (sign, digits, ".", digits); false when a sign is not
// followed by a digit or ".".
// 10^0 to 10^22 are exact doubles, so the table equals std::pow for them and
// a number's fraction costs no pow call.
constexpr std::array<double, 23> kPowersOfTen = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                 1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

bool read_number(std::string_view s, std::size_t& p, float& out) {
  const std::size_t n = s.size();
  bool negative = false;
  if (s[p] == '+' || s[p] == '-') {
    negative = s[p] == '-';
    ++p;
    if (p >= n || !(is_digit(s[p]) || s[p] == '.')) return false;
  }
  double v = 0;
  while (p < n && is_digit(s[p])) v = v * 10 + (s[p++] - '0');
  if (p < n && s[p] == '.') {
    ++p;
    double frac = 0;
    int digits = 0;
    while (p < n && is_digit(s[p])) {
      frac = frac * 10 + (s[p++] - '0');
      ++digits;
    }
    if (digits) v += frac / (digits < static_cast<int>(kPowersOfTen.size()) ? kPowersOfTen[digits] : std::pow(10.0, digits));
  }
  out = static_cast<float>(negative ? -v : v);
  return true;
}

float slot_number(const std::array<Slot, 8>& slots, std::size_t i, float fallback) {
  return slots[i].kind == Slot::Kind::Number ? slots[i].number : fallback;
}
std::uint8_t clamp_u8(float v) {
  if (!(v > 0)) return 0;
  if (v >= 255) return 255;
  return static_cast<std::uint8_t>(v);
}

}  // namespace

std::optional<ParsedOperation> parse_text_object_operation(std::string_view s) {
  const std::size_t n = s.size();
  std::array<Slot, 8> slots;
  std::size_t count = 0;
  std::size_t p = 0;
  auto slot = [&]() -> Slot* { return count < 8 ? &slots[count++] : nullptr; };
  for (;;) {
    while (p < n && (content_detail::is_w(static_cast<unsigned char>(s[p])) || s[p] == '\0')) ++p;
    if (p >= n) return std::nullopt;
    const char c = s[p];
    if (is_digit(c) || c == '+' || c == '-' || c == '.') {
      float v;
      if (!read_number(s, p, v)) return std::nullopt;
      if (Slot* sl = slot()) {
        sl->kind = Slot::Kind::Number;
        sl->number = v;
      }
      continue;
    }
    if (c == '(' || (c == '<' && !(p + 1 < n && s[p + 1] == '<'))) {
      auto str = c == '(' ? read_literal_string(s, p) : read_hex_string(s, p);
      if (!str) return std::nullopt;
      p = str->second;
      if (Slot* sl = slot()) {
        sl->kind = Slot::Kind::String;
        sl->bytes.emplace(std::move(str->first));
      }
      continue;
    }
    if (c == '[') {
      std::vector<TextArrayElement> elements;
      ++p;
      for (;;) {
        while (p < n && (content_detail::is_w(static_cast<unsigned char>(s[p])) || s[p] == '\0')) ++p;
        if (p >= n) return std::nullopt;
        const char e = s[p];
        if (e == ']') {
          ++p;
          break;
        }
        if (is_digit(e) || e == '+' || e == '-' || e == '.') {
          float v;
          if (!read_number(s, p, v)) return std::nullopt;
          elements.push_back(TextArrayElement::adjustment(v));
        } else if (e == '(' || e == '<') {
          auto str = e == '(' ? read_literal_string(s, p) : read_hex_string(s, p);
          if (!str) return std::nullopt;
          p = str->second;
          elements.push_back(TextArrayElement::text(std::move(str->first)));
        } else {
          ++p;
        }
      }
      if (Slot* sl = slot()) {
        sl->kind = Slot::Kind::Array;
        sl->array.emplace(std::move(elements));
      }
      continue;
    }
    if (c == '/') {
      const std::size_t start = ++p;
      while (p < n && !is_d(static_cast<unsigned char>(s[p]))) ++p;
      if (Slot* sl = slot()) {
        sl->kind = Slot::Kind::Name;
        sl->bytes.emplace(platform::utf8::decode_lossy(s.substr(start, p - start)));
      }
      continue;
    }
    if (!is_kw(c)) return std::nullopt;
    const std::size_t k = p;
    while (p < n && (is_kw(s[p]) || is_digit(s[p]))) ++p;
    const std::string_view kw = s.substr(k, p - k);
    if (kw == "true" || kw == "false" || kw == "null") continue;
    if (kw.size() >= 6) return std::nullopt;
    const std::string_view rest = s.substr(p);
    using K = OperatorKind;
    auto number = [&](std::size_t i, float fallback) { return slot_number(slots, i, fallback); };
    auto text = [&](std::size_t i) {
      return slots[i].kind == Slot::Kind::String ? std::move(*slots[i].bytes) : std::string();
    };
    auto name_or = [&](std::size_t i, std::string_view fallback) {
      return slots[i].kind == Slot::Kind::Name ? std::move(*slots[i].bytes) : std::string(fallback);
    };
    auto all_numbers = [&]() {
      std::vector<float> out;
      for (std::size_t i = 0; i < count; ++i)
        if (slots[i].kind == Slot::Kind::Number) out.push_back(slots[i].number);
      return out;
    };
    auto last_name = [&]() -> Slot* {
      if (count == 0 || slots[count - 1].kind != Slot::Kind::Name) return nullptr;
      return &slots[count - 1];
    };
    const K kind = content_detail::keyword_kind(kw);
    // The operation built in its place in the result.
    auto done = [&]<typename T>(T&& o) { return std::optional<ParsedOperation>(std::in_place, rest, std::forward<T>(o)); };
    switch (kind) {
      case K::MoveText: return done(op::MoveText{number(0, 0), number(1, 0)});
      case K::MoveTextSetLeading: return done(op::MoveTextSetLeading{number(0, 0), number(1, 0)});
      case K::SetTextMatrix:
        return done(op::SetTextMatrix{number(0, 1), number(1, 0), number(2, 0), number(3, 1), number(4, 0), number(5, 0)});
      case K::NextLine: return done(op::NextLine{});
      case K::ShowText: return done(op::ShowText{text(0)});
      case K::NextLineShowText: return done(op::NextLineShowText{text(0)});
      case K::NextLineShowTextSpaced: return done(op::NextLineShowTextSpaced{number(0, 0), number(1, 0), text(2)});
      case K::ShowTextArray:
        return done(op::ShowTextArray{slots[0].kind == Slot::Kind::Array ? std::move(*slots[0].array)
                                                                         : std::vector<TextArrayElement>{}});
      case K::SetCharSpacing: return done(op::SetCharSpacing{number(0, 0)});
      case K::SetWordSpacing: return done(op::SetWordSpacing{number(0, 0)});
      case K::SetLeading: return done(op::SetLeading{number(0, 0)});
      case K::SetTextRise: return done(op::SetTextRise{number(0, 0)});
      case K::SetHorizontalScaling: return done(op::SetHorizontalScaling{number(0, 100)});
      case K::SetFont: return done(op::SetFont{name_or(0, ""), number(1, 12)});
      case K::SetTextRenderMode: return done(op::SetTextRenderMode{clamp_u8(number(0, 0))});
      case K::SaveState: return done(op::SaveState{});
      case K::RestoreState: return done(op::RestoreState{});
      case K::BeginText: return done(op::BeginText{});
      case K::EndText: return done(op::EndText{});
      case K::ConcatMatrix:
        return done(op::ConcatMatrix{number(0, 1), number(1, 0), number(2, 0), number(3, 1), number(4, 0), number(5, 0)});
      case K::SetFillGray: return done(op::SetFillGray{number(0, 0)});
      case K::SetStrokeGray: return done(op::SetStrokeGray{number(0, 0)});
      case K::SetFillRgb: return done(op::SetFillRgb{number(0, 0), number(1, 0), number(2, 0)});
      case K::SetStrokeRgb: return done(op::SetStrokeRgb{number(0, 0), number(1, 0), number(2, 0)});
      case K::SetFillCmyk: return done(op::SetFillCmyk{number(0, 0), number(1, 0), number(2, 0), number(3, 0)});
      case K::SetStrokeCmyk: return done(op::SetStrokeCmyk{number(0, 0), number(1, 0), number(2, 0), number(3, 0)});
      case K::SetFillColorSpace: return done(op::SetFillColorSpace{name_or(0, "DeviceGray")});
      case K::SetStrokeColorSpace: return done(op::SetStrokeColorSpace{name_or(0, "DeviceGray")});
      case K::SetFillColor: return done(op::SetFillColor{all_numbers()});
      case K::SetStrokeColor: return done(op::SetStrokeColor{all_numbers()});
      case K::SetFillColorN:
      case K::SetStrokeColorN: {
        auto comps = all_numbers();
        Boxed<std::string> pattern;
        if (Slot* sl = last_name()) pattern = Boxed<std::string>(std::move(*sl->bytes));
        if (kind == K::SetFillColorN) return done(op::SetFillColorN{std::move(comps), std::move(pattern)});
        return done(op::SetStrokeColorN{std::move(comps), std::move(pattern)});
      }
      case K::SetExtGState: return done(op::SetExtGState{name_or(0, "")});
      case K::PaintXObject: {
        Slot* sl = last_name();
        return done(op::PaintXObject{sl ? std::move(*sl->bytes) : std::string()});
      }
      case K::SetLineWidth: return done(op::SetLineWidth{number(0, 1)});
      case K::SetLineCap: return done(op::SetLineCap{clamp_u8(number(0, 0))});
      case K::SetLineJoin: return done(op::SetLineJoin{clamp_u8(number(0, 0))});
      case K::SetFlatness: return done(op::SetFlatness{number(0, 0)});
      default: return std::nullopt;
    }
  }
}

}  // namespace pdf_kolim
