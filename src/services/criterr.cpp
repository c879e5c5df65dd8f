#include "services/criterr.h"

#include <string>

#include "screen/box.h"

namespace services {
namespace {

// The action codes MS-DOS expects in AL.
constexpr std::uint8_t kIgnore = 0, kRetry = 1;

// The error texts by code, written from row 11, column 32.
const char* ErrorText(std::uint8_t code) {
  static constexpr const char* kTexts[] = {
      " WRITE-PROTECT ", "", "DRIVE NOT READY", "", "   DATA ERROR", "", "   SEEK ERROR", "",
      "SECTOR NOT FOUND", "", "   WRITE FAULT", "   READ FAULT", " GENERAL FAILURE",
  };
  // Codes past the table (a device driver's own) are reported as a general failure.
  return code < std::size(kTexts) ? kTexts[code] : kTexts[12];
}

}  // namespace

CritErr::CritErr(platform::Computer& computer, screen::Console& console, Clock& clock)
    : computer_(computer), console_(console), clock_(clock) {
  handler_ = computer_.machine.RegisterHandler([this](platform::Registers& regs) { Handle(regs); });
}

void CritErr::Install() {
  // Call this once: a second call would save this handler as the old one, and passing an error on
  // would then come back here.
  OldCritVector = computer_.dos.GetVector(0x24);
  platform::InterruptsOff off(computer_.machine);
  computer_.dos.SetVector(0x24, handler_);
}

void CritErr::Handle(platform::Registers& regs) {
  if (CritHandlerActive == 0) {
    computer_.machine.CallFar(OldCritVector, regs);
    return;
  }
  const auto flags = static_cast<std::uint8_t>(regs.ax >> 8);
  const auto drive = static_cast<std::uint8_t>(regs.ax);
  std::uint8_t answer = kRetry;
  if (!(flags & 0x80)) {
    if (computer_.machine.EndRequested()) {
      // The program is ending: the operation is let go, as Ignore does, rather than asked about.
      answer = kIgnore;
    } else if (CritAutoIgnore == 1) {
      CritAutoIgnore = 0;
      answer = kIgnore;
    } else {
      answer = Ask(flags, drive, static_cast<std::uint8_t>(regs.di));
    }
  }
  regs.ax = static_cast<std::uint16_t>((regs.ax & 0xFF00) | answer);
}

std::uint8_t CritErr::Ask(std::uint8_t flags, std::uint8_t drive, std::uint8_t code) {
  computer_.machine.EnableInterrupts();  // the clock and the keyboard keep working
  clock_.ClockMode = 0;
  for (int row = 1; row <= 25; ++row) {
    console_.SetCursor(row, 1);
    console_.FullWidthOnce();
    console_.EraseToEndOfLine();
  }
  screen::DrawBox(console_, 10, 30, 14, 49, true);
  console_.SetCursor(11, 32);
  console_.WriteString(ErrorText(code));
  console_.SetCursor(12, 32);
  console_.WriteString(flags & 0x01 ? "Writing" : "Reading");
  console_.WriteString(" drive ");
  console_.WriteChar(static_cast<std::uint8_t>('A' + drive));
  console_.SetCursor(13, 32);
  console_.WriteString("Retry, Ignore: ");
  clock_.ErrorTone();
  std::uint8_t answer = kRetry, typed = 0;
  for (;;) {
    console_.CursorNormal();
    std::optional<std::uint8_t> key;
    while (!(key = computer_.dos.DirectConsoleInput())) {
    }
    console_.CursorHide();
    typed = *key;
    if (computer_.machine.EndRequested()) {  // asked to end meanwhile: as above
      CritErrorSeen = 1;
      return kIgnore;
    }
    if (typed == 'R' || typed == 'r') break;
    if (typed == 'I' || typed == 'i') {
      answer = kIgnore;
      break;
    }
    clock_.RefusalBeep();
  }
  computer_.dos.DirectConsoleOutput(typed);
  CritErrorSeen = 1;
  return answer;
}

}  // namespace services
