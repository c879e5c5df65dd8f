#include "filemgr/run_commands.h"

#include <algorithm>
#include <cstring>

#include "screen/wait.h"
#include "services/program_memory.h"

namespace filemgr {
namespace {

constexpr const char* kComspecNotDefined = "   COMSPEC Not Defined   ";
constexpr const char* kCantExecute = " Can't Execute Selection ";

// The text up to its last non-space character.
std::string TrimEnd(const std::uint8_t* text, std::size_t width) {
  // Text of spaces alone gives an empty string, which the DOS command mode takes as leaving.
  std::size_t n = width;
  while (n > 0 && text[n - 1] == ' ') --n;
  return std::string(reinterpret_cast<const char*>(text), n);
}

// The selected name up to, not including, its dot.
std::string BaseName(const std::array<std::uint8_t, 13>& name) {
  // The name must end in a zero byte, which the 13th byte provides after CaptureSelection. A name
  // without a dot comes back whole, since substr accepts npos as its length.
  std::string s(reinterpret_cast<const char*>(name.data()));
  return s.substr(0, s.find('.'));
}

}  // namespace

void RunCommands::SetShellTail(const std::string& line) { tail_ = "/C " + line; }

// On success the path of the selected file is overwritten by the interpreter's, so whatever is
// needed from the selection must come from SelectedName. The message goes to the progress line in
// DOS command mode, where the prompt box is open, and otherwise to the status field with a tone
// and a pause.
bool RunCommands::lookupComspec() {
  std::string value;
  if (services_.config.findEnvironmentVariable(fm_.program.PspSegment, "COMSPEC=", value)) {
    programPath = value;
    return true;
  }
  if (fm_.program.dosCommandMode == 1) {
    fm_.screen.BlankProgressLine();
    fm_.screen.ShowLineError(kComspecNotDefined);
  } else {
    fm_.screen.ShowStatus(kComspecNotDefined);
    services_.clock.ErrorTone();
    screen::Pause(services_.console, 3);
  }
  return false;
}

Continue RunCommands::enterSelection() {
  fm_.selection.CaptureSelection(fm_.table);
  programPath = fm_.EntryPath(fm_.selection.SelectedName.data());
  withParameters_ = false;
  if (fm_.selection.SelectedAttr & platform::dosattr::kDirectory) {
    // A folder too deep for its drive is entered on a drive of its own; back from its root,
    // the folder left is selected.
    const platform::DosResult<std::string> left = services_.computer.files.EnterDirectory(programPath.c_str());
    if (!left.ok()) {
      services_.clock.ErrorTone();
      return Continue::LoopTop;
    }
    fm_.ReadDirectory();
    fm_.table.ReadFreeSpace();  // the folder may lie on another file system
    fm_.screen.ShowHeaderValues();
    if (left.value.empty()) {
      fm_.screen.DrawPage();
      return Continue::LoopTop;
    }
    fm_.selection.RememberedName.fill(0);
    std::copy_n(left.value.begin(), std::min<std::size_t>(left.value.size(), 12), fm_.selection.RememberedName.begin());
    fm_.selector.Reposition();
    return Continue::LoopTop;
  }
  return Prepare();
}

Continue RunCommands::runWithParameters() {
  fm_.selection.CaptureSelection(fm_.table);
  programPath = fm_.EntryPath(fm_.selection.SelectedName.data());
  withParameters_ = true;
  return Prepare();
}

Continue RunCommands::Prepare() {
  const auto& name = fm_.selection.SelectedName;
  const Executable kind = DirectoryTable::IsExecutable(name.data(), fm_.selection.SelectedAttr);
  if (kind == Executable::No) {
    return fm_.screen.Refuse(kCantExecute);
  }
  if (kind != Executable::Bat) {
    tail_.clear();
  } else {
    SetShellTail(BaseName(name));
    if (!lookupComspec()) return Continue::LoopTop;
  }
  if (!withParameters_) return runProgram();

  fm_.screen.ClearStatusField();
  const std::string base = BaseName(name);
  services_.console.WriteChar(' ');
  services_.console.WriteString(base.c_str());
  const int width = 24 - static_cast<int>(base.size());
  const int fieldColumn = 56 + static_cast<int>(base.size());
  std::array<std::uint8_t, 24> buffer;
  buffer.fill(' ');
  prompt::Prompt& p = services_.prompt;
  p.SetPromptStartColumn(fieldColumn + 1);
  if (p.InputWithRecall(24, fieldColumn, {.width = width, .upAllowed = true}, buffer, lastParameters_) ==
      prompt::Ending::Escape) {
    services_.console.CursorHide();
    fm_.screen.IdleStatusField();
    return Continue::LoopTop;
  }
  lastParameters_ = buffer;
  tail_ += TrimEnd(buffer.data(), static_cast<std::size_t>(width));
  return runProgram();
}

Continue RunCommands::enterDosCommandMode() {
  // Set before lookupComspec, which reads it to choose where its message goes. It stays 1 when a
  // command is run; a missing COMSPEC, Escape or an empty line clears it through
  // LeaveDosCommandMode.
  fm_.program.dosCommandMode = 1;
  fm_.selection.CaptureSelection(fm_.table);
  fm_.selector.RemoveSelectionBar();
  fm_.screen.ShowTotals();
  fm_.screen.DrawPromptBox();
  if (!lookupComspec()) return LeaveDosCommandMode();
  services_.console.SetCursor(24, 3);
  services_.console.WriteChar(static_cast<std::uint8_t>(fm_.table.DriveLetter));
  services_.console.WriteChar('>');
  std::array<std::uint8_t, 74> line;
  line.fill(' ');
  prompt::Prompt& p = services_.prompt;
  p.DisarmKeepColumn();
  if (p.InputWithRecall(24, 5, {.width = 74, .upAllowed = true}, line, lastCommandLine_) == prompt::Ending::Escape)
    return LeaveDosCommandMode();
  const std::string command = TrimEnd(line.data(), line.size());
  if (command.empty()) return LeaveDosCommandMode();
  // Keeps the full padded line for recall, while the tail gets the trimmed one. An empty line has
  // returned above and does not replace the last command.
  lastCommandLine_ = line;
  SetShellTail(command);
  return runProgram();
}

Continue RunCommands::LeaveDosCommandMode() {
  fm_.program.dosCommandMode = 0;
  services_.console.CursorHide();
  fm_.screen.DrawBottomPanel();
  return Continue::LoopTop;
}

Continue RunCommands::editSelection() {
  fm_.selection.CaptureSelection(fm_.table);
  programPath = fm_.EntryPath(fm_.selection.SelectedName.data());
  fm_.selection.RememberedName = fm_.selection.SelectedName;
  const char* refusal = nullptr;
  if (fm_.selection.SelectedAttr & platform::dosattr::kDirectory)
    refusal = " Can't Edit a Directory  ";
  else if (DirectoryTable::IsExecutable(fm_.selection.SelectedName.data(), fm_.selection.SelectedAttr) ==
           Executable::ComOrExe)
    refusal = " Can't Edit Binary Files ";
  if (refusal) return fm_.screen.Refuse(refusal);
  return RunEditor();
}

Continue RunCommands::editWithoutFile() {
  // Keeps a path left by an earlier command from reaching the editor.
  programPath.clear();
  return RunEditor();
}

// The editor has the machine until it returns; the directory table is read anew afterwards.
Continue RunCommands::RunEditor() {
  services_.clock.ClockHide();
  (void)services_.computer.dos.Free(fm_.program.DirTableSegment);
  // Zero stands for "not allocated", so the freed segment is not taken for one still owned.
  fm_.program.DirTableSegment = 0;
  fm_.program.unclosedBufferCount = static_cast<std::uint8_t>(editor_.editorEntry(programPath.c_str()));
  services_.console.SetControlMode(true);
  services_.console.SetShowControls(false);
  return Continue::ReEntry;
}

Continue RunCommands::runProgram() {
  platform::Computer& computer = services_.computer;
  platform::Memory& mem = computer.machine.memory();
  const std::uint16_t psp = fm_.program.PspSegment;
  const auto count = static_cast<std::uint8_t>(std::min<std::size_t>(tail_.size(), 126));
  mem.Write8(psp, services::image::kTail.offset, count);
  mem.Write(platform::Memory::Linear(psp, services::image::kTail.offset + 1),
            reinterpret_cast<const std::uint8_t*>(tail_.data()), count);
  mem.Write8(psp, services::image::kTail.offset + 1u + count, 0x0D);
  const auto [afterFirst, ignored] =
      computer.dos.ParseFileName({services::image::kTail.offset + 1, psp}, {services::image::kFcb1.offset, psp}, 1);
  computer.dos.ParseFileName(afterFirst, {services::image::kFcb2.offset, psp}, 1);

  if (services_.clock.ClockEnabled == 0) services_.clock.RemoveTickHook();
  fm_.selection.CaptureSelection(fm_.table);
  std::copy_n(fm_.selection.SelectedName.begin(), 12, fm_.selection.RememberedName.begin());
  services_.clock.ClockHide();
  services_.critErr.CritHandlerActive = 0;
  services_.console.ResetScreen();
  services_.console.CursorNormal();

  platform::ExecParameters{0,
                           {services::image::kTail.offset, psp},
                           {services::image::kFcb1.offset, psp},
                           {services::image::kFcb2.offset, psp}}
      .WriteTo(mem, {services::image::kExecBlock.offset, psp});
  (void)computer.dos.Free(fm_.program.DirTableSegment);
  fm_.program.DirTableSegment = 0;

  const std::uint16_t error =
      computer.loader.LoadAndExecute(programPath.c_str(), {services::image::kExecBlock.offset, psp});

  services_.critErr.CritHandlerActive = 1;
  services_.console.SetForeground(7);
  services_.console.SetBackground(0);
  services_.console.SetGraphicsColor(7);
  if (error != 0) {
    services_.console.WriteReversed(error == 8   ? " Insufficient Free Memory to Run Program "
                                    : error == 2 ? " File Not Found Error Loading: " + programPath
                                                 : " Error Loading Program ");
    services_.clock.ErrorTone();
  } else if (services_.settings.execWait == 0) {
    return Continue::ReEntry;
  }
  services_.console.WriteString("\r\n\r\n");
  services_.console.WriteReversed(" Press Return to Resume pLIX ");
  for (;;) {
    const screen::Key key = services_.keyboard.GetCommandKey();
    if (services_.computer.machine.EndRequested()) return Continue::LoopTop;
    if ((key.ch == 0 && key.code == static_cast<std::uint8_t>(screen::CommandKey::Return)) || key.ch == '+')
      return Continue::ReEntry;
    services_.clock.RefusalBeep();
  }
}

}  // namespace filemgr
