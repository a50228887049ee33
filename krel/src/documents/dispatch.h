/*
 * Declares the calls that turn a document's bytes into Markdown or plain text and hand back either
 * the result or a DocumentsError as plain data, so that a caller can run them with the interpreter
 * lock released and raise afterwards.
 */
#pragma once
// The lane dispatcher of to_markdown and to_text.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "documents/errors.h"
#include "documents/format.h"
#include "documents/lanes.h"
#include "documents/source.h"

namespace krel::documents {

struct Converted {
  std::string_view format_name;  // static text
  Lane lane;
  std::string text;
};

// An empty budget means that the caller set no ceiling. The password is borrowed, not owned: the
// object behind the pointer must outlive the call, and a non-null pointer may still lead to an
// optional without a value.
struct DispatchOptions {
  std::optional<std::uint64_t> budget;
  const Password* password = nullptr;
};

std::expected<Converted, DocumentsError> convert_document(DocumentBytes bytes,
                                                          const std::optional<std::string>& path_text,
                                                          std::optional<std::string_view> format_name,
                                                          Backend backend, const PageSelection& pages,
                                                          const DispatchOptions& options);

// The lane calls of the two operations: Markdown, or plain text of it.
enum class Operation { Markdown, Text };
std::expected<Converted, DocumentsError> run_lane_call(Operation op, DocumentBytes bytes,
                                                       const std::optional<std::string>& path_text,
                                                       std::optional<std::string_view> format_name, Backend backend,
                                                       const PageSelection& pages, const DispatchOptions& options);

std::string_view backend_name(Backend b);

}  // namespace krel::documents
