#include "filemgr/print_command.h"

#include <array>
#include <cstdint>
#include <optional>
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
  SelectionState& sel = c_.selection;
  sel.CaptureSelection(c_.table);
  const std::string path = c_.EntryPath(sel.SelectedName.data());
  if (sel.SelectedAttr & platform::dosattr::kDirectory) {
    c_.screen.ShowStatus(kCantPrintDirectory);
    c_.clock.RefusalBeep();
    return Continue::LoopTop;
  }

  c_.screen.DrawPromptBox();
  c_.console.SetCursor(24, 3);
  c_.console.WriteString("Ready Printer, Press Return");
  prompt::Prompt& p = c_.prompt;
  p.SetOptions(0, ' ', ' ', ' ', ' ', 'A');
  std::uint8_t none = 0;
  p.PromptInput(&none);
  c_.console.CursorHide();
  if (p.PromptEndedByEscape()) {
    c_.screen.DrawBottomPanel();
    return Continue::LoopTop;
  }

  c_.console.SetCursor(24, 2);
  c_.console.WriteRepeated(' ', 78);
  c_.console.SetCursor(24, 3);
  platform::DosFiles& files = c_.computer.files;
  // The printer's own output file would grow while it is read, and the printing never end.
  const std::optional<std::string> host = files.HostPath(path.c_str());
  const bool printersOwn = host && c_.computer.dos.PrinterWritesTo(*host);
  const platform::DosResult<std::uint16_t> file =
      printersOwn ? platform::DosResult<std::uint16_t>{0, platform::doserr::kAccessDenied} : files.Open(path.c_str(), 0);
  if (!file.ok()) {
    ShowSourceDenied();
    c_.screen.DrawBottomPanel();
    return Continue::LoopTop;
  }
  const std::uint32_t fileSize = files.Seek(file.value, 2, 0).value;
  files.Seek(file.value, 0, 0);

  const platform::FarPtr buffer{kPrintBlockOffset, c_.program.PspSegment};
  const platform::Memory& mem = c_.computer.machine.memory();
  std::uint32_t bytesSent = 0;
  bool endMarkSeen = false;
  while (!endMarkSeen) {
    const platform::DosResult<std::uint16_t> got = files.Read(file.value, buffer, kBlockSize);
    if (!got.ok()) {
      c_.console.SetCursor(24, 2);
      c_.console.WriteChar(' ');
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
    c_.console.SetCursor(24, 3);
    c_.console.WriteString("Printing ");
    c_.screen.PrintUnsigned(bytesSent);
    c_.console.WriteString(" of ");
    c_.screen.PrintUnsigned(fileSize);
    if (c_.computer.dos.DirectConsoleInput() == kEscape) break;
    screen::PrinterWrite(c_.console, block.data(), kept);
  }
  screen::PrinterWrite(c_.console, &kFormFeed, 1);
  files.Close(file.value);
  c_.screen.DrawBottomPanel();
  return Continue::LoopTop;
}

// At the cursor (row 24, column 3), with the error tone and a three-second pause.
void PrintCommand::ShowSourceDenied() {
  c_.console.WriteString(c_.ReverseOn);
  c_.console.WriteString(kSourceDenied);
  c_.console.WriteString(c_.ReverseOff);
  c_.clock.ErrorTone();
  screen::Pause(c_.console, 3);
}

}  // namespace filemgr
