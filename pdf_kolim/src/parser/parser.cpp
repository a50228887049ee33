#include "pdf_kolim/parser.h"

#include <cstring>
#include <optional>

#include <fmt/format.h>

#include "pdf_kolim/limits.h"
#include "parser/lexer_inline.h"
#include "pdf_kolim/warnings.h"
#include "platform/log.h"

namespace pdf_kolim {

namespace {

constexpr std::string_view kTarget = "pdf_kolim::parser";

inline std::unexpected<ParseFailure> fail(std::string_view at, ParseKind kind) {
  return std::unexpected(ParseFailure{ParseSeverity::Error, at, kind, std::nullopt});
}

void spec_warning(std::string message, std::string_view section) {
  LOG_WARN(kTarget, "{}", message);
  push_thread_warning(StructuredWarning{WarningCategory::SpecViolation, std::nullopt, std::move(message), section});
}

// Reads objects through the inline lexer. Tokens are plain values and the
// one token read ahead (after an integer, or after ">>") is kept for the
// next read at that position; containers fill their items in place.
class Parser {
 public:
  explicit Parser(std::string_view input) : end_(input.data() + input.size()) {}

  ParseResult parse(const char* at) {
    Object out;
    const char* rest = nullptr;
    if (!parse_value(at, out, rest)) return std::unexpected(failure_);
    return Parsed{std::move(out), lex_inline::view(rest, end_)};
  }

 private:
  void set_failure(const char* at, ParseKind kind) {
    failure_ = ParseFailure{ParseSeverity::Error, lex_inline::view(at, end_), kind, std::nullopt};
  }

  // The token read_token gives at `at`; on failure `failure_` holds its
  // failure.
  bool next(const char* at, Token& t, const char*& rest) {
    if (have_memo_ && at == memo_at_) {
      have_memo_ = false;
      t = memo_token_;
      rest = memo_rest_;
      return true;
    }
    const char* p = lex_inline::skip_whitespace_and_comments(at, end_);
    if (lex_inline::token_after_whitespace(p, end_, t, rest)) return true;
    set_failure(p, ParseKind::Char);
    return false;
  }
  void remember(const char* at, const Token& t, const char* rest) {
    have_memo_ = true;
    memo_at_ = at;
    memo_token_ = t;
    memo_rest_ = rest;
  }

  // After an integer, "G R" makes it a reference; otherwise the token read
  // ahead is kept for the next read.
  bool reference_after(std::int64_t n, const char* after, ObjectRef& ref, const char*& rest) {
    const char* p = lex_inline::skip_whitespace_and_comments(after, end_);
    Token la;
    const char* la_rest = nullptr;
    if (!lex_inline::token_after_whitespace(p, end_, la, la_rest)) return false;
    if (la.kind == TokenKind::Integer) {
      // No other alternative yields R, so a byte test after white space is
      // exact.
      const char* q = lex_inline::skip_whitespace_and_comments(la_rest, end_);
      if (q < end_ && *q == 'R' && (end_ - q == 1 || !lex_inline::is_ascii_letter(q[1]))) {
        ref = ObjectRef(static_cast<std::uint32_t>(n), static_cast<std::uint16_t>(la.integer));
        rest = q + 1;
        return true;
      }
    }
    remember(after, la, la_rest);
    return false;
  }

  struct DepthGuard {
    std::uint32_t& d;
    explicit DepthGuard(std::uint32_t& depth) : d(depth) { ++d; }
    ~DepthGuard() { --d; }
  };

  bool parse_value(const char* at, Object& out, const char*& out_rest) {
    Token t;
    const char* rest = nullptr;
    if (!next(at, t, rest)) return false;
    return value(t, at, rest, out, out_rest);
  }

  static std::string name_text(const Token& t) {
    if (t.bare_word || std::memchr(t.raw.data(), '#', t.raw.size()) == nullptr) return std::string(t.raw);
    return decode_name_escapes(t.raw);
  }

  // The value whose first token `t` was read at `at` and ends at `rest`.
  bool value(const Token& t, const char* at, const char* rest, Object& out, const char*& out_rest) {
    out_rest = rest;
    switch (t.kind) {
      case TokenKind::Integer: {
        ObjectRef ref;
        if (reference_after(t.integer, rest, ref, out_rest))
          out = Object(ref);
        else
          out = Object(t.integer);
        return true;
      }
      case TokenKind::Real: out = Object(t.real); return true;
      case TokenKind::String: out = Object::string(unescape_literal_string(t.raw)); return true;
      case TokenKind::HexString: out = Object::string(decode_hex_string(t.raw)); return true;
      case TokenKind::Name: out = Object::name(name_text(t)); return true;
      case TokenKind::True: out = Object(true); return true;
      case TokenKind::False: out = Object(false); return true;
      case TokenKind::Null: out = Object(); return true;
      case TokenKind::ArrayStart:
        if (depth_ >= limits::kMaxObjectNesting) {
          set_failure(lex_inline::skip_whitespace_and_comments(at, end_), ParseKind::NestingLimit);
          return false;
        }
        return array(rest, out, out_rest);
      case TokenKind::DictStart:
        if (depth_ >= limits::kMaxObjectNesting) {
          set_failure(lex_inline::skip_whitespace_and_comments(at, end_), ParseKind::NestingLimit);
          return false;
        }
        return dictionary(rest, out, out_rest);
      default: set_failure(rest, ParseKind::Tag); return false;
    }
  }

  bool array(const char* cur, Object& out, const char*& out_rest) {
    DepthGuard guard(depth_);
    Array::Items items;
    items.reserve(16);
    Token t;
    const char* rest = nullptr;
    for (;;) {
      if (!next(cur, t, rest)) {
        // Input that ends inside an array ends the array.
        if (cur != end_) return false;
        out = Object(Array(std::move(items)));
        out_rest = cur;
        return true;
      }
      // The common items are built in place.
      switch (t.kind) {
        case TokenKind::ArrayEnd:
          out = Object(Array(std::move(items)));
          out_rest = rest;
          return true;
        case TokenKind::Integer: {
          ObjectRef ref;
          const char* after = nullptr;
          if (reference_after(t.integer, rest, ref, after)) {
            items.emplace_back(ref);
            cur = after;
          } else {
            items.emplace_back(t.integer);
            cur = rest;
          }
          break;
        }
        case TokenKind::Real:
          items.emplace_back(t.real);
          cur = rest;
          break;
        case TokenKind::Name:
          items.emplace_back(PdfName{name_text(t)});
          cur = rest;
          break;
        default: {
          Object& slot = items.emplace_back();
          if (!value(t, cur, rest, slot, cur)) return false;
        }
      }
    }
  }

  bool dictionary(const char* cur, Object& out, const char*& out_rest) {
    Dictionary dict;
    {
      DepthGuard guard(depth_);
      Token t;
      const char* rest = nullptr;
      for (;;) {
        if (!next(cur, t, rest)) {
          if (cur != end_) return false;
          out = Object(std::move(dict));
          out_rest = cur;
          return true;
        }
        if (t.kind == TokenKind::DictEnd) {
          cur = rest;
          break;
        }
        if (t.kind != TokenKind::Name) {
          set_failure(lex_inline::skip_whitespace_and_comments(cur, end_), ParseKind::Tag);
          return false;
        }
        std::string key = name_text(t);
        const char* value_at = rest;
        Object v;
        const char* v_rest = nullptr;
        if (!parse_value(value_at, v, v_rest)) {
          if (failure_.kind == ParseKind::NestingLimit) return false;
          // A value that is no object may be a bare word.
          const char* p = lex_inline::skip_whitespace_and_comments(value_at, end_);
          Token w;
          const char* w_rest = nullptr;
          bool read = lex_inline::token_after_whitespace(p, end_, w, w_rest);
          if (!read) {
            w = Token{};
            read = lex_inline::bare_word(p, end_, w, w_rest);
          }
          if (read && w.kind == TokenKind::Name) {
            v = Object::name(name_text(w));
            v_rest = w_rest;
          } else {
            if (value_at == end_) {
              out = Object(std::move(dict));
              out_rest = value_at;
              return true;
            }
            if (read)
              set_failure(value_at, ParseKind::Alt);
            else
              set_failure(p, ParseKind::TakeWhile1);
            return false;
          }
        }
        dict.entries_mut().insert_or_assign(std::move(key), std::move(v));
        cur = v_rest;
      }
    }
    // A closed dictionary may be the head of a stream.
    Token t;
    const char* rest = nullptr;
    bool read = next(cur, t, rest);
    if (read && t.kind == TokenKind::StreamStart) {
      auto s = parse_stream_object(lex_inline::view(rest, end_), dict);
      if (!s) {
        failure_ = s.error();
        return false;
      }
      out = Object::stream(std::move(dict), std::move(s->data));
      out_rest = s->rest.data();
      return true;
    }
    if (read) remember(cur, t, rest);
    out = Object(std::move(dict));
    out_rest = cur;
    return true;
  }

  const char* end_;
  std::uint32_t depth_ = 0;
  bool have_memo_ = false;
  const char* memo_at_ = nullptr;
  Token memo_token_;
  const char* memo_rest_ = nullptr;
  ParseFailure failure_;
};

}  // namespace

ParseResult parse_pdf_object(std::string_view input) {
  Parser p(input);
  return p.parse(input.data());
}

std::expected<StreamData, ParseFailure> parse_stream_object(std::string_view in, const Dictionary& dict) {
  if (in.starts_with("\r\n")) {
    in.remove_prefix(2);
  } else if (in.starts_with("\n")) {
    in.remove_prefix(1);
  } else if (in.starts_with("\r")) {
    spec_warning(
        "SPEC VIOLATION: Stream keyword followed by CR alone (should be CRLF or LF). Accepting in lenient mode for "
        "compatibility. PDF Spec: ISO 32000-1:2008, Section 7.3.8.1",
        "7.3.8.1");
    in.remove_prefix(1);
  } else {
    spec_warning(
        "SPEC VIOLATION: No newline after stream keyword (should be CRLF or LF). PDF Spec: ISO 32000-1:2008, Section "
        "7.3.8.1",
        "7.3.8.1");
  }

  if (const Object* length = dict.get("Length"); length && length->is_integer()) {
    std::int64_t declared = *length->as_integer();
    auto len = static_cast<std::uint64_t>(declared);
    if (len <= in.size()) {
      // The declared length stands only when "endstream" follows it; a
      // short length with other bytes after it would silently cut the data.
      std::string_view after = in.substr(len);
      std::size_t k = 0;
      while (k < after.size() && lex::is_ascii_whitespace(static_cast<unsigned char>(after[k]))) ++k;
      if (after.substr(k).starts_with("endstream"))
        return StreamData{after.substr(k + 9), platform::SharedBytes::copy_of(in.substr(0, len))};
    }
    spec_warning(fmt::format("Stream /Length {} is incorrect, falling back to endstream scan", declared), "7.3.8.2");
  }

  std::size_t p = in.size() < 9 ? std::string_view::npos : in.find("endstream");
  if (p == std::string_view::npos) return fail(in, ParseKind::Eof);
  std::size_t end = p;
  if (end > 0 && in[end - 1] == '\n') {
    --end;
    if (end > 0 && in[end - 1] == '\r') --end;
  } else if (end > 0 && in[end - 1] == '\r') {
    --end;
  }
  return StreamData{in.substr(p + 9), platform::SharedBytes::copy_of(in.substr(0, end))};
}

std::string unescape_literal_string(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  const std::size_t n = raw.size();
  std::size_t i = 0;
  while (i < n) {
    char c = raw[i];
    if (c != '\\') {
      out += c;
      ++i;
      continue;
    }
    if (i + 1 >= n) {
      out += '\\';
      break;
    }
    char e = raw[i + 1];
    switch (e) {
      case 'n': out += '\n'; i += 2; break;
      case 'r': out += '\r'; i += 2; break;
      case 't': out += '\t'; i += 2; break;
      case 'b': out += '\b'; i += 2; break;
      case 'f': out += '\f'; i += 2; break;
      case '(': case ')': case '\\': out += e; i += 2; break;
      case '\n': i += 2; break;
      case '\r':
        i += 2;
        if (i < n && raw[i] == '\n') ++i;
        break;
      default:
        if (e >= '0' && e <= '7') {
          unsigned value = 0;
          std::size_t j = i + 1;
          for (int k = 0; k < 3 && j < n && raw[j] >= '0' && raw[j] <= '7'; ++k, ++j)
            value = value * 8 + static_cast<unsigned>(raw[j] - '0');
          out += static_cast<char>(value & 0xFF);
          i = j;
        } else {
          out += '\\';  // unknown escape: keep the backslash, then the byte as usual
          ++i;
        }
    }
  }
  return out;
}

std::string decode_hex_string(std::string_view raw) {
  auto nibble = [](unsigned char c) -> unsigned {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
  };
  std::string out;
  out.reserve(raw.size() / 2 + 1);
  bool high = true;
  unsigned acc = 0;
  for (unsigned char c : raw) {
    if (lex::is_ascii_whitespace(c)) continue;
    if (high) {
      acc = nibble(c) << 4;
    } else {
      out += static_cast<char>(acc | nibble(c));
    }
    high = !high;
  }
  if (!high) out += static_cast<char>(acc);
  return out;
}

std::string strip_whitespace_bytes(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (unsigned char c : bytes)
    if (!lex::is_ascii_whitespace(c)) out += static_cast<char>(c);
  return out;
}

}  // namespace pdf_kolim
