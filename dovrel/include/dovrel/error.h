#pragma once
// The one error kind of the multi-format converter: what every reader and
// the package layer return, with the texts users see.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "dovrel/limits.h"
#include "platform/io_error.h"

namespace dovrel {

class DocError {
 public:
  enum class Kind : std::uint8_t { Unsupported, NeedsOcr, Malformed, Encrypted, ResourceLimit, MissingPart, Io };

  struct Unsupported {
    std::string text;
  };
  struct NeedsOcr {
    std::vector<std::uint32_t> pages;  // ascending
    std::uint32_t page_count = 0;
  };
  struct Malformed {
    std::optional<std::string> part;  // the package part or stream concerned
    std::string detail;
  };
  struct Encrypted {};
  struct ResourceLimit {
    std::string_view limit;  // a limit's name from limits.h (static text)
    std::string detail;
  };
  struct MissingPart {
    std::string part;
  };
  struct Io {
    platform::IoError error;
  };
  using Payload = std::variant<Unsupported, NeedsOcr, Malformed, Encrypted, ResourceLimit, MissingPart, Io>;

  template <typename P>
    requires std::is_constructible_v<Payload, P&&>
  DocError(P&& payload) : payload_(std::forward<P>(payload)) {}

  static DocError unsupported(std::string text) { return Unsupported{std::move(text)}; }
  static DocError needs_ocr(std::vector<std::uint32_t> pages, std::uint32_t page_count) {
    return NeedsOcr{std::move(pages), page_count};
  }
  static DocError malformed(std::string detail) { return Malformed{std::nullopt, std::move(detail)}; }
  static DocError malformed_in(std::string part, std::string detail) {
    return Malformed{std::move(part), std::move(detail)};
  }
  static DocError encrypted() { return Encrypted{}; }
  static DocError resource_limit(const limits::Limit& limit, std::string detail) {
    return ResourceLimit{limit.name, std::move(detail)};
  }
  static DocError missing_part(std::string part) { return MissingPart{std::move(part)}; }
  static DocError io(platform::IoError error) { return Io{std::move(error)}; }

  Kind kind() const { return static_cast<Kind>(payload_.index()); }
  // The variant name, e.g. "ResourceLimit".
  std::string_view kind_name() const;
  const Payload& payload() const { return payload_; }
  template <typename P>
  const P* get_if() const {
    return std::get_if<P>(&payload_);
  }
  template <typename P>
  bool is() const {
    return std::holds_alternative<P>(payload_);
  }

  // The text users see, e.g. "missing required part: word/document.xml".
  std::string display() const;
  // The diagnostic form for logs, e.g. 'MissingPart { part: "x" }'.
  std::string debug() const;

 private:
  Payload payload_;
};

template <typename T>
using DocResult = std::expected<T, DocError>;

}  // namespace dovrel
