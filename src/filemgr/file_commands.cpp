#include "filemgr/file_commands.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "services/program_memory.h"

namespace filemgr {
namespace {

constexpr int kPerPage = SelectionState::kPerPage;

// The text without dots and spaces, as the search compares names, in `out` (of `width`).
std::string_view Squeeze(const std::uint8_t* text, std::size_t width, char* out) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < width && text[i] != 0; ++i)
    if (text[i] != '.' && text[i] != ' ') out[n++] = static_cast<char>(text[i]);
  return {out, n};
}

// A name of the full 12 characters has no zero after it, so the length is capped at 12.
std::string Name(const std::uint8_t* name) {
  const void* end = std::memchr(name, 0, 12);
  return std::string(reinterpret_cast<const char*>(name), end ? static_cast<const std::uint8_t*>(end) - name : 12);
}

}  // namespace

// Returns false after showing the error; the loops that call it stop at the first failure and
// leave the remaining files alone.
bool FileCommands::deleteOneFile(const std::string& path) {
  fm_.screen.BlankProgressLine();
  services_.console.WriteString("Deleting ");
  services_.console.WriteString(path.c_str());
  if (services_.computer.files.Delete(path.c_str()) == 0) return true;
  fm_.screen.BlankProgressLine();
  fm_.screen.ShowLineError("Error Deleting: " + path);
  return false;
}

Continue FileCommands::deleteCommand() {
  deletedCount_ = 0;
  SelectionState& sel = fm_.selection;
  sel.CaptureSelection(fm_.table);
  // Kept so that the bar can return to this entry by name once the list has been read again.
  std::copy_n(sel.SelectedName.begin(), 12, sel.RememberedName.begin());
  const int tagged = fm_.table.TaggedCount();
  // Tags come first: a selected directory is deleted only when nothing is tagged.
  if (tagged == 0 && (sel.SelectedAttr & platform::dosattr::kDirectory)) return DeleteDirectory();

  fm_.screen.DrawPromptBox();
  services_.console.WriteString(" Confirm Deleting: ");
  fm_.screen.WriteSubject(tagged);
  services_.console.WriteString("  (Y/N): [");
  if (!AskYesNo(services_)) {
    fm_.screen.DrawBottomPanel();
    return Continue::LoopTop;
  }
  if (tagged == 0) {
    if (deleteOneFile(fm_.EntryPath(sel.SelectedName.data()))) deletedCount_ = 1;
    return FinishKeepingPosition();
  }
  // The table is not changed inside this loop, so the indexes stay valid while the files go.
  for (int i = 0; i < fm_.table.EntryCount; ++i) {
    const DirEntry e = fm_.table.Entry(i);
    if (e.tag == 0) continue;
    if (!deleteOneFile(fm_.EntryPath(e.name.data()))) break;
    ++deletedCount_;
    // An emptied name marks that the selected entry itself is gone. The bar then keeps its place
    // by number; otherwise it follows the name, whose number may have changed.
    if (Name(e.name.data()) == Name(sel.RememberedName.data())) sel.RememberedName.fill(0);
  }
  if (sel.RememberedName[0] == 0) return FinishKeepingPosition();
  fm_.ReadDirectory();
  fm_.selector.Reposition();
  return Finish();
}

Continue FileCommands::DeleteDirectory() {
  SelectionState& sel = fm_.selection;
  if (sel.SelectedName[0] == '.' && sel.SelectedName[1] == '.') {
    return fm_.screen.Refuse(" Can't Del Previous Dir  ");
  }
  const std::string dir = fm_.EntryPath(sel.SelectedName.data());
  platform::DosFiles& files = services_.computer.files;
  const platform::FarPtr record{services::image::kSearchRecord.offset, fm_.program.PspSegment};
  files.SetTransferArea(record);
  std::vector<std::string> found;
  for (std::uint16_t err = files.FindFirst((dir + "\\*.*").c_str(), 0); err == 0; err = files.FindNext())
    found.push_back(platform::SearchRecord::ReadFrom(services_.computer.machine.memory(), record).name);
  // A folder that is a link goes as the link, with nothing deleted through it; the files
  // behind it still ask the question.
  const bool link = files.IsLink(dir.c_str());
  if (!found.empty()) {
    fm_.screen.DrawPromptBox();
    services_.console.WriteString("Directory Contains Data - Confirm Deleting");
    services_.console.WriteString("  (Y/N): [");
    if (!AskYesNo(services_)) {
      fm_.screen.DrawBottomPanel();
      return Continue::LoopTop;
    }
    for (std::size_t i = 0; !link && i < found.size(); ++i) {
      if (!deleteOneFile(dir + "\\" + found[i])) break;
      ++deletedCount_;
    }
    fm_.screen.DrawBottomPanel();
  }
  sel.CaptureSelection(fm_.table);
  if (files.RemoveDirectory(dir.c_str()) != 0) {
    fm_.screen.ShowStatus("   Directory Not Empty   ");
    services_.clock.ErrorTone();
    fm_.table.ReadFreeSpace();
    fm_.screen.ShowHeaderValues();
    return Continue::LoopTop;
  }
  return FinishKeepingPosition();
}

// Reads the list again with the selection where it was, or on the new last entry.
Continue FileCommands::FinishKeepingPosition() {
  SelectionState& sel = fm_.selection;
  // Saved first, because the position is put back after the list has been read again.
  const int page = sel.CurrentPage, pos = sel.SelectPos;
  fm_.ReadDirectory();
  if (fm_.table.EntryCount > 0) {
    sel.CurrentPage = page;
    sel.SelectPos = pos;
    // Steps back one entry at a time until the entry number, counted from 1, is within the list.
    // On page 2, position 1, with kPerPage entries left, the position reaches 0 and becomes the
    // last one on page 1. The check for an empty list above ensures that this ends.
    while ((sel.CurrentPage - 1) * kPerPage + sel.SelectPos > fm_.table.EntryCount) {
      if (--sel.SelectPos == 0) {
        sel.SelectPos = kPerPage;
        --sel.CurrentPage;
      }
    }
  }
  fm_.screen.DrawPage();
  return Finish();
}

Continue FileCommands::Finish() {
  // The panel is drawn before the count, which would otherwise be painted over.
  fm_.screen.DrawBottomPanel();
  if (deletedCount_ != 0) {
    fm_.screen.ClearStatusField();
    services_.console.WriteString("  ");
    fm_.screen.PrintUnsigned(static_cast<std::uint32_t>(deletedCount_));
    services_.console.WriteString(" File(s) Deleted");
  }
  fm_.table.ReadFreeSpace();
  fm_.screen.ShowHeaderValues();
  return Continue::LoopTop;
}

Continue FileCommands::renameCommand() {
  SelectionState& sel = fm_.selection;
  sel.CaptureSelection(fm_.table);
  const std::string oldPath = fm_.EntryPath(sel.SelectedName.data());
  fm_.screen.ClearStatusField();
  if (sel.SelectedAttr & platform::dosattr::kDirectory) {
    return fm_.screen.Refuse(" Can't Rename a Directory");
  }
  services_.console.WriteString("  Rename: ");
  services_.console.WriteString(sel.SelectedName.data());
  std::array<std::uint8_t, 12> field;
  // The prompt edits 12 bytes padded with spaces, not a zero-terminated string, so the old name is
  // laid over blanks.
  field.fill(' ');
  const std::string old = Name(sel.SelectedName.data());
  std::copy(old.begin(), old.end(), field.begin());
  prompt::Prompt& p = services_.prompt;
  p.SetOptions({.width = 12, .upper = true});
  services_.console.SetCursor(24, 65);
  p.PromptInput(field.data());
  services_.console.CursorHide();
  if (p.PromptEndedByEscape()) {
    fm_.screen.IdleStatusField();
    return Continue::LoopTop;
  }
  // Cuts the padding; a field left blank renames nothing.
  std::size_t n = field.size();
  while (n > 0 && field[n - 1] == ' ') --n;
  if (n == 0) return Continue::LoopTop;
  const std::string name(reinterpret_cast<const char*>(field.data()), n);
  std::string newPath = fm_.table.CurrentPath;
  // The root path "C:\" already ends in a backslash, while "C:\DOS" needs one.
  if (newPath.back() != '\\') newPath += '\\';
  newPath += name;
  if (services_.computer.files.Rename(oldPath.c_str(), newPath.c_str()) != 0) {
    fm_.screen.ShowStatus("   Error Renaming File   ");
    services_.clock.ErrorTone();
    return Continue::LoopTop;
  }
  std::array<std::uint8_t, 12> stored{};
  std::copy(name.begin(), name.end(), stored.begin());
  // Without sorting, a new name does not move the entry, so its record is changed in place and the
  // tags survive. With sorting the list is read again, which clears the tags, and the bar follows
  // the new name.
  if (services_.settings.dirSort == 0) {
    const int i = sel.SelectedEntry(fm_.table);
    DirEntry e = fm_.table.Entry(i);
    e.name = stored;
    fm_.table.Put(i, e);
  } else {
    std::copy(stored.begin(), stored.end(), sel.RememberedName.begin());
    fm_.ReadDirectory();
    fm_.selector.Reposition();
  }
  fm_.screen.IdleStatusField();
  return Continue::LoopTop;
}

Continue FileCommands::searchCommand() {
  fm_.screen.ClearStatusField();
  services_.console.WriteString(" Search For:");
  std::array<std::uint8_t, 12> field;
  field.fill(' ');
  prompt::Prompt& p = services_.prompt;
  p.DisarmKeepColumn();
  const prompt::Ending ending =
      p.InputWithRecall(24, 68, {.width = 12, .upper = true, .upAllowed = true}, field, lastSearchText_);
  services_.console.CursorHide();
  if (ending == prompt::Ending::Escape) {
    fm_.screen.IdleStatusField();
    return Continue::LoopTop;
  }
  lastSearchText_ = field;
  char squeezed[12], name[12];
  const std::string_view text = Squeeze(field.data(), field.size(), squeezed);
  if (text.empty()) {
    fm_.screen.IdleStatusField();
    return Continue::LoopTop;
  }
  SelectionState& sel = fm_.selection;
  const int count = fm_.table.EntryCount;
  const int selected = sel.SelectedEntry(fm_.table);
  for (int k = 1; k <= count; ++k) {
    const int i = (selected + k) % count;
    if (Squeeze(fm_.table.Entry(i).name.data(), 12, name).find(text) == std::string_view::npos) continue;
    fm_.selector.RemoveSelectionBar();
    const int page = i / kPerPage + 1;
    sel.SelectPos = i % kPerPage + 1;
    if (page != sel.CurrentPage) {
      sel.CurrentPage = page;
      fm_.screen.DrawPage();
    }
    fm_.screen.IdleStatusField();
    return Continue::LoopTop;
  }
  return fm_.screen.Refuse("        Not Found        ");
}

Continue FileCommands::logDriveCommand() {
  fm_.screen.ClearStatusField();
  services_.console.WriteString(" Log Onto Drive ");
  std::uint8_t drive = ' ';
  prompt::Prompt& p = services_.prompt;
  p.SetOptions({.width = 1, .closer = ':', .upper = true});
  p.PromptInput(&drive);
  services_.console.CursorHide();
  if (p.PromptEndedByEscape() || drive == ' ') {
    fm_.screen.IdleStatusField();
    return Continue::LoopTop;
  }
  // DriveCheck counts from 1 and SelectDrive from 0: 'C' (43h) gives 3 here and 2 below. A failed
  // check has already shown its message, so the status field is left as it is.
  if (!fm_.drives.DriveCheck(static_cast<std::uint8_t>(drive - 0x40))) return Continue::LoopTop;
  services_.computer.files.SelectDrive(static_cast<std::uint8_t>(drive - 0x41));
  fm_.table.ReadFreeSpace();
  fm_.ReadDirectory();
  fm_.screen.ShowHeaderValues();
  fm_.screen.DrawPage();
  fm_.screen.IdleStatusField();
  return Continue::LoopTop;
}

}  // namespace filemgr
