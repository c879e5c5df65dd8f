// O switches the clock (and with it the alarm); A sets the alarm time.
#include "filemgr/main.h"
#include "screen/format.h"

namespace filemgr {

Continue FileManager::ToggleClock() {
  clock_.ClockEnabled ^= 1;
  if (clock_.ClockEnabled == 0) {
    clock_.ClockHide();
    console_.SetCursor(3, 63);
    console_.WriteString("DISABLED");
  } else {
    clock_.ClockShowDirectory();
  }
  return Continue::LoopTop;
}

Continue FileManager::SetAlarm() {
  directory_.ClearStatusField();
  console_.WriteString("  Alarm Clock: ");
  for (;;) {
    std::uint8_t text[5];
    screen::TwoDigits(clock_.AlarmHour, text);
    text[2] = ':';
    screen::TwoDigits(clock_.AlarmMinute, text + 3);
    prompt_.SetOptions(5, ' ', ' ', ' ', ' ', 'A');
    console_.SetCursor(24, 70);
    prompt_.PromptInput(text);
    console_.CursorHide();
    if (prompt_.PromptEndedByEscape()) break;
    auto digit = [](std::uint8_t c) { return c >= '0' && c <= '9'; };
    std::int16_t hours = 0, minutes = 0;
    screen::TextToNumber(text, 2, screen::NumberType::K, &hours);
    screen::TextToNumber(text + 3, 2, screen::NumberType::K, &minutes);
    const bool shape = digit(text[0]) && digit(text[1]) && text[2] == ':' && digit(text[3]) && digit(text[4]);
    if (shape && ((hours < 24 && minutes <= 59) || (hours == 24 && minutes == 0))) {
      clock_.AlarmHour = static_cast<std::uint8_t>(hours);
      clock_.AlarmMinute = static_cast<std::uint8_t>(minutes);
      break;
    }
    clock_.ErrorTone();
  }
  directory_.IdleStatusField();
  clock_.AlarmState = 0;
  return Continue::LoopTop;
}

}  // namespace filemgr
