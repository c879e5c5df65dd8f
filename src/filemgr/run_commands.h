#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "editor/window.h"
#include "filemgr/continuation.h"
#include "filemgr/state.h"

namespace filemgr {

// Entering directories, running programs (Return, "+", SPACE), the DOS command mode (M)
// and the editor hand-off (E).
class RunCommands {
 public:
  RunCommands(services::Services& services, FileManagerState& fm, editor::Editor& editor)
      : services_(services), fm_(fm), editor_(editor) {
    lastParameters_.fill(' ');
    lastCommandLine_.fill(' ');
  }

  Continue enterSelection();
  Continue runWithParameters();
  Continue enterDosCommandMode();
  Continue editSelection();
  Continue editWithoutFile();
  // COMSPEC into programPath; shows the message and fails when it is not defined.
  bool lookupComspec();
  // Runs programPath with the command tail built so far; ends at ReEntry.
  Continue runProgram();
  // The tail: "/C " and the line, for the command interpreter.
  void SetShellTail(const std::string& line);

  std::string programPath;

 private:
  Continue Prepare();
  Continue LeaveDosCommandMode();
  Continue RunEditor();

  services::Services& services_;
  FileManagerState& fm_;
  editor::Editor& editor_;
  std::string tail_;
  bool withParameters_ = false;
  std::array<std::uint8_t, 24> lastParameters_;
  std::array<std::uint8_t, 74> lastCommandLine_;
};

}  // namespace filemgr
