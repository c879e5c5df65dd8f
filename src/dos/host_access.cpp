#include "dos/host_access.h"

#include <cerrno>

namespace platform {

HostAccess::HostAccess(Machine& machine, DosDrives& drives) : machine_(machine), drives_(drives) {
  machine_.SetVector(0x24, machine_.RegisterHandler([](Registers& r) {
    r.ax = static_cast<std::uint16_t>((r.ax & 0xFF00) | criterr::kFail);
  }));
}

int HostAccess::TakeInjected(const Request& r) {
  const auto it = injected_.find({r.drive, r.op});
  if (it == injected_.end() || it->second.times <= 0) return 0;
  --it->second.times;
  return it->second.hostErrno;
}

std::optional<HostAccess::Outcome> HostAccess::Settle(const Request& r, int err) {
  // A full disk ends a write short, without an error.
  if (err == 0 || (r.op == Operation::Write && (err == ENOSPC || err == EFBIG))) return Outcome{};
  const int code = CriticalCode(err, r.write || err == EROFS);
  if (code < 0) return Outcome{DosError(err, r.notFound), 0};
  const std::uint8_t answer = Raise(r.drive, r.write || err == EROFS, code, r.ignorable);
  const auto dosError = static_cast<std::uint16_t>(doserr::kWriteProtect + code);
  if (answer == criterr::kIgnore) return Outcome{0, dosError};
  if (answer == criterr::kFail) return Outcome{dosError, 0};
  return std::nullopt;
}

std::uint8_t HostAccess::Raise(int drive, bool write, int code, bool ignorable) {
  if (beforeAsking_) beforeAsking_();
  Registers regs;
  const int flags = (write ? 0x01 : 0) | 0x08 | 0x10 | (ignorable ? 0x20 : 0);  // bits 3-5: fail, retry, ignore allowed
  regs.ax = static_cast<std::uint16_t>(flags << 8 | drive);
  regs.di = static_cast<std::uint16_t>(code);
  machine_.CallFar(machine_.Vector(0x24), regs);
  const std::uint8_t answer = regs.ax & 0xFF;
  // Abort would end the program inside a service; it is taken as Fail.
  return answer == criterr::kRetry || (answer == criterr::kIgnore && ignorable) ? answer : criterr::kFail;
}

int CriticalCode(int err, bool write) {
  switch (err) {
    case EROFS: return criterr::kWriteProtect;
    case ENOMEDIUM: return criterr::kNotReady;
    case EIO: return write ? criterr::kWriteFault : criterr::kReadFault;
    case ESTALE:
    case ENOTCONN: return criterr::kGeneralFailure;
    default: return -1;
  }
}

std::uint16_t DosError(int err, std::uint16_t notFound) {
  switch (err) {
    case ENOENT: return notFound;
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
    case EINVAL: return doserr::kPathNotFound;
    case EMFILE:
    case ENFILE: return doserr::kTooManyOpenFiles;
    case EXDEV: return doserr::kNotSameDevice;
    default: return doserr::kAccessDenied;  // EACCES, EPERM, EEXIST, ENOTEMPTY, EISDIR, ENOSPC (a full folder)...
  }
}

}  // namespace platform
