#include "filemgr/print_command.h"

#include <array>
#include <cstdint>
#include <string>

#include "filemgr/program_memory.h"
#include "screen/format.h"
#include "screen/wait.h"

namespace filemgr {
namespace {

constexpr const char* kCantPrintDirectory = " Can't Print a Directory ";
constexpr const char* kSourceDenied = " Access Denied to Source File ";

constexpr std::uint16_t kBlockSize = 138;
constexpr std::uint8_t kEndOfFile = 0x1A, kEscape = 0x1B, kFormFeed = 0x0C;

}  // namespace

Continue PrintCommand::printCommand() {
  SelectionState& sel = fm_.selection;
  sel.CaptureSelection(fm_.table);
  const std::string path = fm_.EntryPath(sel.SelectedName.data());
  if (sel.SelectedAttr & platform::dosattr::kDirectory) {
    fm_.screen.ShowStatus(kCantPrintDirectory);
    services_.clock.RefusalBeep();
    return Continue::LoopTop;
  }

  fm_.screen.DrawPromptBox();
  services_.console.SetCursor(24, 3);
  services_.console.WriteString("Ready Printer, Press Return");
  prompt::Prompt& p = services_.prompt;
  p.SetOptions(0, ' ', ' ', ' ', ' ', 'A');
  std::uint8_t none = 0;
  p.PromptInput(&none);
  services_.console.CursorHide();
  if (p.PromptEndedByEscape()) {
    fm_.screen.DrawBottomPanel();
    return Continue::LoopTop;
  }

  services_.console.SetCursor(24, 2);
  services_.console.WriteRepeated(' ', 78);
  services_.console.SetCursor(24, 3);
  platform::DosFiles& files = services_.computer.files;
  const platform::DosResult<std::uint16_t> file = files.Open(path.c_str(), 0);
  if (!file.ok()) {
    ShowSourceDenied();
    fm_.screen.DrawBottomPanel();
    return Continue::LoopTop;
  }
  const std::uint32_t fileSize = files.Seek(file.value, 2, 0).value;
  files.Seek(file.value, 0, 0);

  const platform::FarPtr buffer{kPrintBlockOffset, fm_.program.PspSegment};
  const platform::Memory& mem = services_.computer.machine.memory();
  std::uint32_t bytesSent = 0;
  bool endMarkSeen = false;
  while (!endMarkSeen) {
    const platform::DosResult<std::uint16_t> got = files.Read(file.value, buffer, kBlockSize);
    if (!got.ok()) {
      services_.console.SetCursor(24, 2);
      services_.console.WriteChar(' ');
      ShowSourceDenied();
      break;
    }
    if (got.value == 0) break;
    std::array<std::uint8_t, kBlockSize> block;
    int kept = 0;
    for (; kept < got.value; ++kept) {
      block[kept] = mem.Read8(buffer.segment, static_cast<std::uint16_t>(buffer.offset + kept));
      if (block[kept] == kEndOfFile) {
        endMarkSeen = true;
        break;
      }
    }
    bytesSent += static_cast<std::uint32_t>(kept);
    services_.console.SetCursor(24, 3);
    services_.console.WriteString("Printing ");
    fm_.screen.PrintUnsigned(bytesSent);
    services_.console.WriteString(" of ");
    fm_.screen.PrintUnsigned(fileSize);
    if (services_.computer.dos.DirectConsoleInput() == kEscape) break;
    screen::PrinterWrite(services_.console, block.data(), kept);
  }
  screen::PrinterWrite(services_.console, &kFormFeed, 1);
  files.Close(file.value);
  fm_.screen.DrawBottomPanel();
  return Continue::LoopTop;
}

// At the cursor (row 24, column 3), with the error tone and a three-second pause.
void PrintCommand::ShowSourceDenied() {
  services_.console.WriteString(services_.ReverseOn);
  services_.console.WriteString(kSourceDenied);
  services_.console.WriteString(services_.ReverseOff);
  services_.clock.ErrorTone();
  screen::Pause(services_.console, 3);
}

}  // namespace filemgr
