#include "filemgr/main.h"

#include <algorithm>

#include "filemgr/program_memory.h"

namespace filemgr {
namespace {
constexpr const char* kNoEntries = " No Entries In Directory ";
constexpr const char* kHelpHint = "  Press \"H\" to Get Help  ";
constexpr const char* kUnclosedBuffers = "  # Unclosed Buffer(s)   ";
constexpr int kSpaceEntry = 26, kPlusEntry = 27;
using screen::CommandKey;
}  // namespace

FileManager::FileManager(Services& services)
    : services_(services),
      fm_(services),
      editor_(services),
      run_(services, fm_, editor_),
      files_(services, fm_),
      configScreen_(services, fm_),
      copy_(services, fm_),
      print_(services, fm_),
      macroKeys_(services, fm_, [this](const std::string& path, const std::uint8_t* tail, int count) {
        run_.programPath = path;
        run_.SetShellTail(std::string(reinterpret_cast<const char*>(tail) + 3, static_cast<std::size_t>(count - 3)));
        return run_.runProgram();
      }) {
  // Letters without a command of their own get the refusal beep; A, H, K, L, M, O, W and X
  // work on an empty list, the others need an entry.
  std::fill(std::begin(letterTable_), std::end(letterTable_), &FileManager::Refuse);
  std::fill(std::begin(specialTable_), std::end(specialTable_), &FileManager::Refuse);
  std::fill(std::begin(needsEntry_), std::end(needsEntry_), std::uint8_t{1});
  for (char c : {'A', 'H', 'K', 'L', 'M', 'O', 'W', 'X'}) needsEntry_[c - 'A'] = 0;
  auto letter = [this](char c, Handler h) { letterTable_[c - 'A'] = h; };
  letter('A', &FileManager::SetAlarm);
  letter('C', &FileManager::Copy);
  letter('D', &FileManager::Delete);
  letter('E', &FileManager::Edit);
  letter('K', &FileManager::Config);
  letter('L', &FileManager::LogDrive);
  letter('R', &FileManager::Rename);
  letter('S', &FileManager::Search);
  letter('M', &FileManager::DosCommandMode);
  letterTable_[kSpaceEntry] = &FileManager::RunWithParameters;
  letterTable_[kPlusEntry] = &FileManager::Enter;
  letter('H', &FileManager::Help);
  letter('N', &FileManager::NextPage);
  letter('P', &FileManager::Print);
  letter('O', &FileManager::ToggleClock);
  letter('T', &FileManager::Tag);
  letter('U', &FileManager::UntagAll);
  letter('W', &FileManager::ToggleExecWait);
  letter('X', &FileManager::Exit);
  auto special = [this](CommandKey k, Handler h) { specialTable_[static_cast<int>(k)] = h; };
  special(CommandKey::Return, &FileManager::Enter);
  special(CommandKey::Up, &FileManager::Up);
  special(CommandKey::Down, &FileManager::Down);
  special(CommandKey::Left, &FileManager::Left);
  special(CommandKey::Right, &FileManager::Right);
  special(CommandKey::Home, &FileManager::Home);
  special(CommandKey::PgDn, &FileManager::NextPage);
  special(CommandKey::Function, &FileManager::FunctionKey);
  special(CommandKey::AltLetter, &FileManager::AltLetter);
}

void FileManager::ProgramEntry() {
  services_.console.SetControlMode(true);
  fm_.program.PspSegment = services_.computer.dos.ProgramPsp();
  services_.console.GetReverseCodes(services_.ReverseOn, services_.ReverseOff);
  services_.config.loadSettings(fm_.program.PspSegment);
  services_.computer.dos.Resize(fm_.program.PspSegment, kImageParagraphs);
  services_.critErr.Install();
  // The continuation points: each handler names where the loop goes on.
  Continue next = Continue::ReEntry;
  for (;;) {
    switch (next) {
      case Continue::ReEntry: next = ReEntry(); break;
      case Continue::FullRedraw: next = FullRedraw(); break;
      case Continue::LoopTop: next = LoopTop(); break;
      case Continue::LoopResume: next = LoopResume(); break;
    }
  }
}

Continue FileManager::ReEntry() {
  services_.console.SetForeground(services_.settings.statusTextColor);
  services_.console.SetBackground(services_.settings.backgroundColor);
  services_.console.SetGraphicsColor(services_.settings.graphicsColor);
  services_.console.SetWindow(1, 1, 25, 79);
  services_.console.SetControlMode(true);
  if (fm_.program.DirTableSegment == 0) {
    const platform::Arena::Result table = services_.computer.dos.Allocate(kDirTableParagraphs);
    if (table.error != 0) InsufficientMemory();
    fm_.program.DirTableSegment = table.segment;
  }
  const platform::Arena::Result probe = services_.computer.dos.Allocate(0xFFFF);
  fm_.screen.FreeMemoryBytes = (std::uint32_t{probe.largest} + kDirTableParagraphs - 10) * 16;
  services_.console.CursorHide();
  fm_.table.SetBlocks(fm_.program.DirTableSegment, {kSearchRecordOffset, fm_.program.PspSegment});
  fm_.table.ReadFreeSpace();
  fm_.ReadDirectory();
  return Continue::FullRedraw;
}

Continue FileManager::FullRedraw() {
  fm_.screen.DrawFrame();
  services_.clock.InstallTickHook();
  fm_.screen.ShowHeaderValues();
  fm_.selector.Reposition();
  services_.critErr.CritErrorSeen = 0;
  if (fm_.program.dosCommandMode == 1) return run_.enterDosCommandMode();
  fm_.screen.DrawBottomPanel();
  if (fm_.program.unclosedBufferCount != 0) {
    char text[26];
    std::copy_n(kUnclosedBuffers, 26, text);
    text[2] = static_cast<char>('0' + fm_.program.unclosedBufferCount);
    fm_.program.unclosedBufferCount = 0;
    fm_.screen.ShowStatus(text);
    services_.clock.RefusalBeep();
  } else if (fm_.program.ShowHelpHint == 1) {
    fm_.program.ShowHelpHint = 0;
    fm_.screen.ShowStatus(kHelpHint);
  }
  return Continue::LoopTop;
}

Continue FileManager::LoopTop() {
  if (services_.computer.machine.EndRequested()) return Exit();
  if (services_.critErr.CritErrorSeen == 1) {
    // The error window overwrote the screen: rebuild it with the same entry selected.
    fm_.selection.CaptureSelection(fm_.table);
    std::copy_n(fm_.selection.SelectedName.begin(), 12, fm_.selection.RememberedName.begin());
    return Continue::FullRedraw;
  }
  fm_.screen.ShowDate();
  return Continue::LoopResume;
}

Continue FileManager::LoopResume() {
  fm_.selector.DrawSelectionBar();
  fm_.screen.ShowInfoLine();
  for (;;) {
    const screen::Key key = services_.keyboard.GetCommandKey();
    if (services_.computer.machine.EndRequested()) return Exit();
    services_.console.CursorHide();
    fm_.screen.IdleStatusField();
    const bool letter = key.ch >= 'A' && key.ch <= 'Z';
    if (fm_.table.EntryCount == 0 && !(letter && needsEntry_[key.ch - 'A'] == 0)) {
      fm_.screen.ShowStatus(kNoEntries);
      services_.clock.RefusalBeep();
      continue;
    }
    if (key.ch == 0) return (this->*specialTable_[key.code])();
    if (key.ch == ' ') return (this->*letterTable_[kSpaceEntry])();
    if (key.ch == '+') return (this->*letterTable_[kPlusEntry])();
    if (!letter) return Refuse();
    return (this->*letterTable_[key.ch - 'A'])();
  }
}

Continue FileManager::Refuse() {
  services_.clock.RefusalBeep();
  return Continue::LoopTop;
}

Continue FileManager::Help() {
  fm_.screen.ShowHelp();
  return Continue::LoopTop;
}

Continue FileManager::FunctionKey() { return macroKeys_.macroKeyCommand(); }

// Alt-E enters the editor without a file, Alt-T tags all files; other letters are refused.
Continue FileManager::AltLetter() {
  switch (services_.keyboard.LastKeyIndex()) {
    case 'E' - 'A': return run_.editWithoutFile();
    case 'T' - 'A': return fm_.selector.TagAll();
    default: return Refuse();
  }
}

// X needs no answer, and neither does a request to end: texts the editor still holds
// modified are kept in recovery files.
Continue FileManager::Exit() {
  editor_.SaveUnsavedTexts();
  services_.clock.ClockHide();
  services_.console.ResetScreen();
  ExitSequence();
}

void FileManager::ExitSequence() {
  services_.console.WriteString("\r\n");
  services_.console.CursorNormal();
  services_.clock.RemoveTickHook();
  services_.computer.dos.Terminate(0);
}

void FileManager::InsufficientMemory() {
  services_.console.SetForeground(7);
  services_.console.SetBackground(0);
  services_.console.SetGraphicsColor(7);
  services_.console.WriteString("\r\nInsufficient Memory to Run pLIX");
  services_.clock.ErrorTone();
  services_.console.WriteString("\r\n");
  ExitSequence();
}

void ProgramMain(platform::Computer& computer) {
  Services services(computer);
  FileManager manager(services);
  manager.ProgramEntry();
}

}  // namespace filemgr
