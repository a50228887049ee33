#pragma once
// An input/output failure as the engines and the Python layer pass it on:
// its kind (which selects the OSError subclass) and its text.
#include <string>
#include <string_view>

namespace platform {

enum class IoKind {
  NotFound,
  PermissionDenied,
  ConnectionRefused,
  ConnectionReset,
  ConnectionAborted,
  BrokenPipe,
  AlreadyExists,
  WouldBlock,
  NotADirectory,
  IsADirectory,
  TimedOut,
  Interrupted,
  OutOfMemory,
  Other,
};

struct IoError {
  IoKind kind = IoKind::Other;
  std::string text;  // for system errors: "<description> (os error N)"

  static IoError from_errno(int err);
  static IoError custom(IoKind kind, std::string text) { return IoError{kind, std::move(text)}; }
  // The diagnostic form: 'Custom { kind: NotFound, error: "..." }'.
  std::string debug() const;
};

// The kind's name, e.g. "NotFound".
std::string_view io_kind_name(IoKind kind);

}  // namespace platform
