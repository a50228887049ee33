#include "pdf_kolim/parser.h"

#include <optional>

#include <fmt/format.h>

#include "pdf_kolim/limits.h"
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

// An "R" keyword next, as read_token would read it: no other alternative
// yields R, so a byte test after white space is exact.
std::optional<std::string_view> r_keyword_after(std::string_view in) {
  in = skip_whitespace_and_comments(in);
  if (in.empty() || in[0] != 'R') return std::nullopt;
  if (in.size() > 1) {
    unsigned char c = static_cast<unsigned char>(in[1]);
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return std::nullopt;
  }
  return in.substr(1);
}

class Parser {
 public:
  ParseResult parse(std::string_view at) {
    auto t = next(at);
    if (!t) return std::unexpected(t.error());
    return value_from(std::move(*t), at);
  }

 private:
  // A token already read at a position (the lookahead after an integer, or
  // the token after ">>"), handed out again when that position is read.
  LexResult next(std::string_view at) {
    if (memo_ && at.data() == memo_at_ && at.size() == memo_size_) {
      LexResult r = std::move(*memo_);
      memo_.reset();
      return r;
    }
    return read_token(at);
  }
  void remember(std::string_view at, Lexed lexed) {
    memo_at_ = at.data();
    memo_size_ = at.size();
    memo_.emplace(std::move(lexed));
  }

  struct DepthGuard {
    std::uint32_t& d;
    explicit DepthGuard(std::uint32_t& depth) : d(depth) { ++d; }
    ~DepthGuard() { --d; }
  };

  ParseResult value_from(Lexed t, std::string_view at) {
    switch (t.token.kind) {
      case TokenKind::Integer: {
        std::int64_t n = t.token.integer;
        std::string_view after = t.rest;
        auto la = read_token(after);
        if (la) {
          if (la->token.kind == TokenKind::Integer) {
            if (auto r = r_keyword_after(la->rest)) {
              return Parsed{Object(ObjectRef(static_cast<std::uint32_t>(n),
                                             static_cast<std::uint16_t>(la->token.integer))),
                            *r};
            }
          }
          remember(after, std::move(*la));
        }
        return Parsed{Object(n), after};
      }
      case TokenKind::Real: return Parsed{Object(t.token.real), t.rest};
      case TokenKind::String: return Parsed{Object::string(unescape_literal_string(t.token.raw)), t.rest};
      case TokenKind::HexString: return Parsed{Object::string(decode_hex_string(t.token.raw)), t.rest};
      case TokenKind::Name: return Parsed{Object::name(t.token.name()), t.rest};
      case TokenKind::True: return Parsed{Object(true), t.rest};
      case TokenKind::False: return Parsed{Object(false), t.rest};
      case TokenKind::Null: return Parsed{Object(), t.rest};
      case TokenKind::ArrayStart:
        if (depth_ >= limits::kMaxObjectNesting) return fail(skip_whitespace_and_comments(at), ParseKind::NestingLimit);
        return array(t.rest);
      case TokenKind::DictStart:
        if (depth_ >= limits::kMaxObjectNesting) return fail(skip_whitespace_and_comments(at), ParseKind::NestingLimit);
        return dictionary(t.rest);
      default: return fail(t.rest, ParseKind::Tag);
    }
  }

  static bool ends_here(const ParseFailure& f, std::string_view cur) {
    return cur.empty() && (f.severity == ParseSeverity::Incomplete || f.severity == ParseSeverity::Error);
  }

  ParseResult array(std::string_view cur) {
    DepthGuard guard(depth_);
    Array::Items items;
    items.reserve(16);
    for (;;) {
      auto t = next(cur);
      if (!t) {
        if (ends_here(t.error(), cur)) return Parsed{Object(Array(std::move(items))), cur};
        return std::unexpected(t.error());
      }
      if (t->token.kind == TokenKind::ArrayEnd) return Parsed{Object(Array(std::move(items))), t->rest};
      auto v = value_from(std::move(*t), cur);
      if (!v) return v;
      items.push_back(std::move(v->object));
      cur = v->rest;
    }
  }

  ParseResult dictionary(std::string_view cur) {
    Dictionary dict;
    {
      DepthGuard guard(depth_);
      for (;;) {
        auto t = next(cur);
        if (!t) {
          if (ends_here(t.error(), cur)) return Parsed{Object(std::move(dict)), cur};
          return std::unexpected(t.error());
        }
        if (t->token.kind == TokenKind::DictEnd) {
          cur = t->rest;
          break;
        }
        if (t->token.kind != TokenKind::Name) return fail(skip_whitespace_and_comments(cur), ParseKind::Tag);
        std::string key = t->token.name();
        std::string_view value_at = t->rest;
        auto v = parse(value_at);
        if (!v) {
          if (v.error().kind == ParseKind::NestingLimit) return v;
          auto w = read_token_or_word(value_at);
          if (w && w->token.kind == TokenKind::Name) {
            v = Parsed{Object::name(w->token.name()), w->rest};
          } else {
            ParseFailure f = w ? ParseFailure{ParseSeverity::Error, value_at, ParseKind::Alt, std::nullopt} : w.error();
            if (value_at.empty()) return Parsed{Object(std::move(dict)), value_at};
            return std::unexpected(f);
          }
        }
        dict.entries_mut().insert_or_assign(std::move(key), std::move(v->object));
        cur = v->rest;
      }
    }
    // A closed dictionary may be the head of a stream.
    auto t = next(cur);
    if (t && t->token.kind == TokenKind::StreamStart) {
      auto s = parse_stream_object(t->rest, dict);
      if (!s) return std::unexpected(s.error());
      return Parsed{Object::stream(std::move(dict), std::move(s->data)), s->rest};
    }
    if (t) remember(cur, std::move(*t));
    return Parsed{Object(std::move(dict)), cur};
  }

  std::uint32_t depth_ = 0;
  std::optional<Lexed> memo_;
  const char* memo_at_ = nullptr;
  std::size_t memo_size_ = 0;
};

}  // namespace

ParseResult parse_pdf_object(std::string_view input) {
  Parser p;
  return p.parse(input);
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
