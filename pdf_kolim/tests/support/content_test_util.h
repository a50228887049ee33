#pragma once
// Shared helpers of the content-stream tests: printing operators through
// the serialiser, a recording sink, and the operator-cap guard.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "pdf_kolim/content/dispatch.h"
#include "pdf_kolim/content/parser.h"
#include "pdf_kolim/operator.h"
#include "pdf_kolim/serialize.h"

namespace pdf_kolim {

inline void PrintTo(const Operator& o, std::ostream* os) {
  std::string s;
  serialize_content_operations(s, o);
  if (!s.empty() && s.back() == '\n') s.pop_back();
  *os << s;
}

namespace testing {

// One line per operation, numbers with six decimals.
inline std::string ops_text(const std::vector<Operator>& ops) {
  std::string out;
  for (const Operator& o : ops) serialize_content_operations(out, o);
  return out;
}

class RecordingSink : public OperatorSink {
 public:
  explicit RecordingSink(bool filters = false) : filters_(filters) {}
  bool filters_content() const override { return filters_; }
  PdfResult<void> handle_operator(const Operator& operation) override {
    ops.push_back(operation);
    return {};
  }
  std::string text() const { return ops_text(ops); }
  std::vector<Operator> ops;

 private:
  bool filters_;
};

// Sets the operator cap for one test and puts the old value back.
class CapGuard {
 public:
  explicit CapGuard(std::int64_t cap) : previous_(set_max_ops_per_stream(cap)) {}
  ~CapGuard() { set_max_ops_per_stream(previous_ < 0 ? 0 : previous_); }

 private:
  std::int64_t previous_;
};

}  // namespace testing
}  // namespace pdf_kolim
