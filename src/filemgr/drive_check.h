#pragma once
#include <cstdint>

#include "dos/computer.h"
#include "filemgr/directory.h"
#include "services/clock.h"
#include "services/criterr.h"

namespace filemgr {

// Whether a drive can be used, asked before logging onto it or copying to it.
class DriveChecker {
 public:
  DriveChecker(platform::Computer& computer, services::CritErr& critErr, DirectoryScreen& screen,
               services::Clock& clock)
      : computer_(computer), critErr_(critErr), screen_(screen), clock_(clock) {}
  // Drive 1 = A. When the drive is not ready or invalid, shows why and returns false.
  bool DriveCheck(std::uint8_t drive);

 private:
  platform::Computer& computer_;
  services::CritErr& critErr_;
  DirectoryScreen& screen_;
  services::Clock& clock_;
};

}  // namespace filemgr
