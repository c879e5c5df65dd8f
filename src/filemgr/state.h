#pragma once
#include <cstdint>
#include <string>

#include "filemgr/directory.h"
#include "filemgr/directory_table.h"
#include "filemgr/drive_check.h"
#include "filemgr/selection.h"
#include "filemgr/selection_state.h"
#include "services/services.h"

namespace filemgr {

// State of the file manager that outlives every command.
struct ProgramState {
  std::uint16_t PspSegment = 0;
  std::uint16_t DirTableSegment = 0;  // 0: not allocated
  std::uint8_t unclosedBufferCount = 0;
  std::uint8_t dosCommandMode = 0;
  std::uint8_t ShowHelpHint = 1;
};

// The file manager's own parts, which the editor never sees: the directory table and its
// screen, the selection, the drive check and the program state.
struct FileManagerState {
  explicit FileManagerState(services::Services& services)
      : table(services.computer, services.settings),
        screen(services.console, services.keyboard, services.clock, services.settings, table, selection),
        selector(services.console, services.clock, table, screen, selection),
        drives(services.computer, services.critErr, screen, services.clock) {}
  FileManagerState(const FileManagerState&) = delete;
  FileManagerState& operator=(const FileManagerState&) = delete;

  DirectoryTable table;
  SelectionState selection;
  DirectoryScreen screen;
  Selection selector;
  DriveChecker drives;
  ProgramState program;

  // Reads the directory anew; the selection goes to the first entry.
  void ReadDirectory() {
    table.ReadDirectory();
    selector.Reset();
  }
  // The full path of an entry of the list: CurrentPath, "\" unless it ends in one, the name.
  std::string EntryPath(const std::uint8_t* name) const;
};

// The one-letter question after a text ending in "[" (the error tone sounds once): true for
// Y; N and Escape mean no; any other answer beeps and the field is offered again.
bool AskYesNo(services::Services& services);

}  // namespace filemgr
