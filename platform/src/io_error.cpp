/*
 * Turns an errno value into an error kind plus a readable text, and renders both as one line for
 * debugging. The kind is the coarse part to branch on; the text keeps the exact number, so codes
 * folded into one kind can still be told apart.
 */
#include "platform/io_error.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include <fmt/format.h>

#include "platform/debug_text.h"

namespace platform {

// On Linux, ENOENT (2) gives NotFound with the text "No such file or directory (os error 2)".
IoError IoError::from_errno(int err) {
  IoKind kind;
  switch (err) {
    case ENOENT: kind = IoKind::NotFound; break;
    case EACCES:
    case EPERM: kind = IoKind::PermissionDenied; break;
    case ECONNREFUSED: kind = IoKind::ConnectionRefused; break;
    case ECONNRESET: kind = IoKind::ConnectionReset; break;
    case ECONNABORTED: kind = IoKind::ConnectionAborted; break;
    case EPIPE: kind = IoKind::BrokenPipe; break;
    case EEXIST: kind = IoKind::AlreadyExists; break;
    // EWOULDBLOCK has the same value as EAGAIN on Linux, where a case of its own would be a
    // duplicate label.
    case EAGAIN: kind = IoKind::WouldBlock; break;
    case ENOTDIR: kind = IoKind::NotADirectory; break;
    case EISDIR: kind = IoKind::IsADirectory; break;
    case ETIMEDOUT: kind = IoKind::TimedOut; break;
    case EINTR: kind = IoKind::Interrupted; break;
    case ENOMEM: kind = IoKind::OutOfMemory; break;
    default: kind = IoKind::Other; break;
  }
  return IoError{kind, std::system_category().message(err) + " (os error " + std::to_string(err) + ")"};
}

std::string_view io_kind_name(IoKind kind) {
  switch (kind) {
    case IoKind::NotFound: return "NotFound";
    case IoKind::PermissionDenied: return "PermissionDenied";
    case IoKind::ConnectionRefused: return "ConnectionRefused";
    case IoKind::ConnectionReset: return "ConnectionReset";
    case IoKind::ConnectionAborted: return "ConnectionAborted";
    case IoKind::BrokenPipe: return "BrokenPipe";
    case IoKind::AlreadyExists: return "AlreadyExists";
    case IoKind::WouldBlock: return "WouldBlock";
    case IoKind::NotADirectory: return "NotADirectory";
    case IoKind::IsADirectory: return "IsADirectory";
    case IoKind::TimedOut: return "TimedOut";
    case IoKind::Interrupted: return "Interrupted";
    case IoKind::OutOfMemory: return "OutOfMemory";
    case IoKind::Other: return "Other";
  }
  // Reached only by a value outside the cases above; with no default label, compilers can warn
  // about an enumerator left out.
  return "Other";
}

std::string IoError::debug() const {
  // Doubled braces are fmt's escape for literal ones.
  return fmt::format("Custom {{ kind: {}, error: {} }}", io_kind_name(kind), debug_quoted(text));
}

}  // namespace platform
