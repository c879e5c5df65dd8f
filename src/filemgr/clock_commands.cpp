// O switches the clock (and with it the alarm); A sets the alarm time.
#include "filemgr/main.h"
#include "screen/format.h"

namespace filemgr {

// XOR with 1 flips the flag between 0 and 1. On switching off, the clock is hidden first and the
// word is written after that.
Continue FileManager::ToggleClock() {
  services_.clock.ClockEnabled ^= 1;
  if (services_.clock.ClockEnabled == 0) {
    services_.clock.ClockHide();
    services_.console.SetCursor(3, 63);
    services_.console.WriteString("DISABLED");
  } else {
    services_.clock.ClockShowDirectory();
  }
  return Continue::LoopTop;
}

Continue FileManager::SetAlarm() {
  fm_.screen.ClearStatusField();
  services_.console.WriteString("  Alarm Clock: ");
  for (;;) {
    // Each round rebuilds the field from the stored alarm, so a refused entry is dropped and the
    // prompt gets the stored time again.
    std::uint8_t text[5];
    screen::TwoDigits(services_.clock.AlarmHour, text);
    text[2] = ':';
    screen::TwoDigits(services_.clock.AlarmMinute, text + 3);
    services_.prompt.SetOptions({.width = 5});
    services_.console.SetCursor(24, 70);
    services_.prompt.PromptInput(text);
    services_.console.CursorHide();
    if (services_.prompt.PromptEndedByEscape()) break;
    auto digit = [](std::uint8_t c) { return c >= '0' && c <= '9'; };
    std::int16_t hours = 0, minutes = 0;
    screen::TextToNumber(text, 2, screen::NumberType::K, &hours);
    screen::TextToNumber(text + 3, 2, screen::NumberType::K, &minutes);
    // Both the shape and the range must hold: "23:59" and "24:00" pass, while "24:01" and "7:30 "
    // are refused with a tone.
    const bool shape = digit(text[0]) && digit(text[1]) && text[2] == ':' && digit(text[3]) && digit(text[4]);
    if (shape && ((hours < 24 && minutes <= 59) || (hours == 24 && minutes == 0))) {
      services_.clock.AlarmHour = static_cast<std::uint8_t>(hours);
      services_.clock.AlarmMinute = static_cast<std::uint8_t>(minutes);
      break;
    }
    services_.clock.ErrorTone();
  }
  fm_.screen.IdleStatusField();
  // Escape comes through here too: it keeps the old alarm time but still resets the state.
  services_.clock.AlarmState = 0;
  return Continue::LoopTop;
}

}  // namespace filemgr
