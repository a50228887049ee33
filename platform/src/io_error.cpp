#include "platform/io_error.h"

#include <cerrno>
#include <cstring>
#include <system_error>

namespace platform {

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

}  // namespace platform
