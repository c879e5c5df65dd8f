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

FileManager::FileManager(platform::Computer& computer)
    : computer_(computer),
      console_(computer),
      keyboard_(console_),
      prompt_(console_, keyboard_),
      config_(computer, settings_),
      clock_(computer, console_),
      critErr_(computer, console_, clock_),
      table_(computer, settings_),
      directory_(console_, keyboard_, clock_, settings_, table_, state_, ReverseOn, ReverseOff),
      selection_(console_, clock_, table_, directory_, state_, ReverseOn, ReverseOff),
      drives_(computer, critErr_, directory_, clock_),
      context_{computer,   console_, keyboard_, prompt_,   settings_, config_,  clock_,   critErr_,
               table_,     state_,   directory_, selection_, drives_, program_, ReverseOn, ReverseOff},
      run_(context_),
      files_(context_),
      configScreen_(context_),
      copy_(context_),
      print_(context_),
      macroKeys_(context_, [this](const std::string& path, const std::uint8_t* tail, int count) {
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
  console_.SetControlMode(true);
  program_.PspSegment = computer_.dos.ProgramPsp();
  console_.GetReverseCodes(ReverseOn, ReverseOff);
  config_.loadSettings(program_.PspSegment);
  computer_.dos.Resize(program_.PspSegment, kImageParagraphs);
  critErr_.Install();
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
  console_.SetForeground(settings_.statusTextColor);
  console_.SetBackground(settings_.backgroundColor);
  console_.SetGraphicsColor(settings_.graphicsColor);
  console_.SetWindow(1, 1, 25, 79);
  console_.SetControlMode(true);
  if (program_.DirTableSegment == 0) {
    const platform::Arena::Result table = computer_.dos.Allocate(kDirTableParagraphs);
    if (table.error != 0) InsufficientMemory();
    program_.DirTableSegment = table.segment;
  }
  const platform::Arena::Result probe = computer_.dos.Allocate(0xFFFF);
  directory_.FreeMemoryBytes = (std::uint32_t{probe.largest} + kDirTableParagraphs - 10) * 16;
  console_.CursorHide();
  table_.SetBlocks(program_.DirTableSegment, {kSearchRecordOffset, program_.PspSegment});
  table_.ReadFreeSpace();
  context_.ReadDirectory();
  return Continue::FullRedraw;
}

Continue FileManager::FullRedraw() {
  directory_.DrawFrame();
  clock_.InstallTickHook();
  directory_.ShowHeaderValues();
  selection_.Reposition();
  critErr_.CritErrorSeen = 0;
  if (program_.dosCommandMode == 1) return run_.enterDosCommandMode();
  directory_.DrawBottomPanel();
  if (program_.unclosedBufferCount != 0) {
    char text[26];
    std::copy_n(kUnclosedBuffers, 26, text);
    text[2] = static_cast<char>('0' + program_.unclosedBufferCount);
    program_.unclosedBufferCount = 0;
    directory_.ShowStatus(text);
    clock_.RefusalBeep();
  } else if (program_.ShowHelpHint == 1) {
    program_.ShowHelpHint = 0;
    directory_.ShowStatus(kHelpHint);
  }
  return Continue::LoopTop;
}

Continue FileManager::LoopTop() {
  if (critErr_.CritErrorSeen == 1) {
    // The error window overwrote the screen: rebuild it with the same entry selected.
    state_.CaptureSelection(table_);
    std::copy_n(state_.SelectedName.begin(), 12, state_.RememberedName.begin());
    return Continue::FullRedraw;
  }
  directory_.ShowDate();
  return Continue::LoopResume;
}

Continue FileManager::LoopResume() {
  selection_.DrawSelectionBar();
  directory_.ShowInfoLine();
  for (;;) {
    const screen::Key key = keyboard_.GetCommandKey();
    console_.CursorHide();
    directory_.IdleStatusField();
    const bool letter = key.ch >= 'A' && key.ch <= 'Z';
    if (table_.EntryCount == 0 && !(letter && needsEntry_[key.ch - 'A'] == 0)) {
      directory_.ShowStatus(kNoEntries);
      clock_.RefusalBeep();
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
  clock_.RefusalBeep();
  return Continue::LoopTop;
}

Continue FileManager::Help() {
  directory_.ShowHelp();
  return Continue::LoopTop;
}

Continue FileManager::FunctionKey() { return macroKeys_.macroKeyCommand(); }

// Alt-E enters the editor without a file, Alt-T tags all files; other letters are refused.
Continue FileManager::AltLetter() {
  switch (keyboard_.LastKeyIndex()) {
    case 'E' - 'A': return run_.editWithoutFile();
    case 'T' - 'A': return selection_.TagAll();
    default: return Refuse();
  }
}

Continue FileManager::Exit() {
  clock_.ClockHide();
  console_.ResetScreen();
  ExitSequence();
}

void FileManager::ExitSequence() {
  console_.WriteString("\r\n");
  console_.CursorNormal();
  clock_.RemoveTickHook();
  computer_.dos.Terminate(0);
}

void FileManager::InsufficientMemory() {
  console_.SetForeground(7);
  console_.SetBackground(0);
  console_.SetGraphicsColor(7);
  console_.WriteString("\r\nInsufficient Memory to Run pLIX");
  clock_.ErrorTone();
  console_.WriteString("\r\n");
  ExitSequence();
}

void ProgramMain(platform::Computer& computer) {
  FileManager manager(computer);
  manager.ProgramEntry();
}

}  // namespace filemgr
