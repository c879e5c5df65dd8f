#pragma once

#include "filemgr/continuation.h"
#include "filemgr/state.h"

namespace filemgr {

// P: sends the selected file to the printer as it is, up to its first end-of-file mark,
// followed by a form feed.
class PrintCommand {
 public:
  PrintCommand(services::Services& services, FileManagerState& fm) : services_(services), fm_(fm) {}

  Continue printCommand();

 private:
  services::Services& services_;
  FileManagerState& fm_;
};

}  // namespace filemgr
