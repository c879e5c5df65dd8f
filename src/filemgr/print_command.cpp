#include "filemgr/print_command.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "screen/format.h"
#include "screen/wait.h"
#include "services/program_memory.h"

namespace filemgr {
namespace {

constexpr const char* kCantPrintDirectory = " Can't Print a Directory ";
constexpr const char* kSourceDenied = " Access Denied to Source File ";
constexpr const char* kNotReady = "    Printer Not Ready    ";

constexpr std::uint16_t kBlockSize = services::image::kPrintBlock.size;
constexpr std::uint8_t kEndOfFile = 0x1A, kEscape = 0x1B, kFormFeed = 0x0C;

}  // namespace

Continue PrintCommand::printCommand() {
  SelectionState& sel = fm_.selection;
  sel.CaptureSelection(fm_.table);
  const std::string path = fm_.EntryPath(sel.SelectedName.data());
  if (sel.SelectedAttr & platform::dosattr::kDirectory) {
    return fm_.screen.Refuse(kCantPrintDirectory);
  }

  fm_.screen.DrawPromptBox();
  services_.console.SetCursor(24, 3);
  services_.console.WriteString("Ready Printer, Press Return");
  prompt::Prompt& p = services_.prompt;
  p.SetOptions({.width = 0});
  std::uint8_t none = 0;
  p.PromptInput(&none);
  services_.console.CursorHide();
  if (p.PromptEndedByEscape()) {
    fm_.screen.DrawBottomPanel();
    return Continue::LoopTop;
  }

  fm_.screen.BlankProgressLine();
  platform::DosFiles& files = services_.computer.files;
  // The printer's own output file would grow while it is read, and the printing never end.
  const std::optional<std::string> host = files.HostPath(path.c_str());
  const bool printersOwn = host && services_.computer.dos.PrinterWritesTo(*host);
  const platform::DosResult<std::uint16_t> file =
      printersOwn ? platform::DosResult<std::uint16_t>{0, platform::doserr::kAccessDenied} : files.Open(path.c_str(), 0);
  if (!file.ok()) {
    fm_.screen.ShowLineError(kSourceDenied);
    fm_.screen.DrawBottomPanel();
    return Continue::LoopTop;
  }
  const std::uint32_t fileSize = files.Seek(file.value, 2, 0).value;
  (void)files.Seek(file.value, 0, 0);

  const platform::FarPtr buffer{services::image::kPrintBlock.offset, fm_.program.PspSegment};
  const platform::Memory& mem = services_.computer.machine.memory();
  std::uint32_t bytesSent = 0;
  bool endMarkSeen = false, delivered = true;
  while (!endMarkSeen) {
    const platform::DosResult<std::uint16_t> got = files.Read(file.value, buffer, kBlockSize);
    if (!got.ok()) {
      services_.console.SetCursor(24, 2);
      services_.console.WriteChar(' ');
      fm_.screen.ShowLineError(kSourceDenied);
      break;
    }
    if (got.value == 0) break;
    std::array<std::uint8_t, kBlockSize> block;
    int kept = 0;
    for (; kept < got.value; ++kept) {
      block[kept] = mem.Read8(buffer.segment, buffer.offset + kept);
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
    delivered = screen::PrinterWrite(services_.console, block.data(), kept);
    if (!delivered) break;
  }
  if (delivered) delivered = screen::PrinterWrite(services_.console, &kFormFeed, 1);
  (void)files.Close(file.value);
  fm_.screen.DrawBottomPanel();
  // The printer took nothing for a while: the print stops and says so.
  if (!delivered) {
    fm_.screen.ShowStatus(kNotReady);
    services_.clock.ErrorTone();
  }
  return Continue::LoopTop;
}

}  // namespace filemgr
