#pragma once

#include "filemgr/context.h"
#include "filemgr/continuation.h"

namespace filemgr {

// P: sends the selected file to the printer as it is, up to its first end-of-file mark,
// followed by a form feed.
class PrintCommand {
 public:
  explicit PrintCommand(Context& context) : c_(context) {}

  Continue printCommand();

 private:
  void ShowSourceDenied();

  Context& c_;
};

}  // namespace filemgr
