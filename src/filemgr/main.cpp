#include "filemgr/main.h"

#include <algorithm>

#include "dos/last_folder.h"
#include "services/program_memory.h"

namespace filemgr {
namespace {
constexpr const char* kNoEntries = " No Entries In Directory ";
constexpr const char* kHelpHint = "  Press \"H\" to Get Help  ";
constexpr const char* kUnclosedBuffers = "  # Unclosed Buffer(s)   ";
using screen::CommandKey;
}  // namespace

// Letters without a command get the refusal beep. A, H, K, L, M, O, W and X work on an empty
// list; every other key needs an entry.
const FileManager::Command FileManager::kCommands[] = {
    {'A', {}, false, [](FileManager& f) { return f.SetAlarm(); }},
    {'C', {}, true, [](FileManager& f) { return f.copy_.copyCommand(); }},
    {'D', {}, true, [](FileManager& f) { return f.files_.deleteCommand(); }},
    {'E', {}, true, [](FileManager& f) { return f.run_.editSelection(); }},
    {'H', {}, false, [](FileManager& f) { return f.Help(); }},
    {'K', {}, false, [](FileManager& f) { return f.configScreen_.configCommand(); }},
    {'L', {}, false, [](FileManager& f) { return f.files_.logDriveCommand(); }},
    {'M', {}, false, [](FileManager& f) { return f.run_.enterDosCommandMode(); }},
    {'N', {}, true, [](FileManager& f) { return f.fm_.selector.NextPage(); }},
    {'O', {}, false, [](FileManager& f) { return f.ToggleClock(); }},
    {'P', {}, true, [](FileManager& f) { return f.print_.printCommand(); }},
    {'R', {}, true, [](FileManager& f) { return f.files_.renameCommand(); }},
    {'S', {}, true, [](FileManager& f) { return f.files_.searchCommand(); }},
    {'T', {}, true, [](FileManager& f) { return f.fm_.selector.Tag(); }},
    {'U', {}, true, [](FileManager& f) { return f.fm_.selector.UntagAll(); }},
    {'W', {}, false, [](FileManager& f) { return f.configScreen_.toggleExecWait(); }},
    {'X', {}, false, [](FileManager& f) { return f.Exit(); }},
    {' ', {}, true, [](FileManager& f) { return f.run_.runWithParameters(); }},
    {'+', {}, true, [](FileManager& f) { return f.run_.enterSelection(); }},
    {0, CommandKey::Return, true, [](FileManager& f) { return f.run_.enterSelection(); }},
    {0, CommandKey::Up, true, [](FileManager& f) { return f.fm_.selector.Up(); }},
    {0, CommandKey::Down, true, [](FileManager& f) { return f.fm_.selector.Down(); }},
    {0, CommandKey::Left, true, [](FileManager& f) { return f.fm_.selector.Left(); }},
    {0, CommandKey::Right, true, [](FileManager& f) { return f.fm_.selector.Right(); }},
    {0, CommandKey::Home, true, [](FileManager& f) { return f.fm_.selector.Home(); }},
    {0, CommandKey::PgDn, true, [](FileManager& f) { return f.fm_.selector.NextPage(); }},
    {0, CommandKey::Function, true, [](FileManager& f) { return f.FunctionKey(); }},
    {0, CommandKey::AltLetter, true, [](FileManager& f) { return f.AltLetter(); }},
};

// A key with a character is matched by letter alone; one with character 0 is matched by its code
// against the rows whose letter is 0. Returns null when no row fits.
const FileManager::Command* FileManager::FindCommand(screen::Key key) {
  for (const Command& c : kCommands)
    if (c.letter == key.ch && (key.ch != 0 || static_cast<std::uint8_t>(c.special) == key.code)) return &c;
  return nullptr;
}

FileManager::FileManager(services::Services& services)
    : services_(services),
      fm_(services),
      editor_(services),
      run_(services, fm_, editor_),
      files_(services, fm_),
      configScreen_(services, fm_),
      copy_(services, fm_),
      print_(services, fm_),
      macroKeys_(services, fm_, run_) {}

void FileManager::ProgramEntry(std::span<const std::string> startFiles) {
  services_.console.SetControlMode(true);
  fm_.program.PspSegment = services_.computer.dos.ProgramPsp();
  services_.console.DetectMachine();
  services_.config.loadSettings(fm_.program.PspSegment);
  (void)services_.computer.dos.Resize(fm_.program.PspSegment, services::kImageParagraphs);
  services_.critErr.Install();
  // The continuation points: each handler names where the loop goes on.
  Continue next = Continue::ReEntry;
  try {
    if (!startFiles.empty()) {
      // Files named on the command line are edited before the directory screen is first
      // shown; Alt-X there ends the program as X does.
      services_.clock.InstallTickHook();
      fm_.program.unclosedBufferCount = static_cast<std::uint8_t>(editor_.EditStartFiles(startFiles));
      services_.console.SetControlMode(true);
      services_.console.SetShowControls(false);
      if (editor_.LeftDiscarding()) Exit();
    }
    for (;;) {
      // Asked to end: straight out, rather than on to where the last handler would go.
      if (services_.computer.machine.EndRequested()) Exit();
      switch (next) {
        case Continue::ReEntry: next = ReEntry(); break;
        case Continue::FullRedraw: next = FullRedraw(); break;
        case Continue::LoopTop: next = LoopTop(); break;
        case Continue::LoopResume: next = LoopResume(); break;
      }
    }
  } catch (const platform::EndUnheeded&) {
    // Asked to end, something kept asking for keys that Escape does not answer: the exit work
    // is done from here, with the texts as they are.
    Exit();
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
  fm_.table.SetSearchRecord({services::image::kSearchRecord.offset, fm_.program.PspSegment});
  fm_.table.ReadFreeSpace();
  fm_.ReadDirectory();
  return Continue::FullRedraw;
}

Continue FileManager::FullRedraw() {
  fm_.screen.DrawFrame();
  services_.clock.InstallTickHook();
  fm_.screen.ShowHeaderValues();
  fm_.selector.Reposition();
  // Cleared here, or LoopTop would ask for a full redraw again and again.
  services_.critErr.CritErrorSeen = 0;
  if (fm_.program.dosCommandMode == 1) return run_.enterDosCommandMode();
  fm_.screen.DrawBottomPanel();
  // Unclosed buffers take precedence; the help hint keeps its flag and waits for a later full
  // redraw.
  if (fm_.program.unclosedBufferCount != 0) {
    char text[26];
    // The 26 characters include the final zero.
    std::copy_n(kUnclosedBuffers, 26, text);
    // The digit replaces the '#'. There is room for one character, so the count has to be 1 to 9.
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
    // Asked again because the request may arrive during the wait; the key is then ignored.
    if (services_.computer.machine.EndRequested()) return Exit();
    services_.console.CursorHide();
    fm_.screen.IdleStatusField();
    const Command* command = FindCommand(key);
    // On an empty list, keys without a command get this message too, not the beep.
    if (fm_.table.EntryCount == 0 && (!command || command->needsEntry)) {
      // The returned stage is dropped on purpose: the loop just waits for the next key.
      fm_.screen.Refuse(kNoEntries);
      continue;
    }
    return command ? command->run(*this) : Refuse();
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
  // For letters the index counts from 0 at A, so E is 4 and T is 19; function keys count from 1.
  switch (services_.keyboard.LastKeyIndex()) {
    case 'E' - 'A': return run_.editWithoutFile();
    case 'T' - 'A': return fm_.selector.TagAll();
    default: return Refuse();
  }
}

// X needs no answer, and neither does a request to end.
Continue FileManager::Exit() {
  services_.clock.ClockHide();
  services_.console.ResetScreen();
  ExitSequence();
}

// Every way out passes here once: texts the editor still holds modified are kept in recovery
// files first.
void FileManager::ExitSequence() {
  editor_.SaveUnsavedTexts();
  platform::RecordLastFolder(services_.computer);
  services_.console.WriteString("\r\n");
  services_.console.CursorNormal();
  services_.clock.RemoveTickHook();
  services_.computer.dos.Terminate(0);
}

// Called during set-up, before the frame is drawn, so it sets plain colors and writes its message
// as ordinary console text. It does not return, so the caller can use the allocated segment
// without a further check.
void FileManager::InsufficientMemory() {
  services_.console.SetForeground(7);
  services_.console.SetBackground(0);
  services_.console.SetGraphicsColor(7);
  services_.console.WriteString("\r\nInsufficient Memory to Run pLIX");
  services_.clock.ErrorTone();
  services_.console.WriteString("\r\n");
  ExitSequence();
}

void ProgramMain(platform::Computer& computer) { ProgramMainEditing(computer, {}); }

void ProgramMainEditing(platform::Computer& computer, std::span<const std::string> files) {
  services::Services services(computer);
  FileManager manager(services);
  manager.ProgramEntry(files);
}

}  // namespace filemgr
