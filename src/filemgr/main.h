#pragma once
#include <cstdint>

#include "filemgr/config_screen.h"
#include "filemgr/continuation.h"
#include "filemgr/copy_command.h"
#include "filemgr/file_commands.h"
#include "filemgr/macro_keys.h"
#include "filemgr/print_command.h"
#include "filemgr/run_commands.h"
#include "filemgr/services.h"
#include "filemgr/state.h"
#include "platform/computer.h"

namespace filemgr {

// Paragraphs of the program's own image (program segment prefix, code, data and stacks);
// the start-up gives back the rest of its memory block.
constexpr std::uint16_t kImageParagraphs = 0x0C00;
// The directory table: room for 480 entries.
constexpr std::uint16_t kDirTableParagraphs = 661;

// The file manager: start-up, the command loop and its dispatch.
class FileManager {
 public:
  explicit FileManager(Services& services);
  // The program entry; ends only by terminating the program.
  [[noreturn]] void ProgramEntry();

 private:
  using Handler = Continue (FileManager::*)();

  Continue ReEntry();
  Continue FullRedraw();
  Continue LoopTop();
  Continue LoopResume();
  [[noreturn]] void ExitSequence();
  [[noreturn]] void InsufficientMemory();

  Continue Refuse();
  Continue Exit();
  Continue Help();
  Continue FunctionKey();
  Continue AltLetter();
  Continue ToggleClock();
  Continue SetAlarm();
  Continue Up() { return fm_.selector.Up(); }
  Continue Down() { return fm_.selector.Down(); }
  Continue Left() { return fm_.selector.Left(); }
  Continue Right() { return fm_.selector.Right(); }
  Continue Home() { return fm_.selector.Home(); }
  Continue NextPage() { return fm_.selector.NextPage(); }
  Continue Tag() { return fm_.selector.Tag(); }
  Continue UntagAll() { return fm_.selector.UntagAll(); }
  Continue Enter() { return run_.enterSelection(); }
  Continue RunWithParameters() { return run_.runWithParameters(); }
  Continue DosCommandMode() { return run_.enterDosCommandMode(); }
  Continue Edit() { return run_.editSelection(); }
  Continue Delete() { return files_.deleteCommand(); }
  Continue Rename() { return files_.renameCommand(); }
  Continue Search() { return files_.searchCommand(); }
  Continue LogDrive() { return files_.logDriveCommand(); }
  Continue Config() { return configScreen_.configCommand(); }
  Continue Copy() { return copy_.copyCommand(); }
  Continue Print() { return print_.printCommand(); }
  Continue ToggleExecWait() { return configScreen_.toggleExecWait(); }

  Services& services_;
  FileManagerState fm_;
  editor::Editor editor_;
  RunCommands run_;
  FileCommands files_;
  ConfigScreen configScreen_;
  CopyCommand copy_;
  PrintCommand print_;
  MacroKeys macroKeys_;

  Handler letterTable_[28];
  Handler specialTable_[12];
  std::uint8_t needsEntry_[26];
};

// Runs the whole program on a computer.
[[noreturn]] void ProgramMain(platform::Computer& computer);

}  // namespace filemgr
