#include "re2_bridge.h"

#include <re2/re2.h>

#include <cstring>
#include <string>

namespace platform::json_schema::re2_bridge {

struct Regex {
  explicit Regex(const std::string& pattern, const RE2::Options& options) : re(pattern, options) {}
  RE2 re;
};

Regex* compile(const char* pattern, std::size_t length, char* error, std::size_t error_size) {
  RE2::Options options;
  options.set_log_errors(false);
  options.set_encoding(RE2::Options::EncodingUTF8);
  auto* regex = new Regex(std::string(pattern, length), options);
  if (regex->re.ok()) return regex;
  if (error_size > 0) {
    const std::string& e = regex->re.error();
    const std::size_t n = e.size() < error_size - 1 ? e.size() : error_size - 1;
    std::memcpy(error, e.data(), n);
    error[n] = '\0';
  }
  delete regex;
  return nullptr;
}

bool search(const Regex* regex, const char* text, std::size_t length) {
  return RE2::PartialMatch(re2::StringPiece(text, length), regex->re);
}

void release(Regex* regex) { delete regex; }

}  // namespace platform::json_schema::re2_bridge
