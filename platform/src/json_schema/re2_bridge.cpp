/*
 * Compiles patterns into heap-allocated RE2 objects and runs matches on them through plain
 * pointers, lengths and spans. A handle returned by compile or compile_bounded belongs to the
 * caller until it is passed to release; a failed compilation frees its own object and returns
 * null. The matching functions expect a non-null handle.
 */
#include "platform/json_schema/re2_bridge.h"

#include <re2/re2.h>

#include <cstring>
#include <string>
#include <vector>

namespace platform::json_schema::re2_bridge {

struct Regex {
  explicit Regex(const std::string& pattern, const RE2::Options& options) : re(pattern, options) {}
  RE2 re;
};

namespace {

RE2::Options base_options() {
  RE2::Options options;
  options.set_log_errors(false);
  options.set_encoding(RE2::Options::EncodingUTF8);
  return options;
}

}  // namespace

Regex* compile(const char* pattern, std::size_t length, char* error, std::size_t error_size) {
  auto* regex = new Regex(std::string(pattern, length), base_options());
  if (regex->re.ok()) return regex;
  // One byte is kept for the NUL: with a size of 200 at most 199 bytes of the reason are copied.
  // For a size of 0 the subtraction below would wrap, so nothing is written.
  if (error_size > 0) {
    const std::string& e = regex->re.error();
    const std::size_t n = e.size() < error_size - 1 ? e.size() : error_size - 1;
    std::memcpy(error, e.data(), n);
    error[n] = '\0';
  }
  delete regex;
  return nullptr;
}

Regex* compile_bounded(const char* pattern, std::size_t length, std::size_t max_memory) {
  RE2::Options options = base_options();
  // Zero leaves RE2's default memory budget in place.
  if (max_memory > 0) options.set_max_mem(static_cast<int64_t>(max_memory));
  auto* regex = new Regex(std::string(pattern, length), options);
  if (regex->re.ok()) return regex;
  delete regex;
  return nullptr;
}

// Straight to the match, with no submatch to fill: the argument-parsing
// layer of PartialMatch only adds work for a yes/no question.
bool search(const Regex* regex, const char* text, std::size_t length) {
  return regex->re.Match(re2::StringPiece(text, length), 0, length, RE2::UNANCHORED, nullptr, 0);
}

bool full_match(const Regex* regex, const char* text, std::size_t length) {
  return RE2::FullMatch(re2::StringPiece(text, length), regex->re);
}

int capture_groups(const Regex* regex) { return regex->re.NumberOfCapturingGroups(); }

bool search_from(const Regex* regex, const char* text, std::size_t length, std::size_t from, Span* spans,
                 int count) {
  std::vector<re2::StringPiece> pieces(static_cast<std::size_t>(count > 0 ? count : 0));
  const re2::StringPiece whole(text, length);
  // `from` only moves the start of the search; the text before it still counts as context for ^
  // and \b.
  if (!regex->re.Match(whole, from, length, RE2::UNANCHORED, pieces.data(), count)) return false;
  for (int i = 0; i < count; ++i) {
    const re2::StringPiece& p = pieces[static_cast<std::size_t>(i)];
    // A group that took no part has a null data pointer, unlike one that matched empty text.
    spans[i] = p.data() ? Span{static_cast<std::size_t>(p.data() - text), p.size(), true} : Span{};
  }
  return true;
}

void release(Regex* regex) { delete regex; }

}  // namespace platform::json_schema::re2_bridge
