#include "filemgr/file_commands.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "filemgr/program_memory.h"
#include "screen/wait.h"

namespace filemgr {
namespace {

constexpr int kPerPage = SelectionState::kPerPage;

// The text without dots and spaces, as the search compares names.
std::string Squeeze(const std::uint8_t* text, std::size_t width) {
  std::string s;
  for (std::size_t i = 0; i < width && text[i] != 0; ++i)
    if (text[i] != '.' && text[i] != ' ') s += static_cast<char>(text[i]);
  return s;
}

std::string Name(const std::uint8_t* name) {
  const void* end = std::memchr(name, 0, 12);
  return std::string(reinterpret_cast<const char*>(name), end ? static_cast<const std::uint8_t*>(end) - name : 12);
}

}  // namespace


void FileCommands::BlankProgressLine() {
  c_.console.SetCursor(24, 2);
  c_.console.WriteRepeated(' ', 78);
  c_.console.SetCursor(24, 3);
}

bool FileCommands::deleteOneFile(const std::string& path) {
  BlankProgressLine();
  c_.console.WriteString("Deleting ");
  c_.console.WriteString(path.c_str());
  if (c_.computer.files.Delete(path.c_str()) == 0) return true;
  BlankProgressLine();
  c_.console.WriteString(c_.ReverseOn);
  c_.console.WriteString("Error Deleting: ");
  c_.console.WriteString(path.c_str());
  c_.console.WriteString(c_.ReverseOff);
  c_.clock.ErrorTone();
  screen::Pause(c_.console, 3);
  return false;
}

Continue FileCommands::deleteCommand() {
  deletedCount_ = 0;
  SelectionState& sel = c_.selection;
  sel.CaptureSelection(c_.table);
  std::copy_n(sel.SelectedName.begin(), 12, sel.RememberedName.begin());
  const int tagged = c_.table.TaggedCount();
  if (tagged == 0 && (sel.SelectedAttr & platform::dosattr::kDirectory)) return DeleteDirectory();

  c_.screen.DrawPromptBox();
  c_.console.WriteString(" Confirm Deleting: ");
  c_.WriteSubject(tagged);
  c_.console.WriteString("  (Y/N): [");
  if (!c_.AskYesNo()) {
    c_.screen.DrawBottomPanel();
    return Continue::LoopTop;
  }
  if (tagged == 0) {
    if (deleteOneFile(c_.EntryPath(sel.SelectedName.data()))) deletedCount_ = 1;
    return FinishKeepingPosition();
  }
  for (int i = 0; i < c_.table.EntryCount; ++i) {
    const DirEntry e = c_.table.Entry(i);
    if (e.tag == 0) continue;
    if (!deleteOneFile(c_.EntryPath(e.name.data()))) break;
    ++deletedCount_;
    if (Name(e.name.data()) == Name(sel.RememberedName.data())) sel.RememberedName.fill(0);
  }
  if (sel.RememberedName[0] == 0) return FinishKeepingPosition();
  c_.ReadDirectory();
  c_.selector.Reposition();
  return Finish();
}

Continue FileCommands::DeleteDirectory() {
  SelectionState& sel = c_.selection;
  if (sel.SelectedName[0] == '.' && sel.SelectedName[1] == '.') {
    c_.screen.ShowStatus(" Can't Del Previous Dir  ");
    c_.clock.RefusalBeep();
    return Continue::LoopTop;
  }
  const std::string dir = c_.EntryPath(sel.SelectedName.data());
  platform::DosFiles& files = c_.computer.files;
  const platform::FarPtr record{kSearchRecordOffset, c_.program.PspSegment};
  files.SetTransferArea(record);
  std::vector<std::string> found;
  // A folder that is a link goes as the link: nothing is deleted through it.
  for (std::uint16_t err = files.IsLink(dir.c_str()) ? 1 : files.FindFirst((dir + "\\*.*").c_str(), 0); err == 0;
       err = files.FindNext()) {
    std::uint8_t name[13] = {};
    for (int i = 0; i < 13; ++i)
      name[i] = c_.computer.machine.memory().Read8(record.segment,
                                                   static_cast<std::uint16_t>(record.offset + platform::dta::kName + i));
    found.push_back(reinterpret_cast<const char*>(name));
  }
  if (!found.empty()) {
    c_.screen.DrawPromptBox();
    c_.console.WriteString("Directory Contains Data - Confirm Deleting");
    c_.console.WriteString("  (Y/N): [");
    if (!c_.AskYesNo()) {
      c_.screen.DrawBottomPanel();
      return Continue::LoopTop;
    }
    for (const std::string& name : found) {
      if (!deleteOneFile(dir + "\\" + name)) break;
      ++deletedCount_;
    }
    c_.screen.DrawBottomPanel();
  }
  sel.CaptureSelection(c_.table);
  if (files.RemoveDirectory(dir.c_str()) != 0) {
    c_.console.SetCursor(24, 55);
    c_.console.WriteString(c_.ReverseOn);
    c_.console.WriteString("   Directory Not Empty   ");
    c_.console.WriteString(c_.ReverseOff);
    c_.clock.ErrorTone();
    c_.table.ReadFreeSpace();
    c_.screen.ShowHeaderValues();
    return Continue::LoopTop;
  }
  return FinishKeepingPosition();
}

// Reads the list again with the selection where it was, or on the new last entry.
Continue FileCommands::FinishKeepingPosition() {
  SelectionState& sel = c_.selection;
  const int page = sel.CurrentPage, pos = sel.SelectPos;
  c_.ReadDirectory();
  if (c_.table.EntryCount > 0) {
    sel.CurrentPage = page;
    sel.SelectPos = pos;
    while ((sel.CurrentPage - 1) * kPerPage + sel.SelectPos > c_.table.EntryCount) {
      if (--sel.SelectPos == 0) {
        sel.SelectPos = kPerPage;
        --sel.CurrentPage;
      }
    }
  }
  c_.screen.DrawPage();
  return Finish();
}

Continue FileCommands::Finish() {
  c_.screen.DrawBottomPanel();
  if (deletedCount_ != 0) {
    c_.screen.ClearStatusField();
    c_.console.WriteString("  ");
    c_.screen.PrintUnsigned(static_cast<std::uint32_t>(deletedCount_));
    c_.console.WriteString(" File(s) Deleted");
  }
  c_.table.ReadFreeSpace();
  c_.screen.ShowHeaderValues();
  return Continue::LoopTop;
}

Continue FileCommands::renameCommand() {
  SelectionState& sel = c_.selection;
  sel.CaptureSelection(c_.table);
  const std::string oldPath = c_.EntryPath(sel.SelectedName.data());
  c_.screen.ClearStatusField();
  if (sel.SelectedAttr & platform::dosattr::kDirectory) {
    c_.screen.ShowStatus(" Can't Rename a Directory");
    c_.clock.RefusalBeep();
    return Continue::LoopTop;
  }
  c_.console.WriteString("  Rename: ");
  c_.console.WriteString(sel.SelectedName.data());
  std::array<std::uint8_t, 12> field;
  field.fill(' ');
  const std::string old = Name(sel.SelectedName.data());
  std::copy(old.begin(), old.end(), field.begin());
  prompt::Prompt& p = c_.prompt;
  p.SetOptions(12, ' ', 'Y', ' ', ' ', 'A');
  c_.console.SetCursor(24, 65);
  p.PromptInput(field.data());
  c_.console.CursorHide();
  if (p.PromptEndedByEscape()) {
    c_.screen.IdleStatusField();
    return Continue::LoopTop;
  }
  std::size_t n = field.size();
  while (n > 0 && field[n - 1] == ' ') --n;
  if (n == 0) return Continue::LoopTop;
  const std::string name(reinterpret_cast<const char*>(field.data()), n);
  std::string newPath = c_.table.CurrentPath;
  if (newPath.back() != '\\') newPath += '\\';
  newPath += name;
  if (c_.computer.files.Rename(oldPath.c_str(), newPath.c_str()) != 0) {
    c_.screen.ShowStatus("   Error Renaming File   ");
    c_.clock.ErrorTone();
    return Continue::LoopTop;
  }
  std::array<std::uint8_t, 12> stored{};
  std::copy(name.begin(), name.end(), stored.begin());
  if (c_.settings.dirSort == 0) {
    const int i = sel.SelectedEntry(c_.table);
    DirEntry e = c_.table.Entry(i);
    e.name = stored;
    c_.table.Put(i, e);
  } else {
    std::copy(stored.begin(), stored.end(), sel.RememberedName.begin());
    c_.ReadDirectory();
    c_.selector.Reposition();
  }
  c_.screen.IdleStatusField();
  return Continue::LoopTop;
}

Continue FileCommands::searchCommand() {
  c_.screen.ClearStatusField();
  c_.console.WriteString(" Search For:");
  std::array<std::uint8_t, 12> field;
  field.fill(' ');
  prompt::Prompt& p = c_.prompt;
  p.DisarmKeepColumn();
  for (;;) {
    p.EnableKeepColumn();
    p.SetOptions(12, ' ', 'Y', ' ', 'Y', 'A');
    c_.console.SetCursor(24, 68);
    p.PromptInput(field.data());
    c_.console.CursorHide();
    if (p.PromptEndedByEscape()) {
      c_.screen.IdleStatusField();
      return Continue::LoopTop;
    }
    if (!p.PromptEndedByUp()) break;
    field = lastSearchText_;
  }
  lastSearchText_ = field;
  const std::string text = Squeeze(field.data(), field.size());
  if (text.empty()) {
    c_.screen.IdleStatusField();
    return Continue::LoopTop;
  }
  SelectionState& sel = c_.selection;
  const int count = c_.table.EntryCount;
  const int selected = sel.SelectedEntry(c_.table);
  for (int k = 1; k <= count; ++k) {
    const int i = (selected + k) % count;
    const DirEntry e = c_.table.Entry(i);
    if (Squeeze(e.name.data(), 12).find(text) == std::string::npos) continue;
    c_.selector.RemoveSelectionBar();
    const int page = i / kPerPage + 1;
    sel.SelectPos = i % kPerPage + 1;
    if (page != sel.CurrentPage) {
      sel.CurrentPage = page;
      c_.screen.DrawPage();
    }
    c_.screen.IdleStatusField();
    return Continue::LoopTop;
  }
  c_.screen.ShowStatus("        Not Found        ");
  c_.clock.RefusalBeep();
  return Continue::LoopTop;
}

Continue FileCommands::logDriveCommand() {
  c_.screen.ClearStatusField();
  c_.console.WriteString(" Log Onto Drive ");
  std::uint8_t drive = ' ';
  prompt::Prompt& p = c_.prompt;
  p.SetOptions(1, ':', 'Y', ' ', ' ', 'A');
  p.PromptInput(&drive);
  c_.console.CursorHide();
  if (p.PromptEndedByEscape() || drive == ' ') {
    c_.screen.IdleStatusField();
    return Continue::LoopTop;
  }
  if (!c_.drives.DriveCheck(static_cast<std::uint8_t>(drive - 0x40))) return Continue::LoopTop;
  c_.computer.files.SelectDrive(static_cast<std::uint8_t>(drive - 0x41));
  c_.table.ReadFreeSpace();
  c_.ReadDirectory();
  c_.screen.ShowHeaderValues();
  c_.screen.DrawPage();
  c_.screen.IdleStatusField();
  return Continue::LoopTop;
}

}  // namespace filemgr
