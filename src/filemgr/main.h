#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "dos/computer.h"
#include "filemgr/config_screen.h"
#include "filemgr/continuation.h"
#include "filemgr/copy_command.h"
#include "filemgr/file_commands.h"
#include "filemgr/macro_keys.h"
#include "filemgr/print_command.h"
#include "filemgr/run_commands.h"
#include "filemgr/state.h"
#include "services/program_memory.h"
#include "services/services.h"

namespace filemgr {

// The directory screen's block of the machine's memory, the room MS-DOS gave a table of 480
// entries: the records themselves are kept in host memory, but the program still takes this
// room while the screen is up and ends as before when the machine has too little.
constexpr std::uint16_t kDirTableParagraphs = 661;

// The file manager: start-up, the command loop and its dispatch.
class FileManager {
 public:
  explicit FileManager(services::Services& services);
  // The program entry, with the files to edit first (DOS paths, at most four; none for the
  // directory screen at once); ends only by terminating the program.
  [[noreturn]] void ProgramEntry(std::span<const std::string> startFiles);
  // For checks from outside the program (the fuzzer's): the editor, with the texts it holds.
  const editor::Editor& editor() const { return editor_; }

 private:
  // A command of the directory screen: its letter (or ' ', '+'), or, with letter 0, its
  // special key; whether it needs an entry in the list; what it does.
  struct Command {
    std::uint8_t letter;
    screen::CommandKey special;
    bool needsEntry;
    Continue (*run)(FileManager&);
  };
  static const Command kCommands[];
  static const Command* FindCommand(screen::Key key);

  Continue ReEntry();
  Continue FullRedraw();
  Continue LoopTop();
  Continue LoopResume();
  [[noreturn]] void ExitSequence();
  [[noreturn]] void InsufficientMemory();

  Continue Refuse();
  [[noreturn]] Continue Exit();
  Continue Help();
  Continue FunctionKey();
  Continue AltLetter();
  Continue ToggleClock();
  Continue SetAlarm();

  services::Services& services_;
  FileManagerState fm_;
  editor::Editor editor_;
  RunCommands run_;
  FileCommands files_;
  ConfigScreen configScreen_;
  CopyCommand copy_;
  PrintCommand print_;
  MacroKeys macroKeys_;
};

// Runs the whole program on a computer.
[[noreturn]] void ProgramMain(platform::Computer& computer);
// The same, with `files` (DOS paths, at most four) in the editor before the directory screen.
[[noreturn]] void ProgramMainEditing(platform::Computer& computer, std::span<const std::string> files);

}  // namespace filemgr
