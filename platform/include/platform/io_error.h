#pragma once
// An input/output failure as the engines and the Python layer pass it on:
// its kind (which selects the OSError subclass) and its text.
#include <string>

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
};

}  // namespace platform
