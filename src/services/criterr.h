#pragma once
#include <cstdint>

#include "dos/computer.h"
#include "screen/console.h"
#include "services/clock.h"

namespace services {

// The critical-error handler (interrupt 24h): asks Retry or Ignore in a window and never lets
// MS-DOS abort the program.
class CritErr {
 public:
  CritErr(platform::Computer& computer, screen::Console& console, Clock& clock);
  // Saves the old vector and installs this handler.
  void Install();

  std::uint8_t CritHandlerActive = 1;
  std::uint8_t CritAutoIgnore = 0;
  std::uint8_t CritErrorSeen = 0;

 private:
  void Handle(platform::Registers& regs);
  std::uint8_t Ask(std::uint8_t flags, std::uint8_t drive, std::uint8_t code);

  platform::Computer& computer_;
  screen::Console& console_;
  Clock& clock_;
  platform::FarPtr handler_;
  platform::FarPtr OldCritVector;
};

}  // namespace services
