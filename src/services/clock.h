#pragma once
#include <cstdint>

#include "dos/computer.h"
#include "screen/console.h"

namespace services {

struct ClockTime {
  int hours = 0, minutes = 0, seconds = 0, hundredths = 0;
};

// The timer-tick handler: plays the feedback tones on the IBM PC's speaker, draws the clock
// into video memory and rings the alarm.
class Clock {
 public:
  Clock(platform::Computer& computer, screen::Console& console);

  void InstallTickHook();
  void RemoveTickHook();
  void ClockShowDirectory();
  void ClockShowEditor();
  void ClockHide() { ClockMode = 0; }
  void RefusalBeep();
  void ErrorTone();
  void KeyboardBeep();
  ClockTime TimeFromTicks();

  std::uint8_t ClockEnabled = 1;
  std::uint8_t ClockMode = 0;
  std::uint8_t AlarmHour = 24;
  std::uint8_t AlarmMinute = 0;
  std::uint8_t AlarmState = 0;

 private:
  void OnTick();
  void ToneSequencer();
  void StartTone();
  void Update();
  ClockTime CurrentTime();
  void AlarmStep();
  void DrawTime(int hours, int minutes, int seconds);
  void RequestTone(std::uint8_t ticks, std::uint8_t pitch, std::uint8_t warble);

  platform::Computer& computer_;
  screen::Console& console_;
  platform::FarPtr handler_;
  std::uint8_t hookedVector_ = 0x1C;
  bool z100_ = false;

  // What the tick handler keeps between ticks.
  std::uint8_t TickCountdown = 1;
  std::uint8_t TickReload = 3;
  std::uint8_t TickHookInstalled = 0;
  platform::FarPtr OldTickVector;
  std::uint8_t AlarmBeepsLeft = 0;
  std::uint8_t AlarmGap = 0;
  std::uint8_t ToneState = 0;
  std::uint8_t ToneTicks = 0;
  std::uint8_t TonePitch = 0;
  std::uint8_t ToneWarble = 0;
};

}  // namespace services
