#include "filemgr/run_commands.h"

#include <algorithm>
#include <cstring>

#include "filemgr/program_memory.h"
#include "screen/wait.h"

namespace filemgr {
namespace {

constexpr const char* kComspecNotDefined = "   COMSPEC Not Defined   ";
constexpr const char* kCantExecute = " Can't Execute Selection ";

// The text up to its last non-space character.
std::string TrimEnd(const std::uint8_t* text, std::size_t width) {
  std::size_t n = width;
  while (n > 0 && text[n - 1] == ' ') --n;
  return std::string(reinterpret_cast<const char*>(text), n);
}

// The selected name up to, not including, its dot.
std::string BaseName(const std::array<std::uint8_t, 13>& name) {
  std::string s(reinterpret_cast<const char*>(name.data()));
  return s.substr(0, s.find('.'));
}

}  // namespace

void RunCommands::SetShellTail(const std::string& line) { tail_ = "/C " + line; }

bool RunCommands::lookupComspec() {
  std::string value;
  if (c_.config.findEnvironmentVariable(c_.program.PspSegment, "COMSPEC=", value)) {
    programPath = value;
    return true;
  }
  if (c_.program.dosCommandMode == 1) {
    c_.console.SetCursor(24, 2);
    c_.console.WriteRepeated(' ', 78);
    c_.console.SetCursor(24, 3);
    c_.console.WriteString(c_.ReverseOn);
    c_.console.WriteString(kComspecNotDefined);
    c_.console.WriteString(c_.ReverseOff);
  } else {
    c_.screen.ShowStatus(kComspecNotDefined);
  }
  c_.clock.ErrorTone();
  screen::Pause(c_.console, 3);
  return false;
}

Continue RunCommands::enterSelection() {
  c_.selection.CaptureSelection(c_.table);
  programPath = c_.EntryPath(c_.selection.SelectedName.data());
  withParameters_ = false;
  if (c_.selection.SelectedAttr & platform::dosattr::kDirectory) {
    if (c_.computer.files.ChangeDirectory(programPath.c_str()) != 0) {
      c_.clock.ErrorTone();
      return Continue::LoopTop;
    }
    c_.ReadDirectory();
    c_.screen.ShowHeaderValues();
    c_.screen.DrawPage();
    return Continue::LoopTop;
  }
  return Prepare();
}

Continue RunCommands::runWithParameters() {
  c_.selection.CaptureSelection(c_.table);
  programPath = c_.EntryPath(c_.selection.SelectedName.data());
  withParameters_ = true;
  return Prepare();
}

Continue RunCommands::Prepare() {
  const auto& name = c_.selection.SelectedName;
  const Executable kind = DirectoryTable::IsExecutable(name.data());
  if (kind == Executable::No) {
    c_.screen.ShowStatus(kCantExecute);
    c_.clock.RefusalBeep();
    return Continue::LoopTop;
  }
  if (kind == Executable::ComOrExe) {
    tail_.clear();
  } else {
    SetShellTail(BaseName(name));
    if (!lookupComspec()) return Continue::LoopTop;
  }
  if (!withParameters_) return runProgram();

  c_.screen.ClearStatusField();
  const std::string base = BaseName(name);
  c_.console.WriteChar(' ');
  c_.console.WriteString(base.c_str());
  const int width = 24 - static_cast<int>(base.size());
  const int fieldColumn = 56 + static_cast<int>(base.size());
  std::array<std::uint8_t, 24> buffer;
  buffer.fill(' ');
  prompt::Prompt& p = c_.prompt;
  p.SetPromptStartColumn(fieldColumn + 1);
  for (;;) {
    p.EnableKeepColumn();
    p.SetOptions(width, ' ', ' ', ' ', 'Y', 'A');
    c_.console.SetCursor(24, fieldColumn);
    p.PromptInput(buffer.data());
    if (p.PromptEndedByEscape()) {
      c_.console.CursorHide();
      c_.screen.IdleStatusField();
      return Continue::LoopTop;
    }
    if (!p.PromptEndedByUp()) break;
    buffer = lastParameters_;
  }
  lastParameters_ = buffer;
  tail_ += TrimEnd(buffer.data(), static_cast<std::size_t>(width));
  return runProgram();
}

Continue RunCommands::enterDosCommandMode() {
  c_.program.dosCommandMode = 1;
  c_.selection.CaptureSelection(c_.table);
  c_.selector.RemoveSelectionBar();
  c_.screen.ShowTotals();
  c_.screen.DrawPromptBox();
  if (!lookupComspec()) return LeaveDosCommandMode();
  c_.console.SetCursor(24, 3);
  c_.console.WriteChar(static_cast<std::uint8_t>(c_.table.DriveLetter));
  c_.console.WriteChar('>');
  std::array<std::uint8_t, 74> line;
  line.fill(' ');
  prompt::Prompt& p = c_.prompt;
  p.DisarmKeepColumn();
  for (;;) {
    p.EnableKeepColumn();
    p.SetOptions(74, ' ', ' ', ' ', 'Y', 'A');
    c_.console.SetCursor(24, 5);
    p.PromptInput(line.data());
    if (p.PromptEndedByEscape()) return LeaveDosCommandMode();
    if (!p.PromptEndedByUp()) break;
    line = lastCommandLine_;
  }
  const std::string command = TrimEnd(line.data(), line.size());
  if (command.empty()) return LeaveDosCommandMode();
  lastCommandLine_ = line;
  SetShellTail(command);
  return runProgram();
}

Continue RunCommands::LeaveDosCommandMode() {
  c_.program.dosCommandMode = 0;
  c_.console.CursorHide();
  c_.screen.DrawBottomPanel();
  return Continue::LoopTop;
}

// The editor comes with a later part of the system; until then E is refused.
Continue RunCommands::editSelection() {
  c_.clock.RefusalBeep();
  return Continue::LoopTop;
}

Continue RunCommands::editWithoutFile() {
  c_.clock.RefusalBeep();
  return Continue::LoopTop;
}

Continue RunCommands::runProgram() {
  platform::Computer& computer = c_.computer;
  platform::Memory& mem = computer.machine.memory();
  const std::uint16_t psp = c_.program.PspSegment;
  const auto count = static_cast<std::uint8_t>(std::min<std::size_t>(tail_.size(), 126));
  mem.Write8(psp, kTailOffset, count);
  for (std::uint16_t i = 0; i < count; ++i)
    mem.Write8(psp, static_cast<std::uint16_t>(kTailOffset + 1 + i), static_cast<std::uint8_t>(tail_[i]));
  mem.Write8(psp, static_cast<std::uint16_t>(kTailOffset + 1 + count), 0x0D);
  const auto [afterFirst, ignored] =
      computer.dos.ParseFileName({static_cast<std::uint16_t>(kTailOffset + 1), psp}, {kFcb1Offset, psp}, 1);
  computer.dos.ParseFileName(afterFirst, {kFcb2Offset, psp}, 1);

  if (c_.clock.ClockEnabled == 0) c_.clock.RemoveTickHook();
  c_.selection.CaptureSelection(c_.table);
  std::copy_n(c_.selection.SelectedName.begin(), 12, c_.selection.RememberedName.begin());
  c_.clock.ClockHide();
  c_.critErr.CritHandlerActive = 0;
  c_.console.ResetScreen();
  c_.console.CursorNormal();

  mem.Write16(psp, kExecBlockOffset, 0);
  mem.WriteFar(psp, kExecBlockOffset + 2, {kTailOffset, psp});
  mem.WriteFar(psp, kExecBlockOffset + 6, {kFcb1Offset, psp});
  mem.WriteFar(psp, kExecBlockOffset + 10, {kFcb2Offset, psp});
  computer.dos.Free(c_.program.DirTableSegment);
  c_.program.DirTableSegment = 0;

  const std::uint16_t error = computer.loader.LoadAndExecute(programPath.c_str(), {kExecBlockOffset, psp});

  c_.critErr.CritHandlerActive = 1;
  c_.console.SetForeground(7);
  c_.console.SetBackground(0);
  c_.console.SetGraphicsColor(7);
  if (error != 0) {
    c_.console.WriteString(c_.ReverseOn);
    if (error == 8) {
      c_.console.WriteString(" Insufficient Free Memory to Run Program ");
    } else if (error == 2) {
      c_.console.WriteString(" File Not Found Error Loading: ");
      c_.console.WriteString(programPath.c_str());
    } else {
      c_.console.WriteString(" Error Loading Program ");
    }
    c_.console.WriteString(c_.ReverseOff);
    c_.clock.ErrorTone();
  } else if (c_.settings.execWait == 0) {
    return Continue::ReEntry;
  }
  c_.console.WriteString("\r\n\r\n");
  c_.console.WriteString(c_.ReverseOn);
  c_.console.WriteString(" Press Return to Resume pLIX ");
  c_.console.WriteString(c_.ReverseOff);
  for (;;) {
    const screen::Key key = c_.keyboard.GetCommandKey();
    if ((key.ch == 0 && key.code == static_cast<std::uint8_t>(screen::CommandKey::Return)) || key.ch == '+')
      return Continue::ReEntry;
    c_.clock.RefusalBeep();
  }
}

}  // namespace filemgr
