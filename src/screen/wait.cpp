#include "screen/wait.h"

#include "screen/console.h"

namespace screen {

void WaitTicks(platform::Bios& bios, int ticks) {
  const std::uint32_t first = bios.ReadTickCount();
  for (;;) {
    const std::uint32_t diff = bios.ReadTickCount() - first;
    if ((diff >> 16) == 0 && (diff & 0xFFFF) >= static_cast<std::uint32_t>(ticks)) return;
  }
}

void Pause(Console& console, int seconds) {
  if (seconds >= 60) seconds = 3;
  if (!console.DetectMachine()) {
    WaitTicks(console.computer().bios, static_cast<std::uint8_t>(18 * seconds));
    return;
  }
  // The Z-100 times the pause with the MS-DOS clock: run it from midnight, then put back the
  // remembered time advanced by the time that passed.
  platform::Dos& dos = console.computer().dos;
  const platform::TimeOfDay remembered = dos.GetTime();
  dos.SetTime({0, 0, 0, 0});
  platform::TimeOfDay elapsed;
  do {
    elapsed = dos.GetTime();
  } while (elapsed.seconds < seconds && elapsed.minutes == 0 && elapsed.hours == 0);
  int hundredths = remembered.hundredths + elapsed.hundredths;
  int secs = remembered.seconds + elapsed.seconds + hundredths / 100;
  int minutes = remembered.minutes + elapsed.minutes + secs / 60;
  int hours = remembered.hours + elapsed.hours + minutes / 60;
  dos.SetTime({static_cast<std::uint8_t>(hours % 24), static_cast<std::uint8_t>(minutes % 60),
               static_cast<std::uint8_t>(secs % 60), static_cast<std::uint8_t>(hundredths % 100)});
}

}  // namespace screen
