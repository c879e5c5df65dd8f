#pragma once
#include <cstdint>

#include "platform/computer.h"

namespace filemgr {

// The critical-error handler (interrupt 24h). Until the window that asks Retry or Ignore is
// in place, every error goes on to the handler that was installed before.
class CritErr {
 public:
  explicit CritErr(platform::Computer& computer);
  // Saves the old vector and installs this handler.
  void Install();

  std::uint8_t CritErrorSeen = 0;

 private:
  void Handle(platform::Registers& regs);

  platform::Computer& computer_;
  platform::FarPtr handler_;
  platform::FarPtr OldCritVector;
};

}  // namespace filemgr
