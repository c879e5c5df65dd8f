#include "filemgr/drive_check.h"

namespace filemgr {

bool DriveChecker::DriveCheck(std::uint8_t drive) {
  // An error while asking is answered with Ignore by the handler, which clears the flag.
  critErr_.CritAutoIgnore = 1;
  const std::uint8_t answer = computer_.files.DriveAllocation(drive);
  const char* message = nullptr;
  if (critErr_.CritAutoIgnore == 0) {
    message = "     Drive Not Ready     ";
  } else {
    critErr_.CritAutoIgnore = 0;
    if (answer == 0xFF) message = "      Invalid Drive      ";
  }
  if (!message) return true;
  screen_.DrawBottomPanel();
  screen_.ShowInfoLine();
  screen_.ShowStatus(message);
  clock_.ErrorTone();
  return false;
}

}  // namespace filemgr
