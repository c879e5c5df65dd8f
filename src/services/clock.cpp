#include "services/clock.h"

#include "machine/bios_data.h"
#include "machine/font.h"

namespace services {
namespace {
constexpr std::uint16_t kKeyboardPort = 0xF5;
constexpr int kClockRowDirectory = 3, kClockColDirectory = 63;
constexpr int kClockRowEditor = 25, kClockColEditor = 36;
}  // namespace

Clock::Clock(platform::Computer& computer, screen::Console& console) : computer_(computer), console_(console) {
  // The handler captures this object's address, so the Clock must stay where it was built while
  // the hook is in place.
  handler_ = computer_.machine.RegisterHandler([this](platform::Registers&) { OnTick(); });
}

void Clock::InstallTickHook() {
  // A second install would save this handler as OldTickVector, and OnTick would then call itself
  // without end.
  if (TickHookInstalled) return;
  TickHookInstalled = 1;
  z100_ = console_.DetectMachine();
  hookedVector_ = z100_ ? 0x51 : 0x1C;
  auto& m = computer_.machine;
  OldTickVector = m.Vector(hookedVector_);
  // z100_ and OldTickVector are set before the vector changes, since a tick may arrive as soon as
  // interrupts are on again.
  platform::InterruptsOff off(m);
  m.SetVector(hookedVector_, handler_);
}

void Clock::RemoveTickHook() {
  if (!TickHookInstalled) return;
  TickHookInstalled = 0;
  platform::InterruptsOff off(computer_.machine);
  computer_.machine.SetVector(hookedVector_, OldTickVector);
}

void Clock::ClockShowDirectory() {
  TickCountdown = 1;
  // Ticks between updates: 6 at 18.2 a second redraws about three times a second. The countdown of
  // 1 makes the next tick draw without waiting for a full reload.
  TickReload = console_.DetectMachine() ? 33 : 6;
  ClockMode = ClockEnabled;
}

void Clock::ClockShowEditor() {
  TickCountdown = 1;
  TickReload = console_.DetectMachine() ? 100 : 18;
  // ClockEnabled 1 gives mode 2, the layout with am or pm; 0 gives mode 0, hidden.
  ClockMode = static_cast<std::uint8_t>(2 * ClockEnabled);
  // Shown at once rather than at the next tick, so that the editor's first frame is whole.
  if (ClockMode == 0) return;
  platform::InterruptsOff off(computer_.machine);
  const ClockTime t = CurrentTime();
  DrawTime(t.hours, t.minutes, t.seconds);
}

void Clock::RequestTone(std::uint8_t ticks, std::uint8_t pitch, std::uint8_t warble) {
  // A tick between these stores could play a mix of the old and new tone. State 2 asks the next
  // tick to start it; ticks must be at least 1, as the sequencer decrements before it tests for
  // zero.
  platform::InterruptsOff off(computer_.machine);
  ToneTicks = ticks;
  TonePitch = pitch;
  ToneWarble = warble;
  ToneState = 2;
}

void Clock::RefusalBeep() {
  if (console_.DetectMachine()) return KeyboardBeep();
  RequestTone(2, 9, 1);
}

void Clock::ErrorTone() {
  if (console_.DetectMachine()) return KeyboardBeep();
  RequestTone(3, 5, 0);
}

void Clock::KeyboardBeep() {
  auto& m = computer_.machine;
  // Waits without a time limit until bit 1 of the port reads clear. The alarm comes here from
  // inside the tick handler, so the wait then holds up the tick as well.
  while (m.In(kKeyboardPort) & 0x02) {
  }
  m.Out(kKeyboardPort, 0x07);
}

ClockTime Clock::TimeFromTicks() {
  const platform::Memory& mem = computer_.machine.memory();
  const std::uint32_t t = mem.Read32(platform::layout::kBiosData, platform::bda::kTickCount);
  // Hundredths since midnight, t * 5 * 65536 / 59659, as a long division that cannot overflow.
  const std::uint64_t t5 = std::uint64_t{t} * 5;
  const std::uint64_t q1 = t5 / 59659, r1 = t5 % 59659;
  const std::uint64_t q0 = (r1 * 65536) / 59659;
  const std::uint64_t c = q1 * 65536 + q0;
  // Splits into two-second units and a rest below 200. For t = 1092, c is 5997, d is 29 and r is
  // 197, which gives 2 * 29 + 1 = 59 seconds and 97 hundredths.
  const std::uint64_t d = c / 200, r = c % 200;
  const std::uint64_t minutes = d / 30;
  return {static_cast<int>(minutes / 60), static_cast<int>(minutes % 60),
          static_cast<int>(2 * (d % 30) + r / 100), static_cast<int>(r % 100)};
}

void Clock::StartTone() {
  auto& m = computer_.machine;
  m.Out(0x61, static_cast<std::uint8_t>(m.In(0x61) | 0x03));
  m.Out(0x43, 0xB6);
  // The timer takes the low byte first, then the high one, so the divisor is TonePitch * 256 and a
  // larger pitch sounds lower: 9 gives 2304, about 518 Hz.
  m.Out(0x42, 0x00);
  m.Out(0x42, TonePitch);
}

void Clock::ToneSequencer() {
  // One step a tick. The refusal beep (2 ticks, pitch 9, warble 1) starts at pitch 9 on the first
  // tick, changes to 8 on the second and is silenced on the third.
  if (ToneState == 2) {
    ToneState = 1;
    StartTone();
  } else if (ToneState == 1) {
    if (--ToneTicks == 0) {
      ToneState = 0;
      auto& m = computer_.machine;
      m.Out(0x61, static_cast<std::uint8_t>(m.In(0x61) & ~0x03));
    } else if (ToneWarble == 1) {
      ToneWarble = 2;
      --TonePitch;
      StartTone();
    } else if (ToneWarble == 2) {
      ToneWarble = 1;
      ++TonePitch;
      StartTone();
    }
  }
}

void Clock::OnTick() {
  if (!z100_) ToneSequencer();
  bool update = false;
  if (ClockEnabled != 0) {
    // A ringing alarm needs an update on each tick, because AlarmStep counts its gaps in ticks.
    // Otherwise the countdown decides, and it stands still when the clock is hidden and the alarm
    // hour is 24, which no time of day matches.
    if (AlarmState == 1) {
      update = true;
    } else if (!(AlarmHour == 24 && ClockMode == 0)) {
      update = --TickCountdown == 0;
    }
  }
  if (update) Update();
  platform::Registers regs;
  computer_.machine.CallFar(OldTickVector, regs);
}

void Clock::Update() {
  TickCountdown = TickReload;
  const ClockTime t = CurrentTime();
  if (t.hours == AlarmHour && t.minutes == AlarmMinute) AlarmStep();
  if (ClockMode != 0) DrawTime(t.hours, t.minutes, t.seconds);
}

ClockTime Clock::CurrentTime() {
  if (!z100_) return TimeFromTicks();
  platform::Registers regs;
  computer_.machine.CallFar(platform::layout::kZ100TimeOfDay, regs);
  // The routine leaves hours and minutes in CH and CL and seconds in DH; hundredths are not taken
  // from it.
  return {regs.cx >> 8, regs.cx & 0xFF, regs.dx >> 8, 0};
}

void Clock::AlarmStep() {
  // State 2 means the alarm has finished, so it does not start again while the same minute lasts.
  if (AlarmState == 2) return;
  if (AlarmState == 0) {
    AlarmState = 1;
    AlarmBeepsLeft = 10;
    AlarmGap = 0;
  }
  // Lets a tone in progress end first; the gap does not count down meanwhile. With a 2-tick tone
  // and a gap of 6, the IBM beeps start 9 ticks apart.
  if (!z100_ && ToneState != 0) return;
  if (AlarmGap != 0) {
    --AlarmGap;
    return;
  }
  if (z100_) {
    AlarmGap = 33;
    KeyboardBeep();
  } else {
    AlarmGap = 6;
    ToneTicks = 2;
    TonePitch = 4;
    ToneWarble = 0;
    ToneState = 2;
  }
  if (--AlarmBeepsLeft == 0) AlarmState = 2;
}

// Writes the time on the 12-hour clock straight into video memory: the character bytes of
// the cells only, so the cells keep their colours.
void Clock::DrawTime(int hours, int minutes, int seconds) {
  const bool pm = hours >= 12;
  // Hours 0 and 12 both show as 12, and 13 shows as 1.
  int h12 = hours % 12;
  if (h12 == 0) h12 = 12;
  std::uint8_t text[8];
  text[0] = h12 >= 10 ? static_cast<std::uint8_t>('0' + h12 / 10) : ' ';
  text[1] = static_cast<std::uint8_t>('0' + h12 % 10);
  text[2] = ':';
  text[3] = static_cast<std::uint8_t>('0' + minutes / 10);
  text[4] = static_cast<std::uint8_t>('0' + minutes % 10);
  int length = 8, row = kClockRowDirectory, col = kClockColDirectory;
  if (ClockMode == 2) {
    text[5] = pm ? 'p' : 'a';
    text[6] = 'm';
    length = 7;
    row = kClockRowEditor;
    col = kClockColEditor;
  } else {
    text[5] = ':';
    text[6] = static_cast<std::uint8_t>('0' + seconds / 10);
    text[7] = static_cast<std::uint8_t>('0' + seconds % 10);
  }
  platform::Memory& mem = computer_.machine.memory();
  for (int i = 0; i < length; ++i) {
    // Row and column constants count from 1 and video cells from 0, so column 63 starts at cell
    // 62.
    const int c = col - 1 + i;
    if (z100_) {
      // The Z-100 has no character cells here: each character is drawn as 9 font bytes, one for
      // each scan line.
      for (int s = 0; s < 9; ++s)
        mem.Write8(platform::layout::kZ100Plane, platform::layout::Z100PlaneByte(row - 1, s, c),
                   platform::kFont8x9[text[i] * 9 + s]);
    } else {
      const std::uint16_t seg = platform::layout::TextSegment(console_.displayKind() == screen::DisplayKind::M);
      mem.Write8(seg, platform::layout::TextCell(row - 1, c), text[i]);
    }
  }
}

}  // namespace services
