#pragma once
#include <cerrno>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>

#include "dos/dos_drives.h"
#include "dos/dos_files.h"
#include "machine/machine.h"

namespace platform {

// The host accesses of the file services, with MS-DOS's critical errors: a host error that
// MS-DOS would ask the critical-error handler (interrupt 24h) about is asked about, and on
// Retry the access is made again. Host errors are errno values; what a service gets back is
// MS-DOS's code. Tests inject errors here in place of the host's.
class HostAccess {
 public:
  using Operation = DosFiles::Operation;

  // Installs MS-DOS's own critical-error handler, which fails the call, until the program
  // installs one.
  HostAccess(Machine& machine, DosDrives& drives);

  // One host access of a service.
  struct Request {
    int drive;
    Operation op;
    bool write;
    bool ignorable;  // whether Ignore can stand for success; where it cannot, it means Fail
    std::uint16_t notFound;  // the error of a name that is not there
  };
  struct Outcome {
    std::uint16_t error = 0;
    std::uint16_t ignored = 0;  // the error that Ignore made look like success
  };

  // Makes a host access: `attempt` returns 0 or a host errno, and is run again on Retry. A
  // drive without its medium is not ready, whatever the access.
  template <class F>
  Outcome Run(const Request& r, F&& attempt) {
    for (;;) {
      int err = TakeInjected(r);
      if (!err) err = drives_.MediumPresent(r.drive) ? attempt() : ENOMEDIUM;
      if (const std::optional<Outcome> settled = Settle(r, err)) return *settled;
    }
  }

  // What is done before the critical-error handler is asked, so that the disk is as the
  // program left it while the user decides.
  void BeforeAsking(std::function<void()> settle) { beforeAsking_ = std::move(settle); }

  // See DosFiles::InjectError.
  void Inject(int drive, Operation op, int hostErrno, int times) { injected_[{drive, op}] = {hostErrno, times}; }
  // The error injected for an access made without Run (and without critical errors), or 0.
  int Injected(int drive, Operation op) { return TakeInjected({drive, op, false, false, 0}); }

 private:
  int TakeInjected(const Request& r);
  // What an attempt's error comes to; nothing when it is to be retried.
  std::optional<Outcome> Settle(const Request& r, int err);
  // Asks the critical-error handler; returns retry, ignore or fail.
  std::uint8_t Raise(int drive, bool write, int code, bool ignorable);

  struct Injection {
    int hostErrno, times;
  };
  Machine& machine_;
  DosDrives& drives_;
  std::function<void()> beforeAsking_;
  std::map<std::pair<int, Operation>, Injection> injected_;
};

// The critical error (criterr) that a host error raises, or -1.
int CriticalCode(int err, bool write);

// MS-DOS's code for a host error that raises no critical error; `notFound` for ENOENT.
std::uint16_t DosError(int err, std::uint16_t notFound);

}  // namespace platform
