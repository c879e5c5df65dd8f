#pragma once
#include <cstdint>

#include "machine/machine.h"
#include "machine/z100_console.h"

namespace platform {

struct TimeOfDay {
  std::uint8_t hours = 0, minutes = 0, seconds = 0, hundredths = 0;
};

// The BIOS services of both machines.
class Bios {
 public:
  explicit Bios(Machine& machine);

  // Interrupt 10h, 0Fh: the current video mode.
  std::uint8_t GetVideoMode();
  // Interrupt 10h, 00h: sets a video mode; the screen is blanked and the display reset.
  void SetVideoMode(std::uint8_t mode);
  // Interrupt 16h, 00h: waits for a key.
  PcKeyEvent ReadKeyboard();
  // Interrupt 1Ah, 00h: ticks since midnight.
  std::uint32_t ReadTickCount();
  // The Z-100's time-of-day entry, as the far call at 0040:0024 gives it.
  TimeOfDay Z100TimeOfDay();

  // The console device behind MS-DOS console output: the IBM BIOS teletype at the page 0
  // cursor, or the Z-100 console driver.
  void ConsoleOutput(std::uint8_t byte);

 private:
  void TeletypeOutput(std::uint8_t byte);
  void PlaceTeletypeCursor(int row, int col);

  Machine& machine_;
  Z100Console z100Console_;
};

}  // namespace platform
