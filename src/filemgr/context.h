#pragma once
#include <cstdint>

#include "filemgr/clock.h"
#include "filemgr/config.h"
#include "filemgr/criterr.h"
#include "filemgr/directory.h"
#include "filemgr/directory_table.h"
#include "filemgr/drive_check.h"
#include "filemgr/selection.h"
#include "filemgr/selection_state.h"
#include "platform/computer.h"
#include "prompt/prompt.h"
#include "screen/console.h"
#include "screen/keyboard.h"

namespace filemgr {

// State of the file manager that outlives every command.
struct ProgramState {
  std::uint16_t PspSegment = 0;
  std::uint16_t DirTableSegment = 0;  // 0: not allocated
  std::uint8_t unclosedBufferCount = 0;
  std::uint8_t dosCommandMode = 0;
  std::uint8_t ShowHelpHint = 1;
};

// The modules that the command handlers work with.
struct Context {
  platform::Computer& computer;
  screen::Console& console;
  screen::Keyboard& keyboard;
  prompt::Prompt& prompt;
  Settings& settings;
  ConfigFile& config;
  Clock& clock;
  CritErr& critErr;
  DirectoryTable& table;
  SelectionState& selection;
  DirectoryScreen& screen;
  Selection& selector;
  DriveChecker& drives;
  ProgramState& program;
  const std::uint8_t* ReverseOn;
  const std::uint8_t* ReverseOff;

  // Reads the directory anew; the selection goes to the first entry.
  void ReadDirectory() {
    table.ReadDirectory();
    selector.Reset();
  }
  // The one-letter question after a text ending in "[" (the error tone sounds once): true for
  // Y; N and Escape mean no; any other answer beeps and the field is offered again.
  bool AskYesNo();
  // The selected name, or the tagged count and " Tagged File(s)", after "Copy " or
  // " Confirm Deleting: ".
  void WriteSubject(int tagged);
  // The full path of an entry of the list: CurrentPath, "\" unless it ends in one, the name.
  std::string EntryPath(const std::uint8_t* name) const;
};

}  // namespace filemgr
